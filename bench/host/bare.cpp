// The baseline: a minimal WebKitGTK window that serves the same front end
// through the same kind of application scheme and answers script messages at
// once, with no dispatcher. bench_host_bare <t0 ns> <calls>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "bench_support.hpp"
#include "core/glib_owned.hpp"

namespace {

std::int64_t g_t0;
int g_calls;

// Sends the same answer whatever the message says. The leading 0 marks success and the rest is
// JSON, the form kScript unpacks. Returning TRUE tells WebKit that the reply has been dealt with.
gboolean answer(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  vt::GObjectPtr<JSCValue> v(jsc_value_new_string(jsc_value_get_context(value), "0[\"Makkah\",\"Madinah\",\"Egypt\"]"));
  webkit_script_message_reply_return_value(reply, v.get());
  return TRUE;
}

// Turns a reply into a promise result: a first character of 0 resolves with the parsed rest, while
// another one rejects with the rest as text. Injection at document start puts __bare in place
// before the page's own scripts run.
constexpr const char* kScript = R"JS(
(() => {
  const h = window.webkit.messageHandlers.bare;
  const invoke = (cmd, args) => h.postMessage(JSON.stringify({cmd, args: args ?? {}})).then((r) => {
    if (r[0] === '0') return JSON.parse(r.slice(1));
    throw r.slice(1);
  });
  Object.defineProperty(window, '__bare', {value: Object.freeze({invoke})});
})();)JS";

}  // namespace

int main(int argc, char** argv) {
  // The start time comes from the launching process, so process start-up is part of the figures.
  // Without the argument, counting begins here.
  g_t0 = argc > 1 ? std::atoll(argv[1]) : bench::now_ns();
  g_calls = argc > 2 ? std::atoi(argv[2]) : 2000;
  gtk_init(nullptr, nullptr);

  std::string base = std::string(g_get_user_data_dir()) + "/bench-bare";
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", (base + "-cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_web_context_register_uri_scheme(ctx, "vantorelle", bench::serve_embedded_assets, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, "vantorelle");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, "vantorelle");

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // The name "bare" has to agree in three places: here, in the signal detail below and in
  // kScript's messageHandlers.bare.
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::bare", G_CALLBACK(answer), nullptr);
  WebKitUserScript* us = webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  bench::stamp_messages(ucm);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 800);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
  // Must come before the load below: it injects the script that watches the page and connects the
  // load signal, and a document already loading could be missed.
  bench::measure_landing(view, ucm, g_t0, g_calls, "(c) => window.__bare.invoke(c)", "get_azan_list");
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "vantorelle://app/index.html");
  gtk_widget_show_all(win);
  // Nothing here quits this loop; the process ends inside the callbacks that measure_landing sets
  // up.
  gtk_main();
  return 0;
}

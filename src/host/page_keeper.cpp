#include "host/page_keeper.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "core/log.hpp"
#include "host/application.hpp"
#include "host/bridge.hpp"

namespace vt::host {

void unref_user_script(WebKitUserScript* script) { webkit_user_script_unref(script); }

ReleaseStep release_step(const ReleaseFacts& f) {
  if (!f.hidden_for_period || !f.app_page || f.playing_audio || f.app_keeps) return ReleaseStep::Keep;
  if (!f.page_keeps) return ReleaseStep::AskPage;
  return *f.page_keeps ? ReleaseStep::Keep : ReleaseStep::Release;
}

bool ReloadBudget::spend(Clock::time_point now) {
  std::erase_if(spent_, [&](Clock::time_point t) { return now - t >= SPAN; });
  if (spent_.size() >= static_cast<std::size_t>(LIMIT)) return false;
  spent_.push_back(now);
  return true;
}

std::string page_load_script(const PageLoad& load) {
  const char* reason = load.reason == LoadReason::Navigation ? "navigation" : "reload";
  std::string script =
      "Object.defineProperty(window, '__vantorelle_load', { value: " + nlohmann::json(reason).dump() + " });";
  if (load.storage) script += "\n" + *load.storage;
  return script;
}

WebKitUserScript* app_document_script(const std::string& source) {
  const std::string allow = std::string(APP_URL_PREFIX) + "*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
}

namespace {

// Runs script in the view's page; answer always runs once, with the script's value or null
// (an error, a cancelled run).
void ask_page(WebKitWebView* view, std::string_view script, GCancellable* cancel,
              std::function<void(JSCValue* value)> answer) {
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancel,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(JSCValue*)>> answer(static_cast<std::function<void(JSCValue*)>*>(data));
        GError* error = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (error) g_error_free(error);
        (*answer)(value.get());
      },
      new std::function<void(JSCValue*)>(std::move(answer)));
}

// Asks the page whether its root element marks data-keep-alive. answer always runs once;
// no boolean answer (an error, a cancelled ask) counts as keep.
void ask_page_keeps(WebKitWebView* view, GCancellable* cancel, std::function<void(bool keep)> answer) {
  static constexpr std::string_view kAsk =
      "!!document.documentElement && document.documentElement.hasAttribute('data-keep-alive')";
  ask_page(view, kAsk, cancel, [answer = std::move(answer)](JSCValue* value) {
    answer(!value || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value));
  });
}

// Asks the page what RENEWAL_QUESTION asks. answer always runs once; no readable answer (an
// error, a page that replaced JSON) keeps the page.
void ask_page_for_renewal(WebKitWebView* view, std::function<void(RenewalAnswer)> answer) {
  ask_page(view, RENEWAL_QUESTION, nullptr, [answer = std::move(answer)](JSCValue* value) {
    RenewalAnswer read;
    if (value && jsc_value_is_string(value)) {
      GCharPtr text(jsc_value_to_string(value));
      read = read_renewal_answer(text ? text.get() : "");
    }
    answer(std::move(read));
  });
}

// A timer that calls fn on the keeper while it lives.
unsigned keeper_timer(unsigned ms, std::weak_ptr<PageKeeper> keeper, void (*fn)(PageKeeper&)) {
  struct Call {
    std::weak_ptr<PageKeeper> keeper;
    void (*fn)(PageKeeper&);
  };
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        if (auto k = c->keeper.lock()) c->fn(*k);
        return G_SOURCE_REMOVE;
      },
      new Call{std::move(keeper), fn}, [](gpointer data) { delete static_cast<Call*>(data); });
}

}  // namespace

struct PageKeeper::Signals {
  static void process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
    static_cast<PageKeeper*>(self)->on_process_ended(
        view, reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API,
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed");
  }
  static void address_changed(GObject* view, GParamSpec*, gpointer self) {
    static_cast<PageKeeper*>(self)->on_address_changed(WEBKIT_WEB_VIEW(view));
  }
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* k = static_cast<PageKeeper*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) k->on_load_committed(view);
    if (event == WEBKIT_LOAD_FINISHED) k->on_load_finished(view);
  }
  static gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, char*, GError*, gpointer self) {
    static_cast<PageKeeper*>(self)->on_load_failed(view);
    return FALSE;
  }
};

PageKeeper::PageKeeper(Application& app, std::string label, PageFrame& frame, WebKitUserContentManager* content)
    : app_(app), label_(std::move(label)), frame_(frame), content_(content) {}

PageKeeper::~PageKeeper() { close(); }

void PageKeeper::follow(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Signals::process_ended), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(Signals::load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(Signals::load_failed), this);
  if (app_.renew_web_process_over() > 0)
    g_signal_connect(view, "notify::uri", G_CALLBACK(Signals::address_changed), this);
}

void PageKeeper::close() {
  if (closed_) return;
  closed_ = true;
  if (WebKitWebView* v = frame_.shown_view()) g_signal_handlers_disconnect_by_data(v, this);
  if (spare_) g_signal_handlers_disconnect_by_data(spare_, this);
  cancel_discard();
  if (spare_timer_) g_source_remove(spare_timer_);
  spare_timer_ = 0;
  forget_load_script();
  spare_ = nullptr;  // the window's own teardown destroys it
}

bool PageKeeper::allows(WebKitWebView* view, std::string_view uri) const {
  return view == spare_ && spare_state_ == SpareState::Starting && uri == "about:blank";
}

std::vector<WebKitWebView*> PageKeeper::listening_views() const {
  std::vector<WebKitWebView*> views;
  if (WebKitWebView* v = view()) views.push_back(v);
  if (spare_ && spare_state_ == SpareState::Loading) views.push_back(spare_);
  return views;
}

void PageKeeper::load(WebKitWebView* into, const PageLoad& load) {
  forget_load_script();
  if (content_) {
    load_script_.reset(app_document_script(page_load_script(load)));
    load_view_ = into;
    webkit_user_content_manager_add_script(content_, load_script_.get());
  }
  webkit_web_view_load_uri(into, load.uri.c_str());
}

void PageKeeper::forget_load_script() {
  load_view_ = nullptr;
  if (!load_script_) return;
  if (content_) webkit_user_content_manager_remove_script(content_, load_script_.get());
  load_script_.reset();
}

void PageKeeper::on_process_ended(WebKitWebView* view, bool by_host, const char* why) {
  if (view == load_view_) forget_load_script();
  if (view == spare_) return drop_spare("its web process ended");
  // Ending the process from the host is deliberate; a crash or a memory-limit end would leave
  // the window blank.
  if (by_host) return;
  drop_spare("the shown page's web process ended");
  reload_after_end(why);
}

void PageKeeper::on_load_committed(WebKitWebView* view) {
  // The document that takes the load's script up has started.
  if (view == load_view_) forget_load_script();
}

void PageKeeper::on_load_finished(WebKitWebView* view) {
  if (view != spare_) return;
  if (spare_state_ == SpareState::Starting) {
    if (spare_failed_) return drop_spare("its blank page did not load");
    spare_state_ = SpareState::Ready;
    return;
  }
  if (spare_state_ != SpareState::Loading) return;
  if (spare_failed_) return drop_spare("its page did not load");
  swap_in_spare();
}

void PageKeeper::on_load_failed(WebKitWebView* view) {
  if (view == load_view_) forget_load_script();
  if (view == spare_) spare_failed_ = true;
}

void PageKeeper::on_address_changed(WebKitWebView* v) {
  if (v == view()) renew_at_navigation();
}

void PageKeeper::reload_after_end(const char* why) {
  // The view forgets its address once the signal is over, so it is read here; the load waits
  // for the main loop, past WebKit's own handling of the end.
  const char* at = view() ? webkit_web_view_get_uri(view()) : nullptr;
  std::string uri = at && *at ? at : "";
  const std::string what = "vantorelle: the web process of window '" + label_ + "' " + why;
  if (uri.empty()) {
    log::warn(what + "; it showed no page to load again");
    return;
  }
  if (!reloads_.spend(reload_clock_())) {
    log::warn(what + " again; " + std::to_string(ReloadBudget::LIMIT) + " reloads within " +
              std::to_string(ReloadBudget::SPAN.count()) + " minutes, not loading " + uri + " again");
    notice_uri_ = uri;
    frame_.show_notice();
    return;
  }
  log::warn(what + "; loading " + uri + " again");
  reload_after_main_loop(uri);
}

// After the main loop's turn: past WebKit's own handling of a process's end.
void PageKeeper::reload_after_main_loop(const std::string& uri) {
  app_.post_main([self = weak_from_this(), uri] {
    auto k = self.lock();
    if (k && !k->closed_ && k->view()) k->load(k->view(), {uri, LoadReason::Reload, std::nullopt});
  });
}

void PageKeeper::load_again_as_asked() {
  if (!frame_.notice_shown()) return;
  log::warn("vantorelle: loading " + notice_uri_ + " again in window '" + label_ + "', as asked");
  load_again_from_notice();
}

void PageKeeper::load_again_from_notice() {
  if (closed_ || !frame_.notice_shown() || !view()) return;
  frame_.hide_notice();
  load(view(), {notice_uri_, LoadReason::Reload, std::nullopt});
}

void PageKeeper::window_hidden() {
  drop_spare("the window was hidden");
  arm_discard();
}

void PageKeeper::window_shown() {
  cancel_discard();
  // Shown again once the budget allows: the page is tried again.
  if (frame_.notice_shown() && reloads_.spend(reload_clock_())) {
    log::warn("vantorelle: window '" + label_ + "' shown; loading " + notice_uri_ + " again");
    load_again_from_notice();
  }
}

// Called from the discard period's end and the page's answer in the same round: a window
// hidden now has stayed hidden for the period.
ReleaseFacts PageKeeper::release_facts() const {
  WebKitWebView* v = view();
  const char* uri = v ? webkit_web_view_get_uri(v) : nullptr;
  ReleaseFacts f;
  f.hidden_for_period = frame_.hidden();
  f.app_page = uri && is_app_origin(uri);
  f.playing_audio = v && webkit_web_view_is_playing_audio(v);
  f.app_keeps = app_keeps_pages();
  return f;
}

bool PageKeeper::app_keeps_pages() const {
  const auto& activity = app_.context().activity;
  return activity && activity->keeps_pages(app_);
}

void PageKeeper::arm_discard() {
  const std::chrono::seconds after = app_.discard_hidden_after();
  if (closed_ || after.count() <= 0 || discard_timer_ || !view()) return;
  discard_timer_ = keeper_timer(static_cast<unsigned>(after.count()) * 1000u, weak_from_this(), [](PageKeeper& k) {
    k.discard_timer_ = 0;
    k.check_discard();
  });
}

void PageKeeper::cancel_discard() {
  ++discard_round_;
  if (discard_timer_) g_source_remove(discard_timer_);
  discard_timer_ = 0;
}

void PageKeeper::check_discard() {
  if (closed_ || !view() || !frame_.hidden()) return;
  if (release_step(release_facts()) != ReleaseStep::AskPage) return arm_discard();
  // The page's answer, or none within the bound (a busy or stuck page is kept).
  struct Bound {
    GObjectPtr<GCancellable> cancel;
    unsigned source = 0;
  };
  constexpr unsigned ANSWER_WITHIN_S = 10;
  auto* bound = new Bound{GObjectPtr<GCancellable>(g_cancellable_new())};
  bound->source = g_timeout_add_seconds(
      ANSWER_WITHIN_S,
      +[](gpointer data) -> gboolean {
        auto* b = static_cast<Bound*>(data);
        b->source = 0;
        g_cancellable_cancel(b->cancel.get());
        return G_SOURCE_REMOVE;
      },
      bound);
  ask_page_keeps(view(), bound->cancel.get(), [self = weak_from_this(), round = discard_round_, bound](bool keep) {
    std::unique_ptr<Bound> b(bound);
    if (b->source) g_source_remove(b->source);
    auto k = self.lock();
    if (k && !k->closed_ && k->view() && round == k->discard_round_ && k->frame_.hidden()) k->keep_or_discard(keep);
  });
}

void PageKeeper::keep_or_discard(bool keep) {
  ReleaseFacts facts = release_facts();
  facts.page_keeps = keep;
  if (release_step(facts) != ReleaseStep::Release) return arm_discard();
  // The view forgets its address when its process ends.
  const std::string uri = webkit_web_view_get_uri(view());
  log::warn("vantorelle: window '" + label_ + "' was hidden for " +
            std::to_string(app_.discard_hidden_after().count()) + " s; ending its web process and loading " + uri +
            " again");
  // Ended by the host: the crash reload stays out of it (on_process_ended), and the load waits
  // for the main loop like that one does.
  webkit_web_view_terminate_web_process(view());
  reload_after_main_loop(uri);
}

void PageKeeper::renew_at_navigation() {
  WebKitWebView* v = view();
  const char* at = webkit_web_view_get_uri(v);
  std::string to = at ? at : "";
  const std::string from = std::exchange(shown_uri_, to);
  const unsigned round = ++renew_round_;
  // The spare was loading the address before this one.
  if (spare_ && spare_state_ == SpareState::Loading) drop_spare("the page moved on before its fresh view was ready");
  // A document load brings its own page; only the page's own route changes count.
  if (webkit_web_view_is_loading(v) || !changes_route(from, to)) return;
  if (!start_level_kib_) {
    start_level_kib_ = web_memory_.rss_kib().value_or(0);
    return;
  }
  if (!renewal_due(RenewalRule{app_.renew_web_process_over()}, navigation_facts(from, to, false))) return;
  // Due: a spare view is started, and the next change of route once it is ready renews.
  if (!spare_ready()) return arm_spare();
  // The page's answer; a page that does not answer before the next change keeps its process.
  ask_page_for_renewal(v, [self = weak_from_this(), round, from, to = std::move(to)](RenewalAnswer answer) {
    auto k = self.lock();
    if (k && !k->closed_ && k->view() && round == k->renew_round_) k->renew_unless_kept(from, to, answer);
  });
}

NavigationFacts PageKeeper::navigation_facts(std::string_view from, std::string_view to, bool keep_alive) {
  NavigationFacts f{from,
                    to,
                    start_level_kib_,
                    web_memory_.rss_kib().value_or(0),
                    frame_.hidden(),
                    webkit_web_view_is_playing_audio(view()) != FALSE,
                    keep_alive};
  f.app_keeps = app_keeps_pages();
  return f;
}

void PageKeeper::renew_unless_kept(const std::string& from, const std::string& to, const RenewalAnswer& answer) {
  const char* at = webkit_web_view_get_uri(view());
  if (!at || to != at || !spare_ready() || !answer.restore_storage) return;
  const RenewalRule rule{app_.renew_web_process_over()};
  // Asked again: the page may have started playing meanwhile.
  const NavigationFacts facts = navigation_facts(from, to, answer.keep_alive);
  if (!renewal_due(rule, facts)) return;
  log::warn("vantorelle: the web process of window '" + label_ + "' holds " + std::to_string(facts.rss_kib / 1024) +
            " MiB, over " + std::to_string(rule.bound_kib(start_level_kib_) / 1024) + " MiB; loading " + to +
            " in a fresh one");
  // The page's session storage goes with it: the spare's document takes it up before its scripts run.
  spare_state_ = SpareState::Loading;
  spare_failed_ = false;
  load(spare_, {to, LoadReason::Navigation, answer.restore_storage});
}

void PageKeeper::arm_spare() {
  if (spare_ || spare_timer_ || closed_) return;
  // Not in the middle of the navigation that found it due: the page's own work comes first.
  constexpr unsigned SPARE_AFTER_MS = 1000;
  spare_timer_ = keeper_timer(SPARE_AFTER_MS, weak_from_this(), [](PageKeeper& k) {
    k.spare_timer_ = 0;
    if (!k.closed_ && !k.frame_.hidden() && !k.frame_.notice_shown()) k.start_spare();
  });
}

void PageKeeper::start_spare() {
  if (spare_ || closed_) return;
  spare_state_ = SpareState::Starting;
  spare_failed_ = false;
  spare_ = frame_.add_view();
  follow(spare_);
  webkit_web_view_load_uri(spare_, "about:blank");
}

void PageKeeper::swap_in_spare() {
  WebKitWebView* old = view();
  // Kept after all: the old page started playing, or the application holds its pages.
  if (frame_.notice_shown() || webkit_web_view_is_playing_audio(old) || app_keeps_pages())
    return drop_spare("the page is kept");
  WebKitWebView* next = std::exchange(spare_, nullptr);
  g_signal_handlers_disconnect_by_data(old, this);
  frame_.replace_view(next);
  const char* at = webkit_web_view_get_uri(next);
  shown_uri_ = at ? at : "";
  web_memory_.forget();
}

void PageKeeper::drop_spare(const char* why) {
  if (spare_timer_) g_source_remove(spare_timer_);
  spare_timer_ = 0;
  if (!spare_) return;
  if (load_view_ == spare_) forget_load_script();
  if (spare_state_ == SpareState::Loading)
    log::warn(std::string("vantorelle: window '") + label_ + "' keeps its web process: " + why);
  WebKitWebView* spare = std::exchange(spare_, nullptr);
  g_signal_handlers_disconnect_by_data(spare, this);
  frame_.remove_view(spare);
}

}  // namespace vt::host

/*
 * Builds a GTK 3 toplevel around a WebKit view and answers the signals both raise. build makes the
 * content manager, settings and policies first, since each view from make_view shares them, then
 * hands the view to a page keeper, which adds, swaps and drops views through the PageFrame
 * overrides. Signals enter through WindowCallbacks and go on to the window, the keeper or the
 * application. A stack shows either the current view or a notice. However the window ends,
 * on_destroyed clears the borrowed pointers, and the WindowHandle operations then fail; those
 * check the thread first, then window_.
 */
#include "host/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "core/log.hpp"
#include "host/application.hpp"
#include "host/application_internal.hpp"
#include "host/bridge.hpp"

namespace vt::host {

namespace {

// GTK calls belong to the main thread, and window_ is read and cleared without a lock. Each
// operation therefore makes this check before it looks at window_.
Err off_main_thread() { return fail("window operations must run on the main thread"); }
// Returned once on_destroyed has cleared window_. A caller holding a shared_ptr can outlive the
// GTK window, so this is an ordinary outcome.
Err gone() { return fail("the window has been closed"); }

bool on_main_thread() { return is_main_thread(); }

}  // namespace

// Plain C-style entry points for the signals; a friend of HostWindow, so they can reach its
// private members. Where self is used it is a raw HostWindow pointer that holds no reference. It
// stays valid because replace_view, remove_view and on_destroyed disconnect the handlers carrying
// it before the view or the window goes.
struct WindowCallbacks {
  static void destroyed(GtkWidget*, gpointer self) { static_cast<HostWindow*>(self)->on_destroyed(); }

  // build connects hide and show only after it has set keeper_, so neither handler needs a null
  // check.
  static void hidden(GtkWidget*, gpointer self) { static_cast<HostWindow*>(self)->keeper_->window_hidden(); }
  static void shown(GtkWidget*, gpointer self) { static_cast<HostWindow*>(self)->keeper_->window_shown(); }

  static void allocated(GtkWidget* widget, GdkRectangle* a, gpointer self) {
    auto* w = static_cast<HostWindow*>(self);
    // The stack may hold other views loading behind the shown one. Their allocations are ignored,
    // so the page hears only about the view the user sees.
    if (widget == GTK_WIDGET(w->view_)) w->on_allocated(a->width, a->height);
  }

  static gboolean pressed(GtkWidget*, GdkEvent* event, gpointer self) {
    static_cast<HostWindow*>(self)->remember_press(event);
    // FALSE lets the press travel on to the web view; the window only takes a copy for a later
    // drag.
    return FALSE;
  }

  static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
    auto* w = static_cast<HostWindow*>(self);
    ApplicationInternal::handle_message(w->app_, *w, value, reply);
    // TRUE claims the message: the page's promise is then settled through the reply object handed
    // to the application.
    return TRUE;
  }

  // The main frame stays on the app's origin; other frames may show the app's
  // pages or an inline document; nothing opens a window.
  static gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer self) {
    // TRUE tells WebKit that a decision was made here; the default case returns FALSE and leaves
    // the choice to WebKit.
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* nav =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
        // WebKit hands back a plain C string, and a string_view must not be built from null; a
        // missing address becomes an empty one.
        std::string_view u = uri ? uri : "";
        // The page keeper's own loads (a spare view's blank start) besides.
        auto* w = static_cast<HostWindow*>(self);
        // keeper_ is tested because make_view connects this handler before build creates the
        // keeper.
        if (is_app_origin(u) || u == "about:srcdoc" || (w->keeper_ && w->keeper_->allows(view, u))) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // Nothing the view cannot show is saved as a download.
        auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(r)) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      default: return FALSE;
    }
  }

  // Media capture: the microphone only, after the user agreed to it in this
  // run; device names only once the microphone was allowed; nothing else.
  static gboolean permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    auto* w = static_cast<HostWindow*>(self);
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      // Unasked counts as a refusal here and opens no question. Only a request for the microphone
      // itself can lead to the dialog.
      if (w->microphone_ == HostWindow::Consent::Allowed) webkit_permission_request_allow(request);
      else webkit_permission_request_deny(request);
      return TRUE;
    }
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      // A request is judged as a whole: one for audio and camera together is refused outright,
      // even when the microphone is already allowed.
      if (!webkit_user_media_permission_is_for_audio_device(media) ||
          webkit_user_media_permission_is_for_video_device(media) ||
          webkit_user_media_permission_is_for_display_device(media) || w->microphone_ == HostWindow::Consent::Denied) {
        webkit_permission_request_deny(request);
        return TRUE;
      }
      if (w->microphone_ == HostWindow::Consent::Allowed) {
        webkit_permission_request_allow(request);
        return TRUE;
      }
      // The answer comes later, from the dialog. Returning TRUE without deciding is fine because
      // ask_microphone takes its own reference to the request.
      w->ask_microphone(request);
      return TRUE;
    }
    webkit_permission_request_deny(request);
    return TRUE;
  }

  // Only the app's own pages may open message boxes; any other page's request
  // is closed at once with its default answer (no, or no text).
  static gboolean script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self) {
    const char* uri = webkit_web_view_get_uri(view);
    // The box stays open after this handler returns because show_script_dialog keeps a reference
    // to the request. Without one, WebKit closes the request as soon as the handler is done.
    if (uri && is_app_origin(uri)) static_cast<HostWindow*>(self)->show_script_dialog(dialog);
    return TRUE;
  }

  // Zooming (keyboard or pinch) is off: the page keeps its scale.
  static void zoomed(GObject* view, GParamSpec*, gpointer) {
    auto* v = WEBKIT_WEB_VIEW(view);
    // Setting the level raises the same notification again. The comparison ends that after one
    // nested call, which finds 1.0 and does nothing.
    if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
  }

  // The web view scales the page on a touchpad pinch: such pinches never
  // reach it.
  static gboolean filter_gestures(GtkWidget*, GdkEvent* event, gpointer) { return event->type == GDK_TOUCHPAD_PINCH; }
};

// Lets the header name a deleter for last_press_ with GdkEvent only forward declared. It pairs
// with gdk_event_copy in remember_press.
void free_gdk_event(GdkEvent* event) { gdk_event_free(event); }

// Works on a view into settings.url and copies only at the end. All leading slashes go, so
// "/player" and "player" give the same address.
std::string window_start_url(const WindowSettings& settings) {
  std::string_view page = settings.url;
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  // A folder's index document opens as the folder, so the page's route is
  // "/" and not "/index.html" (the asset table serves it for both).
  constexpr std::string_view kIndex = "index.html";
  // "player/index.html" has 17 characters, the last 10 are the index name and the one before them
  // is a slash, so "player/" remains. Plain "index.html" becomes empty and leaves just the prefix.
  // "myindex.html" is kept, as the character before the suffix is "y".
  if (page == kIndex ||
      (page.size() > kIndex.size() && page.ends_with(kIndex) && page[page.size() - kIndex.size() - 1] == '/'))
    page.remove_suffix(kIndex.size());
  return std::string(APP_URL_PREFIX) + std::string(page);
}

HostWindow::HostWindow(Application& app, std::string label) : app_(app), label_(std::move(label)) {}

// Does nothing if the GTK window is already gone. Otherwise on_destroyed runs from here, where
// weak_from_this can no longer be locked, so its keep pointer is empty and the members are used
// directly.
HostWindow::~HostWindow() { destroy(); }

// The constructor is private, so make_shared cannot be used. build runs only once a shared_ptr
// owns the object, because handlers connected there call weak_from_this, which would be empty
// before that.
std::shared_ptr<HostWindow> HostWindow::create(Application& app, const WindowSettings& settings) {
  std::shared_ptr<HostWindow> w(new HostWindow(app, settings.label));
  w->build(settings);
  return w;
}

// The order matters: the shared WebKit objects come before the first view, the keeper before the
// hide and show signals, and showing the window comes last, when all handlers are in place.
void HostWindow::build(const WindowSettings& s) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, s.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(s.width), static_cast<int>(s.height));
  gtk_window_set_resizable(window_, s.resizable);
  gtk_window_set_deletable(window_, s.closable);
  gtk_window_set_skip_taskbar_hint(window_, s.skip_taskbar);
  gtk_window_set_keep_above(window_, s.always_on_top);
  gtk_window_set_keep_below(window_, s.always_on_bottom);
  gtk_window_set_accept_focus(window_, s.focusable);
  gtk_window_set_focus_on_map(window_, s.focus);
  if (!s.decorations) {
    if (s.shadow) {
      // Client-side frame with no title bar: no native decorations, but the
      // shadow and the sizing border stay where a compositor draws them.
      GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);  // floating: the window takes it
      gtk_window_set_titlebar(window_, bar);
    } else {
      gtk_window_set_decorated(window_, FALSE);
    }
  }
  // GTK reads only the fields named in mask. With just a minimum of 400 by 300, the zeros left in
  // the maximum fields are ignored and the window may grow freely.
  if (s.min_size || s.max_size) {
    GdkGeometry g{};
    int mask = 0;
    if (s.min_size) {
      g.min_width = static_cast<int>(s.min_size->first);
      g.min_height = static_cast<int>(s.min_size->second);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_size) {
      g.max_width = static_cast<int>(s.max_size->first);
      g.max_height = static_cast<int>(s.max_size->second);
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window_, nullptr, &g, static_cast<GdkWindowHints>(mask));
  }
  // Both are requests made before the window is mapped. Under Wayland the compositor places
  // windows itself.
  if (s.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (s.position) gtk_window_move(window_, static_cast<int>(s.position->first), static_cast<int>(s.position->second));

  // The page's bridge: top frame, app origin only, with this run's secret.
  content_.reset(webkit_user_content_manager_new());
  Owned<WebKitUserScript, webkit_user_script_unref> us(
      app_document_script(bridge_script(app_.bridge_token(), app_.asset_base())));
  // The manager takes its own reference, so the local one can be released. The script has to be in
  // place before the page loads, as it is injected when a document is created.
  webkit_user_content_manager_add_script(content_.get(), us.get());
  us.reset();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), BRIDGE_HANDLER.data(),
                                                                         nullptr);
  // The part after the double colon selects messages by handler name, so it has to equal the name
  // registered above. The id is kept for on_destroyed to disconnect exactly this handler.
  message_handler_ = g_signal_connect(content_.get(), "script-message-with-reply-received::vantorelle",
                                      G_CALLBACK(WindowCallbacks::message), this);

  settings_.reset(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings_.get(), s.javascript);
  webkit_settings_set_enable_developer_extras(settings_.get(), s.devtools);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings_.get(), s.swipe_navigation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings_.get(), app_.accelerated_compositing()
                                                                        ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page lists audio devices and may ask for the microphone to name them.
  webkit_settings_set_enable_media_stream(settings_.get(), TRUE);
  // Pages start recordings without a click: the next chapter plays as soon as its page opens.
  webkit_settings_set_media_playback_requires_user_gesture(settings_.get(), FALSE);
  policies_.reset(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  zoom_hotkeys_ = s.zoom_hotkeys;
  view_ = make_view();
  // The keeper gets the window as a PageFrame. That base is private, so the conversion must be
  // written here, inside the class; make_shared could not do it.
  keeper_ = std::make_shared<PageKeeper>(app_, label_, static_cast<PageFrame&>(*this), content_.get());
  keeper_->follow(view_);

  // Closing by the user and a call to destroy both arrive at this signal, which makes on_destroyed
  // the one place for teardown.
  g_signal_connect(window_, "destroy", G_CALLBACK(WindowCallbacks::destroyed), this);
  // Hidden (to the tray), not minimised: a minimised window is still the user's to come back to.
  g_signal_connect(window_, "hide", G_CALLBACK(WindowCallbacks::hidden), this);
  g_signal_connect(window_, "show", G_CALLBACK(WindowCallbacks::shown), this);

  // The view, and in its place a notice when its page is not loaded again.
  stack_ = gtk_stack_new();
  gtk_stack_add_named(GTK_STACK(stack_), GTK_WIDGET(view_), "page");
  gtk_container_add(GTK_CONTAINER(window_), stack_);
  // A GtkStack does not display a child that is itself hidden, so the view is shown before the
  // window appears.
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_show(stack_);
  // The load starts whether or not the window will be visible, so a window created hidden already
  // has its page on the way.
  webkit_web_view_load_uri(view_, window_start_url(s).c_str());

  // Requested before the window is shown, so that it first appears in that state instead of
  // changing to it.
  if (s.maximized) gtk_window_maximize(window_);
  if (s.fullscreen) gtk_window_fullscreen(window_);
  if (s.visible) {
    gtk_widget_show(GTK_WIDGET(window_));
    if (s.focus) {
      gtk_window_present(window_);
      gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
  }
}

// The context, content manager and policies can only be given when a web view is constructed,
// hence g_object_new with properties. As all views share one content manager, a later view has the
// bridge script and the message handler without further work.
WebKitWebView* HostWindow::make_view() {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(), "settings",
                                            settings_.get(), "user-content-manager", content_.get(), "website-policies",
                                            policies_.get(), nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(WindowCallbacks::decide), this);
  // These two handlers get null instead of the window, since they need only the view. The general
  // "event" signal comes before the specific ones, so returning TRUE there stops a pinch early.
  if (!zoom_hotkeys_) {
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(WindowCallbacks::zoomed), nullptr);
    g_signal_connect(view, "event", G_CALLBACK(WindowCallbacks::filter_gestures), nullptr);
  }
  g_signal_connect(view, "button-press-event", G_CALLBACK(WindowCallbacks::pressed), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(WindowCallbacks::permission), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(WindowCallbacks::script_dialog), this);
  g_signal_connect(view, "size-allocate", G_CALLBACK(WindowCallbacks::allocated), this);
  // Runs for every view made, including those the keeper adds later, and after the window's own
  // handlers are connected.
  if (app_.view_created()) app_.view_created()(view);
  return view;
}

// Adding a child does not switch the stack, so the new view can load behind the one on display. It
// becomes the window's view only through replace_view.
WebKitWebView* HostWindow::add_view() {
  WebKitWebView* view = make_view();  // floating until the stack takes it
  gtk_container_add(GTK_CONTAINER(stack_), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  return view;
}

// The view must already be in the stack, as add_view leaves it. view_ changes first, so size
// signals from the new view are accepted from then on.
void HostWindow::replace_view(WebKitWebView* view) {
  WebKitWebView* old = std::exchange(view_, view);
  // Read before the switch and the teardown, as the old widget loses the focus with them. The new
  // view takes the focus only if the old one had it.
  const bool focused = gtk_widget_has_focus(GTK_WIDGET(old));
  gtk_stack_set_visible_child(GTK_STACK(stack_), GTK_WIDGET(view_));
  // Disconnected before the process ends, so nothing raised during the old view's teardown calls
  // back into this window.
  g_signal_handlers_disconnect_by_data(old, this);
  webkit_web_view_terminate_web_process(old);
  gtk_widget_destroy(GTK_WIDGET(old));
  if (focused) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// For a view that is not the shown one; view_ is left as it is. The handlers go at once, and the
// posted task captures only the view, so it does not depend on the window still existing when it
// runs.
void HostWindow::remove_view(WebKitWebView* view) {
  g_signal_handlers_disconnect_by_data(view, this);
  gtk_widget_hide(GTK_WIDGET(view));
  // Ended after the main loop's turn: this may run inside one of the view's own signals. The
  // task holds a reference until then.
  g_object_ref(view);
  app_.post_main([view] {
    webkit_web_view_terminate_web_process(view);
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  });
}

void HostWindow::destroy() {
  if (!window_) return;
  GtkWidget* w = GTK_WIDGET(window_);
  // The signal is raised before this call returns, so window_ is null afterwards and a second
  // destroy stops at the check above.
  gtk_widget_destroy(w);  // runs on_destroyed
}

// GTK runs connected handlers before the toplevel destroys its children, so the view and the stack
// still exist here. The check on window_ makes a repeated call harmless to the application, which
// is told once.
void HostWindow::on_destroyed() {
  if (!window_) return;
  // The application drops its reference below; stay alive until the end.
  std::shared_ptr<HostWindow> keep = weak_from_this().lock();
  // Closed first, while the view and the window can still be reached through PageFrame.
  if (keeper_) keeper_->close();
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  if (content_) {
    // Views hold references to the manager too, so dropping content_ need not end it. The handler
    // carries a raw pointer to this window and has to be removed explicitly.
    if (message_handler_) g_signal_handler_disconnect(content_.get(), message_handler_);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), BRIDGE_HANDLER.data());
    content_.reset();
  }
  window_ = nullptr;
  view_ = nullptr;
  stack_ = nullptr;
  notice_ = nullptr;
  // Last, with the pointers already cleared: the application sees destroyed() return true, and it
  // may let go of its reference during the call.
  ApplicationInternal::window_destroyed(app_, *this);
}

// GTK allocates again even when nothing changed, so equal sizes are dropped. The stored size
// starts at -1 by -1, so the first real one, say 800 by 600, gets through and sends
// {"width":800,"height":600}.
void HostWindow::on_allocated(int width, int height) {
  if (width == last_width_ && height == last_height_) return;
  last_width_ = width;
  last_height_ = height;
  std::string payload = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
  // The script runs in a later main loop turn, outside GTK's layout pass. The weak reference lets
  // the window go in the meantime; the event is then dropped.
  std::weak_ptr<HostWindow> self = weak_from_this();
  app_.post_main([self, script = event_script("window-resized", payload)] {
    if (auto w = self.lock()) w->run_page_script(script);
  });
}

// GDK frees the event after delivery, so a copy is kept, replacing the previous one. Double and
// triple presses arrive as extra events of other types and are skipped.
void HostWindow::remember_press(GdkEvent* event) {
  if (event->type != GDK_BUTTON_PRESS) return;
  last_press_.reset(gdk_event_copy(event));
}

// notice_ also serves as the flag that the notice is up, so a second call does nothing. Without a
// stack, before build or after teardown, there is nowhere to put it.
void HostWindow::show_notice() {
  if (notice_ || !stack_) return;
  // The window has no frame of its own: the notice brings a title bar to move
  // it by, with the desktop's window buttons.
  GtkWidget* bar = gtk_header_bar_new();
  const char* title = gtk_window_get_title(window_);
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title ? title : "");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);

  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<span size=\"large\" weight=\"bold\">This page stopped working</span>");
  const std::string why = "Its web process kept ending: after " + std::to_string(ReloadBudget::LIMIT) +
                          " reloads within " + std::to_string(ReloadBudget::SPAN.count()) +
                          " minutes it was not loaded again.";
  GtkWidget* text = gtk_label_new(why.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 50);
  GtkWidget* again = gtk_button_new_with_mnemonic("_Load again");
  gtk_style_context_add_class(gtk_widget_get_style_context(again), GTK_STYLE_CLASS_SUGGESTED_ACTION);
  gtk_widget_set_halign(again, GTK_ALIGN_CENTER);
  // Each connection gets its own heap copy of the weak pointer, and drop deletes it when that
  // connection goes. One copy for both handlers would be deleted twice.
  auto weak = [this] { return new std::weak_ptr<HostWindow>(weak_from_this()); };
  auto drop = [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<HostWindow>*>(data); };
  g_signal_connect_data(again, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                          if (auto w = static_cast<std::weak_ptr<HostWindow>*>(data)->lock(); w && w->keeper_)
                            w->keeper_->load_again_as_asked();
                        }),
                        weak(), drop, GConnectFlags(0));

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_valign(body, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(body, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(body, TRUE);
  gtk_container_set_border_width(GTK_CONTAINER(body), 24);
  gtk_box_pack_start(GTK_BOX(body), gtk_image_new_from_icon_name("dialog-warning-symbolic", GTK_ICON_SIZE_DIALOG),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(body), heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(body), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(body), again, FALSE, FALSE, 0);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), body, TRUE, TRUE, 0);
  // A press outside the buttons moves the window; a double press toggles maximise.
  notice_ = gtk_event_box_new();
  gtk_widget_add_events(notice_, GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(notice_), column);
  g_signal_connect_data(
      notice_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
        auto w = static_cast<std::weak_ptr<HostWindow>*>(data)->lock();
        if (!w || !w->window_ || e->button != GDK_BUTTON_PRIMARY) return FALSE;
        // GDK sends the second press of a double press as an ordinary press as well, followed by
        // this type. A drag needs root coordinates, measured on the screen and not within the
        // widget.
        if (e->type == GDK_2BUTTON_PRESS) {
          if (gtk_window_get_resizable(w->window_)) (void)w->toggle_maximize();
        } else if (e->type == GDK_BUTTON_PRESS) {
          gtk_window_begin_move_drag(w->window_, static_cast<int>(e->button), static_cast<int>(e->x_root),
                                     static_cast<int>(e->y_root), e->time);
        }
        return TRUE;
      }),
      weak(), drop, GConnectFlags(0));
  // Made visible before it joins the stack, because set_visible_child needs a visible child.
  gtk_widget_show_all(notice_);
  gtk_stack_add_named(GTK_STACK(stack_), notice_, "notice");
  gtk_stack_set_visible_child(GTK_STACK(stack_), notice_);
}

// Returns to whichever view is current, which may not be the one the notice covered. The stack
// switches first, and notice_ is cleared before the widget is destroyed, so notice_shown() is
// already false by then.
void HostWindow::hide_notice() {
  if (!notice_ || !view_) return;
  gtk_stack_set_visible_child(GTK_STACK(stack_), GTK_WIDGET(view_));
  GtkWidget* notice = std::exchange(notice_, nullptr);
  gtk_widget_destroy(notice);
  if (gtk_window_is_active(window_)) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// A minimised window is still visible to GTK and so does not count as hidden; neither does a
// destroyed one.
bool HostWindow::hidden() const { return window_ && !gtk_widget_get_visible(GTK_WIDGET(window_)); }

// Returns at once and answers from the response handler. The choice is stored in microphone_ for
// the life of this window object, so permission settles later requests without asking.
void HostWindow::ask_microphone(WebKitPermissionRequest* request) {
  GtkWidget* dialog =
      gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "Allow vantorelle to use your microphone?");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "The page asks for access to your audio input devices.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Block", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT, nullptr);
  // The request is held strongly, since it must outlast the signal that brought it. The window is
  // held weakly, so an open question does not keep it alive.
  struct Ask {
    std::weak_ptr<HostWindow> window;
    GObjectPtr<WebKitPermissionRequest> request;
  };
  auto* ask =
      new Ask{weak_from_this(), GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)))};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* a = static_cast<Ask*>(data);
        // Only the Allow button counts as consent. Closing the dialog by its frame or with Escape
        // gives another response and is stored as a denial.
        bool allowed = response == GTK_RESPONSE_ACCEPT;
        if (auto w = a->window.lock()) w->microphone_ = allowed ? Consent::Allowed : Consent::Denied;
        if (allowed) webkit_permission_request_allow(a->request.get());
        else webkit_permission_request_deny(a->request.get());
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      ask, [](gpointer data, GClosure*) { delete static_cast<Ask*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

void HostWindow::show_script_dialog(WebKitScriptDialog* request) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const char* message = webkit_script_dialog_get_message(request);
  const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* dialog = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                             message ? message : "");
  const char* title = gtk_window_get_title(window_);
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "");
  // In every variant the positive button answers GTK_RESPONSE_OK, "_Leave" included, so the
  // response handler needs a single comparison.
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK); break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Stay", GTK_RESPONSE_CANCEL, "_Leave", GTK_RESPONSE_OK, nullptr);
      break;
    default:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
      break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
    // Enter in the text field triggers the default response, which is set to OK above.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
  }

  // The page waits until the box is answered; a box torn down with its window
  // answers with the default (no, or no text).
  struct Pending {
    Owned<WebKitScriptDialog, webkit_script_dialog_unref> request;
    GtkWidget* entry;  // the dialog's
    bool answered = false;
  };
  auto* pending =
      new Pending{Owned<WebKitScriptDialog, webkit_script_dialog_unref>(webkit_script_dialog_ref(request)), entry};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        if (p->answered) return;
        p->answered = true;
        const bool ok = response == GTK_RESPONSE_OK;
        WebKitScriptDialog* request = p->request.get();
        switch (webkit_script_dialog_get_dialog_type(request)) {
          case WEBKIT_SCRIPT_DIALOG_CONFIRM:
          case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(request, ok);
            break;
          case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // The text is read while the dialog still owns the entry. Cancel sets nothing, so the
            // page's prompt() gives null, whereas OK on an empty field gives an empty string.
            if (ok) webkit_script_dialog_prompt_set_text(request, gtk_entry_get_text(GTK_ENTRY(p->entry)));
            break;
          default: break;
        }
        // Lets the page continue, so the answer must be set before it.
        webkit_script_dialog_close(request);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      pending,
      [](gpointer data, GClosure*) {
        auto* p = static_cast<Pending*>(data);
        // Reached without an answer when the parent window takes the dialog down, which raises no
        // response.
        if (!p->answered) webkit_script_dialog_close(p->request.get());
        delete p;
      },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

void HostWindow::run_page_script(const std::string& script) {
  // A page the keeper is loading in a fresh view hears what the shown one hears: its listeners
  // are its own.
  if (!keeper_) return;
  // Each view is checked by its present address, so a spare one still on its blank start is
  // skipped.
  for (WebKitWebView* view : keeper_->listening_views()) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !is_app_origin(uri)) continue;
    // The null after the length selects the page's own script world, where its listeners live. No
    // callback is given, so results and script errors are not reported back.
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// A minimised window reports true, as only hiding changes GTK's visible flag.
Result<bool> HostWindow::is_visible() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

Result<void> HostWindow::show() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  gtk_widget_show(GTK_WIDGET(window_));
  // A window hidden while minimised comes back restored.
  gtk_window_deiconify(window_);
  return {};
}

Result<void> HostWindow::hide() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

// Presenting also shows a hidden window and restores a minimised one. The timestamp of the current
// event helps the window manager accept the focus change as the user's doing; outside an event it
// is 0, which is GDK_CURRENT_TIME.
Result<void> HostWindow::set_focus() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  guint32 t = gtk_get_current_event_time();
  gtk_window_present_with_time(window_, t ? t : GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

// Raises no hide signal, so the keeper is not told that the window is hidden.
Result<void> HostWindow::minimize() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  gtk_window_iconify(window_);
  return {};
}

// The state is what the window manager last reported. It changes a little after the request, so
// two quick calls may both see the old one.
Result<void> HostWindow::toggle_maximize() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
  return {};
}

Result<bool> HostWindow::is_maximized() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  return static_cast<bool>(gtk_window_is_maximized(window_));
}

// Acts like the title bar's close button: the delete event is delivered from the main loop, so
// window_ is still set on return. destroy, in contrast, finishes before it returns.
Result<void> HostWindow::close() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  gtk_window_close(window_);
  return {};
}

// Meant to be called after the press was delivered, so the button, screen position and time come
// from the copy made by remember_press. Until a first press there is nothing to start from, and
// the call fails.
Result<void> HostWindow::start_dragging() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  if (!last_press_) return fail("no mouse button press to drag from");
  const GdkEventButton& b = last_press_.get()->button;
  gtk_window_begin_move_drag(window_, static_cast<int>(b.button), static_cast<int>(b.x_root),
                             static_cast<int>(b.y_root), b.time);
  return {};
}

Result<std::pair<int, int>> HostWindow::inner_size() {
  if (!on_main_thread()) return off_main_thread();
  if (!window_) return gone();
  GtkWidget* v = GTK_WIDGET(view_);
  // Before the view is realized its allocation says nothing useful. A window created hidden at
  // 1000 by 700 then reports the size GTK plans to give it.
  if (gtk_widget_get_realized(v))
    return std::pair{gtk_widget_get_allocated_width(v), gtk_widget_get_allocated_height(v)};
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return std::pair{w, h};
}

}  // namespace vt::host

#include "platform/notifier.hpp"

#include <libnotify/notify.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/glib_owned.hpp"

namespace vt::platform {

std::string escape_body_markup(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next)
    if (c->data && g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

void deliver(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init("vantorelle")) return;
  std::string shown = server_reads_markup() ? escape_body_markup(body) : body;
  GObjectPtr<NotifyNotification> n(notify_notification_new(title.c_str(), shown.c_str(), nullptr));
  if (!n) return;
  GErrorPtr err;
  notify_notification_show(n.get(), err.out());
}

// One worker for the process: libnotify is used from this thread only.
class Worker {
 public:
  void post(std::string title, std::string body) {
    {
      std::lock_guard<std::mutex> l(m_);
      q_.emplace_back(std::move(title), std::move(body));
      if (!started_) {
        std::thread([this] { run(); }).detach();
        started_ = true;
      }
    }
    cv_.notify_one();
  }

 private:
  void run() {
    // The server's signals (a restart among them) reach this thread's own
    // context; it is drained before each delivery so the connection follows
    // the server.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    for (;;) {
      std::pair<std::string, std::string> item;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return !q_.empty(); });
        item = std::move(q_.front());
        q_.pop_front();
      }
      while (g_main_context_iteration(context, FALSE)) {
      }
      deliver(item.first, item.second);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<std::string, std::string>> q_;
  bool started_ = false;
};

}  // namespace

void notify_async(std::string title, std::string body) {
  // Lives for the whole process, like its detached thread.
  static Worker* worker = new Worker();
  try {
    worker->post(std::move(title), std::move(body));
  } catch (const std::exception&) {
    // No thread for the worker: the notification is dropped.
  }
}

namespace {

class DesktopNotifier final : public Notifier {
 public:
  void notify(std::string title, std::string body) override { notify_async(std::move(title), std::move(body)); }
};

}  // namespace

std::shared_ptr<Notifier> desktop_notifier() {
  static const std::shared_ptr<Notifier> notifier = std::make_shared<DesktopNotifier>();
  return notifier;
}

}  // namespace vt::platform

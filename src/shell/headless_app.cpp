#include "shell/headless_app.hpp"

#include <thread>

#include "platform/opener.hpp"
#include "shell/dispatch.hpp"
#include "shell/setup_state.hpp"

namespace vt::shell {

HeadlessApp::HeadlessApp(Endpoints endpoints) : endpoints_(std::move(endpoints)) {}

HeadlessApp::~HeadlessApp() {
  // Tasks hold a reference to this object: let them finish first.
  std::unique_lock<std::mutex> l(m_);
  tasks_cv_.wait(l, [&] { return running_tasks_ == 0; });
}

void HeadlessApp::manage_default_state(config::Config cfg, std::optional<prayer::AudioSender> sender) {
  if (!sender) {
    auto [tx, rx] = prayer::audio_channel();
    kept_receiver_.emplace(std::move(rx));
    sender = std::move(tx);
  }
  register_app_state(*this, std::move(*sender), std::move(cfg));
}

void HeadlessApp::exit(int code) {
  std::lock_guard<std::mutex> l(m_);
  if (!exit_code_) exit_code_ = code;
}

void HeadlessApp::emit(std::string_view event, std::string payload_json) {
  post_main([this, e = std::string(event), p = std::move(payload_json)] {
    {
      std::lock_guard<std::mutex> l(m_);
      events_.emplace_back(e, p);
    }
    if (on_event) on_event(e, p);
  });
}

std::shared_ptr<WindowHandle> HeadlessApp::get_window(std::string_view label) {
  if (window && window->label() == label) return window;
  return nullptr;
}

void HeadlessApp::spawn(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> l(m_);
    ++running_tasks_;
  }
  std::thread([this, fn = std::move(fn)] {
    fn();
    std::lock_guard<std::mutex> l(m_);
    --running_tasks_;
    tasks_cv_.notify_all();
  }).detach();
}

void HeadlessApp::post_main(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> l(m_);
    main_q_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void HeadlessApp::notify(std::string title, std::string body) {
  {
    std::lock_guard<std::mutex> l(m_);
    notifications_.emplace_back(title, body);
  }
  if (notify_sink) notify_sink(title, body);
}

Opener& HeadlessApp::opener() { return *platform::default_opener(); }

Result<std::string> HeadlessApp::application_path() {
  if (application_path_override) return *application_path_override;
  return App::application_path();
}

std::optional<std::filesystem::path> HeadlessApp::data_dir() {
  if (data_dir_override) return data_dir_override;
  return resolve_data_dir();
}

void HeadlessApp::pump(std::chrono::milliseconds timeout) {
  std::deque<std::function<void()>> batch;
  {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait_for(l, timeout, [&] { return !main_q_.empty(); });
    batch.swap(main_q_);
  }
  for (auto& fn : batch) fn();
}

Reply HeadlessApp::invoke(std::string_view command, std::string args_json, bool bytes_payload) {
  std::optional<Reply> answer;
  Call call;
  call.command = std::string(command);
  if (bytes_payload) {
    call.args.reset();
  } else {
    // Malformed argument text reads as no keys.
    call.args =
        nlohmann::json::parse(args_json.empty() ? std::string_view("{}") : std::string_view(args_json), nullptr, false);
    if (call.args->is_discarded()) call.args = nlohmann::json::object();
  }
  call.window = window;
  call.respond = [&answer](Reply r) { answer.emplace(std::move(r)); };
  if (!invoke_handler(*this, std::move(call))) return fail(not_found_text(command));
  while (!answer) pump(std::chrono::milliseconds(50));
  // Work posted before the answer (events) has run; run anything else already queued.
  return std::move(*answer);
}

std::vector<std::pair<std::string, std::string>> HeadlessApp::events() const {
  std::lock_guard<std::mutex> l(m_);
  return events_;
}

std::vector<std::pair<std::string, std::string>> HeadlessApp::notifications() const {
  std::lock_guard<std::mutex> l(m_);
  return notifications_;
}

std::optional<int> HeadlessApp::exit_code() const {
  std::lock_guard<std::mutex> l(m_);
  return exit_code_;
}

}  // namespace vt::shell

// An App without a window: tasks run on threads of their own, work posted to
// the main thread runs when the owner pumps the queue, events are recorded.
// Used by the command harness and by tests. The destructor waits for every
// spawned task, so never destroy one while a never-ending task runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "core/app.hpp"
#include "core/invoke.hpp"
#include "prayer/audio_channel.hpp"

namespace vt::shell {

class HeadlessApp : public App {
 public:
  explicit HeadlessApp(Endpoints endpoints = {});
  ~HeadlessApp() override;

  void exit(int code) override;
  void emit(std::string_view event, std::string payload_json) override;
  std::shared_ptr<WindowHandle> get_window(std::string_view label) override;
  void spawn(std::function<void()> fn) override;
  void post_main(std::function<void()> fn) override;
  void notify(std::string title, std::string body) override;
  Opener& opener() override;  // the desktop's default opener
  std::optional<std::filesystem::path> data_dir() override;
  const Endpoints& endpoints() override { return endpoints_; }
  Result<std::string> application_path() override;

  // Registers the states built from the defaults (or cfg) and an audio channel
  // whose receiver is kept (and never read) by this object, unless a sender is given.
  void manage_default_state(config::Config cfg = {}, std::optional<prayer::AudioSender> sender = std::nullopt);

  // Runs one command through the real dispatcher and pumps the main queue
  // until it is answered. "Command {} not found" when the dispatcher leaves it.
  Reply invoke(std::string_view command, std::string args_json = "{}", bool bytes_payload = false);

  // Runs queued main-thread work; waits up to timeout for the first item.
  void pump(std::chrono::milliseconds timeout);

  // Called on the main thread for every event, in order (after it is recorded).
  std::function<void(const std::string& event, const std::string& payload)> on_event;
  std::vector<std::pair<std::string, std::string>> events() const;
  std::vector<std::pair<std::string, std::string>> notifications() const;
  std::optional<int> exit_code() const;

  // A stand-in for the main window; null by default (get_window answers null).
  std::shared_ptr<WindowHandle> window;
  // Overrides the data directory (else resolve_data_dir()).
  std::optional<std::filesystem::path> data_dir_override;
  // The application this one stands in for (else the running executable):
  // the command harness names the built application here.
  std::optional<std::string> application_path_override;
  // Where notifications go besides the record (e.g. the real notifier).
  std::function<void(const std::string&, const std::string&)> notify_sink;

  void* find_state(std::type_index type) override { return states_.find(type); }
  void register_state(std::type_index type, std::shared_ptr<void> state) override {
    states_.add(type, std::move(state));
  }

 private:
  Endpoints endpoints_;
  StateRegistry states_;
  std::optional<prayer::AudioReceiver> kept_receiver_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> main_q_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::optional<int> exit_code_;
  int running_tasks_ = 0;
  std::condition_variable tasks_cv_;
};

}  // namespace vt::shell

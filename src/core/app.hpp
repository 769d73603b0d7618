// What command bodies, the set-up hook and background tasks get of the
// application: registered states, events, windows, tasks, notifications and
// the desktop's default opener.
// The desktop application implements it over the web-view host; the command
// harness and the tests implement it without a window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "core/endpoints.hpp"
#include "core/result.hpp"

namespace vt {

// States registered by type, each once; the first registration of a type
// stays and later ones are discarded. Thread-safe.
class StateRegistry {
 public:
  void* find(std::type_index type);
  void add(std::type_index type, std::shared_ptr<void> state);

 private:
  std::mutex m_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

// The desktop's default handler for files, folders and addresses.
class Opener {
 public:
  virtual ~Opener() = default;
  // Starts the handler for target and returns without waiting for it.
  virtual Result<void> open(const std::string& target) = 0;
  // Starts the handler for target and waits a short while (about 2 s) for it
  // to fail: a failed start or exit is an error; one still running has started
  // and is not waited for. Blocks that long: for tasks, never the main thread.
  virtual Result<void> open_checked(const std::string& target) = 0;
};

// Desktop notifications.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Queues one notification and returns without waiting for the server.
  virtual void notify(std::string title, std::string body) = 0;
};

// The desktop's services an application runs with.
struct DesktopServices {
  std::shared_ptr<Opener> opener;
  std::shared_ptr<Notifier> notifier;
};

// A window as the shell sees it.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual std::string label() const = 0;
  virtual Result<bool> is_visible() = 0;  // a minimised window counts as visible
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
};

class App {
 public:
  virtual ~App() = default;

  // The registered state of type T; null before it was registered.
  template <class T>
  T* state() {
    return static_cast<T*>(find_state(std::type_index(typeid(T))));
  }
  // Registers a state of type T once; a second registration is discarded.
  template <class T>
  void manage(std::unique_ptr<T> state) {
    register_state(std::type_index(typeid(T)), std::shared_ptr<T>(std::move(state)));
  }

  // Ends the application with an exit code (carried out by the event loop).
  virtual void exit(int code) = 0;

  // Sends an event to every window. Events and replies reach the page in the
  // order they were produced, from any thread.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // The window with this label, or null.
  virtual std::shared_ptr<WindowHandle> get_window(std::string_view label) = 0;

  // Runs fn as a task of its own; it may block on network or disk without
  // holding up any other task.
  virtual void spawn(std::function<void()> fn) = 0;
  // Runs fn on the main thread, in the order of posting.
  virtual void post_main(std::function<void()> fn) = 0;

  // Shows a desktop notification without waiting for the notification server.
  virtual void notify(std::string title, std::string body) = 0;

  // Opens files, folders and addresses with the desktop's default handler.
  virtual Opener& opener() = 0;

  // The per-user application data directory ($XDG_DATA_HOME/com.vantorelle.app),
  // or nothing when it cannot be resolved. Does not create it.
  virtual std::optional<std::filesystem::path> data_dir() = 0;

  virtual const Endpoints& endpoints() = 0;

  // The application's executable, which the start-at-login entry starts:
  // by default the running one; the error is the system's text.
  virtual Result<std::string> application_path();

  // The registry behind state<T>() and manage().
  virtual void* find_state(std::type_index type) = 0;
  virtual void register_state(std::type_index type, std::shared_ptr<void> state) = 0;
};

// The rule every App implementation shares for the data directory.
std::optional<std::filesystem::path> resolve_data_dir();

}  // namespace vt

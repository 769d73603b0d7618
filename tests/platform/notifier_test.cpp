// Real notifications delivered to a stand-in notification server on the
// session bus (run under dbus-run-session), read back from its call log.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifier.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kPython = "/usr/bin/python3";  // the one with the distribution's modules

GDBusConnection* bus() {
  static GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return c;
}

bool name_has_owner() {
  GVariant* r = g_dbus_connection_call_sync(bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!r) return false;
  gboolean owned = FALSE;
  g_variant_get(r, "(b)", &owned);
  g_variant_unref(r);
  return owned;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

struct Notified {
  std::string app, summary, body;
};

// The stand-in server: python-dbusmock with its notification-daemon template.
class MockServer {
 public:
  explicit MockServer(const std::string& parameters = "") {
    std::vector<std::string> args = {kPython, "-m", "dbusmock", "--session", "-t", "notification_daemon"};
    if (!parameters.empty()) {
      args.push_back("-p");
      args.push_back(parameters);
    }
    pid_ = fork();
    if (pid_ == 0) {
      int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kPython, argv.data());
      _exit(127);
    }
    ready_ = pid_ > 0 && wait_until(name_has_owner, 15s);
  }
  ~MockServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    wait_until([] { return !name_has_owner(); }, 5s);
  }
  bool ready() const { return ready_; }

  std::vector<Notified> notifications() {
    std::vector<Notified> out;
    GVariant* r =
        g_dbus_connection_call_sync(bus(), kName, kPath, "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
                                    G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!r) return out;
    GVariant* calls = g_variant_get_child_value(r, 0);
    for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
      GVariant* call = g_variant_get_child_value(calls, i);
      const char* method = nullptr;
      GVariant* args = nullptr;
      g_variant_get(call, "(t&s@av)", nullptr, &method, &args);
      if (std::string(method) == "Notify" && g_variant_n_children(args) >= 5) {
        auto text = [&](gsize k) {
          GVariant* boxed = g_variant_get_child_value(args, k);
          GVariant* v = g_variant_get_variant(boxed);
          std::string s = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "";
          g_variant_unref(v);
          g_variant_unref(boxed);
          return s;
        };
        out.push_back({text(0), text(3), text(4)});
      }
      g_variant_unref(args);
      g_variant_unref(call);
    }
    g_variant_unref(calls);
    g_variant_unref(r);
    return out;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

bool have_stand_in() {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !bus()) return false;
  std::string probe = std::string(kPython) + " -c 'import dbusmock' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

TEST(Notifier, EscapesMarkupCharactersOnly) {
  EXPECT_EQ(vt::platform::escape_body_markup("Fajr & Dhuhr <b>x</b> 'q' \"d\""),
            "Fajr &amp; Dhuhr &lt;b&gt;x&lt;/b&gt; 'q' \"d\"");
  EXPECT_EQ(vt::platform::escape_body_markup(""), "");
}

TEST(Notifier, DeliversToTheSessionServer) {
  if (!have_stand_in()) GTEST_SKIP() << "no session bus or no python3-dbusmock";

  const std::string body = "It is now time for Asr prayer in Tom & Jerry <Town>.";
  {
    MockServer markup;  // the template's default capabilities include body-markup
    ASSERT_TRUE(markup.ready());
    vt::platform::notify_async("Time for Asr", body);
    ASSERT_TRUE(wait_until([&] { return !markup.notifications().empty(); }, 10s));
    auto got = markup.notifications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].app, "vantorelle");
    EXPECT_EQ(got[0].summary, "Time for Asr");
    EXPECT_EQ(got[0].body, "It is now time for Asr prayer in Tom &amp; Jerry &lt;Town&gt;.");
  }
  {
    // A server restarted in the meantime, reading plain text this time.
    MockServer plain(R"({"capabilities": "body"})");
    ASSERT_TRUE(plain.ready());
    vt::platform::notify_async("Asr prayer soon", body);
    vt::platform::notify_async("Test Notification", "second");
    ASSERT_TRUE(wait_until([&] { return plain.notifications().size() >= 2; }, 10s));
    auto got = plain.notifications();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].summary, "Asr prayer soon");
    EXPECT_EQ(got[0].body, body);
    EXPECT_EQ(got[1].summary, "Test Notification");
    EXPECT_EQ(got[1].body, "second");
  }
}

}  // namespace

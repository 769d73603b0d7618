// When a window's web process is renewed at a navigation. WebKit keeps memory from
// what each page shows until its process ends; a window that stays visible gets a
// fresh process at a change of route once the old one has grown past a bound set
// from its own level after start-up. The fresh process is started ahead, in a spare
// view: the change that finds the renewal due starts it, the next one loads its
// address there (HostWindow).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::host {

// What is known at a change of the view's address.
struct NavigationFacts {
  std::string_view from, to;  // the addresses before and after
  long baseline_kib = 0;      // the web process's level after start-up; 0 not known yet
  long rss_kib = 0;           // its resident memory now; 0 not known
  bool hidden = false;        // the window is hidden (its own release rule applies)
  bool playing_audio = false;
  bool keep_alive = false;  // the page marks its root element data-keep-alive
  bool app_keeps = false;   // the application keeps its pages now (an azan, a download)
};

// The web process is renewed when its resident memory is over ratio times its level
// after start-up; a ratio of 0 never renews.
struct RenewalRule {
  double ratio = 0;
  long bound_kib(long baseline_kib) const { return static_cast<long>(baseline_kib * ratio); }
};

// Whether both addresses are of the application's origin and name different routes
// (the path; the query and the fragment are the page's own).
bool changes_route(std::string_view from, std::string_view to);

// Whether the navigation from -> to is made in a fresh web process: a change of route
// within the app's origin while the window is shown, nothing plays, neither the page nor
// the application asks to keep it and the process is over the rule's bound.
bool renewal_due(const RenewalRule& rule, const NavigationFacts& facts);

// What the page answers when its process is to be renewed: whether its root element marks
// data-keep-alive, and its session storage, which the fresh document (another view, with a
// storage of its own) takes up before the page's scripts run.
inline constexpr std::string_view RENEWAL_QUESTION =
    "(() => { const root = document.documentElement; let storage = null;"
    " try { storage = Object.entries(sessionStorage); } catch (e) {}"
    " return JSON.stringify({keep: !!root && root.hasAttribute('data-keep-alive'), storage}); })()";
struct RenewalAnswer {
  bool keep_alive = true;
  // A script restoring the session storage, run at the start of the fresh document; none when
  // the answer gave none (the page is then kept, as nothing of its storage may be lost).
  std::optional<std::string> restore_storage;
};
// Reads the answer to RENEWAL_QUESTION: {"keep": bool, "storage": [[key, value], ...] or null}.
// Anything else keeps the page.
RenewalAnswer read_renewal_answer(std::string_view text);

// A window's web process's resident memory (KiB). The process is the one web process under
// this process (the sandbox's launchers in between), found by a look through /proc and then
// remembered while it lives (a look through /proc takes milliseconds on a busy machine);
// none when there is none, or more than one, as one cannot then be told from another
// window's.
class WebProcessMemory {
 public:
  std::optional<long> rss_kib();
  // Forgets the process (its view was replaced by another with its own process).
  void forget() { pid_ = 0; }

 private:
  long pid_ = 0;
};

}  // namespace vt::host

// When a window's web process is renewed at a navigation. WebKit keeps memory from
// what each page shows until its process ends; a window that stays visible gets a
// fresh process at a change of route once the old one has grown past a bound set
// from its own level after start-up.
#pragma once

#include <optional>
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

// A window's web process's resident memory (KiB). The process is the one web process under
// this process (the sandbox's launchers in between), found by a look through /proc and then
// remembered while it lives (a look through /proc takes milliseconds on a busy machine);
// none when there is none, or more than one, as one cannot then be told from another
// window's.
class WebProcessMemory {
 public:
  std::optional<long> rss_kib();

 private:
  long pid_ = 0;
};

}  // namespace vt::host

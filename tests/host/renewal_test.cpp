/*
 * Checks when a page moves to a fresh web process, what it takes along, and how the memory behind
 * that choice is read. The first two tests are tables: facts put to a rule, and page answers
 * turned into a flag and a restoring script. The last one forks real processes that take the web
 * process's name and reads their memory through the host's own lookup. Its steps build on each
 * other, so the order in which processes start, die and are reaped matters.
 */
#include "host/renewal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using vt::host::NavigationFacts;
using vt::host::renewal_due;
using vt::host::RenewalRule;

TEST(Renewal, AtAChangeOfRouteOverTheBoundUnlessShownPageIsBusy) {
  constexpr const char* kHome = "vantorelle://app/home";
  constexpr const char* kChapter = "vantorelle://app/surah/2/?play=true#v3";
  const RenewalRule rule{2.0};  // bound: twice the level after start-up, 600,000 KiB here
  struct Case {
    const char* what;
    NavigationFacts facts;
    bool renew;
  };
  // The facts are positional: address left, address entered, level after start-up, present memory,
  // then the flags hidden, audio, kept by the page, kept by the application. Rows with a flag use
  // 700,000, above the 600,000 bound, so that the flag alone makes the answer false.
  const Case cases[] = {
      {"over the bound", {kHome, kChapter, 300000, 600001}, true},
      {"at the bound", {kHome, kChapter, 300000, 600000}, false},
      {"under it", {kHome, kChapter, 300000, 450000}, false},
      {"back to the landing page, over", {kChapter, "vantorelle://app/", 300000, 700000}, true},
      {"no level after start-up yet", {kHome, kChapter, 0, 900000}, false},
      {"resident memory not known", {kHome, kChapter, 300000, 0}, false},
      {"audio playing", {kHome, kChapter, 300000, 700000, false, true}, false},
      {"the page asks to be kept", {kHome, kChapter, 300000, 700000, false, false, true}, false},
      {"the application keeps its pages", {kHome, kChapter, 300000, 700000, false, false, false, true}, false},
      {"hidden window", {kHome, kChapter, 300000, 700000, true}, false},
      {"the same route, another query", {"vantorelle://app/surah/2", kChapter, 300000, 700000}, false},
      {"the same route, a trailing slash", {"vantorelle://app/home/", kHome, 300000, 700000}, false},
      {"to another origin", {kHome, "https://example.org/surah/2", 300000, 700000}, false},
      {"from another origin", {"about:blank", kHome, 300000, 700000}, false},
      {"an origin that only begins like the app's", {kHome, "vantorelle://application/x", 300000, 700000}, false},
      {"from no address", {"", kHome, 300000, 700000}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(renewal_due(rule, c.facts), c.renew) << c.what;
  // Uses facts that do renew under the first rule, so the false answer can come from the default
  // rule alone.
  EXPECT_FALSE(renewal_due(RenewalRule{}, cases[0].facts)) << "ratio 0 never renews";
}

// A process under this one (or, orphaned, under init) that calls itself what WebKit's web
// processes are called; it waits to be ended, with its group when orphaned.
pid_t web_like_process(bool orphaned) {
  // The pipe holds the parent back until the child has its name; a lookup made sooner could miss
  // it.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (orphaned) {
      // The group takes this child's id and the grandchild inherits it, so the returned pid still
      // names the group after its leader has exited.
      setpgid(0, 0);
      if (fork() != 0) _exit(0);
    }
    // The kernel keeps 15 bytes of a process name, so this one of 16 letters reads back as
    // "WebKitWebProces".
    prctl(PR_SET_NAME, "WebKitWebProcess");
    const char c = 1;
    (void)!write(ready[1], &c, 1);
    for (;;) pause();
  }
  // With the parent's write end closed, the read below also returns, at end of file, if the child
  // dies before writing.
  close(ready[1]);
  char c = 0;
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  if (orphaned) waitpid(pid, nullptr, 0);
  return pid;
}

// Cleans up even when an assertion leaves the test early. A negative id signals a whole group;
// orphans are not waited for, since they are no longer children of this process.
struct Ended {
  std::vector<pid_t> pids, groups;
  ~Ended() {
    for (pid_t g : groups) kill(-g, SIGKILL);
    for (pid_t p : pids) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
};

// The page's answer when its process is renewed: the storage goes with it, or nothing moves.
TEST(Renewal, ThePageAnswerCarriesItsStorageOrKeepsThePage) {
  struct Case {
    const char* what;
    const char* answer;
    bool keep_alive;
    const char* entries;  // the restored entries as the script holds them; null: no script
  };
  const Case cases[] = {
      {"storage to carry", R"({"keep":false,"storage":[["place","2:21"],["q","\u2028\"</script>"]]})", false,
       "[[\"place\",\"2:21\"],[\"q\",\"\u2028\\\"</script>\"]]"},
      {"empty storage", R"({"keep":false,"storage":[]})", false, "[]"},
      {"kept by the page", R"({"keep":true,"storage":[]})", true, "[]"},
      {"storage unreadable", R"({"keep":false,"storage":null})", true, nullptr},
      {"no storage field", R"({"keep":false})", true, nullptr},
      {"an entry of three", R"({"keep":false,"storage":[["a","1","2"]]})", true, nullptr},
      {"a value that is no text", R"({"keep":false,"storage":[["a",1]]})", true, nullptr},
      {"a lone surrogate", R"({"keep":false,"storage":[["a","\ud800"]]})", true, nullptr},
      {"no JSON", "undefined", true, nullptr},
      {"nothing", "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const vt::host::RenewalAnswer a = vt::host::read_renewal_answer(c.answer);
    EXPECT_EQ(a.keep_alive, c.keep_alive);
    // Has to be fatal: the script is dereferenced below.
    ASSERT_EQ(a.restore_storage.has_value(), c.entries != nullptr);
    if (c.entries)
      EXPECT_EQ(*a.restore_storage, std::string("(() => { try { for (const [k, v] of ") + c.entries +
                                        ") sessionStorage.setItem(k, v); } catch (e) {} })();");
  }
}

TEST(Renewal, ReadsTheResidentMemoryOfTheOneWebProcessUnderThisOne) {
  using vt::host::WebProcessMemory;
  Ended ended;
  EXPECT_FALSE(WebProcessMemory().rss_kib()) << "none";
  const pid_t orphan_group = web_like_process(true);
  ASSERT_GT(orphan_group, 0);
  ended.groups.push_back(orphan_group);
  EXPECT_FALSE(WebProcessMemory().rss_kib()) << "only one that is not ours";

  const pid_t one = web_like_process(false);
  ASSERT_GT(one, 0);
  // Kept through the rest of the test because it remembers its process, while each temporary
  // reader searches from nothing.
  WebProcessMemory window;
  const auto rss = window.rss_kib();
  ASSERT_TRUE(rss) << "one of ours";
  EXPECT_GT(*rss, 0);

  const pid_t two = web_like_process(false);
  ASSERT_GT(two, 0);
  EXPECT_FALSE(WebProcessMemory().rss_kib()) << "two: which is whose cannot be told";
  EXPECT_TRUE(window.rss_kib()) << "the process already known is still the window's";
  kill(one, SIGKILL);  // a zombie until reaped: no process any more
  siginfo_t info{};
  // WNOWAIT returns once the process has died but leaves it unreaped, so the next two readings
  // still meet a zombie.
  waitid(P_PID, static_cast<id_t>(one), &info, WEXITED | WNOWAIT);
  EXPECT_TRUE(window.rss_kib()) << "its end, then the one left";
  EXPECT_TRUE(WebProcessMemory().rss_kib()) << "one and a zombie";
  waitpid(one, nullptr, 0);
  kill(two, SIGKILL);
  waitpid(two, nullptr, 0);
  EXPECT_FALSE(window.rss_kib()) << "both ended";
}

}  // namespace

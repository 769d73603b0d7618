// How the soak judges the web process's memory when the host renews it at changes of route.
// The memory then rises to the host's bound and falls at each renewal, a saw-tooth: the ratio of
// a later level to an early one tells where in a tooth the run ended, not whether it grew, so
// the figures are judged against the bound the host renews at.
#pragma once

namespace soak {

// A renewed run's figures (KiB).
struct RenewedMemory {
  double ratio = 0;       // the host's renewal ratio (renew_web_process_over)
  long baseline_kib = 0;  // the host's baseline: its web process's level at the first change of route
  // The highest sample after the warm-up of every web process under the host summed, a
  // standing spare view's among them.
  long top_kib = 0;
  // The median of the largest web process over the last quarter of the navigations' samples:
  // the shown view's (a spare, which has shown a blank page only, is the smaller). A spare stands
  // until a change of route finds the process over the bound, which at a small ratio, where the
  // process hovers about the bound, can take several navigations: a median of the sum would tell
  // whether the last quarter fell on those.
  long later_kib = 0;
};

// What the shown process grows past the bound: the host reads it at each change of route only,
// and renews at a later change that finds it over the bound with the spare up, so a sample can
// hold what the last navigation added: one navigation's growth at its largest. A renewed
// process's tooth climbs 2.2 MiB a navigation on the mean (from about 200 MiB to the bound of
// 465 in some 120 navigations), but the 286-verse chapter's page adds more while it is shown:
// leaving it, the host read its process up to 30 MiB over the bound (RESULTS.md, "The renewed
// saw-tooth judged").
inline constexpr long SLACK_KIB = 32 * 1024;

struct RenewalVerdict {
  long bound_kib = 0;        // where the host renews: its ratio times its baseline
  long later_limit_kib = 0;  // the bound and SLACK_KIB
  // The later limit and a standing spare, taken as at most the baseline (a fresh process has
  // shown a blank page, or its first page as it takes the shown view's place before the old
  // process ends: 145-185 MiB against a baseline of 207-208 in RESULTS.md's runs).
  long top_limit_kib = 0;
  bool top_ok = false;
  bool later_ok = false;
};

// Both fail without a baseline (the host never read its process at a change of route) or with
// a ratio of 1 or less (every change of route renews: there is no level to stay under).
RenewalVerdict judge_renewed(const RenewedMemory& m);

}  // namespace soak

/*
 * Turns a run's baseline and ratio into two memory limits, each built on the one before, and
 * checks the measured levels against them, equality passing.
 */
#include "renewed_memory.hpp"

#include "host/renewal.hpp"

namespace soak {

RenewalVerdict judge_renewed(const RenewedMemory& m) {
  RenewalVerdict v;
  if (m.baseline_kib <= 0 || m.ratio <= 1) return v;
  v.bound_kib = vt::host::RenewalRule{m.ratio}.bound_kib(m.baseline_kib);
  v.later_limit_kib = v.bound_kib + SLACK_KIB;
  v.top_limit_kib = v.later_limit_kib + m.baseline_kib;
  v.top_ok = m.top_kib <= v.top_limit_kib;
  v.later_ok = m.later_kib <= v.later_limit_kib;
  return v;
}

}  // namespace soak

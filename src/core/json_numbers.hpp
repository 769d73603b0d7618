// Numbers of a JSON text that lie beyond the range of a double.
//
// The JSON lexer refuses such a number wherever it stands, which would fail
// a whole read for a member that the reader skips anyway. A reader that met
// one reads the text again in the rewritten form below and asks, for each
// number it is handed, whether it stood for an out-of-range one: such a
// number is skipped inside an unknown member and refused anywhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt::json {

struct OutOfRangeNumbers {
  // The text with each out-of-range number token replaced by "0" and spaces
  // to its length, so that every other token keeps its place.
  std::string text;
  // Which number tokens were replaced: their positions among all number
  // tokens of the text in document order, counted from 0, ascending.
  std::vector<std::size_t> ordinals;
};

// Scans the text as far as its tokens are well formed (a read fails at the
// first malformed token anyway).
OutOfRangeNumbers rewrite_out_of_range_numbers(std::string_view text);

// Follows the number events of a read of the rewritten text.
class NumberTracker {
 public:
  NumberTracker() = default;
  explicit NumberTracker(const std::vector<std::size_t>* ordinals) : ordinals_(ordinals) {}

  // Called once per number event, in order: true when that number was out of range.
  bool next() {
    const std::size_t i = seen_++;
    if (!ordinals_ || at_ >= ordinals_->size() || (*ordinals_)[at_] != i) return false;
    ++at_;
    return true;
  }

 private:
  const std::vector<std::size_t>* ordinals_ = nullptr;
  std::size_t seen_ = 0;
  std::size_t at_ = 0;
};

}  // namespace vt::json

/*
 * Reads JSON text into targets described by tables of functions, and writes nlohmann::json values
 * back out. run checks the raw text and lets nlohmann's SAX parser drive a Driver, which finds the
 * Slot of each value and calls that slot's Ops, with one Frame on the stack per open container. A
 * Slot without ops marks a value to skip. If a number beyond the double range stops the first
 * pass, run resets the target and reads a rewritten text. The kAny table is the Ops set that
 * builds a json value.
 */
#include "core/json_reader.hpp"

#include "core/json_numbers.hpp"

namespace vt::json {

namespace detail {

const char* kind_name(const Scalar& v) {
  switch (v.kind) {
    case Scalar::Kind::Null: return "null";
    case Scalar::Kind::Bool: return "boolean";
    case Scalar::Kind::Unsigned: return "integer";
    case Scalar::Kind::Negative: return "negative integer";
    case Scalar::Kind::Float: return "floating point";
    case Scalar::Kind::String: return "string";
  }
  return "value";
}

// Returns false so that an operation can set the reason and fail in one return statement.
bool mismatch(std::string& why, const char* got, const char* expected) {
  why = std::string("invalid type: ") + got + ", expected " + expected;
  return false;
}

namespace {

using nlohmann::json;

// SAX handler that routes every event to the frame on top of the stack.
class Driver {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  Driver(Slot root, const ReadOptions& options, NumberTracker numbers)
      : root_(root), max_depth_(options.max_depth), numbers_(numbers) {
    stack_.reserve(16);
  }

  const std::string& why() const { return why_; }
  // The lexer refused a number beyond the double range.
  bool met_out_of_range() const { return out_of_range_; }

  bool null() {
    Scalar v;
    v.kind = Scalar::Kind::Null;
    return scalar(v);
  }
  bool boolean(bool b) {
    Scalar v;
    v.kind = Scalar::Kind::Bool;
    v.b = b;
    return scalar(v);
  }
  // The lexer reports an integer through this call only when it was written
  // with a minus sign, so "-0" arrives here too.
  bool number_integer(number_integer_t i) {
    // The tracker matches numbers by position, so next() has to run once for every number event,
    // skipped values included, and before any early return. In the first pass it has no list and
    // answers false.
    if (numbers_.next()) return out_of_range_number();
    Scalar v;
    v.kind = Scalar::Kind::Negative;
    v.i = i;
    return scalar(v);
  }
  bool number_unsigned(number_unsigned_t u) {
    if (numbers_.next()) return out_of_range_number();
    Scalar v;
    v.kind = Scalar::Kind::Unsigned;
    v.u = u;
    return scalar(v);
  }
  bool number_float(number_float_t d, const string_t&) {
    if (numbers_.next()) return out_of_range_number();
    Scalar v;
    v.kind = Scalar::Kind::Float;
    v.d = d;
    return scalar(v);
  }
  bool string(string_t& s) {
    Scalar v;
    v.kind = Scalar::Kind::String;
    v.s = &s;
    return scalar(v);
  }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return begin(false); }
  bool start_array(std::size_t) { return begin(true); }

  bool key(string_t& k) {
    // Keys inside a skipped container belong to no frame; the top of the stack is still the
    // container around it.
    if (skip_depth_ > 0) return true;
    Frame& f = stack_.back();
    // The frame's operation names the slot for this member's value. It waits in pending_ until the
    // value's own event takes it.
    return f.ops->key(f, k, pending_, why_) || failed();
  }

  bool end_object() { return end(); }
  bool end_array() { return end(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // Records the overflow apart from the text, as run decides by this flag whether a second pass
    // is worthwhile.
    if (e.id == kNumberOverflow) out_of_range_ = true;
    // A reason that is already set is kept, since it says more than the parser's message.
    if (why_.empty()) why_ = e.what();
    return false;
  }

 private:
  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }
  // Guarantees a non-empty reason when an operation fails without giving one.
  bool failed() {
    if (why_.empty()) why_ = "invalid value";
    return false;
  }

  // A number beyond the double range: skipped with an unknown member,
  // refused where a value is read.
  bool out_of_range_number() {
    Slot s;
    if (!take(s)) return false;
    if (!s.ops) return true;
    return fail("number out of range");
  }

  // The slot of the value that starts now.
  bool take(Slot& s) {
    if (skip_depth_ > 0) {
      s = {};
      return true;
    }
    if (stack_.empty()) {
      s = root_;
      return true;
    }
    Frame& f = stack_.back();
    if (f.in_array) return f.ops->element(f, s, why_) || failed();
    s = pending_;
    return true;
  }

  bool scalar(Scalar& v) {
    Slot s;
    if (!take(s)) return false;
    if (!s.ops) return true;
    return s.ops->scalar(s.target, v, why_) || failed();
  }

  bool begin(bool array) {
    ++depth_;
    // Skipped containers count towards the depth too, so the limit also holds inside unknown
    // members. A limit of 0 means none; with 2, "[[" is accepted and a third "[" fails.
    if (max_depth_ && depth_ > max_depth_) return fail("recursion limit exceeded");
    Slot s;
    if (!take(s)) return false;
    if (!s.ops) {
      // Counts open containers within the skipped value. For an unknown member {"a":[1]} it goes
      // 1, 2, 1, 0, and events reach the frames again after the closing brace.
      ++skip_depth_;
      return true;
    }
    // The begin operation must fill in the frame, ops and in_array included, because later keys,
    // elements and the end are dispatched through it.
    Frame f;
    bool ok = array ? s.ops->begin_array(s.target, f, why_) : s.ops->begin_object(s.target, f, why_);
    if (!ok) return failed();
    stack_.push_back(f);
    return true;
  }

  bool end() {
    --depth_;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    Frame& f = stack_.back();
    // The frame is popped only after its end operation, which still works on it and may reject the
    // container.
    if (!f.ops->end(f, why_)) return failed();
    stack_.pop_back();
    return true;
  }

  static constexpr int kNumberOverflow = 406;  // the lexer's id for it

  Slot root_;
  std::size_t max_depth_;
  NumberTracker numbers_;
  bool out_of_range_ = false;
  std::size_t depth_ = 0;
  std::size_t skip_depth_ = 0;
  Slot pending_;
  // Holds only containers that are being read; skipped ones are merely counted in skip_depth_.
  std::vector<Frame> stack_;
  std::string why_;
};

}  // namespace

Result<void> run(std::string_view text, Slot root, const ReadOptions& options, void (*reset)(void*)) {
  // The lexer would pass over a byte-order mark; the rules forbid one.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    return fail("byte-order mark before the value");
  // The lexer takes a raw NUL as the end of the input, so that anything after
  // it would pass unseen; a NUL is valid nowhere in a JSON text.
  if (text.find('\0') != std::string_view::npos) return fail("raw NUL byte");
  auto parse = [](std::string_view t, Driver& d) {
    // The last two arguments make the parser refuse text after the value and refuse comments.
    return json::sax_parse(t.begin(), t.end(), &d, json::input_format_t::json, true, false);
  };
  auto failure = [](const Driver& d) { return fail(d.why().empty() ? "invalid JSON" : d.why()); };
  Driver first(root, options, NumberTracker());
  if (parse(text, first)) return {};
  // Other errors are final. Only an overflow pays for the scan and the second read.
  if (!first.met_out_of_range()) return failure(first);
  // Read again with those numbers marked, so that unknown members holding
  // them are skipped.
  const OutOfRangeNumbers numbers = rewrite_out_of_range_numbers(text);
  // The first pass may have filled part of the target before it stopped, so that is cleared first.
  // In {"x":1e999,"n":5} the token becomes "0" and four spaces, with ordinal 0; the second pass
  // then skips it if x is unknown and refuses it otherwise.
  reset(root.target);
  // The tracker keeps a pointer to the ordinals, so numbers must stay alive until this parse is
  // done.
  Driver second(root, options, NumberTracker(&numbers.ordinals));
  if (parse(numbers.text, second)) return {};
  return failure(second);
}

// --- nlohmann::json values -------------------------------------------------

namespace {

bool any_scalar(void* t, Scalar& v, std::string&) {
  json& j = *static_cast<json*>(t);
  switch (v.kind) {
    case Scalar::Kind::Null: j = nullptr; break;
    case Scalar::Kind::Bool: j = v.b; break;
    case Scalar::Kind::Unsigned: j = static_cast<json::number_unsigned_t>(v.u); break;
    case Scalar::Kind::Negative: j = static_cast<json::number_integer_t>(v.i); break;
    case Scalar::Kind::Float: j = v.d; break;
    // Moves the text out of the parser's own string, which saves a copy; the scalar must not be
    // read again afterwards.
    case Scalar::Kind::String: j = std::move(*v.s); break;
  }
  return true;
}
bool any_begin_object(void* t, Frame& f, std::string&);
bool any_begin_array(void* t, Frame& f, std::string&);
bool any_key(Frame& f, std::string& k, Slot& out, std::string&);
bool any_element(Frame& f, Slot& out, std::string&);
bool any_end(Frame&, std::string&) { return true; }

// The functions are declared ahead because the table points to them while they in turn store its
// address in frames and slots, so nested values are built by the same set.
constexpr Ops kAny{"any value", &any_scalar, &any_begin_object, &any_begin_array, &any_key, &any_element, &any_end};

bool any_begin_object(void* t, Frame& f, std::string&) {
  *static_cast<json*>(t) = json::object();
  f.ops = &kAny;
  f.target = t;
  f.in_array = false;
  return true;
}
bool any_begin_array(void* t, Frame& f, std::string&) {
  *static_cast<json*>(t) = json::array();
  f.ops = &kAny;
  f.target = t;
  f.in_array = true;
  return true;
}
bool any_key(Frame& f, std::string& k, Slot& out, std::string&) {
  auto& obj = static_cast<json*>(f.target)->get_ref<json::object_t&>();
  json& v = obj[std::move(k)];
  v = nullptr;  // a repeated key starts afresh and keeps its last value
  out = {&v, &kAny};
  return true;
}
bool any_element(Frame& f, Slot& out, std::string&) {
  auto& arr = static_cast<json*>(f.target)->get_ref<json::array_t&>();
  arr.emplace_back();
  // The pointer is good only until the next emplace_back, which may move the elements. That
  // suffices, as an element is complete, nested content included, before the next one is
  // requested.
  out = {&arr.back(), &kAny};
  return true;
}

}  // namespace
}  // namespace detail

const detail::Ops* Codec<nlohmann::json>::ops() { return &detail::kAny; }

// Iterative, so that no nesting depth can exhaust the stack.
void Codec<nlohmann::json>::write(Writer& w, const nlohmann::json& root) {
  using J = nlohmann::json;
  using T = J::value_t;
  // One open container and the position of its next child; only the iterator that fits the kind of
  // v is used. Both point into root, which must not change during the write.
  struct Level {
    const J* v;
    J::array_t::const_iterator ai;
    J::object_t::const_iterator oi;
  };
  std::vector<Level> stack;
  // Writes a scalar at once. For a container it writes just the opening and pushes a level,
  // leaving the children to the loop below.
  auto open = [&](const J& v) {
    switch (v.type()) {
      case T::null: w.null(); break;
      case T::boolean: w.value(v.get<bool>()); break;
      case T::number_unsigned: w.value(static_cast<std::uint64_t>(v.get<J::number_unsigned_t>())); break;
      case T::number_integer: w.value(static_cast<std::int64_t>(v.get<J::number_integer_t>())); break;
      case T::number_float: w.value(v.get<double>()); break;
      case T::string: w.value(std::string_view(v.get_ref<const std::string&>())); break;
      case T::array:
        w.begin_array();
        stack.push_back({&v, v.get_ref<const J::array_t&>().begin(), {}});
        break;
      case T::object:
        w.begin_object();
        stack.push_back({&v, {}, v.get_ref<const J::object_t&>().begin()});
        break;
      // Kinds that JSON text cannot express, such as binary, are written as null.
      default: w.null(); break;
    }
  };
  open(root);
  while (!stack.empty()) {
    Level& l = stack.back();
    if (l.v->is_array()) {
      if (l.ai == l.v->get_ref<const J::array_t&>().end()) {
        w.end_array();
        stack.pop_back();
        continue;
      }
      // The iterator moves on before open runs, because open may push a level and reallocate the
      // stack, leaving l dangling. The reference e stays good, as it points into the value and not
      // into the stack.
      const J& e = *l.ai++;
      open(e);
    } else {
      if (l.oi == l.v->get_ref<const J::object_t&>().end()) {
        w.end_object();
        stack.pop_back();
        continue;
      }
      const auto& kv = *l.oi++;
      w.key(kv.first);
      open(kv.second);
    }
  }
}

}  // namespace vt::json

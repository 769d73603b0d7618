// Sole ownership of a C library handle: Free (g_object_unref, g_free,
// gst_object_unref, ...) runs once, when the owner goes or is reset.
// Move-only; a raw pointer beside it is a borrowed one.
#pragma once

#include <memory>
#include <utility>

namespace vt {

template <class T, auto Free>
class [[nodiscard]] Owned {
 public:
  Owned() = default;
  // Takes over a reference (or an allocation) the caller owns.
  explicit Owned(T* p) noexcept : p_(p) {}
  Owned(Owned&& o) noexcept : p_(o.release()) {}
  Owned& operator=(Owned&& o) noexcept {
    reset(o.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // Hands the handle back to the caller, who frees it from now on.
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
  void reset(T* p = nullptr) noexcept {
    if (T* old = std::exchange(p_, p)) Free(old);
  }
  // The slot for a function that returns a new handle through a pointer
  // argument (GError**): what was held is freed first.
  T** out() noexcept {
    reset();
    return &p_;
  }
  // Turns sole ownership into shared ownership: freed once, with the last copy.
  std::shared_ptr<T> share() && {
    return std::shared_ptr<T>(release(), [](T* p) {
      if (p) Free(p);
    });
  }

 private:
  T* p_ = nullptr;
};

}  // namespace vt

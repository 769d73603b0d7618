// A value behind a mutex that is marked poisoned when a holder unwinds
// (an exception leaves its scope) while holding it.
#pragma once

#include <exception>
#include <mutex>
#include <optional>

namespace vt {

template <class T>
class Poisonable {
 public:
  class Guard {
   public:
    Guard(Poisonable& owner) : owner_(&owner), lock_(owner.mutex_), unwinding_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept = default;
    ~Guard() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > unwinding_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the lock poisoned explicitly (a failure while holding it that does not unwind).
    void poison() { owner_->poisoned_ = true; }

   private:
    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
  };

  explicit Poisonable(T value) : value_(std::move(value)) {}

  // Empty when the lock is poisoned.
  std::optional<Guard> lock() {
    Guard g(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Guard>(std::move(g));
  }
  bool poisoned() {
    std::lock_guard<std::mutex> l(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace vt

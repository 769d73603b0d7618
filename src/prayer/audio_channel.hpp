// The channel that feeds the azan audio thread: many senders, one receiver, unbounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace vt::prayer {

struct PlayCommand {
  std::vector<std::uint8_t> data;  // the whole encoded recording
  float volume = 1.0f;
};
struct StopCommand {};
using AudioCommand = std::variant<PlayCommand, StopCommand>;

namespace detail {
struct ChannelCore {
  std::mutex m;
  std::condition_variable cv;
  std::deque<AudioCommand> q;
  bool receiver_alive = true;
  std::size_t senders = 0;            // live sender groups (copies of one sender share a group)
  std::atomic<bool> sounding{false};  // what the receiving end last reported
};

// Shared by every copy of one sender; the channel counts as closed once the
// last group has gone and the queue is empty.
class SenderGroup {
 public:
  explicit SenderGroup(std::shared_ptr<ChannelCore> c) : core(std::move(c)) {
    std::lock_guard<std::mutex> l(core->m);
    ++core->senders;
  }
  ~SenderGroup() {
    {
      std::lock_guard<std::mutex> l(core->m);
      --core->senders;
    }
    core->cv.notify_all();
  }
  SenderGroup(const SenderGroup&) = delete;
  SenderGroup& operator=(const SenderGroup&) = delete;
  std::shared_ptr<ChannelCore> core;
};
}  // namespace detail

class AudioSender {
 public:
  AudioSender() = default;
  explicit AudioSender(std::shared_ptr<detail::ChannelCore> c)
      : group_(c ? std::make_shared<detail::SenderGroup>(std::move(c)) : nullptr) {}
  // Never blocks; false when the receiver has gone (or no channel).
  bool send(AudioCommand cmd) const {
    if (!group_) return false;
    auto& core = group_->core;
    {
      std::lock_guard<std::mutex> l(core->m);
      if (!core->receiver_alive) return false;
      core->q.push_back(std::move(cmd));
    }
    core->cv.notify_all();
    return true;
  }
  // Whether the receiving end reports a sound playing now.
  bool sounding() const { return group_ && group_->core->sounding.load(); }

 private:
  std::shared_ptr<detail::SenderGroup> group_;
};

class AudioReceiver {
 public:
  explicit AudioReceiver(std::shared_ptr<detail::ChannelCore> c) : core_(std::move(c)) {}
  AudioReceiver(AudioReceiver&&) = default;
  ~AudioReceiver() {
    if (!core_) return;
    std::lock_guard<std::mutex> l(core_->m);
    core_->receiver_alive = false;
    core_->q.clear();
  }
  // Blocks until a command arrives.
  AudioCommand recv() {
    std::unique_lock<std::mutex> l(core_->m);
    core_->cv.wait(l, [&] { return !core_->q.empty(); });
    AudioCommand c = std::move(core_->q.front());
    core_->q.pop_front();
    return c;
  }
  // Tells the senders whether a sound is playing now.
  void report_sounding(bool on) { core_->sounding.store(on); }

  template <class Dur>
  std::optional<AudioCommand> recv_for(Dur d) {
    std::unique_lock<std::mutex> l(core_->m);
    std::optional<AudioCommand> c;
    if (!core_->cv.wait_for(l, d, [&] { return !core_->q.empty(); })) return c;
    c.emplace(std::move(core_->q.front()));
    core_->q.pop_front();
    return c;
  }

  enum class Wait { Got, TimedOut, Closed };
  // Waits up to d for a command (a negative or zero d waits without limit).
  // Closed once every sender has gone and nothing is queued.
  template <class Dur>
  Wait wait_for(Dur d, std::optional<AudioCommand>& out) {
    std::unique_lock<std::mutex> l(core_->m);
    auto ready = [&] { return !core_->q.empty() || core_->senders == 0; };
    if (d <= Dur::zero()) {
      core_->cv.wait(l, ready);
    } else if (!core_->cv.wait_for(l, d, ready)) {
      return Wait::TimedOut;
    }
    if (core_->q.empty()) return Wait::Closed;
    out.emplace(std::move(core_->q.front()));
    core_->q.pop_front();
    return Wait::Got;
  }

 private:
  std::shared_ptr<detail::ChannelCore> core_;
};

inline std::pair<AudioSender, AudioReceiver> audio_channel() {
  auto core = std::make_shared<detail::ChannelCore>();
  return {AudioSender(core), AudioReceiver(core)};
}

}  // namespace vt::prayer

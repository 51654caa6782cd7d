// The clocks the engine reads to measure itself (frame rate, present
// intervals) and to stamp what it reports or writes. The game's own time is
// never one of these: it advances only by the steps the host hands each tick.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace quorel {

class Clock {
 public:
  virtual ~Clock() = default;
  // Time on a clock that never goes back; its zero means nothing.
  virtual std::chrono::nanoseconds monotonic() const = 0;
  // Time since the Unix epoch, as the system tells it.
  virtual std::chrono::nanoseconds since_epoch() const = 0;
};

// The system's steady and real-time clocks.
std::shared_ptr<const Clock> make_system_clock();

// A clock that moves only when told; both readings move together. Safe to
// read from any thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::nanoseconds monotonic_start = {},
                       std::chrono::nanoseconds epoch_start = {})
      : monotonic_(monotonic_start.count()), epoch_(epoch_start.count()) {}

  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::nanoseconds(monotonic_.load());
  }
  std::chrono::nanoseconds since_epoch() const override {
    return std::chrono::nanoseconds(epoch_.load());
  }
  void advance(std::chrono::nanoseconds by) {
    monotonic_.fetch_add(by.count());
    epoch_.fetch_add(by.count());
  }

 private:
  std::atomic<std::int64_t> monotonic_;
  std::atomic<std::int64_t> epoch_;
};

}  // namespace quorel

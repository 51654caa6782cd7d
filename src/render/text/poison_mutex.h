// A mutex that remembers a failure: when an exception unwinds out of a
// critical section the mutex marks itself poisoned, so later users can tell
// that the data it guards may be half-updated.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace quorel {

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& m)
        : m_(m), lock_(m.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) m_.poisoned_.store(true);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool poisoned() const { return m_.poisoned_.load(); }

   private:
    PoisonMutex& m_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_;
  };

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace quorel

/*
 * Supplies the real clocks behind Clock: monotonic() reads std::chrono::steady_clock and
 * since_epoch() reads system_clock, each as nanoseconds since that clock's epoch.
 */
#include "platform/clock.h"

namespace quorel {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  std::chrono::nanoseconds since_epoch() const override {
    return std::chrono::system_clock::now().time_since_epoch();
  }
};

}  // namespace

std::shared_ptr<const Clock> make_system_clock() { return std::make_shared<SystemClock>(); }

}  // namespace quorel

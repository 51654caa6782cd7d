// Letting go of every pointer button at once, where the runtime's pointer
// is: the app's pointer left the view or its buttons were cancelled.
#include "runtime/runtime.h"

namespace quorel {

void Runtime::release_pointer_buttons() {
  const auto x = static_cast<float>(host->pointer.pointer_x);
  const auto y = static_cast<float>(host->pointer.pointer_y);
  for (std::uint8_t button = 0; button < 3; ++button) {
    handle_pointer(PointerEvent{x, y, 0.0f, PointerEvent::Kind::Release, button});
  }
}

}  // namespace quorel

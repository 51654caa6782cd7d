// The status JSON. Until it is written the slot answers -1 with nothing
// copied.
#include "capi/plugin_slots.h"

namespace quorel {

std::int32_t plugin_get_status_json(QpPluginInstance* /*handle*/, char*, std::size_t) noexcept {
  return -1;
}

}  // namespace quorel

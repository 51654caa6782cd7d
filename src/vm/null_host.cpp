/*
 * Script loading that always fails, with an error naming the requested script.
 */
#include "encoding/encoding.h"
#include "vm/host.h"

namespace quorel {

Result<MesScript, VmError> NullHost::load_script(ByteView name) {
  return Err{VmError::script_not_loaded(decode_text_file(name))};
}

}  // namespace quorel

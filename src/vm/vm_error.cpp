/*
 * Turns each VmError kind into its one-line display text, naming the script and pc in hex where
 * the kind records them.
 */
#include "vm/vm_error.h"

#include "common/format.h"

namespace quorel {

std::string VmError::message() const {
  switch (kind) {
    case Kind::Script:
      return "script error: " + script_error.message();
    case Kind::RuntimeFault:
      return "runtime VM fault: " + detail;
    case Kind::StackUnderflow:
      // The position prints as the script name and a hex offset, for example a script "s01" with
      // pc 26 gives "s01+0x1a".
      return format("evaluation stack underflow at {}+0x{:x} ({})", script, pc, detail);
    case Kind::UndefinedProcedure:
      return format("undefined procedure id {} called at {}+0x{:x}", proc_id, script, pc);
    case Kind::ScriptNotLoaded:
      return format("script '{}' is not loaded", detail);
    case Kind::InvalidSaveData:
      return "invalid save data: " + detail;
    case Kind::Serialization:
      return "serialization error: " + detail;
  }
  // Reached only when kind holds a value outside the listed enumerators, such as one cast in from
  // a raw byte.
  return "VM error";
}

}  // namespace quorel

/*
 * Turns an operating-system error number into an OsError whose text joins the system's description
 * with the number, and renders any RuntimeError as one line by visiting its variant and putting
 * the failing component's name in front.
 */
#include "runtime/runtime_error.h"

#include <cstring>

namespace quorel {

OsError OsError::from_errno(int errnum) {
  // The strerror text is copied into a std::string at once, because a later strerror call may
  // overwrite the buffer it points into.
  return {errnum, std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")"};
}

std::string RuntimeError::message() const {
  struct Show {
    std::string operator()(const OsError& e) const { return "I/O error: " + e.text; }
    std::string operator()(const ArchiveError& e) const { return "archive error: " + e.message(); }
    std::string operator()(const FormatError& e) const { return "format error: " + e.message(); }
    std::string operator()(const ScriptError& e) const { return "script error: " + e.message(); }
    std::string operator()(const VmError& e) const { return "VM error: " + e.message(); }
    std::string operator()(const RenderError& e) const { return "render error: " + e.message(); }
    std::string operator()(const AudioError& e) const { return "audio error: " + e.message(); }
    std::string operator()(const Message& m) const { return "runtime error: " + m.text; }
  };
  return std::visit(Show{}, value);
}

}  // namespace quorel

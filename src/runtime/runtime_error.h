// The one error type of the engine runtime: the error of whichever component
// failed, shown behind a prefix naming that component.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "arc/arc_error.h"
#include "audio/audio_error.h"
#include "formats/format_error.h"
#include "render/surface.h"
#include "script/script_error.h"
#include "vm/vm_error.h"

namespace quorel {

// An operating-system failure: the error number and its text.
struct OsError {
  int code = 0;
  std::string text;  // "No such file or directory (os error 2)"

  static OsError from_errno(int errnum);
  bool operator==(const OsError&) const = default;
};

struct RuntimeError {
  enum class Kind : std::uint8_t { Io, Archive, Format, Script, Vm, Render, Audio, Runtime };
  // The runtime's own messages (a refused game, a failed slot save).
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };
  using Variant = std::variant<OsError, ArchiveError, FormatError, ScriptError, VmError,
                               RenderError, AudioError, Message>;

  Variant value;

  RuntimeError(OsError e) : value(std::move(e)) {}
  RuntimeError(ArchiveError e) : value(std::move(e)) {}
  RuntimeError(FormatError e) : value(std::move(e)) {}
  RuntimeError(ScriptError e) : value(std::move(e)) {}
  RuntimeError(VmError e) : value(std::move(e)) {}
  RuntimeError(RenderError e) : value(std::move(e)) {}
  RuntimeError(AudioError e) : value(std::move(e)) {}
  static RuntimeError runtime(std::string message) { return RuntimeError(Message{std::move(message)}); }

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // "VM error: " + the VM error's text, "runtime error: " + the message, ...
  std::string message() const;
  bool operator==(const RuntimeError&) const = default;

 private:
  explicit RuntimeError(Message m) : value(std::move(m)) {}
};

}  // namespace quorel

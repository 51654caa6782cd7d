// Failures of the script VM and of the save data it reads.
#pragma once

#include <cstdint>
#include <string>

#include "script/script_error.h"

namespace quorel {

// One record for every failure kind: kind says which of the other fields carry meaning, and the
// factories below fill only those. Unused fields keep their defaults, so the defaulted operator==
// treats two errors made by the same factory with the same arguments as equal.
struct VmError {
  enum class Kind : std::uint8_t {
    Script,
    RuntimeFault,
    StackUnderflow,
    UndefinedProcedure,
    ScriptNotLoaded,
    InvalidSaveData,
    Serialization,
  };
  // A default-constructed error is a runtime fault with an empty message.
  Kind kind = Kind::RuntimeFault;
  // RuntimeFault and InvalidSaveData: the message; Serialization: the JSON
  // error; ScriptNotLoaded: the script name; StackUnderflow: the pop label.
  std::string detail;
  ScriptError script_error;  // Script
  std::string script;        // StackUnderflow, UndefinedProcedure
  std::uint64_t pc = 0;      // StackUnderflow, UndefinedProcedure
  std::int32_t proc_id = 0;  // UndefinedProcedure

  std::string message() const;
  bool operator==(const VmError&) const = default;

  // Each factory sets the kind first and then moves its arguments into that kind's fields, leaving
  // the rest default.
  static VmError from_script(ScriptError e) {
    VmError r;
    r.kind = Kind::Script;
    r.script_error = std::move(e);
    return r;
  }
  static VmError runtime_fault(std::string message) {
    VmError r;
    r.kind = Kind::RuntimeFault;
    r.detail = std::move(message);
    return r;
  }
  // The operation label lands in detail, which message() prints in parentheses after the position.
  static VmError stack_underflow(std::string script, std::uint64_t pc, std::string op) {
    VmError r;
    r.kind = Kind::StackUnderflow;
    r.detail = std::move(op);
    r.script = std::move(script);
    r.pc = pc;
    return r;
  }
  // The id goes into proc_id, printed in decimal, while the position prints as script plus hex pc.
  static VmError undefined_procedure(std::int32_t id, std::string script, std::uint64_t pc) {
    VmError r;
    r.kind = Kind::UndefinedProcedure;
    r.proc_id = id;
    r.script = std::move(script);
    r.pc = pc;
    return r;
  }
  static VmError script_not_loaded(std::string name) {
    VmError r;
    r.kind = Kind::ScriptNotLoaded;
    r.detail = std::move(name);
    return r;
  }
  static VmError invalid_save_data(std::string message) {
    VmError r;
    r.kind = Kind::InvalidSaveData;
    r.detail = std::move(message);
    return r;
  }
  static VmError serialization(std::string message) {
    VmError r;
    r.kind = Kind::Serialization;
    r.detail = std::move(message);
    return r;
  }
};

}  // namespace quorel

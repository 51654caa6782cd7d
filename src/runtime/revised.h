// A value whose every change moves its revision: the only mutable access
// draws a new number from the process-wide sequence the layer store uses, so
// whoever kept a revision knows the value changed, and a replaced record never
// repeats an old number.
#pragma once

#include <cstdint>
#include <utility>

#include "render/cdib.h"

namespace quorel {

template <class T>
class Revised {
 public:
  Revised() : revision_(next_content_revision()) {}
  explicit Revised(T value) : value_(std::move(value)), revision_(next_content_revision()) {}

  const T& get() const { return value_; }
  // Mutable access counts as a change.
  T& edit() {
    revision_ = next_content_revision();
    return value_;
  }
  void set(T value) { edit() = std::move(value); }
  // Mutable access for what does not change the value's meaning (a glyph
  // cache inside a renderer, say); moves no revision.
  T& unrevised() { return value_; }
  std::uint64_t revision() const { return revision_; }

 private:
  T value_{};
  std::uint64_t revision_;
};

}  // namespace quorel

// Reading a host's JSON message into a document tree with bounds on its size,
// nesting and number of values, so a hostile or broken host cannot exhaust
// memory with one call.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorel {

struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth;    // arrays and objects; a top-level object is depth 1
  std::size_t max_entries;  // values of every kind, the top-level one included
};

// One strict JSON value (UTF-8, nothing after it but white space). The error
// is a description of the fault: the reader's own, or the bound exceeded.
Result<nlohmann::json, std::string> parse_bounded_json(std::string_view text,
                                                       const JsonLimits& limits);

}  // namespace quorel

// Helpers of the live-translation tests: a readable dump of a whole state (to
// show that an operation changed nothing) and states set up for requests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/translation/translation_state.h"

namespace quorel::test {

// Every field of the state as one JSON text with sorted keys.
std::string dump_state(const TranslationState& state);

// A state whose host has switched requests and display on (generation 0).
TranslationState active_state();

}  // namespace quorel::test

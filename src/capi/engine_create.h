// create: from the app's configuration record, callbacks and settings JSON
// to a handle on an opened game. A refusal returns null and leaves its text
// as the calling thread's last error; once the game is open nothing fails
// create (a font that cannot be loaded only sets the instance's error text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "engine_quorel.h"
#include "platform/platform.h"

namespace quorel {

// A required path argument: the text, or "Missing {} path." / "The {} path
// must be absolute." with the label.
Result<std::string, std::string> c_path_arg(const char* text, std::string_view label);

// `platform` is the one the whole instance uses (tests hand in fakes).
QpPluginInstance* create_engine(const QpPluginConfig* config, const QpHostCallbacks* callbacks,
                                Platform platform = system_platform());

}  // namespace quorel

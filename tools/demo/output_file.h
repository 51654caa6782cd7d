// Writing the demo's output files whole.
#pragma once

#include <filesystem>

#include "common/bytes.h"
#include "common/result.h"
#include "demo/demo_error.h"

namespace quorel::demo {

// Creates or replaces `path` with `bytes`; the parent folder must exist.
Result<void, DemoError> write_output_file(const std::filesystem::path& path, ByteView bytes);

}  // namespace quorel::demo

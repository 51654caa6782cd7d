// Standard Base64 (A-Z, a-z, 0-9, '+', '/', '=' padding) for binary payloads
// inside JSON texts, such as a cursor picture handed to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorel {

std::string base64_encode(const std::uint8_t* data, std::size_t size);

}  // namespace quorel

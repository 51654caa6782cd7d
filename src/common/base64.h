// Standard Base64 (A-Z, a-z, 0-9, '+', '/', '=' padding) for binary payloads
// inside JSON texts, such as a cursor picture handed to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

std::string base64_encode(const std::uint8_t* data, std::size_t size);

// Lenient reading of the same alphabet: ASCII white space is skipped anywhere;
// '=' counts as a zero value and as padding of the group of four it stands in,
// wherever in the group; each group gives 3 bytes, 2 with one '=', 1 with two
// or more; reading goes on after a padded group. None for any other byte or
// for input that ends inside a group.
std::optional<std::vector<std::uint8_t>> base64_decode_lenient(std::string_view text);

}  // namespace quorel

// Base64 with the standard alphabet and '=' padding: images inside saves and
// cursor pictures sent to the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace quorel {

// 4 * ceil(n / 3) characters, no line breaks.
std::string base64_encode(ByteView bytes);

// The lenient reading of saved text: white space (space, tab, line feed, form
// feed, carriage return) is skipped anywhere; '=' counts as padding of the
// group of four it stands in, wherever in the group, and decoding goes on
// after a padded group. Any other byte outside the alphabet, or text that
// ends inside a group, gives none.
std::optional<Bytes> base64_decode_lenient(std::string_view text);

}  // namespace quorel

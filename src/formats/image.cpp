/*
 * Picks a decoder from the first four bytes: "AKB " or "AKB+" goes through the AKB chain from
 * depth 0, "RMT " through the RMT reader, and anything else, including shorter data, to the
 * standard decoders.
 */
#include "formats/image.h"

#include "formats/rmt.h"
#include "formats/standard_image.h"

namespace quorel {

Result<Surface, FormatError> decode_image(ByteView bytes, const PictureLookup& lookup) {
  if (bytes.size() >= 4) {
    if (bytes[0] == 'A' && bytes[1] == 'K' && bytes[2] == 'B' &&
        (bytes[3] == ' ' || bytes[3] == '+')) {
      QUOREL_TRY(AkbImage akb, decode_akb_chain(bytes, lookup, 0));
      return std::move(akb.surface);
    }
    if (bytes[0] == 'R' && bytes[1] == 'M' && bytes[2] == 'T' && bytes[3] == ' ') {
      QUOREL_TRY(RmtImage rmt, decode_rmt(bytes));
      return std::move(rmt.surface);
    }
  }
  return decode_standard_image(bytes);
}

}  // namespace quorel

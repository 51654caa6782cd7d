/*
 * Builds the fixed-text messages of translation errors.
 */
#include "runtime/translation/translation_error.h"

namespace quorel {

std::string TranslationError::message() const {
  switch (kind) {
    case Kind::InvalidSubmission:
      return "invalid submit_translation JSON: " + detail;
    case Kind::InvalidOverlay:
      return "invalid overlay JSON: " + detail;
  }
  // Only a kind value outside both enumerators gets here, and it gives the bare detail.
  return detail;
}

}  // namespace quorel

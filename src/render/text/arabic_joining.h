// Contextual forms of the Arabic letters for drawing without a shaper: each
// letter becomes its isolated, final, initial or medial presentation form
// after its neighbours, and lam followed by alef becomes one ligature.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorel {

struct ArabicForms {
  char32_t isolated = 0;
  char32_t final_form = 0;
  // Absent for letters that join only to the letter before them.
  std::optional<char32_t> initial;
  std::optional<char32_t> medial;
  bool dual_joining() const { return initial.has_value(); }
  bool operator==(const ArabicForms&) const = default;
};

// The forms of one of the 43 letters the engine shapes itself; nullopt otherwise.
std::optional<ArabicForms> arabic_forms(char32_t c);

// The text with Arabic letters in presentation forms. U+200C and U+200D only
// steer joining and are not written.
std::string arabic_join(std::string_view text);

}  // namespace quorel

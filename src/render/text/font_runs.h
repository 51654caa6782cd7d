// Splitting a text into runs of one font face: each character goes to the
// face found for its script, language and the configured and system fonts,
// and neighbouring characters of one face share a run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/text/font_cache.h"
#include "render/text/text_context.h"

namespace quorel {

struct FontRun {
  FontFacePtr face;
  std::string text;  // UTF-8
};

// The face search for one context. It looks file status, coverage and faces
// up once and remembers them, so a search may serve every measurement of one
// composition (the process-wide caches outlive it); the context and system
// fonts must outlive the search.
class FontSearch {
 public:
  FontSearch(const TextContext& context, const SystemFonts& system);
  ~FontSearch();
  FontSearch(const FontSearch&) = delete;
  FontSearch& operator=(const FontSearch&) = delete;
  // The face for a character that joins no run; nullptr when none maps it.
  FontFacePtr find(char32_t c);

 private:
  friend std::vector<FontRun> font_runs(std::string_view text, FontSearch& search);
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The system fonts the context's places name; none without places.
const SystemFonts& system_fonts_of(const TextContext& context);

// The runs in text order. A character no font maps joins the previous run,
// or is dropped at the start of the text.
std::vector<FontRun> font_runs(std::string_view text, const TextContext& context);
std::vector<FontRun> font_runs(std::string_view text, const TextContext& context,
                               const SystemFonts& system);
std::vector<FontRun> font_runs(std::string_view text, FontSearch& search);

}  // namespace quorel

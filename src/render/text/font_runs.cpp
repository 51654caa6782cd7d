#include "render/text/font_runs.h"

#include <array>
#include <system_error>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/font_files.h"
#include "render/text/script_class.h"

namespace quorel {
namespace {

bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool is_regular_font_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// One font file and face the search may try, with what was learnt about it.
struct Candidate {
  std::filesystem::path path;
  std::int32_t face_index = 0;
  bool coverage_read = false;
  std::shared_ptr<const CoverageResult> coverage;
  bool face_loaded = false;
  FontFacePtr face;
};

Candidate make_candidate(const std::filesystem::path& path, std::int32_t face_index) {
  Candidate c;
  c.path = path;
  c.face_index = face_index;
  return c;
}

}  // namespace

// Candidate lists per script class, built on first need.
class FontSearch::Impl {
 public:
  Impl(const TextContext& context, const SystemFonts& system)
      : context_(context), system_(system) {}

  FontFacePtr find(char32_t c) {
    const ScriptClass k = script_class_of(c);
    if (context_.custom_font_path && (!is_arabic_script(c) || custom_has_layout_tables())) {
      if (!custom_loaded_) {
        custom_ = load_font_face(*context_.custom_font_path, 0);
        custom_loaded_ = true;
      }
      if (custom_ && custom_->maps(c)) return custom_;
    }
    if (context_.translation_font_path) {
      if (!translation_loaded_) {
        translation_ = load_font_face(*context_.translation_font_path, 0);
        translation_loaded_ = true;
      }
      if (translation_ && translation_->maps(c)) return translation_;
    }
    for (Candidate& candidate : candidates_for(k)) {
      if (auto face = try_candidate(candidate, c)) return face;
    }
    return nullptr;
  }

 private:
  bool custom_has_layout_tables() {
    if (!custom_layout_known_) {
      custom_layout_ = has_layout_tables(*context_.custom_font_path, 0);
      custom_layout_known_ = true;
    }
    return custom_layout_;
  }

  static FontFacePtr try_candidate(Candidate& candidate, char32_t c) {
    if (!candidate.coverage_read) {
      candidate.coverage = cached_coverage(candidate.path, candidate.face_index);
      candidate.coverage_read = true;
    }
    if (candidate.coverage != nullptr && !coverage_allows(*candidate.coverage, c)) return nullptr;
    if (!candidate.face_loaded) {
      candidate.face = load_font_face(candidate.path, candidate.face_index);
      candidate.face_loaded = true;
    }
    if (candidate.face && candidate.face->maps(c)) return candidate.face;
    return nullptr;
  }

  std::vector<Candidate>& candidates_for(ScriptClass k) {
    auto& slot = candidates_[static_cast<std::size_t>(k)];
    if (slot) return *slot;
    std::vector<Candidate> list;
    const auto add_if_file = [&](const std::filesystem::path& path, std::int32_t face) {
      if (is_regular_font_file(path)) list.push_back(make_candidate(path, face));
    };
    const auto tables = fallback_fonts_for(k, context_.language);
    for (const auto& dir : context_.font_dirs) {
      for (const auto& ref : tables) add_if_file(dir / ref.file_name, ref.face_index);
    }
    for (const auto& dir : system_.dirs) {
      for (const auto& ref : tables) add_if_file(dir / ref.file_name, ref.face_index);
    }
    const bool cjk = k == ScriptClass::Hangul || k == ScriptClass::Cjk;
    for (const auto& file : context_.fallback_font_files) {
      if (!cjk && is_cjk_font_name(file)) continue;
      add_if_file(file, 0);
    }
    const std::string_view keyword = script_keyword(k);
    for (const auto& file : system_.files) {
      if (lowercase_file_name(file).find(keyword) != std::string::npos) {
        list.push_back(make_candidate(file, 0));
      }
    }
    if (k != ScriptClass::Other) {
      for (const auto& dir : system_.dirs) {
        for (const auto& ref : fallback_fonts_for(ScriptClass::Other, context_.language)) {
          add_if_file(dir / ref.file_name, ref.face_index);
        }
      }
    }
    if (k != ScriptClass::Cjk) {
      for (const auto& dir : system_.dirs) {
        for (const auto& ref : fallback_fonts_for(ScriptClass::Cjk, context_.language)) {
          add_if_file(dir / ref.file_name, ref.face_index);
        }
      }
    }
    slot = std::move(list);
    return *slot;
  }

  const TextContext& context_;
  const SystemFonts& system_;
  bool custom_loaded_ = false;
  FontFacePtr custom_;
  bool custom_layout_known_ = false;
  bool custom_layout_ = false;
  bool translation_loaded_ = false;
  FontFacePtr translation_;
  std::array<std::optional<std::vector<Candidate>>, kScriptClassCount> candidates_;
};

FontSearch::FontSearch(const TextContext& context, const SystemFonts& system)
    : impl_(std::make_unique<Impl>(context, system)) {}
FontSearch::~FontSearch() = default;
FontFacePtr FontSearch::find(char32_t c) { return impl_->find(c); }

std::vector<FontRun> font_runs(std::string_view text, const TextContext& context) {
  return font_runs(text, context, android_system_fonts());
}

std::vector<FontRun> font_runs(std::string_view text, const TextContext& context,
                               const SystemFonts& system) {
  FontSearch search(context, system);
  return font_runs(text, search);
}

std::vector<FontRun> font_runs(std::string_view text, FontSearch& search) {
  std::vector<FontRun> runs;
  if (text.empty()) return runs;
  // The last character of the last run that is not white space.
  char32_t last_visible = 0;
  bool has_visible = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    const bool white = is_white_space(c);
    if (!runs.empty()) {
      FontRun& run = runs.back();
      const FontFace& f = *run.face;
      bool join = c == 0x200C || c == 0x200D || is_combining_mark(c);
      if (!join && (white || is_ascii_punctuation(c)) && f.maps(c)) join = true;
      if (!join && has_visible && script_class_of(last_visible) == script_class_of(c) &&
          f.maps(c)) {
        join = true;
      }
      if (join) {
        utf8_append(run.text, c);
        if (!white) {
          last_visible = c;
          has_visible = true;
        }
        continue;
      }
    }
    FontFacePtr face = search.find(c);
    if (!face) {
      if (!runs.empty()) {
        utf8_append(runs.back().text, c);
        if (!white) {
          last_visible = c;
          has_visible = true;
        }
      }
      continue;
    }
    if (!runs.empty() && runs.back().face == face) {
      utf8_append(runs.back().text, c);
      if (!white) {
        last_visible = c;
        has_visible = true;
      }
      continue;
    }
    runs.push_back(FontRun{std::move(face), {}});
    utf8_append(runs.back().text, c);
    has_visible = false;
    if (!white) {
      last_visible = c;
      has_visible = true;
    }
  }
  return runs;
}

}  // namespace quorel

/*
 * Splits UTF-8 text into runs that each carry one font face. Faces are picked per character from a
 * custom font, then a translation font, then per-script candidate lists of font files.
 * FontSearch::Impl holds all search state: direct-mapped tables of character facts and face
 * lookups, a memo of each character's answer, the lazily loaded custom and translation faces, and
 * one candidate list per script class built on first need. font_runs decodes the text and keeps
 * extending the last run while its face can show the character; only otherwise does it ask the
 * search, opening a new run when the face changes. Impl keeps references to the TextContext and
 * SystemFonts, so both must outlive the search.
 */
#include "render/text/font_runs.h"

#include <array>
#include <cstdint>
#include <system_error>
#include <unordered_map>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/font_files.h"
#include "render/text/script_class.h"

namespace quorel {

// Named, not anonymous: the search's Impl holds these.
namespace font_runs_detail {

// One font file and face the search may try, with what was learnt about it.
struct Candidate {
  std::filesystem::path path;
  std::int32_t face_index = 0;
  // coverage_read and face_loaded record that the lookup was done, because coverage and face may
  // still be null after it. A null result is not retried.
  bool coverage_read = false;
  std::shared_ptr<const CoverageResult> coverage;
  bool face_loaded = false;
  FontFacePtr face;
};

}  // namespace font_runs_detail

namespace {

// Printable ASCII that is not a letter, digit or space: ! to /, : to @, [ to ` and { to ~.
bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool is_regular_font_file(const std::filesystem::path& path) {
  // The error_code overload turns a file-system failure into false instead of an exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

using font_runs_detail::Candidate;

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

  // What the run split asks of a character; remembered in a small
  // direct-mapped table, as a text repeats few distinct characters.
  struct CharInfo {
    ScriptClass script = ScriptClass::Other;
    bool white = false;
    bool joins = false;  // a joiner or combining mark
    bool ascii_punctuation = false;
  };
  const CharInfo& info(char32_t c) {
    // The table is allocated on first use. Slot c % 256 holds one character, and another character
    // landing there evicts it; U+0041 and U+0141 share slot 0x41. The used flag keeps an unfilled
    // slot from matching U+0000.
    if (char_slots_.empty()) char_slots_.resize(kSlots);
    CharSlot& slot = char_slots_[c % kSlots];
    if (!slot.used || slot.c != c) {
      slot.used = true;
      slot.c = c;
      slot.info =
          CharInfo{script_class_of(c), is_white_space(c),
                   c == 0x200C || c == 0x200D || is_combining_mark(c), is_ascii_punctuation(c)};
    }
    return slot.info;
  }

  // face.maps(c), remembered the same way.
  bool maps(const FontFace& face, char32_t c) {
    if (map_slots_.empty()) map_slots_.resize(kSlots);
    // The face's address identifies it. No face lives at address 0, so an empty slot never
    // matches. The shift drops the low address bits before they are mixed with c.
    const auto key = reinterpret_cast<std::uintptr_t>(&face);
    MapSlot& slot = map_slots_[(c ^ (key >> 4)) % kSlots];
    if (slot.face != key || slot.c != c) {
      slot.face = key;
      slot.c = c;
      slot.maps = face.maps(c);
    }
    return slot.maps;
  }

  // Memoised: the search's answer for a character never changes.
  FontFacePtr find_memo(char32_t c) {
    // A nullptr answer is memoised too, so a character that no face maps is searched only once per
    // search.
    const auto it = found_.find(c);
    if (it != found_.end()) return it->second;
    FontFacePtr face = find(c);
    found_.emplace(c, face);
    return face;
  }

  FontFacePtr find(char32_t c) {
    const ScriptClass k = script_class_of(c);
    // The custom font is tried first. An Arabic-script character goes to it only when
    // has_layout_tables reports such tables in face 0. The custom face is loaded once, even when
    // loading fails.
    if (context_.custom_font_path && (!is_arabic_script(c) || custom_has_layout_tables())) {
      if (!custom_loaded_) {
        custom_ = load_font_face(*context_.custom_font_path, 0);
        custom_loaded_ = true;
      }
      if (custom_ && custom_->maps(c)) return custom_;
    }
    // The translation font comes next; it also uses face 0 and is loaded at most once.
    if (context_.translation_font_path) {
      if (!translation_loaded_) {
        translation_ = load_font_face(*context_.translation_font_path, 0);
        translation_loaded_ = true;
      }
      if (translation_ && translation_->maps(c)) return translation_;
    }
    // Last come the candidates of c's script class, in list order, and the first whose face maps c
    // wins.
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
    // The cached cmap can rule c out without loading the face. Null or nullopt coverage leaves the
    // decision to the face.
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
    // The list is filled in this order: the class's fallback tables in the context's font dirs,
    // the same tables in the system dirs, the context's fallback files, system files named after
    // the script, then the Other and Cjk tables in the system dirs.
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
      // Outside Hangul and Cjk, fallback files with CJK names are left out.
      if (!cjk && is_cjk_font_name(file)) continue;
      add_if_file(file, 0);
    }
    const std::string_view keyword = script_keyword(k);
    for (const auto& file : system_.files) {
      // System files are taken by name alone, without the regular-file check. An empty keyword
      // would match every file, since finding an empty string returns 0.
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
    // Even an empty list is stored, so each class is built at most once per search.
    slot = std::move(list);
    return *slot;
  }

  static constexpr std::size_t kSlots = 256;
  struct CharSlot {
    char32_t c = 0;
    bool used = false;
    CharInfo info;
  };
  struct MapSlot {
    std::uintptr_t face = 0;  // 0: empty
    char32_t c = 0;
    bool maps = false;
  };

  const TextContext& context_;
  const SystemFonts& system_;
  std::vector<CharSlot> char_slots_;
  std::vector<MapSlot> map_slots_;
  // The faces found stay alive with the search, so the slots' face
  // addresses are never reused while it lives.
  std::unordered_map<char32_t, FontFacePtr> found_;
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
  return font_runs(text, context, system_fonts_of(context));
}

const SystemFonts& system_fonts_of(const TextContext& context) {
  // Without font places, the search sees an empty SystemFonts held in a static that outlives every
  // search.
  static const SystemFonts kNone;
  return context.font_places ? context.font_places->system_fonts() : kNone;
}

std::vector<FontRun> font_runs(std::string_view text, const TextContext& context,
                               const SystemFonts& system) {
  // Each call builds a new search, so its tables and memo start empty. Passing one FontSearch to
  // the other overload keeps them across texts.
  FontSearch search(context, system);
  return font_runs(text, search);
}

std::vector<FontRun> font_runs(std::string_view text, FontSearch& search) {
  FontSearch::Impl& impl = *search.impl_;
  std::vector<FontRun> runs;
  if (text.empty()) return runs;
  // The script of the last character of the last run that is not white space.
  ScriptClass last_visible = ScriptClass::Other;
  bool has_visible = false;
  std::size_t pos = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // A valid sequence is its own UTF-8 form; an invalid one becomes U+FFFD.
  const auto append = [&](std::string& out, std::size_t at, const Utf8Step& step) {
    if (step.valid) {
      out.append(text.data() + at, step.length);
    } else {
      utf8_append(out, 0xFFFD);
    }
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const Utf8Step step = utf8_step(bytes + at, text.size() - at);
    pos += step.length;
    // pos advances by the step's length, and an invalid sequence is read as U+FFFD.
    const char32_t c = step.valid ? utf8_value(bytes + at, step.length) : char32_t{0xFFFD};
    const FontSearch::Impl::CharInfo& ci = impl.info(c);
    const bool white = ci.white;
    if (!runs.empty()) {
      FontRun& run = runs.back();
      const FontFace& f = *run.face;
      // Joiners and combining marks stay with the current run whatever its face. White space and
      // ASCII punctuation stay if the face maps them. Any other character stays only when it has
      // the script of the run's last visible character and the face maps it.
      bool join = ci.joins;
      if (!join && (white || ci.ascii_punctuation) && impl.maps(f, c)) join = true;
      if (!join && has_visible && last_visible == ci.script && impl.maps(f, c)) join = true;
      if (join) {
        append(run.text, at, step);
        if (!white) {
          last_visible = ci.script;
          has_visible = true;
        }
        continue;
      }
    }
    // Example: with faces L for Latin and C for CJK, "ab 日本" works as follows. 'a' finds L and
    // opens a run, 'b' joins by script, and ' ' joins as mapped white space. '日' differs in script
    // and finds C, opening a new run, and '本' then joins C's run by script.
    FontFacePtr face = impl.find_memo(c);
    // A character that no face maps is added to the current run. Before the first run exists, it
    // is not kept.
    if (!face) {
      if (!runs.empty()) {
        append(runs.back().text, at, step);
        if (!white) {
          last_visible = ci.script;
          has_visible = true;
        }
      }
      continue;
    }
    // The search may return the run's own face for a character that failed the join tests, for
    // instance one of a new script in the same font, and that character then stays in the run.
    if (!runs.empty() && runs.back().face == face) {
      append(runs.back().text, at, step);
      if (!white) {
        last_visible = ci.script;
        has_visible = true;
      }
      continue;
    }
    const bool first = runs.empty();
    runs.push_back(FontRun{std::move(face), {}});
    // Most texts are one run: room for the whole spares regrowing it.
    if (first) runs.back().text.reserve(text.size() - at);
    append(runs.back().text, at, step);
    // last_visible described the previous run, so it is reset here. A run that opens with white
    // space keeps has_visible false until a visible character arrives.
    has_visible = false;
    if (!white) {
      last_visible = ci.script;
      has_visible = true;
    }
  }
  return runs;
}

}  // namespace quorel

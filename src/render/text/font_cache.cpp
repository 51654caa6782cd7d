/*
 * Keeps two process-wide caches keyed by (path, face index), one of parsed faces and one of cmap
 * coverage, each a SharedCache behind a PoisonMutex. The lock is held only to copy a value in or
 * out, and files are read with no lock held. Two threads that miss together may both parse, and
 * the later store wins. Once the mutex is poisoned, find always misses and store does nothing, so
 * every call reads the file again.
 */
#include "render/text/font_cache.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "render/text/font_files.h"
#include "render/text/poison_mutex.h"
#include "render/text/script_class.h"

namespace quorel {
namespace {

using FaceKey = std::pair<std::filesystem::path, std::int32_t>;

// A process-wide map behind a poison-aware mutex. A poisoned map is bypassed.
template <class Value>
class SharedCache {
 public:
  // Returns a copy of the stored value, so a remembered nullptr face still counts as a hit. Any
  // exception from locking or copying is swallowed and reads as a miss.
  std::optional<Value> find(const FaceKey& key) {
    if (mutex_.poisoned()) return std::nullopt;
    try {
      PoisonMutex::Guard guard(mutex_);
      const auto it = map_.find(key);
      if (it != map_.end()) return it->second;
    } catch (...) {
    }
    return std::nullopt;
  }
  void store(const FaceKey& key, const Value& value) {
    if (mutex_.poisoned()) return;
    try {
      PoisonMutex::Guard guard(mutex_);
      map_.insert_or_assign(key, value);
    } catch (...) {
    }
  }

 private:
  PoisonMutex mutex_;
  std::map<FaceKey, Value> map_;
};

SharedCache<FontFacePtr>& face_cache() {
  static SharedCache<FontFacePtr> cache;
  return cache;
}

SharedCache<std::shared_ptr<const CoverageResult>>& coverage_cache() {
  static SharedCache<std::shared_ptr<const CoverageResult>> cache;
  return cache;
}

FontFacePtr parse_face(const std::filesystem::path& path, std::int32_t face_index) {
  // A negative index has no face. The nullptr it gives is stored by load_font_face like any other
  // failure.
  if (face_index < 0) return nullptr;
  auto parsed = load_font_file(path, static_cast<std::uint32_t>(face_index));
  if (!parsed) return nullptr;
  try {
    auto face = std::make_shared<FontFace>();
    face->font = std::move(parsed.value());
    face->face_index = face_index;
    return face;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

FontFacePtr load_font_face(const std::filesystem::path& path, std::int32_t face_index) {
  const FaceKey key{path, face_index};
  // A failed parse was stored as nullptr, so while the cache is healthy a bad file is tried once
  // per process.
  if (auto hit = face_cache().find(key)) return *hit;
  FontFacePtr face = parse_face(path, face_index);
  face_cache().store(key, face);
  return face;
}

std::shared_ptr<const CoverageResult> cached_coverage(const std::filesystem::path& path,
                                                      std::int32_t face_index) {
  const FaceKey key{path, face_index};
  if (auto hit = coverage_cache().find(key)) return *hit;
  std::shared_ptr<const CoverageResult> result;
  try {
    // A negative index stores an empty CoverageResult, which allows every character.
    result = std::make_shared<const CoverageResult>(
        face_index < 0 ? CoverageResult{}
                       : read_cmap_coverage(path, static_cast<std::uint32_t>(face_index)));
  } catch (...) {
    // A null result comes only from a throw here. It is not stored, so the next call tries the
    // read again.
    result = nullptr;
  }
  if (result) coverage_cache().store(key, result);
  return result;
}

bool coverage_allows(const CoverageResult& coverage, char32_t c) {
  if (!coverage) return true;
  return coverage_contains(*coverage, static_cast<std::uint32_t>(c));
}

bool font_covers(const std::filesystem::path& path, std::int32_t face_index, char32_t c) {
  const auto coverage = cached_coverage(path, face_index);
  // Having no coverage at all, as when reading threw, counts as covering c.
  return coverage == nullptr || coverage_allows(*coverage, c);
}

}  // namespace quorel

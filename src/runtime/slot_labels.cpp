/*
 * Builds what the save and load screens show of a slot, and caches it. slot_label tries the
 * snapshot first, read by a streaming JSON reader that keeps just two strings. It then tries the
 * flag file, then falls back to an empty-slot label. SlotViewCache stores each slot's view with
 * the stamps of the folder and the slot's two files and the runtime's write count. It reuses the
 * view only while all of these match and the stamps had settled when taken; otherwise it reads the
 * files again.
 */
#include "runtime/slot_labels.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/format.h"
#include "encoding/unicode.h"
#include "vm/save.h"
#include "vm/save_names.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDialogueLabelChars = 12;

// A name that did not resolve counts as no file, and a symbolic link is not followed, so it counts
// as no file either.
bool regular_file(const SaveFolder& folder, const std::optional<fs::path>& path) {
  return path && is_regular_no_follow(folder.io(), *path);
}

// Reads one JSON value and keeps the strings at /host/current_dialogue and
// /state/script_name, without building the document: snapshots carry whole
// pictures. A member given twice counts with its last value, as in a tree.
class SlotLabelReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> dialogue;
  std::optional<std::string> script;

  // Every scalar goes through value without text, so a number, boolean or null at a watched
  // position clears the string kept there.
  bool null() override { return value(nullptr); }
  bool boolean(bool) override { return value(nullptr); }
  bool number_integer(number_integer_t) override { return value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
  bool string(string_t& s) override { return value(&s); }
  bool binary(binary_t&) override { return value(nullptr); }
  // open also reports a value, so an object or array where a watched string stands clears it as
  // well.
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // depth_ counts the containers open, so keys seen at depth 1 are members of the top-level
    // object.
    if (depth_ == 1) {
      top_key_ = k;
      // A repeated top-level member replaces the whole object before it.
      if (k == "host") dialogue.reset();
      if (k == "state") script.reset();
    } else if (depth_ == 2) {
      inner_key_ = k;
    }
    return true;
  }
  // Returning false stops the parse, and sax_parse then answers false, so snapshot_slot_label
  // gives none.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(bool object) {
    // Runs before depth_ grows. A member's object counts only inside a top-level object, so in
    // {"host":[...]} the array's items are never taken for the dialogue.
    if (depth_ == 1) top_is_object_ = object && top_level_object_;
    if (depth_ == 0) top_level_object_ = object;
    value(nullptr);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  // A value at depth 2 is what the two pointers may name.
  bool value(const std::string* text) {
    // Deeper values, such as a string inside /host/current_dialogue, are skipped at depth 3.
    if (depth_ != 2 || !top_is_object_) return true;
    std::optional<std::string>* target = nullptr;
    if (top_key_ == "host" && inner_key_ == "current_dialogue") target = &dialogue;
    if (top_key_ == "state" && inner_key_ == "script_name") target = &script;
    if (target) {
      if (text) {
        *target = *text;
      } else {
        target->reset();
      }
    }
    return true;
  }

  std::size_t depth_ = 0;
  bool top_level_object_ = false;
  bool top_is_object_ = false;  // the member at depth 1 being read is an object
  std::string top_key_;
  std::string inner_key_;
};

// Counts code points through utf8_next, not bytes. Example: "abc" with count 2 gives "ab" and sets
// more, since "c" remains.
std::string first_chars(std::string_view utf8, std::size_t count, bool& more) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < utf8.size(); ++n) utf8_next(utf8, pos);
  more = pos < utf8.size();
  return std::string(utf8.substr(0, pos));
}

}  // namespace

std::string slot_title(std::int32_t slot) { return format("Slot {:02}", slot); }

bool slot_files_exist(const SaveFolder& folder, std::int32_t slot) {
  return regular_file(folder, folder.resolve(snapshot_file_name(slot))) ||
         regular_file(folder, folder.resolve(flag_file_name(slot)));
}

std::optional<std::string> snapshot_slot_label(std::int32_t slot, ByteView json) {
  SlotLabelReader reader;
  // The last argument makes trailing bytes after the one value a parse failure.
  const bool parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &reader,
                                                nlohmann::json::input_format_t::json, true);
  if (!parsed) return std::nullopt;
  // A dialogue of white space alone falls through to the script name.
  const std::string_view dialogue =
      reader.dialogue ? trim_white_space(*reader.dialogue) : std::string_view();
  if (!dialogue.empty()) {
    bool more = false;
    std::string head = first_chars(dialogue, kDialogueLabelChars, more);
    // The marker is appended only when more than twelve characters of dialogue followed.
    return slot_title(slot) + " - " + head + (more ? "\xE2\x80\xA6" : "");
  }
  if (reader.script && !reader.script->empty()) return slot_title(slot) + " - " + *reader.script;
  return slot_title(slot) + " [Saved]";
}

std::optional<std::string> flag_slot_label(std::int32_t slot, ByteView flag_file) {
  auto parsed = FlagStateFile::parse(flag_file);
  if (!parsed) return std::nullopt;
  // A flag file with an empty name still marks the slot as saved.
  if (parsed->name.empty()) return slot_title(slot) + " [Saved]";
  return slot_title(slot) + " - " + parsed->name;
}

std::string slot_label(const SaveFolder& folder, std::int32_t slot) {
  if (const auto bytes = folder.read(snapshot_file_name(slot))) {
    if (auto label = snapshot_slot_label(slot, *bytes)) return *std::move(label);
  }
  if (const auto bytes = folder.read(flag_file_name(slot))) {
    if (auto label = flag_slot_label(slot, *bytes)) return *std::move(label);
  }
  return slot_title(slot) + "  [Empty]";
}

std::optional<FileStamp> file_stamp(SaveIo& io, const fs::path& path, bool follow) {
  FileStamp stamp;
  if (io.stamp(path, follow, stamp) != 0) return std::nullopt;
  return stamp;
}

bool stamp_settled(const FileStamp& stamp, std::int64_t now_ns) {
  // Subtracting from a clock value within 3 s of the int64 minimum would overflow, so the bound is
  // clamped to the minimum. No stamp lies strictly below that, so none settles. Example: now 10 s
  // gives a bound of 7 s, and only a stamp whose modified and changed times are both under 7 s
  // settles.
  const std::int64_t before =
      now_ns < std::numeric_limits<std::int64_t>::min() + kSettledStampNs
          ? std::numeric_limits<std::int64_t>::min()
          : now_ns - kSettledStampNs;
  return stamp.modified_ns < before && stamp.changed_ns < before;
}

namespace {

std::optional<FileStamp> stamp_of(const SaveFolder& folder, const std::optional<fs::path>& path) {
  return path ? file_stamp(folder.io(), *path, false) : std::nullopt;
}

}  // namespace

SlotViewCache::SlotViewCache(std::function<std::int64_t()> now_ns) : now_ns_(std::move(now_ns)) {}

bool SlotViewCache::still_valid(const Entry& e, const SaveFolder& folder,
                                std::uint64_t writes) const {
  // An unsettled entry never passes, so it is read again on every call. The root is stamped
  // through a symbolic link, but the files are stamped as themselves.
  return e.settled && e.writes == writes && e.root == folder.root() &&
         file_stamp(folder.io(), folder.root(), true) == e.folder &&
         stamp_of(folder, e.snapshot_path) == e.snapshot && stamp_of(folder, e.flag_path) == e.flag;
}

const SlotView& SlotViewCache::view(const SaveFolder& folder, std::int32_t slot,
                                    std::uint64_t writes) {
  const auto it = entries_.find(slot);
  if (it != entries_.end() && still_valid(it->second, folder, writes)) return it->second.view;

  // Every stamp is taken before what it guards is read, so that a change
  // made meanwhile shows as a changed stamp next time.
  Entry e;
  // The injected clock wins; otherwise the folder's own clock is read, the one its file times come
  // from.
  const std::int64_t now = now_ns_ ? now_ns_() : folder.io().now_ns();
  e.root = folder.root();
  e.writes = writes;
  e.folder = file_stamp(folder.io(), folder.root(), true);
  e.snapshot_path = folder.resolve(snapshot_file_name(slot));
  e.flag_path = folder.resolve(flag_file_name(slot));
  e.snapshot = stamp_of(folder, e.snapshot_path);
  e.flag = stamp_of(folder, e.flag_path);
  // Read after every stamp, as the comment above requires.
  e.view = SlotView{slot_files_exist(folder, slot), slot_label(folder, slot)};
  const auto settled = [now](const std::optional<FileStamp>& s) {
    return !s || stamp_settled(*s, now);
  };
  // A missing file has no stamp and counts as settled.
  e.settled = settled(e.folder) && settled(e.snapshot) && settled(e.flag);
  ++reads_;
  // Replaces any stale entry of the slot. The returned reference lasts until that slot's entry is
  // replaced, since map nodes do not move.
  return entries_.insert_or_assign(slot, std::move(e)).first->second.view;
}

}  // namespace quorel

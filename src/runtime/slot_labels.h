// What the built-in save and load screens show of a slot: whether it holds a
// save, and a label made from its snapshot (the dialogue on screen, else the
// script) or its flag file. Labels are kept per slot while the slot's files
// and the folder stay the same, so an open screen reads no save file while
// nothing is saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "runtime/save_dir.h"

namespace quorel {

// "Slot 07", "Slot 100".
std::string slot_title(std::int32_t slot);

// The slot's snapshot or flag file is a regular file in the save folder.
bool slot_files_exist(const SaveFolder& folder, std::int32_t slot);

// The label of a snapshot's bytes; none when they are not one JSON value.
std::optional<std::string> snapshot_slot_label(std::int32_t slot, ByteView json);
// The label of a flag file's bytes; none when they are not a flag file.
std::optional<std::string> flag_slot_label(std::int32_t slot, ByteView flag_file);
// The snapshot's label, else the flag file's, else "Slot NN  [Empty]".
std::string slot_label(const SaveFolder& folder, std::int32_t slot);

struct SlotView {
  bool occupied = false;
  std::string label;
  bool operator==(const SlotView&) const = default;
};

// The file's stamp, taken through the folder's steps; none when it cannot
// be examined (missing, say). A symbolic link is stamped itself unless
// `follow`.
std::optional<FileStamp> file_stamp(SaveIo& io, const std::filesystem::path& path, bool follow);

// A stamp taken at `now_ns` whose times lie this far back can tell every
// later change: the file system's clock has moved on since, so a change
// gets other times. Generous for file systems of two-second times.
inline constexpr std::int64_t kSettledStampNs = 3'000'000'000;
bool stamp_settled(const FileStamp& stamp, std::int64_t now_ns);

class SlotViewCache {
 public:
  // `now_ns` reads the clock the settling of stamps is judged by; without
  // one, the save folder's own clock of file times is read.
  explicit SlotViewCache(std::function<std::int64_t()> now_ns = {});

  // The slot's view: the one read before while the folder, the slot's two
  // files and `writes` (the runtime's own writes into the folder) are as they
  // were then, and their stamps had settled when it was read; else read now.
  const SlotView& view(const SaveFolder& folder, std::int32_t slot, std::uint64_t writes);
  std::size_t size() const { return entries_.size(); }
  // How many views were read from the files so far.
  std::uint64_t reads() const { return reads_; }

 private:
  struct Entry {
    SlotView view;
    std::filesystem::path root;
    std::uint64_t writes = 0;
    // The folder's stamp keeps the file names and thus where the two names
    // lead; the files' stamps keep their contents.
    std::optional<FileStamp> folder;
    std::optional<std::filesystem::path> snapshot_path;
    std::optional<std::filesystem::path> flag_path;
    std::optional<FileStamp> snapshot;
    std::optional<FileStamp> flag;
    bool settled = false;
  };
  bool still_valid(const Entry& e, const SaveFolder& folder, std::uint64_t writes) const;

  std::map<std::int32_t, Entry> entries_;
  std::function<std::int64_t()> now_ns_;
  std::uint64_t reads_ = 0;
};

}  // namespace quorel

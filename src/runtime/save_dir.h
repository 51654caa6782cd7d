// The save folder: the only place the engine writes. Scripts name its files,
// so every name is reduced to a plain file name first; no path ever follows a
// symbolic link out of the folder; and every write is atomic and durable (a
// temporary file, flushed and synced, renamed over the target, the folder
// synced), so a crash or a full disk leaves the previous file as it was. A
// slot save of several files is committed as one (save_commit.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "encoding/encoding.h"
#include "platform/save_io.h"
#include "runtime/runtime_error.h"

namespace quorel {

inline constexpr std::size_t kMaxSaveFileNameBytes = 128;
// Save files are read whole; nothing a game writes comes near this.
inline constexpr std::uint64_t kMaxSaveFileBytes = 256ull << 20;

// The plain file name a script's name stands for: trimmed, 1..128 bytes, no
// ".." component, and a last component ('/' and '\' separate) of ASCII
// letters, digits, '-', '.' and '_' that is not "." or "..". None otherwise.
std::optional<std::string> sanitize_save_file_name(std::string_view name);

// The regular files (not symbolic links) directly in `dir` whose names equal
// `name` ignoring ASCII case, sorted by path; empty when the folder cannot be
// listed.
std::vector<std::filesystem::path> find_file_case_insensitive(SaveIo& io,
                                                              const std::filesystem::path& dir,
                                                              std::string_view name);

// Why a write into the save folder failed.
struct SaveWriteError {
  enum class Kind : std::uint8_t { UnsafeName, CreateFolder, Write };
  Kind kind = Kind::Write;
  OsError os;  // CreateFolder and Write
};

// One file of a save committed as a whole.
struct CommittedFile {
  std::string name;  // a plain save-file name
  // None when this save has no such file: it is left out.
  std::optional<ByteView> bytes;
  // A file whose temporary cannot be written fails the whole save; any other
  // such file is left out of it. One that cannot be renamed into place after
  // an earlier file was fails the save too, but is left out of it as well:
  // the files put in place stay.
  bool required = false;
  // Removed (every case) right after this file is renamed into place.
  std::optional<std::string> drops;
  // A file of the saved slot alone: when it is left out, the commit removes
  // the file of that name instead, so that the slot never shows a file of an
  // earlier save beside this one's. A file shared by every slot that is left
  // out keeps its previous content.
  bool slot_own = false;
};

// Why a committed save did not finish: the file whose step failed.
struct CommitError {
  std::string name;
  OsError os;
  std::size_t written = 0;  // the files this save put in place all the same
};

// Steps shared by the folder's writers.
inline constexpr std::string_view kSaveTemporaryPrefix = ".quorel#";
// A fresh temporary's path in `dir` for a file meant to become `target_name`.
std::filesystem::path temporary_path(const std::filesystem::path& dir,
                                     const std::string& target_name);
// Writes and syncs a fresh temporary; answers its path, or the error number
// (the temporary is then removed).
Result<std::filesystem::path, int> write_temporary(SaveIo& io, const std::filesystem::path& dir,
                                                   const std::string& target_name, ByteView bytes);
// Syncs the folder so that renames in it are durable; failures are ignored.
void sync_folder(SaveIo& io, const std::filesystem::path& dir);

class SaveFolder {
 public:
  explicit SaveFolder(std::filesystem::path root,
                      std::shared_ptr<SaveIo> io = system_save_io());

  const std::filesystem::path& root() const { return root_; }
  // The steps every read and write of the folder goes through.
  SaveIo& io() const { return *io_; }

  // The path for a script's file name: an existing regular file of the
  // sanitised name, else the first one matching it ignoring ASCII case, else
  // the root joined with the sanitised name. None for a refused name or an
  // empty root.
  std::optional<std::filesystem::path> resolve(std::string_view name) const;

  // The whole file, or none (refused name, missing, a symbolic link, not a
  // regular file, unreadable, too large).
  std::optional<Bytes> read(std::string_view name) const;

  // Writes the whole file atomically and durably, creating the folder when
  // missing. On failure the previous file is untouched and no temporary
  // remains.
  Result<void, SaveWriteError> write(std::string_view name, ByteView bytes) const;

  // Removes the regular files of the folder whose names equal `name` ignoring
  // ASCII case. Answers 0, or the error number of the first removal that
  // failed other than for a file already gone.
  int remove_all_cases(std::string_view name) const;

  // Saves several files as one: each is written as a synced temporary, then
  // a synced commit record names them, then they are renamed into place in
  // the given order and the record is removed. Until the record exists the
  // old files are untouched; once it exists, recover() finishes a save cut
  // short. A rename that fails is settled here (see CommittedFile::required);
  // only a step whose settling fails too leaves the record for recover().
  // Answers the number of files written.
  Result<std::size_t, CommitError> write_committed(const std::vector<CommittedFile>& files) const;

  // Finishes every committed save whose renames were cut short, then removes
  // the temporaries no commit record names. Answers the names (ASCII
  // lower-cased) that saves which could not be finished now would still
  // change: until a later recover() finishes them, those files may be partly
  // of the old save and partly of the new one.
  std::set<std::string> recover() const;

  // Temporaries carry '#', which no sanitised name holds, so a script can
  // never name, read or overwrite one.
  static bool is_temporary_name(std::string_view name);

 private:
  // One step of a commit; 0 or the error number.
  int apply_commit_step(const std::string& temporary, const std::string& final_name,
                        const std::optional<std::string>& drops) const;

  std::filesystem::path root_;
  std::shared_ptr<SaveIo> io_;
};

}  // namespace quorel

// A slot save of several files committed as one. Every new file is first a
// synced temporary; then a small commit record names them (written as its own
// temporary and renamed, so it exists only whole); then the files are renamed
// into place and the record removed. A crash before the record leaves the old
// files and some temporaries, which recover() deletes; a crash after it leaves
// a record that recover() finishes. So a slot is always the old save or the
// new one. A file of the slot that the new save leaves out is removed in its
// place, so the old one cannot stay beside the new save. A rename that fails
// while the save runs is settled by the save itself, the file then left out
// the same way; only a save whose settling fails too (the folder no longer
// changes) keeps its record for recover().
//
// Record: one line per file in order, "<temporary>\t<final>\t<drops>", the
// last field "-" when nothing is dropped, the first "-" for a file left out
// of the save, whose old copy is removed.
#include <algorithm>
#include <set>

#include "common/ascii.h"
#include "runtime/save_dir.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommitRecordPrefix = ".quorel#commit#";
constexpr std::string_view kNoDrop = "-";
// A record names at most a handful of files; anything larger is not ours.
constexpr std::size_t kLargestCommitRecord = 16 * 1024;

struct CommitEntry {
  std::string temporary;  // empty for a file left out: the final name is removed
  std::string final_name;
  std::optional<std::string> drops;
  // Known to the writing save only, not recorded: how a failed rename of
  // this file is settled.
  bool required = false;
  bool slot_own = false;

  bool removes() const { return temporary.empty(); }
};

bool is_commit_record_name(std::string_view name) { return name.starts_with(kCommitRecordPrefix); }

std::string record_text(const std::vector<CommitEntry>& entries) {
  std::string text;
  for (const CommitEntry& e : entries) {
    text += e.removes() ? std::string(kNoDrop) : e.temporary;
    text += '\t';
    text += e.final_name;
    text += '\t';
    text += e.drops ? *e.drops : std::string(kNoDrop);
    text += '\n';
  }
  return text;
}

// The entries of a record, or none when any line is not one this folder
// wrote: a temporary that is not a plain temporary name, or a final or
// dropped name that is not a plain save-file name.
std::optional<std::vector<CommitEntry>> parse_record(std::string_view text) {
  std::vector<CommitEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    CommitEntry e;
    const std::string_view temporary = line.substr(0, tab1);
    if (temporary != kNoDrop) e.temporary = temporary;
    e.final_name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view drops = line.substr(tab2 + 1);
    const bool plain_temporary = SaveFolder::is_temporary_name(e.temporary) &&
                                 !is_commit_record_name(e.temporary) &&
                                 e.temporary.find('/') == std::string::npos;
    if ((!e.removes() && !plain_temporary) ||
        sanitize_save_file_name(e.final_name) != e.final_name) {
      return std::nullopt;
    }
    if (drops != kNoDrop) {
      if (sanitize_save_file_name(drops) != drops) return std::nullopt;
      e.drops = std::string(drops);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<std::string> read_small_file(SaveIo& io, const fs::path& path) {
  Bytes bytes;
  if (io.read(path, kLargestCommitRecord, bytes) != 0) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// How far an interrupted commit got: entries are put in place in order, and
// a renamed temporary is gone, so every entry up to the last one whose
// temporary is gone was done. The index after it.
std::size_t entries_done(SaveIo& io, const std::filesystem::path& root,
                         const std::vector<CommitEntry>& entries) {
  std::size_t done = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].removes() && !is_regular_no_follow(io, root / entries[i].temporary)) {
      done = i + 1;
    }
  }
  return done;
}

}  // namespace

// Puts one entry of a commit in place: the temporary renamed over the final
// name, or for a file left out, its old copy removed; then the dropped file
// removed (a failure there is harmless: the file it drops is replaced later in
// the same commit, or stale).
int SaveFolder::apply_commit_step(const std::string& temporary, const std::string& final_name,
                                  const std::optional<std::string>& drops) const {
  const int err = temporary.empty() ? remove_all_cases(final_name)
                                    : io_->rename(root_ / temporary, root_ / final_name);
  if (err != 0) return err;
  if (drops) (void)remove_all_cases(*drops);
  return 0;
}

Result<std::size_t, CommitError> SaveFolder::write_committed(
    const std::vector<CommittedFile>& files) const {
  std::vector<CommitEntry> entries;
  const auto discard = [&] {
    for (const CommitEntry& e : entries) {
      if (!e.removes()) (void)io_->unlink(root_ / e.temporary);
    }
  };
  const auto fail = [](const std::string& name, int errnum) {
    return Err{CommitError{name, OsError::from_errno(errnum)}};
  };
  std::string first_required;
  (void)io_->create_folders(root_);  // a failure shows in the first write
  std::size_t written = 0;
  for (const CommittedFile& file : files) {
    const auto path = resolve(file.name);
    if (!path) {
      if (!file.required) continue;
      discard();
      return fail(file.name, EINVAL);
    }
    const std::string final_name = path->filename().native();
    if (first_required.empty() && file.required) first_required = file.name;
    auto temp = file.bytes ? write_temporary(*io_, root_, final_name, *file.bytes)
                           : Result<fs::path, int>(Err{ENOENT});
    if (!temp) {
      if (file.required) {
        discard();
        return fail(file.name, temp.error());
      }
      if (file.slot_own) entries.push_back({std::string(), final_name, file.drops});
      continue;
    }
    entries.push_back(
        {temp->filename().native(), final_name, file.drops, file.required, file.slot_own});
    ++written;
  }
  if (entries.empty()) return 0;

  const std::string text = record_text(entries);
  const auto record_temp = write_temporary(
      *io_, root_, "record",
      ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const std::string& blame = first_required.empty() ? files.front().name : first_required;
  if (!record_temp) {
    discard();
    return fail(blame, record_temp.error());
  }
  const fs::path record =
      root_ / (std::string(kCommitRecordPrefix) +
               record_temp->filename().native().substr(kSaveTemporaryPrefix.size()));
  if (const int err = io_->rename(*record_temp, record); err != 0) {
    (void)io_->unlink(*record_temp);
    discard();
    return fail(blame, err);
  }
  sync_folder(*io_, root_);

  // Committed. A step that fails is settled here, so that the slot is whole
  // once this save returns: a required file failing before any step is done
  // drops the save (the old slot stays); any other file is left out as if
  // its temporary had failed, a required one failing the save all the same.
  // Only a step whose settling fails too is left to recover(). Removing the
  // old copy before the temporary keeps an interruption in between finished
  // by recover() like any other.
  bool changed = false;
  std::optional<CommitError> settled;
  for (const CommitEntry& e : entries) {
    const int err = apply_commit_step(e.temporary, e.final_name, e.drops);
    if (err == 0) {
      changed = true;
      continue;
    }
    if (e.removes()) return fail(e.final_name, err);
    if (!changed && e.required) {
      if (io_->unlink(record) != 0) return fail(e.final_name, err);
      sync_folder(*io_, root_);
      discard();
      return fail(e.final_name, err);
    }
    if ((e.required || e.slot_own) && remove_all_cases(e.final_name) != 0) {
      return fail(e.final_name, err);
    }
    (void)io_->unlink(root_ / e.temporary);
    --written;
    if (e.required && !settled) settled = CommitError{e.final_name, OsError::from_errno(err)};
  }
  sync_folder(*io_, root_);
  (void)io_->unlink(record);
  sync_folder(*io_, root_);
  if (settled) {
    settled->written = written;
    return Err{std::move(*settled)};
  }
  return written;
}

std::set<std::string> SaveFolder::recover() const {
  std::set<std::string> unfinished;
  if (root_.empty()) return unfinished;
  std::vector<fs::path> records;
  std::vector<SaveEntry> listed;
  (void)io_->list(root_, listed);  // what could be listed before a failure
  for (const SaveEntry& entry : listed) {
    if (is_commit_record_name(entry.name)) records.push_back(root_ / entry.name);
  }
  std::sort(records.begin(), records.end());

  std::set<std::string> kept;  // temporaries of saves that could not be finished now
  // A folder recovery left as it was needs no sync: opening a game stays free
  // of the device flushes a sync costs.
  bool changed = !records.empty();
  for (const fs::path& record : records) {
    const auto text = read_small_file(*io_, record);
    const auto entries = text ? parse_record(*text) : std::nullopt;
    bool finished = true;
    if (entries) {
      for (std::size_t i = entries_done(*io_, root_, *entries); i < entries->size(); ++i) {
        const CommitEntry& e = (*entries)[i];
        if (apply_commit_step(e.temporary, e.final_name, e.drops) != 0) {
          finished = false;
          break;
        }
      }
    }
    if (!finished) {
      kept.insert(record.filename().native());
      for (const CommitEntry& e : *entries) {
        if (!e.removes()) kept.insert(e.temporary);
        unfinished.insert(ascii_lower(e.final_name));
        if (e.drops) unfinished.insert(ascii_lower(*e.drops));
      }
      continue;
    }
    sync_folder(*io_, root_);
    (void)io_->unlink(record);
  }

  (void)io_->list(root_, listed);
  for (const SaveEntry& entry : listed) {
    if (is_temporary_name(entry.name) && !kept.contains(entry.name) &&
        entry.kind == FileKind::Regular) {
      (void)io_->unlink(root_ / entry.name);
      changed = true;
    }
  }
  if (changed) sync_folder(*io_, root_);
  return unfinished;
}

}  // namespace quorel

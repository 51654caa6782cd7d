// A slot save of several files committed as one. Every new file is first a
// synced temporary; then a small commit record names them (written as its own
// temporary and renamed, so it exists only whole); then the files are renamed
// into place and the record removed. A crash before the record leaves the old
// files and some temporaries, which recover() deletes; a crash after it leaves
// a record that recover() finishes. So a slot is always the old save or the
// new one.
//
// Record: one line per file in rename order, "<temporary>\t<final>\t<drops>",
// the last field "-" when nothing is dropped.
#include <algorithm>
#include <set>

#include "runtime/save_dir.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommitRecordPrefix = ".quorel#commit#";
constexpr std::string_view kNoDrop = "-";
// A record names at most a handful of files; anything larger is not ours.
constexpr std::size_t kLargestCommitRecord = 16 * 1024;

struct CommitEntry {
  std::string temporary;
  std::string final_name;
  std::optional<std::string> drops;
};

bool is_commit_record_name(std::string_view name) { return name.starts_with(kCommitRecordPrefix); }

std::string record_text(const std::vector<CommitEntry>& entries) {
  std::string text;
  for (const CommitEntry& e : entries) {
    text += e.temporary;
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
    e.temporary = line.substr(0, tab1);
    e.final_name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view drops = line.substr(tab2 + 1);
    if (!SaveFolder::is_temporary_name(e.temporary) || is_commit_record_name(e.temporary) ||
        e.temporary.find('/') != std::string::npos ||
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

std::optional<std::string> read_small_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kLargestCommitRecord || !is_regular_no_follow(path)) return std::nullopt;
  std::string text(size, '\0');
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  const std::size_t got = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  if (got != text.size()) return std::nullopt;
  return text;
}

}  // namespace

Result<void, CommitError> SaveFolder::write_committed(const std::vector<CommittedFile>& files) const {
  std::vector<CommitEntry> entries;
  const auto discard = [&] {
    for (const CommitEntry& e : entries) (void)io_->unlink(root_ / e.temporary);
  };
  const auto fail = [](const std::string& name, int errnum) {
    return Err{CommitError{name, OsError::from_errno(errnum)}};
  };
  std::string first_required;
  std::error_code ec;
  fs::create_directories(root_, ec);  // a failure shows in the first write
  for (const CommittedFile& file : files) {
    const auto path = resolve(file.name);
    if (!path) {
      if (!file.required) continue;
      discard();
      return fail(file.name, EINVAL);
    }
    if (first_required.empty() && file.required) first_required = file.name;
    auto temp = write_temporary(*io_, root_, path->filename().native(), file.bytes);
    if (!temp) {
      if (!file.required) continue;
      discard();
      return fail(file.name, temp.error());
    }
    entries.push_back({temp->filename().native(), path->filename().native(), file.drops});
  }
  if (entries.empty()) return {};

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

  // Committed: from here on a failure is finished by recover().
  for (const CommitEntry& e : entries) {
    if (const int err = io_->rename(root_ / e.temporary, root_ / e.final_name); err != 0) {
      return fail(e.final_name, err);
    }
    if (e.drops) remove_all_cases(*e.drops);
  }
  sync_folder(*io_, root_);
  (void)io_->unlink(record);
  sync_folder(*io_, root_);
  return {};
}

void SaveFolder::recover() const {
  if (root_.empty()) return;
  std::vector<fs::path> records;
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_commit_record_name(it->path().filename().native())) records.push_back(it->path());
  }
  std::sort(records.begin(), records.end());

  std::set<std::string> kept;  // temporaries of saves that could not be finished now
  for (const fs::path& record : records) {
    const auto text = read_small_file(record);
    const auto entries = text ? parse_record(*text) : std::nullopt;
    bool finished = true;
    if (entries) {
      for (const CommitEntry& e : *entries) {
        const fs::path temp = root_ / e.temporary;
        if (!is_regular_no_follow(temp)) continue;  // renamed before the interruption
        if (io_->rename(temp, root_ / e.final_name) != 0) {
          finished = false;
          break;
        }
        if (e.drops) remove_all_cases(*e.drops);
      }
    }
    if (!finished) {
      kept.insert(record.filename().native());
      for (const CommitEntry& e : *entries) kept.insert(e.temporary);
      continue;
    }
    sync_folder(*io_, root_);
    (void)io_->unlink(record);
  }

  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (is_temporary_name(name) && !kept.contains(name) && is_regular_no_follow(it->path())) {
      (void)io_->unlink(it->path());
    }
  }
  sync_folder(*io_, root_);
}

}  // namespace quorel

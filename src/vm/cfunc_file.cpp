#include <algorithm>
#include <cstring>

#include "vm/families.h"

namespace quorel {

namespace {

// The data buffers as these calls use them.
constexpr std::uint64_t kFileBufferLimit = 0x100000;

// Sizes the file buffer, zero-filling new bytes and cutting extra ones.
struct FileArgs {
  std::string name;
  std::int32_t size = 0;
  std::int32_t offset = 0;
};

constexpr ArgRow<FileArgs> kResizeArgs[] = {{"CFuncFile(0).size", into<&FileArgs::size>}};
constexpr ArgRow<FileArgs> kLoadArgs[] = {
    {"CFuncFile(1).filename", into<&FileArgs::name>},
    {"CFuncFile(1).offset", into<&FileArgs::offset>},
};
constexpr ArgRow<FileArgs> kStoreArgs[] = {
    {"CFuncFile(2).filename", into<&FileArgs::name>},
    {"CFuncFile(2).size", into<&FileArgs::size>},
};

void file_resize(Vm& vm, const SyscallCall&, Host&, FileArgs& a) {
  const std::int32_t size = a.size;
  const std::uint64_t n = size <= 0 ? 0 : std::min<std::uint64_t>(size, kFileBufferLimit);
  vm.state.file_buf.resize(n, 0);
}

// Grows `buf` with zeros to `end` and copies `bytes` to `offset`.
void copy_at(Bytes& buf, std::uint64_t offset, ByteView bytes) {
  const std::uint64_t end = offset + bytes.size();
  if (buf.size() < end) buf.resize(end, 0);
  if (!bytes.empty()) std::memcpy(buf.data() + offset, bytes.data(), bytes.size());
}

// Loads a data file into both buffers at the offset, cut at the buffer limit.
Result<void, VmError> file_load(Vm& vm, const SyscallCall&, Host& host, FileArgs& a) {
  const std::string& name = a.name;
  const std::int32_t offset_arg = a.offset;
  const std::uint64_t offset = offset_arg < 0 ? 0 : static_cast<std::uint64_t>(offset_arg);
  if (offset >= kFileBufferLimit) return vm_ok();
  const std::optional<Bytes> data = host.read_data_file(name);
  if (!data || data->empty()) return vm_ok();
  const std::uint64_t n = std::min<std::uint64_t>(data->size(), kFileBufferLimit - offset);
  const ByteView part(data->data(), n);
  copy_at(vm.state.file_buf, offset, part);
  copy_at(vm.state.mem_buf, offset, part);
  return vm_ok();
}

// Writes the head of the file buffer; a failed write is the runtime's to report.
void file_store(Vm& vm, const SyscallCall&, Host& host, FileArgs& a) {
  const Bytes& buf = vm.state.file_buf;
  const std::uint64_t n = a.size <= 0 ? 0 : std::min<std::uint64_t>(a.size, buf.size());
  (void)host.write_data_file(a.name, ByteView(buf.data(), n));
}

constexpr SubcommandHandler kFileTable[] = {
    {0, with_args<kResizeArgs, file_resize>},
    {1, with_args<kLoadArgs, file_load>},
    {2, with_args<kStoreArgs, file_store>},
};

}  // namespace

Result<void, VmError> cfunc_file(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kFileTable);
}

}  // namespace quorel

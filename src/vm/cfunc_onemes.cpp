/*
 * Keeps a bitset in vm.state.one_mes.bytes, one bit per message id. Sub-command 0 sizes it, 1
 * zeroes it, 2 loads it from a save file and 3 writes it back, 4 sets one bit, and 5 pushes 1 or 0
 * for one bit.
 */
#include <algorithm>

#include "vm/families.h"
#include "vm/save.h"
#include "vm/save_names.h"

namespace quorel {

namespace {

constexpr std::uint64_t kOneMesBytesLimit = 0x1000000;

constexpr ArgRow<OneInt> kOneMesResizeArgs[] = {{"CFuncOneMes(0).max", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kOneMesMarkArgs[] = {{"CFuncOneMes(4).msg_id", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kQueryArgs[] = {{"CFuncOneMes(5).msg_id", into<&OneInt::value>}};

void onemes_resize(Vm& vm, const SyscallCall&, Host&, OneInt& a) {
  // Rounds bits up to whole bytes: a max of 9 gives (9 + 7) / 8 = 2 bytes. A max below 1 empties
  // the set, and the byte count is capped at kOneMesBytesLimit; growing keeps the old bits and
  // adds zero bytes.
  const std::int32_t max = a.value;
  // 64-bit so that a max near INT32_MAX cannot wrap.
  const std::uint64_t n =
      max < 1 ? 0 : std::min<std::uint64_t>((std::uint64_t(max) + 7) / 8, kOneMesBytesLimit);
  vm.state.one_mes.bytes.resize(n, 0);
}

Result<void, VmError> onemes_clear(Vm& vm, const SyscallCall&, Host&) {
  Bytes& bytes = vm.state.one_mes.bytes;
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  return vm_ok();
}

// A missing file leaves the bits as they are.
Result<void, VmError> onemes_load(Vm& vm, const SyscallCall&, Host& host) {
  if (std::optional<Bytes> bytes = host.read_save_file(std::string(kOneMesFileName))) {
    vm.state.one_mes.bytes = std::move(*bytes);
  }
  return vm_ok();
}

Result<void, VmError> onemes_store(Vm& vm, const SyscallCall&, Host& host) {
  (void)host.write_save_file(std::string(kOneMesFileName), vm.state.one_mes.bytes);
  return vm_ok();
}

void onemes_mark(Vm& vm, const SyscallCall&, Host&, OneInt& id) { vm.state.one_mes.set(id.value); }

// A negative id counts as read, so scripts never wait on it.
void onemes_query(Vm& vm, const SyscallCall&, Host&, OneInt& a) {
  const std::int32_t id = a.value;
  bool read = id < 0;
  if (!read) {
    const Bytes& bytes = vm.state.one_mes.bytes;
    // Id 13 reads byte 1, bit 5; an id past the end reads as unread rather than faulting.
    const auto byte = static_cast<std::size_t>(id >> 3);
    read = byte < bytes.size() && (bytes[byte] >> (id & 7) & 1) != 0;
  }
  vm.push_int(read ? 1 : 0);
}

constexpr SubcommandHandler kOneMesTable[] = {
    {0, with_args<kOneMesResizeArgs, onemes_resize>},
    {1, onemes_clear},
    {2, onemes_load},
    {3, onemes_store},
    {4, with_args<kOneMesMarkArgs, onemes_mark>},
    {5, with_args<kQueryArgs, onemes_query>},
};

}  // namespace

Result<void, VmError> cfunc_onemes(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kOneMesTable);
}

}  // namespace quorel

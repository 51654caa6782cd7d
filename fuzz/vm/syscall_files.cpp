// The system calls that read save and data files (FLAG files and their range
// loads, SaveData records and the call-stack restore, the read-once bitset,
// data-file loads) against a Host that answers every file read with the
// fuzzer's bytes. A short header picks the calls and their arguments.
// Input: 1 byte call count n (at most 16), n records of 4 bytes (call choice,
// three small signed arguments), then the file bytes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fixtures/script/mes_assembler.h"
#include "fixtures/script/vm_runs.h"
#include "script/mes.h"
#include "vm/host.h"
#include "vm/vm.h"

namespace {

struct FileCall {
  std::int32_t category;
  std::int32_t subcmd;
};

// Every sub-command of the families that read files; the others of those
// families change what the reads see.
constexpr FileCall kCalls[] = {
    {0x0E, 0},  {0x0E, 1},  {0x0E, 2},  {0x0E, 3},  {0x0E, 4},  {0x0E, 5},  {0x0E, 6},
    {0x0E, 7},  {0x0E, 8},  {0x0E, 9},  {0x0E, 10}, {0x0E, 11}, {0x0E, 12}, {0x0E, 13},
    {0x1C, 0},  {0x1C, 1},  {0x1C, 2},  {0x1C, 3},  {0x1C, 4},  {0x1C, 5},  {0x1C, 6},
    {0x1C, 7},  {0x1C, 8},  {0x1C, 9},  {0x1C, 10}, {0x1C, 11}, {0x19, 0},  {0x19, 1},
    {0x19, 2},  {0x19, 3},  {0x19, 4},  {0x19, 5},  {0x12, 0},  {0x12, 1},  {0x12, 2},
};

class FileHost : public quorel::NullHost {
 public:
  explicit FileHost(quorel::ByteView file) : file_(file.begin(), file.end()) {}
  std::optional<quorel::Bytes> read_data_file(const std::string&) override { return file_; }
  std::optional<quorel::Bytes> read_save_file(const std::string&) override { return file_; }
  bool write_data_file(const std::string&, quorel::ByteView) override { return true; }
  bool write_save_file(const std::string&, quorel::ByteView) override { return true; }

 private:
  quorel::Bytes file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 1) return 0;
  const std::size_t n = std::min<std::size_t>(data[0] % 17, (size - 1) / 4);
  fixtures::MesAssembler a;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* rec = data + 1 + 4 * i;
    const FileCall call = kCalls[rec[0] % std::size(kCalls)];
    a.push_str("fuzz.dat");
    a.args({static_cast<std::int8_t>(rec[1]), static_cast<std::int8_t>(rec[2]),
            static_cast<std::int8_t>(rec[3])});
    a.syscall(call.category, call.subcmd);
  }
  a.op(OpKind::Ret);
  auto script = parse_mes_header("fuzz.mes", a.build(), a.layout());
  if (!script) __builtin_trap();
  const std::size_t header = 1 + 4 * n;
  FileHost host(ByteView(data + header, size - header));
  Vm vm(VmState::create(EngineProfile::QuorelGen23));
  vm.state.screen_width = 800;
  vm.state.screen_height = 600;
  vm.start_script(std::move(script).value());
  fixtures::run_through_waits(vm, host, 4, 4096);
  return 0;
}

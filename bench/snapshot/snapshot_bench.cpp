// Writing and reading a 5 MB slot snapshot, against a memcpy of the same
// bytes. Goals on the development machine: 200 MB/s writing, 100 MB/s reading.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fixtures/snapshot/vm_state_fixtures.h"
#include "runtime/slot_snapshot/runtime_save_snapshot.h"

namespace quorel {
namespace {

// Size requested from the fixture; the JSON text measured below may be a different length.
constexpr std::size_t kTargetBytes = 5 * 1024 * 1024;

const RuntimeSaveSnapshot& large_snapshot() {
  // Built once, on the first call, and shared by every benchmark in the run, so building the state
  // is never timed.
  static const RuntimeSaveSnapshot snap = [] {
    RuntimeSaveSnapshot s;
    s.state = fixtures::large_vm_state(kTargetBytes);
    return s;
  }();
  return snap;
}

const std::string& large_text() {
  // Serialized once; both read benchmarks parse these bytes, and the memcpy baseline copies them.
  static const std::string text = large_snapshot().to_json();
  return text;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::string& text = large_text();
  // Sized before the loop so the timed copy does no allocation.
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyBaseline);

void BM_WriteSnapshot(benchmark::State& state) {
  const RuntimeSaveSnapshot& snap = large_snapshot();
  std::string out;
  for (auto _ : state) {
    // Emptied first so each iteration writes one whole snapshot, and out.size() after the loop is
    // one snapshot's length.
    out.clear();
    snap.to_json(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.counters["text_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteSnapshot);

void BM_ReadSnapshot(benchmark::State& state) {
  const std::string& text = large_text();
  for (auto _ : state) {
    auto snap = RuntimeSaveSnapshot::from_json(as_bytes(text));
    // A refused parse marks the benchmark as failed, so a failed read is not reported as a time.
    if (!snap) state.SkipWithError("snapshot refused");
    benchmark::DoNotOptimize(snap);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSnapshot);

void BM_ReadVmSnapshotView(benchmark::State& state) {
  const std::string& text = large_text();
  for (auto _ : state) {
    // Parses the same text as BM_ReadSnapshot, but the result is not checked here.
    auto snap = VmSnapshot::from_json(as_bytes(text));
    benchmark::DoNotOptimize(snap);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadVmSnapshotView);

}  // namespace
}  // namespace quorel

// LZSS decode throughput beside a memcpy of the same output bytes, whole-file
// and archive entry reads of the same bytes, opening a 50,000-entry index in
// both layouts, and 100,000 lookups over 10 archives.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arc/archive.h"
#include "arc/file_io.h"
#include "arc/lzss.h"
#include "fixtures/arc/arc_writer.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/arc/lzss_encoder.h"

namespace {

using namespace quorel;

// Image-like mixed data: flat runs, repeated rows, text and noise.
Bytes mixed_data(std::size_t n) {
  // The fixed seed makes the same bytes, and so the same packed ratio, on every run.
  std::mt19937 rng(7);
  const std::string text = "The quick brown fox jumps over the lazy dog, again and again. ";
  Bytes out;
  out.reserve(n);
  while (out.size() < n) {
    // Each pass appends one chunk: a run of one byte value (64 to 575 bytes), 64 to 575 bytes of
    // the repeating sentence, 16 to 79 random bytes, or a copy of 512 bytes from 1024 back.
    switch (rng() % 4) {
      case 0:
        out.insert(out.end(), 64 + rng() % 512, static_cast<std::uint8_t>(rng()));
        break;
      case 1:
        for (std::size_t i = 0, len = 64 + rng() % 512; i < len; ++i) {
          out.push_back(static_cast<std::uint8_t>(text[i % text.size()]));
        }
        break;
      case 2:
        for (std::size_t i = 0, len = 16 + rng() % 64; i < len; ++i) {
          out.push_back(static_cast<std::uint8_t>(rng()));
        }
        break;
      default:
        // The back copy needs at least 1024 bytes written already; before that this case adds
        // nothing and the loop draws again.
        if (out.size() > 1024) {
          const std::size_t from = out.size() - 1024;
          for (std::size_t i = 0; i < 512; ++i) out.push_back(out[from + i]);
        }
        break;
    }
  }
  // The last chunk can overshoot n by up to 575 bytes, so the result is cut to exactly n.
  out.resize(n);
  return out;
}

// 4 << 20 is 4,194,304 bytes (4 MiB), the decoded size that every throughput figure in this file
// is counted against.
constexpr std::size_t kOutputBytes = 4 << 20;

// Built on first call, so the 4 MiB input is made once and outside any timed loop; packed() builds
// on it.
const Bytes& plain() {
  static const Bytes data = mixed_data(kOutputBytes);
  return data;
}

const Bytes& packed() {
  static const Bytes data = fixtures::lzss_encode(plain());
  return data;
}

void BM_LzssDecodeMixed(benchmark::State& state) {
  const Bytes& in = packed();
  for (auto _ : state) {
    // The decoder is given the expected output size, kOutputBytes.
    Bytes out = lzss_decode(in, kOutputBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutputBytes));
  // Packed size over output size: a 1 MiB packed stream would report 0.25.
  state.counters["packed_ratio"] = static_cast<double>(in.size()) / kOutputBytes;
}
BENCHMARK(BM_LzssDecodeMixed);

// The physical baseline: copying the same output bytes between two warm
// buffers made outside the timed loop.
void BM_MemcpyOutputBaseline(benchmark::State& state) {
  const Bytes& src = plain();
  Bytes out(src.size());
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::DoNotOptimize(out.data());
    // The clobber keeps the copy from being treated as dead, since the same bytes are written each
    // time.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutputBytes));
}
BENCHMARK(BM_MemcpyOutputBaseline);

// A whole 4 MiB file read from the page cache: open, size, buffer, read.
void BM_ReadWholeFile(benchmark::State& state) {
  fixtures::TempGameDir dir;
  const auto path = dir.write("plain.bin", plain());
  const SystemGameFiles files;
  for (auto _ : state) {
    auto bytes = read_whole_file(files, path);
    if (!bytes) state.SkipWithError(bytes.error().message().c_str());
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutputBytes));
}
BENCHMARK(BM_ReadWholeFile);

// The same bytes as an archive entry: stored as they are (read from the
// file) or packed (read from memory, then unpacked).
void BM_ReadEntry(benchmark::State& state) {
  // With argument 0 the entry is stored and the archive is opened from a file on disk; with 1 it
  // is packed and the archive is opened from bytes in memory.
  const bool packed_entry = state.range(0) != 0;
  fixtures::TempGameDir dir;
  const std::vector<fixtures::ArcFixtureEntry> entries = {
      packed_entry ? fixtures::packed_entry("a.bin", plain())
                   : fixtures::plain_entry("a.bin", plain())};
  auto arc = packed_entry
                 ? MountedArchive::open_bytes(fixtures::write_arc(fixtures::kFixed, entries), true)
                 : MountedArchive::open(dir.write_arc("a.arc", fixtures::kFixed, entries), true);
  if (!arc) {
    state.SkipWithError(arc.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    // The single entry is read in full each iteration, so the packed case includes its LZSS
    // decode.
    auto bytes = arc->read(arc->entries()[0]);
    if (!bytes) state.SkipWithError(bytes.error().message().c_str());
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutputBytes));
}
BENCHMARK(BM_ReadEntry)->ArgName("packed")->Arg(0)->Arg(1);

// The offset keeps names distinct across archives: archive 3 holds ev3000 to ev3999, each with a
// one-byte body.
std::vector<fixtures::ArcFixtureEntry> many_entries(std::size_t count, std::size_t offset) {
  std::vector<fixtures::ArcFixtureEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back(fixtures::plain_entry("cg\\ev" + std::to_string(offset + i) + ".akb",
                                            Bytes{static_cast<std::uint8_t>(i)}));
  }
  return entries;
}

void BM_OpenIndex50k(benchmark::State& state) {
  // Arguments 0 and 1 are cast straight to the ArchiveLayout enumerators with those values.
  const auto layout = static_cast<ArchiveLayout>(state.range(0));
  fixtures::TempGameDir dir;
  const auto path = dir.write_arc("big.arc", layout, many_entries(50000, 0));
  for (auto _ : state) {
    auto arc = MountedArchive::open(path, false);
    if (!arc) state.SkipWithError(arc.error().message().c_str());
    benchmark::DoNotOptimize(arc);
  }
  // Items are index entries opened, 50,000 per iteration.
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_OpenIndex50k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lookups100kOver10Archives(benchmark::State& state) {
  std::vector<MountedArchive> archives;
  // Ten in-memory archives of 1000 entries each cover the names ev0 to ev9999.
  for (std::size_t a = 0; a < 10; ++a) {
    auto arc = MountedArchive::open_bytes(
        fixtures::write_arc(ArchiveLayout::VarneVarlenBe, many_entries(1000, a * 1000)), false);
    archives.push_back(std::move(*arc));
  }
  std::vector<std::string> names;
  std::mt19937 rng(3);
  for (int i = 0; i < 100000; ++i) {
    // Mostly hits by base name, some full paths, some misses.
    const std::size_t n = rng() % 11000;
    names.push_back(i % 3 == 0 ? "CG/EV" + std::to_string(n) + ".AKB"
                               : "ev" + std::to_string(n) + ".akb");
  }
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const std::string& name : names) {
      // Each name is normalized once and the same key probes the archives in order.
      const std::string key = normalize_entry_name(name);
      for (const MountedArchive& arc : archives) {
        if (arc.find_key(key) != nullptr) {
          ++hits;
          // Stopping at the first archive that holds the key means hits counts names found, not
          // matches.
          break;
        }
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  // Items are the 100,000 names looked up per iteration.
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Lookups100kOver10Archives)->Unit(benchmark::kMillisecond);

}  // namespace

// The sample ring between the frame tick (the one writer, on the main thread
// under the engine's main mutex) and the host's audio thread (the one reader,
// no lock). Interleaved stereo float samples; counters of samples produced and
// consumed since creation that only grow.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorel {

class Mixer;

class AudioRing {
 public:
  // Capacity: the smallest power of two >= max(n, 1024) samples.
  static std::shared_ptr<AudioRing> create(std::uint64_t n);
  explicit AudioRing(std::uint64_t n);
  AudioRing(const AudioRing&) = delete;
  AudioRing& operator=(const AudioRing&) = delete;

  // Writer: renders as many whole frames as fit (at most `max_frames`) and
  // queues them; returns the frames written.
  std::uint64_t fill_from_mixer(Mixer& mixer, std::uint64_t max_frames);
  // Writer: queues as many of the samples as fit, rounded down to whole
  // stereo frames, and returns how many were queued.
  std::uint64_t write_samples(const float* samples, std::uint64_t count);
  // Reader: takes up to `n` queued samples as signed 16-bit into `out` and
  // returns how many. Allocates nothing and takes no lock.
  std::uint64_t read_i16(std::int16_t* out, std::uint64_t n);
  // Drops every queued sample (raises the read counter to the write counter).
  void discard();

  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t read_count() const { return read_.load(std::memory_order_acquire); }
  std::uint64_t write_count() const { return write_.load(std::memory_order_acquire); }
  std::uint64_t queued() const;

 private:
  static_assert(std::atomic<float>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

  std::uint64_t capacity_;
  std::uint64_t mask_;
  // Slots are relaxed atomics: after a discard the writer may refill a slot
  // that a late reader is still looking at, which must not be a data race.
  std::unique_ptr<std::atomic<float>[]> buffer_;
  alignas(64) std::atomic<std::uint64_t> read_{0};
  alignas(64) std::atomic<std::uint64_t> write_{0};
  std::vector<float> scratch_;  // writer-only render block
};

}  // namespace quorel

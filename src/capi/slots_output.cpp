// What the host takes from the engine: the frame, the audio, the current
// text, the information record and the text layout.
#include <algorithm>
#include <cstring>
#include <utility>

#include "capi/buffer_copy.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"

namespace quorel {

namespace {

// This is the only pixel format plugin_get_frame reports, with four bytes per pixel in the stride.
constexpr std::uint32_t kPixelFormatRgba8 = 1;
// A declared size from 40 up to 71 gets the 40-byte record. A size of 0 or at least 72 gets the
// 72-byte record, which adds presentation timing.
constexpr std::uint32_t kInfoV1Size = 40;
constexpr std::uint32_t kInfoV2Size = 72;
// Set in flags once plugin_boot has succeeded.
constexpr std::uint32_t kInfoFlagBooted = 8;

std::int32_t saturated_i32(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX));
}

// The samples a pull writes, from the ring or silence.
void pull_samples(PluginInstance* instance, std::int16_t* out, std::uint64_t n) {
  // n counts samples, two per frame, and whatever the ring lacks is zero-filled. For example, 512
  // frames (1024 samples) with 300 samples ready leaves samples 300 to 1023 silent and adds 150
  // frames to audio_frames_out. Without a core, the whole buffer is silence.
  EngineCore* core = instance ? instance->core.get() : nullptr;
  if (!core) {
    std::fill_n(out, n, std::int16_t{0});
    return;
  }
  const std::uint64_t taken = core->audio_ring->read_i16(out, n);
  std::fill(out + taken, out + n, std::int16_t{0});
  if (core->audio_muted.load(std::memory_order_acquire) ||
      core->mute.load(std::memory_order_acquire)) {
    // The ring is drained all the same: muted audio is lost, not delayed.
    std::fill_n(out, n, std::int16_t{0});
  } else if (taken > 0) {
    core->audio_frames_out.fetch_add(taken / 2, std::memory_order_relaxed);
  }
}

}  // namespace

// Fills out only when a frame with a positive size and pixels exists, and then returns 1.
// Otherwise it returns 0 and leaves out as it was. pixels points into the core's frame buffer,
// with each row width times four bytes long.
std::int32_t plugin_get_frame(QpPluginInstance* handle, QpFrameInfo* out) noexcept {
  try {
    if (!out) return 0;
    if (!instance_of(handle)) return 0;
    EngineCore* core = core_of(handle);
    // The sequence comes from a snapshot taken before the main lock, not from the frame published
    // inside it.
    const HostSnapshot snap = take_host_snapshot(core);
    if (!core) return 0;
    std::int32_t result = 0;
    with_main_lock(*core, [&] {
      publish_frame(*core);
      const PublishedFrame& frame = core->frame;
      if (frame.width <= 0 || frame.height <= 0 || frame.pixels.empty()) return;
      *out = QpFrameInfo{};
      out->pixels = frame.pixels.data();
      out->width = frame.width;
      out->height = frame.height;
      out->stride = saturated_i32(static_cast<std::uint64_t>(frame.width) * 4);
      out->pixel_format = kPixelFormatRgba8;
      out->frame_sequence = snap.frame_sequence;
      result = 1;
    });
    return result;
  } catch (...) {
    return 0;
  }
}

// Width and height are written even when no pixels are copied, so a host given kBufferTooSmall or
// 0 still learns the size. Nothing is copied before the first frame sequence or when pixels are
// empty. A return of 1 means the pixels were copied.
std::int32_t plugin_copy_frame(QpPluginInstance* handle, void* dst, std::size_t len,
                               std::int32_t* width, std::int32_t* height) noexcept {
  try {
    EngineCore* core = core_of(handle);
    if (!core) return 0;
    std::int32_t result = 0;
    with_main_lock(*core, [&] {
      publish_frame(*core);
      const PublishedFrame& frame = core->frame;
      if (width) *width = frame.width;
      if (height) *height = frame.height;
      if (frame.pixels.empty() || core->frame_sequence == 0) return;
      result = copy_bytes_out(frame.pixels.data(), frame.pixels.size(), dst, len) ? 1
                                                                                  : kBufferTooSmall;
    });
    return result;
  } catch (...) {
    return 0;
  }
}

void plugin_render_audio(QpPluginInstance* handle, std::int16_t* out, void* /*unused*/,
                         std::int32_t frames) noexcept {
  // frames is widened before doubling, so n cannot overflow. The ring is always pulled first, and
  // suspend, background or the instance's mute zero the output afterwards. Those states therefore
  // drop audio rather than hold it back, and a throw during the pull also yields silence.
  if (!out || frames <= 0) return;
  const std::uint64_t n = 2 * static_cast<std::uint64_t>(frames);
  const AudioPull pull(handle);
  PluginInstance* instance = pull.instance();
  try {
    pull_samples(instance, out, n);
  } catch (...) {
    std::fill_n(out, n, std::int16_t{0});
  }
  if (instance && (instance->audio_suspended.load(std::memory_order_acquire) ||
                   instance->background.load(std::memory_order_acquire) ||
                   instance->mute.load(std::memory_order_acquire))) {
    std::fill_n(out, n, std::int16_t{0});
  }
}

// Shown dialogue comes first; if its text is empty, the call returns -1. Its sequence is the
// larger of the core's text sequence and the line's serial. The speaker is copied before the text
// (empty when absent), and a speaker buffer that is too small stops the call before the text is
// copied. Without shown dialogue, the last recent line is used and the speaker is cleared.
std::int32_t plugin_get_current_text(QpPluginInstance* handle, std::uint64_t* out_sequence,
                                     char* speaker, std::size_t speaker_len, char* text,
                                     std::size_t text_len) noexcept {
  try {
    EngineCore* core = core_of(handle);
    if (!core) return -1;
    std::int32_t result = -1;
    const bool ok = with_main_lock(*core, [&] {
      publish_current_text(*core);
      const RuntimeHost& host = *core->runtime->host;
      if (const auto& shown = host.dialogue.shown_dialogue) {
        if (shown->text.empty()) return;
        if (out_sequence) *out_sequence = std::max(core->text_sequence, shown->serial);
        if (speaker && speaker_len > 0) {
          const std::string_view name = shown->speaker ? *shown->speaker : std::string_view();
          if (!copy_text_out(name, speaker, speaker_len)) {
            result = kBufferTooSmall;
            return;
          }
        }
        result = copy_text_out(shown->text, text, text_len) ? 0 : kBufferTooSmall;
        return;
      }
      if (host.dialogue.recent_lines.get().empty() ||
          host.dialogue.recent_lines.get().back().empty())
        return;
      if (out_sequence) *out_sequence = core->text_sequence;
      if (speaker && speaker_len > 0) speaker[0] = '\0';
      result = copy_text_out(host.dialogue.recent_lines.get().back(), text, text_len)
                   ? 0
                   : kBufferTooSmall;
    });
    return ok ? result : -1;
  } catch (...) {
    return -1;
  }
}

std::int32_t plugin_get_info(QpPluginInstance* handle, QpPluginInfo* io) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance || !io) return -1;
    const std::uint32_t declared = io->size;
    // Smaller than either record: nothing can be written safely.
    if (declared > 0 && declared < kInfoV1Size) return kBufferTooSmall;
    // A host declaring 40 gets v1, and its presentation figures are neither read nor reset. A host
    // declaring 72 or 0 gets v2, and each such read resets the largest interval to 0, so that
    // figure covers only the time since the previous v2 read.
    const bool v2 = declared == 0 || declared >= kInfoV2Size;
    const HostSnapshot snap = take_host_snapshot(instance->core.get());
    std::uint64_t presented = 0;
    std::uint64_t sum = 0;
    std::uint64_t largest = 0;
    if (v2) {
      std::lock_guard lock(instance->state_mutex);
      presented = instance->state.frames_presented;
      sum = instance->state.present_interval_sum_ns;
      largest = std::exchange(instance->state.present_interval_max_ns, 0);
    }
    QpPluginInfo info{};
    info.size = v2 ? kInfoV2Size : kInfoV1Size;
    info.running = snap.running;
    info.paused = snap.paused;
    info.flags = instance->booted.load() ? kInfoFlagBooted : 0;
    info.frame_width = snap.frame_width;
    info.frame_height = snap.frame_height;
    info.auto_mode = snap.auto_mode;
    info.skip_toggle = snap.skip_toggle;
    info.frame_sequence = snap.frame_sequence;
    info.frames_presented = presented;
    info.present_interval_sum_ns = sum;
    info.present_interval_max_ns = largest;
    info.reserved_one = 1;
    // Only info.size bytes are written, so a host record longer than 72 bytes keeps its tail
    // untouched.
    std::memcpy(io, &info, info.size);
    return 0;
  } catch (...) {
    // Nothing to record: the host simply gets no fresh figures.
    return -1;
  }
}

std::int32_t plugin_copy_text_layout(QpPluginInstance* handle, std::uint64_t* out_sequence,
                                     char* buf, std::size_t len) noexcept {
  try {
    EngineCore* core = core_of(handle);
    if (!core) return -1;
    std::int32_t result = -1;
    const bool ok = with_main_lock(*core, [&] {
      // The layout export's own result is passed through; the call gives -1 when the lock cannot
      // be taken.
      result = core->runtime->host->dialogue.layout_export.copy_json(
          out_sequence, reinterpret_cast<std::uint8_t*>(buf), len);
    });
    return ok ? result : -1;
  } catch (...) {
    return -1;
  }
}

}  // namespace quorel

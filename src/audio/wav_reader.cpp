// Our own RIFF/WAVE reader: integer PCM of 8, 16, 24 and 32 bits, IEEE float
// of 32 and 64 bits, plain or in a WAVE_FORMAT_EXTENSIBLE header.
#include <cstring>

#include "audio/codec_readers.h"
#include "common/byte_reader.h"
#include "common/format.h"

namespace quorel::audio_detail {
namespace {

// These are WAVE format tags. An extensible header's tag is replaced by the tag taken from its
// sub-format before supported() checks it.
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

struct WavFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
};

// Only the bit depths listed here have converters below; any other tag or depth is rejected as an
// unsupported format.
bool supported(const WavFormat& f) {
  if (f.tag == kTagPcm) return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
  if (f.tag == kTagFloat) return f.bits == 32 || f.bits == 64;
  return false;
}

template <class T>
T load_le(const std::uint8_t* p) {
  // memcpy reads the value from any byte position without alignment or aliasing trouble.
  T v;
  std::memcpy(&v, p, sizeof v);  // hosts are little-endian (x86-64, arm64)
  return v;
}

// One converter per sample layout, so the copy loop has no per-sample switch.
struct U8 {
  static constexpr std::uint64_t size = 1;
  static float get(const std::uint8_t* p) {
    // Unsigned 8-bit samples are centred on 128: 0 gives -1.0, 128 gives 0.0 and 255 gives
    // 127/128.
    return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
  }
};
struct S16 {
  static constexpr std::uint64_t size = 2;
  static float get(const std::uint8_t* p) {
    return static_cast<float>(load_le<std::int16_t>(p)) / 32768.0f;
  }
};
struct S24 {
  static constexpr std::uint64_t size = 3;
  static float get(const std::uint8_t* p) {
    // The three little-endian bytes are assembled, then bit 23 is sign-extended. For example, the
    // bytes 00 00 80 give 0x800000, which becomes -8388608, or -1.0.
    std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    if (v & 0x800000) v -= 0x1000000;
    return static_cast<float>(v) / 8388608.0f;
  }
};
struct S32 {
  static constexpr std::uint64_t size = 4;
  static float get(const std::uint8_t* p) {
    // The division is done in double so that all 32 bits of the value are kept until the single
    // rounding to float.
    return static_cast<float>(static_cast<double>(load_le<std::int32_t>(p)) / 2147483648.0);
  }
};
struct F32 {
  static constexpr std::uint64_t size = 4;
  static float get(const std::uint8_t* p) { return load_le<float>(p); }
};
struct F64 {
  static constexpr std::uint64_t size = 8;
  static float get(const std::uint8_t* p) { return static_cast<float>(load_le<double>(p)); }
};

// When frames carry no padding, the samples are read as one flat run. Otherwise each frame starts
// `stride` bytes after the last. For example, 16-bit stereo with a block align of 6 has a stride
// of 6 against 4 bytes of samples, so 2 bytes per frame are skipped.
template <class Layout>
void convert(const std::uint8_t* src, std::uint64_t frames, std::uint64_t channels,
             std::uint64_t stride, float* dst) {
  if (stride == Layout::size * channels) {
    const std::uint64_t n = frames * channels;
    for (std::uint64_t i = 0; i < n; ++i) dst[i] = Layout::get(src + i * Layout::size);
    return;
  }
  for (std::uint64_t f = 0; f < frames; ++f) {
    const std::uint8_t* frame = src + f * stride;
    for (std::uint64_t c = 0; c < channels; ++c) *dst++ = Layout::get(frame + c * Layout::size);
  }
}

}  // namespace

Result<void, AudioError> read_wav(ByteView bytes, DecodedAudio& out) {
  const std::uint64_t size = bytes.size();
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return Err(AudioError::decode("wav: missing RIFF/WAVE header"));
  }
  std::optional<WavFormat> fmt;
  std::uint64_t data_start = 0;
  std::uint64_t data_len = 0;
  bool have_data = false;
  // The loop walks the chunks while an 8-byte header still fits. Only the first fmt chunk and the
  // first data chunk count.
  for (std::uint64_t pos = 12; pos + 8 <= size;) {
    const std::uint64_t len = read_u32le(bytes, pos + 4);
    const std::uint64_t start = pos + 8;
    const std::uint64_t avail = std::min(len, size - start);  // truncated files keep what they hold
    const char* id = reinterpret_cast<const char*>(bytes.data() + pos);
    if (!fmt && std::memcmp(id, "fmt ", 4) == 0) {
      // The fields read below sit at offsets 0, 2, 4, 12 and 14 of the chunk, so 16 bytes must be
      // present.
      if (avail < 16) return Err(AudioError::decode("wav: fmt chunk too short"));
      WavFormat f;
      f.tag = read_u16le(bytes, start);
      f.channels = read_u16le(bytes, start + 2);
      f.rate = read_u32le(bytes, start + 4);
      f.block_align = read_u16le(bytes, start + 12);
      f.bits = read_u16le(bytes, start + 14);
      if (f.tag == kTagExtensible) {
        // cbSize 22: valid bits, channel mask, then the sub-format GUID whose
        // first two bytes are the real format tag.
        if (avail < 40) return Err(AudioError::decode("wav: malformed extensible fmt chunk"));
        f.tag = read_u16le(bytes, start + 24);
      }
      fmt = f;
    } else if (!have_data && std::memcmp(id, "data", 4) == 0) {
      have_data = true;
      data_start = start;
      data_len = avail;
    }
    // Chunks are padded to an even length. For example, a chunk length of 5 puts the next header 6
    // bytes after `start`. A length that runs past the end of the file ends the loop.
    pos = start + len + (len & 1);
  }
  if (!fmt) return Err(AudioError::decode("wav: missing fmt chunk"));
  if (!supported(*fmt)) return Err(AudioError::unsupported_format("no supported audio track"));
  if (fmt->rate == 0) return Err(AudioError::unsupported_sample_rate(0));
  if (fmt->channels == 0) return Err(AudioError::invalid_channel_count(0));
  if (!have_data) return Err(AudioError::decode("wav: missing data chunk"));

  // supported() has already limited the bits to whole bytes, so this division is exact.
  const std::uint64_t sample_bytes = fmt->bits / 8u;
  const std::uint64_t frame_bytes = sample_bytes * fmt->channels;
  // A larger block alignment pads each frame; a smaller one cannot hold it.
  const std::uint64_t stride = std::max<std::uint64_t>(frame_bytes, fmt->block_align);
  // A trailing partial frame is dropped. For example, 1001 data bytes with a stride of 4 give 250
  // frames.
  const std::uint64_t frames = data_len / stride;
  const std::uint64_t count = frames * fmt->channels;
  // The limit is checked before the samples are allocated.
  if (count > kMaxAudioSamples) return Err(AudioError::decode(kAudioLimitText));

  out.sample_rate = fmt->rate;
  out.channels = fmt->channels;
  out.samples.resize(count);
  const std::uint8_t* src = bytes.data() + data_start;
  float* dst = out.samples.data();
  const std::uint64_t ch = fmt->channels;
  if (fmt->tag == kTagFloat) {
    if (fmt->bits == 32)
      convert<F32>(src, frames, ch, stride, dst);
    else
      convert<F64>(src, frames, ch, stride, dst);
  } else if (fmt->bits == 8) {
    convert<U8>(src, frames, ch, stride, dst);
  } else if (fmt->bits == 16) {
    convert<S16>(src, frames, ch, stride, dst);
  } else if (fmt->bits == 24) {
    convert<S24>(src, frames, ch, stride, dst);
  } else {
    convert<S32>(src, frames, ch, stride, dst);
  }
  return {};
}

}  // namespace quorel::audio_detail

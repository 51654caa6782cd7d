/*
 * Decodes a whole sound file by choosing its container from the leading bytes, falling back to the
 * file-name extension, and handing it to the WAV, Ogg Vorbis or MP3 reader. decode_audio turns
 * inputs too short to hold sound into silence and passes everything else to decode_audio_all. That
 * function sniffs the format, reads the loop points the container carries, runs the reader, and
 * turns allocation failures into decode errors. It also rejects a successful read that produced no
 * samples.
 */
#include "audio/decode.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "audio/codec_readers.h"
#include "common/ascii.h"

namespace quorel {
namespace {

// The size check comes first, so a short input is never read past its end.
bool starts_with(ByteView b, const char* magic, std::size_t at = 0) {
  const std::size_t n = std::strlen(magic);
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

AudioFormat format_by_content(ByteView b) {
  if (starts_with(b, "OggS")) return AudioFormat::Ogg;
  if (b.size() >= 12 && starts_with(b, "RIFF") && starts_with(b, "WAVE", 8)) {
    return AudioFormat::Wav;
  }
  if (starts_with(b, "ID3")) return AudioFormat::Mp3;
  // A second byte above 0xDF has its top three bits set, so together with 0xFF these are eleven
  // set bits in a row: FF FB matches, FF 1F does not.
  if (b.size() >= 2 && b[0] == 0xFF && b[1] > 0xDF) return AudioFormat::Mp3;
  return AudioFormat::Unknown;
}

AudioFormat format_by_hint(std::optional<std::string_view> hint) {
  if (!hint) return AudioFormat::Unknown;
  std::string_view h = *hint;
  while (!h.empty() && h.front() == '.') h.remove_prefix(1);
  // Leading dots were dropped above, so ".OGG", "..ogg" and "ogg" all compare as "ogg".
  const std::string lower = ascii_lower(h);
  if (lower == "ogg" || lower == "oga") return AudioFormat::Ogg;
  if (lower == "wav") return AudioFormat::Wav;
  if (lower == "mp3") return AudioFormat::Mp3;
  return AudioFormat::Unknown;
}

}  // namespace

AudioFormat sniff_audio_format(ByteView bytes, std::optional<std::string_view> hint) {
  const AudioFormat by_content = format_by_content(bytes);
  // The hint is consulted only when the content matches no known marker.
  return by_content != AudioFormat::Unknown ? by_content : format_by_hint(hint);
}

Result<DecodedAudio, AudioError> decode_audio(ByteView bytes, std::optional<std::string_view> hint,
                                              std::uint32_t output_rate) {
  if (!bytes.empty() && bytes.size() < 16) {
    // Too small to hold any sound: play a moment of silence rather than fail.
    DecodedAudio silent;
    silent.samples = {0.0f, 0.0f};
    silent.sample_rate = output_rate < 8000 ? 8000 : output_rate;
    silent.channels = 2;
    silent.format = AudioFormat::Wav;
    return silent;
  }
  return decode_audio_all(bytes, hint);
}

Result<DecodedAudio, AudioError> decode_audio_all(ByteView bytes,
                                                  std::optional<std::string_view> hint) {
  const AudioFormat format = sniff_audio_format(bytes, hint);
  std::optional<LoopPoints> loops;
  switch (format) {
    case AudioFormat::Ogg:
      loops = ogg_loop_points(bytes);
      break;
    case AudioFormat::Wav:
      loops = wav_loop_points(bytes);
      break;
    case AudioFormat::Mp3:
      break;
    case AudioFormat::Unknown:
      // Both loop readers are tried for unrecognised content, and an Ogg result is kept over a WAV
      // one. The read below still fails for this format.
      loops = ogg_loop_points(bytes);
      if (!loops) loops = wav_loop_points(bytes);
      break;
  }
  // Empty input stops here, before any reader sees it, even when the hint chose a format.
  if (bytes.empty()) return Err(AudioError::decode("empty audio buffer"));

  // The container is chosen by its own markers; the file name's extension
  // (compared without case) only decides for content that has none. So an
  // Ogg stream stored under a ".wav" name still plays.
  DecodedAudio out;
  out.format = format;
  // Starts as a failure so that `read` holds a value before the switch; each listed format
  // overwrites it or returns.
  Result<void, AudioError> read = Err(AudioError::decode(""));
  try {
    switch (format) {
      case AudioFormat::Ogg:
        read = audio_detail::read_ogg_vorbis(bytes, out);
        break;
      case AudioFormat::Wav:
        read = audio_detail::read_wav(bytes, out);
        break;
      case AudioFormat::Mp3:
        read = audio_detail::read_mp3(bytes, out);
        break;
      case AudioFormat::Unknown:
        return Err(AudioError::decode("no suitable container reader found"));
    }
  } catch (const std::bad_alloc&) {
    return Err(AudioError::decode("out of memory"));
  } catch (const std::length_error&) {
    return Err(AudioError::decode("out of memory"));
  }
  if (!read) return Err(std::move(read).error());
  // A reader that succeeds without decoding anything still counts as a failure, so callers never
  // get a sound of zero samples.
  if (out.samples.empty()) return Err(AudioError::decode("audio stream produced no PCM samples"));
  // Loop points are attached only after a successful read, in the sound's own frames.
  out.loop_points = loops;
  return out;
}

}  // namespace quorel

// The container readers behind decode_audio_all. Each fills `out.samples`,
// `out.sample_rate` and `out.channels`, or fails with the audio error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/decode.h"

namespace quorel::audio_detail {

Result<void, AudioError> read_wav(ByteView bytes, DecodedAudio& out);
Result<void, AudioError> read_ogg_vorbis(ByteView bytes, DecodedAudio& out);
Result<void, AudioError> read_mp3(ByteView bytes, DecodedAudio& out);

// The user comments of the first Vorbis stream, read from its reassembled
// comment packet; nothing when the stream's headers cannot be read.
std::optional<std::vector<std::string>> vorbis_comments(ByteView bytes);

}  // namespace quorel::audio_detail

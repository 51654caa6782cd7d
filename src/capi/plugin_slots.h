// The descriptor's operations, in slot order. Each one is noexcept: nothing
// the engine does can unwind into the app. A null handle is always answered
// (with -1, 0 or nothing, as each operation's comment in engine_quorel.h says).
//   slots_lifecycle.cpp    create, boot, tick, lifecycle, flush, stop, destroy, last_error
//   slots_output.cpp       get_frame, render_audio, get_current_text, get_info,
//                          copy_frame, the text-layout copy
//   app_input.cpp          input events, typed text, input reset
//   slots_commands.cpp     numbered commands, display parameters
//   slots_options.cpp      key/value options
//   slots_translation.cpp  translation mode, request and submission
//   status_json.cpp        get_status_json
//   slots_handle_free.cpp  inspect_game_dir, describe_save
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_quorel.h"

namespace quorel {

std::int32_t plugin_inspect_game_dir(const char* game_root, const void* unused, char* out,
                                     std::size_t out_len) noexcept;
std::int32_t plugin_describe_save(const std::uint8_t* bytes, std::size_t len,
                                  const char* meta_json, char* out, std::size_t out_len) noexcept;
QpPluginInstance* plugin_create(const QpPluginConfig* config,
                                const QpHostCallbacks* callbacks) noexcept;
std::int32_t plugin_boot(QpPluginInstance* handle) noexcept;
std::int32_t plugin_tick(QpPluginInstance* handle, double dt_seconds) noexcept;
void plugin_lifecycle(QpPluginInstance* handle, std::uint32_t event) noexcept;
std::int32_t plugin_flush(QpPluginInstance* handle) noexcept;
void plugin_stop(QpPluginInstance* handle) noexcept;
void plugin_destroy(QpPluginInstance* handle) noexcept;
std::int32_t plugin_get_frame(QpPluginInstance* handle, QpFrameInfo* out) noexcept;
void plugin_render_audio(QpPluginInstance* handle, std::int16_t* out, void* unused,
                         std::int32_t frames) noexcept;
void plugin_input_event(QpPluginInstance* handle, const QpInputEvent* event) noexcept;
void plugin_type_text(QpPluginInstance* handle, const char* utf8) noexcept;
void plugin_reset_input(QpPluginInstance* handle) noexcept;
std::int32_t plugin_command(QpPluginInstance* handle, std::int32_t id, std::int32_t value) noexcept;
std::int32_t plugin_set_display_params(QpPluginInstance* handle, std::int32_t display_param,
                                       std::int32_t scale_mode, std::int32_t auto_speed,
                                       float text_scale) noexcept;
std::int32_t plugin_set_translation_mode(QpPluginInstance* handle, std::int32_t enabled,
                                         std::int32_t show, std::uint64_t generation) noexcept;
std::int32_t plugin_get_translation_request(QpPluginInstance* handle, char* out,
                                            std::size_t out_len) noexcept;
std::int32_t plugin_submit_translation(QpPluginInstance* handle, const char* json) noexcept;
std::int32_t plugin_get_current_text(QpPluginInstance* handle, std::uint64_t* out_sequence,
                                     char* speaker, std::size_t speaker_len, char* text,
                                     std::size_t text_len) noexcept;
std::int32_t plugin_get_info(QpPluginInstance* handle, QpPluginInfo* io) noexcept;
std::int32_t plugin_get_status_json(QpPluginInstance* handle, char* out,
                                    std::size_t out_len) noexcept;
std::int32_t plugin_copy_frame(QpPluginInstance* handle, void* dst, std::size_t len,
                               std::int32_t* width, std::int32_t* height) noexcept;
const char* plugin_last_error(QpPluginInstance* handle) noexcept;
std::int32_t plugin_set_option(QpPluginInstance* handle, const char* key,
                               const char* value) noexcept;
std::int32_t plugin_copy_text_layout(QpPluginInstance* handle, std::uint64_t* out_sequence,
                                     char* buf, std::size_t len) noexcept;

// The static descriptor with every slot above in place.
const QpPluginDescriptor* plugin_descriptor() noexcept;

}  // namespace quorel

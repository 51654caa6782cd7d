/*
 * engine_quorel.h: the C interface of libengine_quorel.so, for host
 * applications. C99 and C++.
 *
 * The library exports two functions:
 *   qp_android_engine_plugin_v1()     the static descriptor (same address on
 *                                     every call): identity and the table of
 *                                     operations; an empty slot is NULL.
 *   qp_android_copy_text_layout_v1()  where the text on screen lies, as JSON.
 *
 * Threads: the host's main thread calls every operation except render_audio,
 * which only the host's audio thread calls, at any time between create and
 * destroy. The engine starts no threads. Callbacks arrive on the main thread
 * inside the operation that causes them; a log callback may run while the
 * engine holds its lock, so callbacks must not call back into the engine.
 *
 * Texts passed in are NUL-terminated UTF-8. Texts handed out are
 * NUL-terminated UTF-8 and stay valid until the next call that replaces them.
 * Results: -1 for a NULL handle or a failure, -2 for a caller buffer that is
 * too small (nothing is written then); get_frame and copy_frame answer 0 for
 * "no frame", a NULL handle included.
 *
 * Every record below has a fixed layout on 64-bit targets (little-endian,
 * 8-byte pointers); the checks at the end of this file hold it there.
 */
#ifndef ENGINE_QUOREL_H
#define ENGINE_QUOREL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define QP_EXPORT __attribute__((visibility("default")))
#else
#define QP_EXPORT
#endif

/* ---- identity ----------------------------------------------------------- */

#define QP_INTERFACE_VERSION 2u
#define QP_ENGINE_ID "quorel"
#define QP_BUILD_NAME "quorel-android-2"
#define QP_DESCRIPTOR_SLOT_COUNT 31

/* ---- result codes ------------------------------------------------------- */

enum QpResult {
  QP_OK = 0,
  QP_FAILED = -1,            /* NULL handle, no engine, failure */
  QP_BUFFER_TOO_SMALL = -2,  /* the caller's buffer is missing or too small */
  QP_FRAME_NONE = 0,         /* get_frame, copy_frame: no frame yet */
  QP_FRAME_READY = 1,        /* get_frame, copy_frame: filled */
  QP_TICK_RUNNING = 1,       /* tick: the game runs or is paused */
  QP_TICK_STOPPED = 0        /* tick: not booted, halted or ended */
};

/* Log levels handed to the log callback. */
enum QpLogLevel { QP_LOG_DEBUG = 1, QP_LOG_INFO = 2, QP_LOG_ERROR = 3 };

/* ---- records ------------------------------------------------------------ */

typedef struct QpPluginInstance QpPluginInstance; /* opaque */

/* Copied by create; the host's record need not outlive the call. */
typedef struct QpHostCallbacks {
  void* user_data; /* first argument of every callback */
  /* tag is "quorel"; may be NULL */
  void (*log)(void* user_data, int32_t level, const char* tag, const char* message);
  /* events: "pointer_warp", "cursor_appearance", "screenshot_request",
     "translation_request_ready", "request_exit"; json is an object; may be NULL */
  void (*event)(void* user_data, const char* name, const char* json);
  void* reserved[3]; /* copied, never called */
} QpHostCallbacks;

/* Read during create only. */
typedef struct QpPluginConfig {
  uint8_t reserved0[8];
  const char* game_root;     /* required, absolute */
  const char* save_root;     /* required, absolute */
  const char* log_dir;       /* optional (NULL or empty: none) */
  const char* fonts_dir;     /* optional */
  uint8_t reserved1[24];
  const char* settings_json; /* optional JSON object text */
  int32_t sample_rate;       /* Hz; 0 or below: 44100 */
  int32_t display_param;     /* accepted, no effect */
  int32_t scale_mode;        /* accepted, no effect */
  int32_t auto_speed;        /* 0 or below: default */
  float text_scale;          /* applied when positive and not 1 */
  int32_t start_muted;       /* non-zero: start with the user mute on */
} QpPluginConfig;

#define QP_PIXEL_FORMAT_RGBA8 1u

/* Filled by get_frame; pixels belong to the engine and stay valid until the
   next operation on the handle. */
typedef struct QpFrameInfo {
  const uint8_t* pixels; /* R, G, B, A per pixel, rows without gaps */
  int32_t width;
  int32_t height;
  int32_t stride; /* width * 4 */
  uint32_t pixel_format; /* QP_PIXEL_FORMAT_RGBA8 */
  uint64_t frame_sequence;
  uint64_t reserved[2];
} QpFrameInfo;

#define QP_INFO_FLAG_BOOTED 8u
#define QP_PLUGIN_INFO_V1_SIZE 40u
#define QP_PLUGIN_INFO_V2_SIZE 72u

/* get_info: set size to the record's size before the call (0 also means the
   version 2 record); the engine writes the version it filled into size. */
typedef struct QpPluginInfoV1 {
  uint32_t size;
  uint32_t running;
  uint32_t paused;
  uint32_t flags; /* QP_INFO_FLAG_BOOTED */
  uint32_t frame_width;
  uint32_t frame_height;
  uint32_t auto_mode;
  uint32_t skip_toggle;
  uint64_t frame_sequence;
} QpPluginInfoV1;

typedef struct QpPluginInfo {
  uint32_t size;
  uint32_t running;
  uint32_t paused;
  uint32_t flags;
  uint32_t frame_width;
  uint32_t frame_height;
  uint32_t auto_mode;
  uint32_t skip_toggle;
  uint64_t frame_sequence;
  uint64_t frames_presented;
  uint64_t present_interval_sum_ns;
  uint64_t present_interval_max_ns; /* reset to 0 by each read */
  uint64_t reserved_one;            /* always 1 */
} QpPluginInfo;

/* One input event; the meaning of a, b, x, y and value depends on kind. */
typedef struct QpInputEvent {
  uint32_t kind; /* QpInputKind; above 10 ignored */
  int32_t a;     /* key usage, button code, axis index or command id */
  int32_t b;     /* touch phase, pressed/action, state or command value */
  float x;       /* canvas pixels, or a delta for relative motion */
  float y;
  float value;   /* wheel amount or axis value */
} QpInputEvent;

/* ---- numbers ------------------------------------------------------------ */

enum QpInputKind {
  QP_INPUT_POINTER_MOVE = 0,
  QP_INPUT_TOUCH = 1,
  QP_INPUT_MOUSE_BUTTON = 2,
  QP_INPUT_WHEEL = 3,
  QP_INPUT_KEY = 4,
  QP_INPUT_GAMEPAD_BUTTON = 5,
  QP_INPUT_GAMEPAD_AXIS = 6,
  QP_INPUT_COMMAND = 7,
  QP_INPUT_MODE = 8,
  QP_INPUT_RELATIVE_MOTION = 9,
  QP_INPUT_HOVER = 10
};

/* Touch phase (b of QP_INPUT_TOUCH); any other value ends the touch. */
enum QpTouchPhase { QP_TOUCH_BEGIN = 1, QP_TOUCH_MOVE = 2, QP_TOUCH_CANCEL = 3, QP_TOUCH_END = 0 };

/* Mouse action (b of QP_INPUT_MOUSE_BUTTON); any other value releases. */
enum QpMouseAction {
  QP_MOUSE_RELEASE = 0,
  QP_MOUSE_PRESS = 1,
  QP_MOUSE_MOVE = 2,
  QP_MOUSE_CANCEL = 3
};

/* Keys (a of QP_INPUT_KEY) are USB HID keyboard usages; these are the ones
   the engine acts on. */
enum QpKeyUsage {
  QP_KEY_A = 4, /* through QP_KEY_Z = 29 */
  QP_KEY_Z = 29,
  QP_KEY_1 = 30, /* through 9 = 38 */
  QP_KEY_0 = 39,
  QP_KEY_ENTER = 40,
  QP_KEY_ESCAPE = 41,
  QP_KEY_BACKSPACE = 42,
  QP_KEY_TAB = 43,
  QP_KEY_SPACE = 44,
  QP_KEY_F1 = 58, /* through F12 = 69 */
  QP_KEY_F12 = 69,
  QP_KEY_HOME = 74,
  QP_KEY_PAGE_UP = 75,
  QP_KEY_DELETE = 76,
  QP_KEY_END = 77,
  QP_KEY_PAGE_DOWN = 78,
  QP_KEY_RIGHT = 79,
  QP_KEY_LEFT = 80,
  QP_KEY_DOWN = 81,
  QP_KEY_UP = 82,
  QP_KEY_KEYPAD_ENTER = 88,
  QP_KEY_KEYPAD_1 = 89, /* through keypad 9 = 97 */
  QP_KEY_KEYPAD_0 = 98,
  QP_KEY_LEFT_CTRL = 224,
  QP_KEY_LEFT_SHIFT = 225,
  QP_KEY_LEFT_ALT = 226,
  QP_KEY_RIGHT_CTRL = 228,
  QP_KEY_RIGHT_SHIFT = 229,
  QP_KEY_RIGHT_ALT = 230
};

/* Virtual buttons; a value with QP_VBUTTON_VIRTUAL_KEY set carries a Windows
   virtual-key code in its low 16 bits instead. */
enum QpVirtualButton {
  QP_VBUTTON_CONFIRM = 1,
  QP_VBUTTON_CANCEL = 2,
  QP_VBUTTON_UP = 3,
  QP_VBUTTON_DOWN = 4,
  QP_VBUTTON_LEFT = 5,
  QP_VBUTTON_RIGHT = 6,
  QP_VBUTTON_HIDE_UI = 7,
  QP_VBUTTON_SKIP_MODE = 8,
  QP_VBUTTON_AUTO_MODE = 9,
  QP_VBUTTON_SKIP_HOLD = 10,
  QP_VBUTTON_CHOICE_1 = 11, /* through QP_VBUTTON_CHOICE_9 = 19 */
  QP_VBUTTON_CHOICE_9 = 19,
  QP_VBUTTON_BACKLOG = 20,
  QP_VBUTTON_MENU = 21,
  QP_VBUTTON_VIRTUAL_KEY = 0x10000
};

/* Commands (the command operation and QP_INPUT_COMMAND). */
enum QpCommand {
  QP_CMD_ADVANCE = 1,
  QP_CMD_BACK = 2,
  QP_CMD_SKIP_MODE = 3,    /* negative: flip; else on when non-zero */
  QP_CMD_SKIP_HOLD = 4,
  QP_CMD_AUTO_MODE = 5,    /* negative: flip */
  QP_CMD_AUTO_WAIT = 6,    /* milliseconds, 10..1000 */
  QP_CMD_HIDE_UI = 7,      /* negative: flip */
  QP_CMD_BACKLOG = 8,
  QP_CMD_KEY_UP = 9,
  QP_CMD_KEY_DOWN = 10,
  QP_CMD_KEY_LEFT = 11,
  QP_CMD_KEY_RIGHT = 12,
  QP_CMD_SELECT_CHOICE = 13, /* counted from 1 */
  QP_CMD_MENU = 14,
  QP_CMD_SAVE_SLOT = 15,   /* negative: toggles the save screen */
  QP_CMD_LOAD_SLOT = 16,   /* negative: toggles the load screen */
  QP_CMD_MUTE = 17,        /* negative: flip */
  QP_CMD_AUTO_SPEED = 18,
  QP_CMD_SCREENSHOT = 19,
  QP_CMD_BGM_VOLUME = 20,  /* per mille */
  QP_CMD_SE_VOLUME = 21,
  QP_CMD_VOICE_VOLUME = 22,
  QP_CMD_TRIM_CACHES = 23,
  QP_CMD_PERSIST_AND_STOP = 24,
  QP_CMD_QUICK_SAVE = 25,
  QP_CMD_QUICK_LOAD = 26,
  QP_CMD_FAST_FORWARD = 27, /* factor 1..16 */
  QP_CMD_MASTER_VOLUME = 28,
  QP_CMD_SKIP_UNREAD = 29,
  QP_CMD_RESTART = 30,
  QP_CMD_MUTE_ALIAS = 999
};

/* App lifecycle events (the lifecycle operation). */
enum QpLifecycleEvent {
  QP_LIFECYCLE_RESUME = 1,
  QP_LIFECYCLE_BACKGROUND_FLUSH = 2,
  QP_LIFECYCLE_BACKGROUND = 3,
  QP_LIFECYCLE_FOREGROUND = 4,
  QP_LIFECYCLE_TRIM_MEMORY = 5,
  QP_LIFECYCLE_AUDIO_SUSPEND = 6,
  QP_LIFECYCLE_AUDIO_RESUME = 7
};

/* Option keys of set_option (other keys are accepted and ignored). */
#define QP_OPTION_BGM_VOLUME "bgm_volume"
#define QP_OPTION_MUSIC_VOLUME "music_volume"
#define QP_OPTION_SE_VOLUME "se_volume"
#define QP_OPTION_SOUND_VOLUME "sound_volume"
#define QP_OPTION_VOICE_VOLUME "voice_volume"
#define QP_OPTION_MUTE_AUDIO "mute_audio"
#define QP_OPTION_AUTO_SPEED "auto_speed"
#define QP_OPTION_TEXT_SCALE "text_scale"
#define QP_OPTION_SKIP_UNREAD "skip_unread"
#define QP_OPTION_INTEGER_SCALING "integer_scaling"
#define QP_OPTION_TEXT_LAYOUT_TRACKING "text_layout_tracking"
#define QP_OPTION_FONT_PATH "font_path"
#define QP_OPTION_CUSTOM_FONT_PATH "custom_font_path"
#define QP_OPTION_CUSTOM_FONT_POLICY "custom_font_policy"
#define QP_OPTION_TRANSLATION_FONT_PATH "translation_font_path"
#define QP_OPTION_TRANSLATION_FONTS_DIR "translation_fonts_dir"

/* ---- the descriptor ----------------------------------------------------- */

typedef void (*QpEmptySlot)(void); /* always NULL */

typedef struct QpPluginDescriptor {
  uint64_t interface_version; /* QP_INTERFACE_VERSION */
  const char* engine_id;      /* QP_ENGINE_ID */
  const char* build_name;     /* QP_BUILD_NAME */
  uint32_t flag_a;            /* 1 */
  uint32_t flag_b;            /* 1 */

  /* 0: the inspection report of any directory (JSON into out); 1 playable,
     0 not a game or refused, -1 broken, -2 out too small */
  int32_t (*inspect_game_dir)(const char* game_root, const void* unused, char* out,
                              size_t out_len);
  /* 1: what a save file holds; 1 copied, 0 not a save file, -2 out too small */
  int32_t (*describe_save)(const uint8_t* bytes, size_t len, const char* meta_json, char* out,
                           size_t out_len);
  /* 2: NULL on failure; last_error(NULL) then says why */
  QpPluginInstance* (*create)(const QpPluginConfig* config, const QpHostCallbacks* callbacks);
  int32_t (*boot)(QpPluginInstance* handle);
  /* 4: 1 running or paused, 0 stopped (first time: "request_exit"), -1 faulted */
  int32_t (*tick)(QpPluginInstance* handle, double dt_seconds);
  void (*lifecycle)(QpPluginInstance* handle, uint32_t event);
  int32_t (*flush)(QpPluginInstance* handle);
  void (*stop)(QpPluginInstance* handle);
  /* 8: the handle is invalid afterwards */
  void (*destroy)(QpPluginInstance* handle);
  int32_t (*get_frame)(QpPluginInstance* handle, QpFrameInfo* out);
  QpEmptySlot slot_10;
  QpEmptySlot slot_11;
  QpEmptySlot slot_12;
  /* 13: the audio thread's only operation; writes 2 * frames samples of
     interleaved signed 16-bit stereo; silence when nothing is queued */
  void (*render_audio)(QpPluginInstance* handle, int16_t* out, void* unused, int32_t frames);
  void (*input_event)(QpPluginInstance* handle, const QpInputEvent* event);
  void (*type_text)(QpPluginInstance* handle, const char* utf8);
  void (*reset_input)(QpPluginInstance* handle);
  int32_t (*command)(QpPluginInstance* handle, int32_t id, int32_t value);
  int32_t (*set_display_params)(QpPluginInstance* handle, int32_t display_param,
                                int32_t scale_mode, int32_t auto_speed, float text_scale);
  QpEmptySlot slot_19;
  int32_t (*set_translation_mode)(QpPluginInstance* handle, int32_t enabled, int32_t show,
                                  uint64_t generation);
  int32_t (*get_translation_request)(QpPluginInstance* handle, char* out, size_t out_len);
  int32_t (*submit_translation)(QpPluginInstance* handle, const char* json);
  /* 23: 0 copied, -1 no text, -2 a buffer too small */
  int32_t (*get_current_text)(QpPluginInstance* handle, uint64_t* out_sequence, char* speaker,
                              size_t speaker_len, char* text, size_t text_len);
  /* 24: 0 filled; -1 NULL handle or io; -2 a declared size of 1 to 39,
     smaller than either record: nothing written. (Hosts may also call it as
     a function returning nothing.) */
  int32_t (*get_info)(QpPluginInstance* handle, QpPluginInfo* io);
  int32_t (*get_status_json)(QpPluginInstance* handle, char* out, size_t out_len);
  /* 26: 1 copied, 0 no frame, -2 dst missing or too small (width and height
     are written all the same) */
  int32_t (*copy_frame)(QpPluginInstance* handle, void* dst, size_t len, int32_t* width,
                        int32_t* height);
  /* 27: with NULL, the calling thread's last create failure */
  const char* (*last_error)(QpPluginInstance* handle);
  int32_t (*set_option)(QpPluginInstance* handle, const char* key, const char* value);
  QpEmptySlot slot_29;
  QpEmptySlot slot_30;
} QpPluginDescriptor;

QP_EXPORT const QpPluginDescriptor* qp_android_engine_plugin_v1(void);

/* Copies the text-layout JSON and a NUL into buf: answers its length
   (also with a NULL buf: then len + 1 bytes are needed), 0 when there is no
   text, -2 when len is not larger than the length, -1 for a NULL handle. */
QP_EXPORT int32_t qp_android_copy_text_layout_v1(QpPluginInstance* handle,
                                                 uint64_t* out_sequence, char* buf, size_t len);

typedef const QpPluginDescriptor* (*QpPluginEntryFn)(void);
typedef int32_t (*QpCopyTextLayoutFn)(QpPluginInstance* handle, uint64_t* out_sequence, char* buf,
                                      size_t len);

/* ---- layout checks (64-bit targets) --------------------------------------- */

#if defined(__cplusplus)
#define QP_LAYOUT_CHECK(name, cond) static_assert(cond, #name)
#else
#define QP_LAYOUT_CHECK(name, cond) typedef char qp_layout_check_##name[(cond) ? 1 : -1]
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
QP_LAYOUT_CHECK(callbacks_size, sizeof(QpHostCallbacks) == 48);
QP_LAYOUT_CHECK(callbacks_log, offsetof(QpHostCallbacks, log) == 8);
QP_LAYOUT_CHECK(callbacks_event, offsetof(QpHostCallbacks, event) == 16);
QP_LAYOUT_CHECK(callbacks_reserved, offsetof(QpHostCallbacks, reserved) == 24);

QP_LAYOUT_CHECK(config_size, sizeof(QpPluginConfig) == 96);
QP_LAYOUT_CHECK(config_game_root, offsetof(QpPluginConfig, game_root) == 8);
QP_LAYOUT_CHECK(config_save_root, offsetof(QpPluginConfig, save_root) == 16);
QP_LAYOUT_CHECK(config_log_dir, offsetof(QpPluginConfig, log_dir) == 24);
QP_LAYOUT_CHECK(config_fonts_dir, offsetof(QpPluginConfig, fonts_dir) == 32);
QP_LAYOUT_CHECK(config_settings_json, offsetof(QpPluginConfig, settings_json) == 64);
QP_LAYOUT_CHECK(config_sample_rate, offsetof(QpPluginConfig, sample_rate) == 72);
QP_LAYOUT_CHECK(config_display_param, offsetof(QpPluginConfig, display_param) == 76);
QP_LAYOUT_CHECK(config_scale_mode, offsetof(QpPluginConfig, scale_mode) == 80);
QP_LAYOUT_CHECK(config_auto_speed, offsetof(QpPluginConfig, auto_speed) == 84);
QP_LAYOUT_CHECK(config_text_scale, offsetof(QpPluginConfig, text_scale) == 88);
QP_LAYOUT_CHECK(config_start_muted, offsetof(QpPluginConfig, start_muted) == 92);

QP_LAYOUT_CHECK(frame_size, sizeof(QpFrameInfo) == 48);
QP_LAYOUT_CHECK(frame_width, offsetof(QpFrameInfo, width) == 8);
QP_LAYOUT_CHECK(frame_height, offsetof(QpFrameInfo, height) == 12);
QP_LAYOUT_CHECK(frame_stride, offsetof(QpFrameInfo, stride) == 16);
QP_LAYOUT_CHECK(frame_format, offsetof(QpFrameInfo, pixel_format) == 20);
QP_LAYOUT_CHECK(frame_sequence, offsetof(QpFrameInfo, frame_sequence) == 24);
QP_LAYOUT_CHECK(frame_reserved, offsetof(QpFrameInfo, reserved) == 32);

QP_LAYOUT_CHECK(info1_size, sizeof(QpPluginInfoV1) == 40);
QP_LAYOUT_CHECK(info1_sequence, offsetof(QpPluginInfoV1, frame_sequence) == 32);
QP_LAYOUT_CHECK(info_size, sizeof(QpPluginInfo) == 72);
QP_LAYOUT_CHECK(info_running, offsetof(QpPluginInfo, running) == 4);
QP_LAYOUT_CHECK(info_paused, offsetof(QpPluginInfo, paused) == 8);
QP_LAYOUT_CHECK(info_flags, offsetof(QpPluginInfo, flags) == 12);
QP_LAYOUT_CHECK(info_width, offsetof(QpPluginInfo, frame_width) == 16);
QP_LAYOUT_CHECK(info_height, offsetof(QpPluginInfo, frame_height) == 20);
QP_LAYOUT_CHECK(info_auto, offsetof(QpPluginInfo, auto_mode) == 24);
QP_LAYOUT_CHECK(info_skip, offsetof(QpPluginInfo, skip_toggle) == 28);
QP_LAYOUT_CHECK(info_sequence, offsetof(QpPluginInfo, frame_sequence) == 32);
QP_LAYOUT_CHECK(info_presented, offsetof(QpPluginInfo, frames_presented) == 40);
QP_LAYOUT_CHECK(info_sum, offsetof(QpPluginInfo, present_interval_sum_ns) == 48);
QP_LAYOUT_CHECK(info_max, offsetof(QpPluginInfo, present_interval_max_ns) == 56);
QP_LAYOUT_CHECK(info_one, offsetof(QpPluginInfo, reserved_one) == 64);

QP_LAYOUT_CHECK(input_size, sizeof(QpInputEvent) == 24);
QP_LAYOUT_CHECK(input_a, offsetof(QpInputEvent, a) == 4);
QP_LAYOUT_CHECK(input_b, offsetof(QpInputEvent, b) == 8);
QP_LAYOUT_CHECK(input_x, offsetof(QpInputEvent, x) == 12);
QP_LAYOUT_CHECK(input_y, offsetof(QpInputEvent, y) == 16);
QP_LAYOUT_CHECK(input_value, offsetof(QpInputEvent, value) == 20);

QP_LAYOUT_CHECK(descriptor_size, sizeof(QpPluginDescriptor) == 280);
QP_LAYOUT_CHECK(descriptor_engine_id, offsetof(QpPluginDescriptor, engine_id) == 8);
QP_LAYOUT_CHECK(descriptor_build_name, offsetof(QpPluginDescriptor, build_name) == 16);
QP_LAYOUT_CHECK(descriptor_flag_a, offsetof(QpPluginDescriptor, flag_a) == 24);
QP_LAYOUT_CHECK(descriptor_flag_b, offsetof(QpPluginDescriptor, flag_b) == 28);
QP_LAYOUT_CHECK(descriptor_slot_0, offsetof(QpPluginDescriptor, inspect_game_dir) == 32);
QP_LAYOUT_CHECK(descriptor_slot_2, offsetof(QpPluginDescriptor, create) == 32 + 8 * 2);
QP_LAYOUT_CHECK(descriptor_slot_9, offsetof(QpPluginDescriptor, get_frame) == 32 + 8 * 9);
QP_LAYOUT_CHECK(descriptor_slot_13, offsetof(QpPluginDescriptor, render_audio) == 32 + 8 * 13);
QP_LAYOUT_CHECK(descriptor_slot_17, offsetof(QpPluginDescriptor, command) == 32 + 8 * 17);
QP_LAYOUT_CHECK(descriptor_slot_20,
                offsetof(QpPluginDescriptor, set_translation_mode) == 32 + 8 * 20);
QP_LAYOUT_CHECK(descriptor_slot_23, offsetof(QpPluginDescriptor, get_current_text) == 32 + 8 * 23);
QP_LAYOUT_CHECK(descriptor_slot_26, offsetof(QpPluginDescriptor, copy_frame) == 32 + 8 * 26);
QP_LAYOUT_CHECK(descriptor_slot_28, offsetof(QpPluginDescriptor, set_option) == 32 + 8 * 28);
QP_LAYOUT_CHECK(descriptor_slot_30, offsetof(QpPluginDescriptor, slot_30) == 32 + 8 * 30);
#endif

#undef QP_LAYOUT_CHECK

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ENGINE_QUOREL_H */

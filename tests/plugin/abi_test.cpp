// The library's face: its exported symbols, the descriptor, and what every
// operation answers for a NULL handle.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "plugin_env.h"

// Defined in the C file. The C linkage is needed because a C++ declaration would look for a
// mangled name that the C definition does not have.
extern "C" int32_t c_host_boot_result(const QpPluginDescriptor* api, const char* game,
                                      const char* save);

namespace quorel::plugin_test {
namespace {

// The names of the dynamic symbols the library defines.
std::set<std::string> defined_dynamic_symbols() {
  // nm prints each defined dynamic symbol as address, type letter and name, so the name is the
  // text after the last space.
  const std::string command = std::string("nm -D --defined-only ") + library_path();
  FILE* pipe = popen(command.c_str(), "r");
  // EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function that returns a value.
  // A null pipe gives an empty set, and the caller's comparison then fails.
  EXPECT_NE(pipe, nullptr);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A line without a space is taken whole.
    const std::size_t space = text.rfind(' ');
    names.insert(space == std::string::npos ? text : text.substr(space + 1));
  }
  // pclose answers 0 only when nm ran and exited with status 0.
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(PluginAbi, ExportsExactlyTheTwoEntryPoints) {
  // The sets must be equal, so any extra exported symbol fails as well as a missing one.
  EXPECT_EQ(defined_dynamic_symbols(),
            (std::set<std::string>{"qp_android_copy_text_layout_v1", "qp_android_engine_plugin_v1"}));
}

TEST(PluginAbi, DescriptorIdentityAndSlots) {
  const QpPluginDescriptor& d = api();
  EXPECT_EQ(d.interface_version, 2u);
  EXPECT_STREQ(d.engine_id, "quorel");
  EXPECT_STREQ(d.build_name, "quorel-android-2");
  EXPECT_EQ(d.flag_a, 1u);
  EXPECT_EQ(d.flag_b, 1u);

  // The 31 slots as raw pointers, in order: 25 filled, 10-12, 19, 29, 30 empty.
  void* slots[QP_DESCRIPTOR_SLOT_COUNT];
  // Requires the slot array to cover exactly the descriptor after its 32-byte head. The build
  // breaks if the layout drifts.
  static_assert(sizeof slots == sizeof(QpPluginDescriptor) - 32);
  std::memcpy(slots, reinterpret_cast<const char*>(&d) + 32, sizeof slots);
  const std::set<int> empty = {10, 11, 12, 19, 29, 30};
  for (int i = 0; i < QP_DESCRIPTOR_SLOT_COUNT; ++i) {
    // Each slot must be null exactly when its index is listed. Slot 10 must be null and slot 9
    // must not.
    EXPECT_EQ(slots[i] == nullptr, empty.count(i) == 1) << "slot " << i;
  }
}

TEST(PluginAbi, SameDescriptorOnEveryCall) {
  const QpPluginDescriptor* loaded = &api();  // loads the library once for the process
  // With RTLD_NOLOAD, dlopen gives a handle only to a library already loaded, here by api().
  void* handle = dlopen(library_path(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const auto entry = reinterpret_cast<QpPluginEntryFn>(dlsym(handle, "qp_android_engine_plugin_v1"));
  ASSERT_NE(entry, nullptr);
  const QpPluginDescriptor* first = entry();
  // Repeated calls must give the very same pointer, not a fresh descriptor.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entry(), first);
  EXPECT_EQ(first, loaded);
  dlclose(handle);  // balances the NOLOAD reference; the library stays loaded
}

TEST(PluginAbi, EveryOperationAnswersANullHandle) {
  const QpPluginDescriptor& d = api();
  char text[32];
  // The 'x' fill makes any write into the buffer visible. get_translation_request is expected to
  // put a NUL first even when it refuses.
  std::memset(text, 'x', sizeof text);
  // Sentinels: each must still hold its value after the null-handle calls, which shows nothing was
  // written.
  std::uint64_t seq = 77;
  std::int32_t w = 5;
  std::int32_t h = 6;

  // With no handle, a null or empty game root answers 0.
  EXPECT_EQ(d.inspect_game_dir(nullptr, nullptr, text, sizeof text), 0);
  EXPECT_EQ(d.inspect_game_dir("", nullptr, text, sizeof text), 0);
  EXPECT_EQ(d.create(nullptr, nullptr), nullptr);
  EXPECT_EQ(d.boot(nullptr), -1);
  EXPECT_EQ(d.tick(nullptr, 1.0 / 60), -1);
  d.lifecycle(nullptr, QP_LIFECYCLE_BACKGROUND_FLUSH);
  EXPECT_EQ(d.flush(nullptr), -1);
  d.stop(nullptr);
  d.destroy(nullptr);
  QpFrameInfo frame{};
  frame.width = 9;
  EXPECT_EQ(d.get_frame(nullptr, &frame), 0);
  EXPECT_EQ(frame.width, 9);  // untouched
  const auto samples = pull_audio(nullptr, 16);
  EXPECT_FALSE(audible(samples));
  QpInputEvent event{};
  d.input_event(nullptr, &event);
  d.type_text(nullptr, "1");
  d.reset_input(nullptr);
  EXPECT_EQ(d.command(nullptr, QP_CMD_ADVANCE, 0), -1);
  EXPECT_EQ(d.set_display_params(nullptr, 0, 0, 100, 1.0f), -1);
  EXPECT_EQ(d.set_translation_mode(nullptr, 1, 1, 0), -1);
  EXPECT_EQ(d.get_translation_request(nullptr, text, sizeof text), -1);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(d.submit_translation(nullptr, "{}"), -1);
  // Both output buffers are the same array; with a null handle the sequence stays at 77.
  EXPECT_EQ(d.get_current_text(nullptr, &seq, text, sizeof text, text, sizeof text), -1);
  EXPECT_EQ(seq, 77u);
  QpPluginInfo info{};
  // A sized record whose running field keeps 42 shows that get_info wrote nothing.
  info.size = 72;
  info.running = 42;
  EXPECT_EQ(d.get_info(nullptr, &info), -1);
  EXPECT_EQ(info.running, 42u);
  EXPECT_EQ(d.get_status_json(nullptr, text, sizeof text), -1);
  EXPECT_EQ(d.copy_frame(nullptr, text, sizeof text, &w, &h), 0);
  EXPECT_EQ(w, 5);
  // Even without a handle, last_error answers a string, never null.
  const char* error = d.last_error(nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(d.set_option(nullptr, "text_scale", "1.5"), -1);
  // The second exported entry point, driven the same way.
  EXPECT_EQ(copy_text_layout()(nullptr, &seq, text, sizeof text), -1);
}

TEST(PluginAbi, AHostWrittenInCBootsTheSampleGame) {
  PluginGame folders;
  const std::string game = folders.game().root().string();
  const std::string save = folders.save().root().string();
  EXPECT_EQ(c_host_boot_result(&api(), game.c_str(), save.c_str()), 0);
  // A relative game root makes create refuse, which the C host reports as -100.
  EXPECT_EQ(c_host_boot_result(&api(), "relative", save.c_str()), -100);
}

TEST(PluginAbi, HandleFreeOperations) {
  PluginGame folders;
  const std::string root = folders.game().root().string();
  std::vector<char> report(1 << 16);
  // A game folder answers 1 and writes a JSON report into the buffer.
  EXPECT_EQ(api().inspect_game_dir(root.c_str(), nullptr, report.data(), report.size()), 1);
  EXPECT_NE(std::string(report.data()).find('{'), std::string::npos);
  EXPECT_EQ(api().inspect_game_dir(root.c_str(), nullptr, nullptr, 0), 1);  // code only
  char tiny[4];
  // Four bytes cannot hold the report, so the answer is -2.
  EXPECT_EQ(api().inspect_game_dir(root.c_str(), nullptr, tiny, sizeof tiny), -2);

  const std::uint8_t thumbnail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  char description[1024];
  EXPECT_EQ(api().describe_save(thumbnail, sizeof thumbnail, R"({"file_name":"thm003"})",
                                description, sizeof description),
            1);
  // The file name thm003 gives slot 3 in the description JSON.
  EXPECT_NE(std::string(description).find("\"slot\":3"), std::string::npos);
  EXPECT_EQ(api().describe_save(thumbnail, sizeof thumbnail, R"({"file_name":"thm003"})", nullptr,
                                0),
            -2);
  // Settings that are not JSON answer 0, not an error code.
  EXPECT_EQ(api().describe_save(thumbnail, sizeof thumbnail, "not json", description,
                                sizeof description),
            0);
}

}  // namespace
}  // namespace quorel::plugin_test

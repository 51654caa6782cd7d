// The two operations without an instance, called through the descriptor as
// a host calls them: inspect_game_dir and describe_save.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "capi/plugin_slots.h"
#include "plugin_test_support.h"

namespace quorel {
namespace {

using Json = nlohmann::json;
using testing::PluginGame;

// Every call goes through the descriptor table, the way a host reaches these slots.
const QpPluginDescriptor& descriptor() { return *plugin_descriptor(); }

// inspect_game_dir answers 1 for a valid game and 0 otherwise, and writes a JSON report naming the
// engine when the buffer holds it with its NUL. With no buffer or size 0 it gives only the code,
// and a buffer one byte short gets -2 and stays untouched.
TEST(HandleFreeSlots, InspectGameDirThroughTheDescriptor) {
  PluginGame game;
  const std::string sample = game.game().root().string();
  const std::string missing = (game.save().root() / "no such folder").string();
  struct Row {
    const char* what;
    std::string path;
    std::int32_t code;
    bool valid;
  };
  const Row rows[] = {
      {"sample game", sample, 1, true},
      {"missing path", missing, 0, false},
  };
  for (const Row& r : rows) {
    // 64 KiB, far more than the report needs, so the first call always writes it.
    std::vector<char> out(1 << 16);
    EXPECT_EQ(descriptor().inspect_game_dir(r.path.c_str(), nullptr, out.data(), out.size()),
              r.code)
        << r.what;
    // Parsing without exceptions yields a discarded value on bad text, which the is_object check
    // then rejects instead of throwing.
    const Json report = Json::parse(out.data(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.what;
    EXPECT_EQ(report["valid"], r.valid) << r.what;
    EXPECT_EQ(report["engine"], "quorel") << r.what;
    // No buffer: the code alone, never -2.
    EXPECT_EQ(descriptor().inspect_game_dir(r.path.c_str(), nullptr, nullptr, 0), r.code) << r.what;
    EXPECT_EQ(descriptor().inspect_game_dir(r.path.c_str(), nullptr, nullptr, 64), r.code)
        << r.what;
    EXPECT_EQ(descriptor().inspect_game_dir(r.path.c_str(), nullptr, out.data(), 0), r.code)
        << r.what;
    // A buffer one byte short of the NUL stays untouched.
    const std::size_t length = std::strlen(out.data());
    // Exactly the report's length: room for its characters but not for the NUL.
    std::vector<char> exact(length, '#');
    EXPECT_EQ(descriptor().inspect_game_dir(r.path.c_str(), nullptr, exact.data(), exact.size()),
              -2)
        << r.what;
    EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(length, '#')) << r.what;
  }
  char out[64] = "untouched";
  // A null, empty or unusable path answers 0 and writes nothing, which the check after the loop
  // confirms.
  for (const char* path : {static_cast<const char*>(nullptr), "", "/tmp/\xff\xfe"}) {
    EXPECT_EQ(descriptor().inspect_game_dir(path, nullptr, out, sizeof out), 0);
  }
  EXPECT_STREQ(out, "untouched");
}

// describe_save takes the name from file_name, then name, then path, skipping non-string and empty
// values, and the slot follows the name: thm003 gives 3. Metadata that is absent, not JSON or not
// an object answers 0.
TEST(HandleFreeSlots, DescribeSaveTakesItsNameFromTheMetadata) {
  const std::uint8_t thumbnail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Row {
    const char* meta;
    std::int32_t code;
    Json slot;  // the slot the name gave
  };
  const Row rows[] = {
      {R"({"file_name":"thm003"})", 1, 3},
      {R"({"file_name":"","name":"thm004"})", 1, 4},
      {R"({"file_name":7,"name":"","path":"save/thm005"})", 1, 5},
      {"[\"thm003\"]", 0, nullptr},  // not an object: no name
      {"not json", 0, nullptr},
      {nullptr, 0, nullptr},
  };
  for (const Row& r : rows) {
    char out[1024];
    const std::int32_t code =
        descriptor().describe_save(thumbnail, sizeof thumbnail, r.meta, out, sizeof out);
    EXPECT_EQ(code, r.code) << (r.meta ? r.meta : "null");
    if (code == 1) {
      EXPECT_EQ(Json::parse(out)["slot"], r.slot) << r.meta;
    }
  }
  // A description made but no room for it: -2, even with no buffer at all.
  char tiny[8] = "keep";
  EXPECT_EQ(descriptor().describe_save(thumbnail, sizeof thumbnail, R"({"name":"thm003"})", tiny,
                                       sizeof tiny),
            -2);
  EXPECT_STREQ(tiny, "keep");
  EXPECT_EQ(
      descriptor().describe_save(thumbnail, sizeof thumbnail, R"({"name":"thm003"})", nullptr, 0),
      -2);
}

// A null thumbnail with size 5 is compared against a real pointer with size 0, and both must give
// the same answer; a made description reports size 0.
TEST(HandleFreeSlots, DescribeSaveOfNoBytesIsAnEmptyFile) {
  char with_null[1024];
  char with_zero[1024];
  const std::uint8_t byte = 0;
  const std::int32_t a =
      descriptor().describe_save(nullptr, 5, R"({"name":"FLAG000"})", with_null, sizeof with_null);
  const std::int32_t b =
      descriptor().describe_save(&byte, 0, R"({"name":"FLAG000"})", with_zero, sizeof with_zero);
  EXPECT_EQ(a, b);
  if (a == 1) {
    EXPECT_STREQ(with_null, with_zero);
    EXPECT_EQ(Json::parse(with_null)["size"], 0);
  }
}

}  // namespace
}  // namespace quorel

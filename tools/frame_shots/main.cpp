// Writes the composed frame of every reference scene as <dir>/<scene>.png,
// with its FNV-1a checksum on standard output. Without a font argument the
// fixture font draws the text (square glyphs, as in the tests); give a real
// font file to read the text.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/runtime/frame_scenes.h"
#include "formats/png_encode.h"

int main(int argc, char** argv) {
  using namespace quorel;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output dir> [font file] [width height]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  fixtures::SceneOptions options;
  if (argc >= 3 && std::string(argv[2]) != "-") options.font = argv[2];
  if (argc >= 5) {
    options.width = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    options.height = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  }
  std::filesystem::create_directories(out);
  for (const fixtures::FrameScene scene : fixtures::kFrameScenes) {
    const auto game = fixtures::build_scene(scene, options);
    const Surface& frame = game->rt->frame();
    auto png = encode_png(frame);
    if (!png) {
      std::fprintf(stderr, "%s\n", png.error().message().c_str());
      return 1;
    }
    const std::filesystem::path file = out / (std::string(fixtures::scene_name(scene)) + ".png");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    std::printf("%s %ux%u %016llx\n", file.string().c_str(), frame.width, frame.height,
                static_cast<unsigned long long>(game->rt->frame_checksum()));
  }
  return 0;
}

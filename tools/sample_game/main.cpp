// quorel_sample_game <dir>: writes the sample game into <dir>.
#include <cstdio>
#include <exception>

#include "fixtures/sample_game/sample_game.h"

// Exit status is 2 for wrong usage, 1 when writing the sample game throws, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorel_sample_game <dir>\n");
    return 2;
  }
  try {
    quorel::fixtures::write_sample_game(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorel_sample_game: %s\n", e.what());
    return 1;
  }
  return 0;
}

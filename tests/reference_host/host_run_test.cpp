// The host program run whole on the sample game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/text/font_builder.h"
#include "reference_host/test_support.h"

namespace {

using quorel::fixtures::TempDir;
using quorel_host::testing::le32_at;
using quorel_host::testing::read_all;

// Under the sanitizers their own memory use grows with the run; a cross
// build's tests run under an emulator that would not start the host.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUOREL_HOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUOREL_HOST_SANITIZED 1
#endif
#endif
#if defined(QUOREL_HOST_PATH) && !defined(QUOREL_HOST_SANITIZED)
#define QUOREL_HOST_MEASURED 1
#endif

struct HostRun {
  int exit_code = -1;
  long max_rss_kb = 0;
};

#ifdef QUOREL_HOST_MEASURED
// Runs the host with `args`; its output goes to `out`.
HostRun run_host(std::vector<std::string> args, const std::filesystem::path& out) {
  args.insert(args.begin(), QUOREL_HOST_PATH);
  args.push_back(out.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Its summary line would only clutter the test's output.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  HostRun run;
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
    run.max_rss_kb = usage.ru_maxrss;
  }
  return run;
}
#endif

// Without advancing, the sample game waits at its first text for the whole
// run, so the host plays every second asked for and the sound grows with it.
TEST(ReferenceHost, PeakMemoryDoesNotGrowWithTheSoundPlayed) {
#ifndef QUOREL_HOST_MEASURED
  GTEST_SKIP() << "no peak memory of the host to measure in this build";
#else
  TempDir dir;
  constexpr int kShort = 20;
  constexpr int kLong = 140;
  const HostRun short_run =
      run_host({"--quiet", "--seconds", std::to_string(kShort)}, dir / "short");
  const HostRun long_run = run_host({"--quiet", "--seconds", std::to_string(kLong)}, dir / "long");
  ASSERT_EQ(short_run.exit_code, 0);
  ASSERT_EQ(long_run.exit_code, 0);

  // The longer run writes 120 s more sound (21 MB at 44.1 kHz); holding it
  // would raise the peak by at least that much.
  const std::uint64_t wav_bytes = 44 + std::uint64_t{kLong} * 44100 * 4;
  const auto wav = read_all(dir / "long" / "audio.wav");
  ASSERT_EQ(wav.size(), wav_bytes);
  EXPECT_EQ(le32_at(wav, 4), wav_bytes - 8);
  EXPECT_EQ(le32_at(wav, 40), wav_bytes - 44);
  const long extra_sound_kb = (kLong - kShort) * 44100L * 4 / 1024;
  EXPECT_LT(long_run.max_rss_kb - short_run.max_rss_kb, extra_sound_kb / 8)
      << "peak " << short_run.max_rss_kb << " KB after " << kShort << " s, "
      << long_run.max_rss_kb << " KB after " << kLong << " s";
#endif
}

}  // namespace

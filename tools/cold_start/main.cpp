// quorel_cold_start: how long a host waits for the first frame. Each run is a
// fresh process (this program started again) that loads the plug-in with
// dlopen and times create, boot, the first tick and get_frame through the
// public header, on the sample game and the fonts the engine finds on this
// system. Beside the times it reports what the plug-in read from font files
// (its open and read calls are wrapped here), what of them is mapped and how
// much of that is resident (/proc/self/smaps), and the page faults of each
// phase (getrusage). The figures of every run and their medians are printed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine_quorel.h"

namespace {

// ---- font file reads, counted by wrapping the plug-in's libc calls ---------

constexpr int kMaxTrackedFd = 4096;
// One flag per descriptor below kMaxTrackedFd, set while that descriptor was opened on a font
// path. Atomics let the wrappers run on any thread.
std::array<std::atomic<bool>, kMaxTrackedFd> g_font_fd{};
std::atomic<std::uint64_t> g_font_opens{0};
std::atomic<std::uint64_t> g_font_bytes_read{0};

// Lowercases the text after the last dot, so "a.TTF" matches. "font" has no dot, and "/x.d/file"
// yields "d/file"; neither matches.
bool has_font_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

// RTLD_NEXT finds the next definition after this program in lookup order, so the wrappers below
// reach libc's functions and not themselves.
template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Only successful opens of font paths are recorded, and only for descriptors inside the table.
int note_open(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxTrackedFd && path != nullptr && has_font_extension(path)) {
    g_font_fd[static_cast<std::size_t>(fd)].store(true);
    g_font_opens.fetch_add(1);
  }
  return fd;
}

// Failed or empty reads, and reads from unmarked descriptors, add nothing.
ssize_t note_read(int fd, ssize_t got) {
  if (got > 0 && fd >= 0 && fd < kMaxTrackedFd && g_font_fd[static_cast<std::size_t>(fd)].load()) {
    g_font_bytes_read.fetch_add(static_cast<std::uint64_t>(got));
  }
  return got;
}

// The mode argument exists only with O_CREAT or O_TMPFILE, so va_arg is read only then.
mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// `dir` is the directory of openat, or AT_FDCWD for open.
int open_counted(int (*fn)(int, const char*, int, ...), int dir, const char* path, int flags,
                 va_list ap) {
  return note_open(fn(dir, path, flags, mode_arg(flags, ap)), path);
}

}  // namespace

extern "C" {

// open goes through libc's openat with AT_FDCWD, which resolves the path as open does, so both
// entry points share one counted path.
int open(const char* path, int flags, ...) {
  static const auto fn = real<int (*)(int, const char*, int, ...)>("openat");
  va_list ap;
  va_start(ap, flags);
  const int fd = open_counted(fn, AT_FDCWD, path, flags, ap);
  va_end(ap);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  static const auto fn = real<int (*)(int, const char*, int, ...)>("openat");
  va_list ap;
  va_start(ap, flags);
  const int fd = open_counted(fn, dir, path, flags, ap);
  va_end(ap);
  return fd;
}

// The mark is cleared before closing so that a later reuse of the descriptor number is not counted
// as a font.
int close(int fd) {
  static const auto fn = real<int (*)(int)>("close");
  if (fd >= 0 && fd < kMaxTrackedFd) g_font_fd[static_cast<std::size_t>(fd)].store(false);
  return fn(fd);
}

ssize_t read(int fd, void* buf, size_t count) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t)>("read");
  return note_read(fd, fn(fd, buf, count));
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return note_read(fd, fn(fd, buf, count, offset));
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
  static const auto fn = real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return note_read(fd, fn(fd, buf, count, offset));
}

}  // extern "C"

namespace {

namespace fs = std::filesystem;

// A child_fd of 0 or more switches the program into child mode, writing its figures to that pipe
// descriptor.
struct Options {
  int runs = 5;
  std::string library = QUOREL_PLUGIN_PATH;
  std::string game = QUOREL_SAMPLE_GAME_DIR;
  std::string fonts;  // empty: none configured (the built-in system list alone)
  std::vector<std::string> evict;
  int child_fd = -1;
};

// Phases in the order they run; kPhaseCount sizes the per-phase arrays.
enum Phase { kDlopen, kCreate, kBoot, kTick, kGetFrame, kPhaseCount };

// What one run measured; the child writes it whole into the parent's pipe.
struct RunFigures {
  double ms[kPhaseCount] = {};
  std::uint64_t minor_faults[kPhaseCount] = {};
  std::uint64_t major_faults[kPhaseCount] = {};
  std::uint64_t font_read[kPhaseCount] = {};
  std::uint64_t font_opens = 0;
  std::uint64_t font_mapped_kb = 0;
  std::uint64_t font_resident_kb = 0;
  std::uint64_t max_rss_kb = 0;
  int ok = 0;
};

const char* kUsage =
    "usage: quorel_cold_start [options]\n"
    "  --runs N        fresh processes to time (default 5)\n"
    "  --game DIR      game folder (default: the sample game of this build)\n"
    "  --fonts DIR     fonts folder handed to create (default: none, the system list)\n"
    "  --library PATH  the plug-in (default: the one of this build)\n"
    "  --evict FILE    drop FILE's cached pages before each run (repeatable)\n";

// Every option takes a value, so an option without one, an unknown option or a --runs below 1
// fails. --child is added by run_once, not by a user.
bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (arg == "--runs") {
      o.runs = std::atoi(v);
      if (o.runs < 1) return false;
    } else if (arg == "--game") {
      o.game = v;
    } else if (arg == "--fonts") {
      o.fonts = v;
    } else if (arg == "--library") {
      o.library = v;
    } else if (arg == "--evict") {
      o.evict.emplace_back(v);
    } else if (arg == "--child") {
      o.child_fd = std::atoi(v);
    } else {
      return false;
    }
  }
  return true;
}

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Sizes of the mappings of font files, and how much of them is resident.
void font_mappings(std::uint64_t& size_kb, std::uint64_t& rss_kb) {
  // A mapping header line, recognised by the hex range and perms, sets whether the following Size
  // and Rss lines count. The path is taken from the first '/' on that line.
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_font = false;
  while (std::getline(smaps, line)) {
    // A mapping starts with "start-end perms offset dev inode [path]".
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3) {
      const std::size_t slash = line.find('/');
      in_font = slash != std::string::npos && has_font_extension(line.substr(slash));
      continue;
    }
    if (!in_font) continue;
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str(), "Size: %llu kB", &kb) == 1) size_kb += kb;
    if (std::sscanf(line.c_str(), "Rss: %llu kB", &kb) == 1) rss_kb += kb;
  }
}

int run_child(const Options& o) {
  RunFigures f;
  for (const auto& file : o.evict) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      // An offset and length of 0 cover the whole file.
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
  // Reset after eviction, so the eviction's own opens are not counted.
  g_font_opens = 0;
  g_font_bytes_read = 0;
  char save_template[] = "/tmp/quorel_cold_start_XXXXXX";
  const char* save_dir = mkdtemp(save_template);
  if (save_dir == nullptr) return 1;
  const std::string game = fs::absolute(o.game).string();

  rusage usage{};
  std::uint64_t last_minor = 0, last_major = 0, last_read = 0;
  double last_ms = now_ms();
  // Each mark charges the time, faults and font bytes since the previous mark to phase p. last_ms
  // is taken again at the end so the measuring itself falls outside the next phase.
  const auto mark = [&](Phase p) {
    const double t = now_ms();
    getrusage(RUSAGE_SELF, &usage);
    f.ms[p] = t - last_ms;
    f.minor_faults[p] = static_cast<std::uint64_t>(usage.ru_minflt) - last_minor;
    f.major_faults[p] = static_cast<std::uint64_t>(usage.ru_majflt) - last_major;
    f.font_read[p] = g_font_bytes_read.load() - last_read;
    last_minor = static_cast<std::uint64_t>(usage.ru_minflt);
    last_major = static_cast<std::uint64_t>(usage.ru_majflt);
    last_read = g_font_bytes_read.load();
    last_ms = now_ms();
  };
  getrusage(RUSAGE_SELF, &usage);
  last_minor = static_cast<std::uint64_t>(usage.ru_minflt);
  last_major = static_cast<std::uint64_t>(usage.ru_majflt);
  last_ms = now_ms();

  // The kDlopen phase also covers the symbol lookup and the entry call.
  void* lib = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      lib ? reinterpret_cast<QpPluginEntryFn>(dlsym(lib, "qp_android_engine_plugin_v1")) : nullptr;
  const QpPluginDescriptor* api = entry ? entry() : nullptr;
  mark(kDlopen);
  if (api == nullptr) {
    std::fprintf(stderr, "quorel_cold_start: cannot load %s\n", o.library.c_str());
    return 1;
  }
  QpPluginConfig config{};
  config.game_root = game.c_str();
  config.save_root = save_dir;
  config.fonts_dir = o.fonts.empty() ? nullptr : o.fonts.c_str();
  config.text_scale = 1.0f;
  QpHostCallbacks callbacks{};
  QpPluginInstance* h = api->create(&config, &callbacks);
  mark(kCreate);
  // Each phase runs only if the one before succeeded, else -1 stands in; mark still records its
  // time.
  const std::int32_t booted = h ? api->boot(h) : -1;
  mark(kBoot);
  const std::int32_t ticked = booted == 0 ? api->tick(h, 1.0 / 60.0) : -1;
  mark(kTick);
  QpFrameInfo frame{};
  const std::int32_t got = ticked >= 0 ? api->get_frame(h, &frame) : -1;
  mark(kGetFrame);
  f.ok = h != nullptr && booted == 0 && ticked >= 0 && got == QP_FRAME_READY;
  if (!f.ok) {
    std::fprintf(stderr, "quorel_cold_start: create %s, boot %d, tick %d, get_frame %d: %s\n",
                 h ? "ok" : "failed", booted, ticked, got, api->last_error(h));
  }
  f.font_opens = g_font_opens.load();
  // Measured before destroy, while the plug-in's mappings still exist.
  font_mappings(f.font_mapped_kb, f.font_resident_kb);
  getrusage(RUSAGE_SELF, &usage);
  f.max_rss_kb = static_cast<std::uint64_t>(usage.ru_maxrss);
  if (h) api->destroy(h);
  std::error_code ec;
  fs::remove_all(save_dir, ec);
  // The raw struct is written whole; the parent is the same binary and reads it with the same
  // layout.
  const ssize_t wrote = write(o.child_fd, &f, sizeof f);
  return wrote == static_cast<ssize_t>(sizeof f) && f.ok ? 0 : 1;
}

// fork then execv of /proc/self/exe makes the child a fresh process image with the same arguments
// plus --child and the pipe's write descriptor, which exec keeps open.
bool run_once(char** argv, int argc, RunFigures& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<std::string> args(argv, argv + argc);
    args.push_back("--child");
    args.push_back(std::to_string(fds[1]));
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv("/proc/self/exe", cargs.data());
    // Reached only if exec failed.
    _exit(127);
  }
  ::close(fds[1]);
  std::size_t have = 0;
  auto* dst = reinterpret_cast<char*>(&out);
  // Reads until the whole struct has arrived, retrying on EINTR and stopping at end of file or on
  // an error.
  while (have < sizeof out) {
    const ssize_t got = ::read(fds[0], dst + have, sizeof out - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A run counts only with a complete struct and a child exit status of 0.
  return have == sizeof out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Odd sizes take the middle value; even sizes average the two middle values, so {1,3,5,7} gives 4.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void print_run(const char* label, const RunFigures& f) {
  double first_frame = 0.0;
  // "to frame" sums create through get_frame, leaving out dlopen.
  for (int p = kCreate; p < kPhaseCount; ++p) first_frame += f.ms[p];
  std::printf("%-8s", label);
  for (int p = 0; p < kPhaseCount; ++p) std::printf(" %9.2f", f.ms[p]);
  std::printf(" %9.2f |", first_frame);
  std::uint64_t minor = 0, major = 0, read = 0;
  for (int p = 0; p < kPhaseCount; ++p) {
    minor += f.minor_faults[p];
    major += f.major_faults[p];
    read += f.font_read[p];
  }
  // Font mapping sizes are printed in bytes, converted from the kB that smaps gives.
  std::printf(" %6llu %6llu %5llu %11llu %11llu %11llu %9llu\n",
              static_cast<unsigned long long>(f.minor_faults[kCreate]),
              static_cast<unsigned long long>(minor), static_cast<unsigned long long>(major),
              static_cast<unsigned long long>(f.font_read[kCreate]),
              static_cast<unsigned long long>(read),
              static_cast<unsigned long long>(f.font_mapped_kb * 1024),
              static_cast<unsigned long long>(f.font_resident_kb * 1024));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A child measures one run and exits here.
  if (o.child_fd >= 0) return run_child(o);

  std::vector<RunFigures> runs;
  std::printf("times in ms; faults are minor page faults (create, all) and major ones (all);\n"
              "font bytes: read at create, read in all, mapped, of the mapping resident\n\n");
  std::printf("%-8s %9s %9s %9s %9s %9s %9s | %6s %6s %5s %11s %11s %11s %9s\n", "run", "dlopen",
              "create", "boot", "tick", "get_frame", "to frame", "flt@c", "flt", "major",
              "read@create", "read", "mapped", "resident");
  for (int i = 0; i < o.runs; ++i) {
    RunFigures f;
    if (!run_once(argv, argc, f)) {
      std::fprintf(stderr, "quorel_cold_start: run %d failed\n", i + 1);
      return 1;
    }
    runs.push_back(f);
    print_run(std::to_string(i + 1).c_str(), f);
  }
  // Medians field by field (the figures of no single run).
  RunFigures m;
  // Each field's median is taken on its own, so the median row need not match any single run.
  const auto med = [&](auto field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(static_cast<double>(field(r)));
    return median(v);
  };
  for (int p = 0; p < kPhaseCount; ++p) {
    m.ms[p] = med([p](const RunFigures& r) { return r.ms[p]; });
    m.minor_faults[p] =
        static_cast<std::uint64_t>(med([p](const RunFigures& r) { return r.minor_faults[p]; }));
    m.major_faults[p] =
        static_cast<std::uint64_t>(med([p](const RunFigures& r) { return r.major_faults[p]; }));
    m.font_read[p] =
        static_cast<std::uint64_t>(med([p](const RunFigures& r) { return r.font_read[p]; }));
  }
  m.font_mapped_kb = static_cast<std::uint64_t>(med([](const RunFigures& r) { return r.font_mapped_kb; }));
  m.font_resident_kb =
      static_cast<std::uint64_t>(med([](const RunFigures& r) { return r.font_resident_kb; }));
  // The peak resident size is the median of each run's ru_maxrss at the end of the child.
  m.max_rss_kb = static_cast<std::uint64_t>(med([](const RunFigures& r) { return r.max_rss_kb; }));
  m.font_opens = static_cast<std::uint64_t>(med([](const RunFigures& r) { return r.font_opens; }));
  print_run("median", m);
  std::printf("\nmedian: font files opened %llu, peak resident %llu kB\n",
              static_cast<unsigned long long>(m.font_opens),
              static_cast<unsigned long long>(m.max_rss_kb));
  return 0;
}

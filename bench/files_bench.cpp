// Sequence files: saving and loading a 1 000 000-step, 12-channel sequence (25 MB) against a
// plain fread / fwrite of the same bytes in the same run (the baselines), with the peak heap of
// each operation measured against the heap the loaded steps themselves occupy.
//
// Heap figures count every C++ allocation by its usable size (malloc_usable_size), so they
// include the allocator's rounding but not its per-chunk header. The peak-RSS figures run this
// program afresh (exec) per operation and subtract the peak RSS of a run that does nothing.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/files/SequenceFile.h"
#include "core/model/Sequence.h"
#include "core/settings/Options.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
size_t g_live = 0;
size_t g_peak = 0;
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  g_live += malloc_usable_size(p);
  g_peak = std::max(g_peak, g_live);
  return p;
}
void operator delete(void* p) noexcept {
  if (p) g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

using namespace velkon;
namespace fs = std::filesystem;

namespace {

constexpr int kSteps = 1000000;
constexpr int kChannels = 12;
constexpr int kRepeats = 5;

double Seconds(const std::function<void()>& op) {
  const auto start = std::chrono::steady_clock::now();
  op();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of several runs; `prepare` and `cleanup` stay outside the timed part.
double BestSeconds(const std::function<void()>& op, const std::function<void()>& prepare = {},
                   const std::function<void()>& cleanup = {}) {
  double best = 1e9;
  for (int i = 0; i < kRepeats; ++i) {
    if (prepare) prepare();
    best = std::min(best, Seconds(op));
    if (cleanup) cleanup();
  }
  return best;
}

// Heap bytes above the starting level at the operation's peak.
size_t PeakHeap(const std::function<void()>& op) {
  const size_t base = g_live;
  g_peak = g_live;
  op();
  return g_peak - base;
}

// Peak RSS of this program run afresh as a child doing one operation, in KiB: the child reports
// its own VmHWM, which belongs to the address space exec gave it (ru_maxrss would not do: Linux
// hands the parent's peak down to a spawned child's).
long ChildPeakRssKb(const char* mode, const std::string& path) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --child " + mode + " '" + path + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long kb = -1;
  if (std::fscanf(child, "%ld", &kb) != 1) kb = -1;
  return pclose(child) == 0 ? kb : -1;
}

long OwnPeakRssKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

std::string PlainRead(const std::string& path) {
  std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return bytes;
}

void PlainWrite(const std::string& path, const std::string& bytes, bool sync) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fflush(f);
  if (sync) fsync(fileno(f));
  std::fclose(f);
}

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

std::vector<std::unique_ptr<TStep>> BuildSteps() {
  std::vector<std::unique_ptr<TStep>> rows;
  rows.reserve(kSteps);
  for (int i = 0; i < kSteps; ++i) {
    auto step = std::make_unique<TStep>(kChannels);
    step->Duration = i % 65536;
    step->SetChannel(i % kChannels, true);
    if (i % 7 == 0) step->SetNextKind(TNextKind::nkLoop);
    rows.push_back(std::move(step));
  }
  return rows;
}

bool RunOperation(const std::string& mode, const std::string& path) {
  TMyOption options;
  options.ChanelsCount = kChannels;
  if (mode == "read") return PlainRead(path).size() == fs::file_size(path);
  if (mode == "load") {
    TSequence seq(DefaultStepRuleOf(options));
    LoadSequenceFile(path, seq, kChannels);
    return seq.RowCount() == kSteps;
  }
  if (mode == "hold") return BuildSteps().size() == size_t{kSteps};
  return true;  // idle: the program's own footprint
}

int RunChild(const std::string& mode, const std::string& path) {
  if (!RunOperation(mode, path)) return 1;
  std::printf("%ld\n", OwnPeakRssKb());
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3]);
  TMyOption options;
  options.ChanelsCount = kChannels;
  std::string folder = (fs::temp_directory_path() / "velkon-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  const std::string path = folder + "/big.sqb";
  const std::string plainPath = folder + "/plain.bin";

  size_t stepsHeap = 0;
  {
    TSequence seq(DefaultStepRuleOf(options));
    stepsHeap = PeakHeap([&] { seq.Replace(BuildSteps()); });
    SaveBinary(path, seq, kChannels);  // the file every read below uses
    const std::string image = EncodeSequence(seq.Rows(), kChannels);

    const double save = BestSeconds([&] { SaveBinary(path, seq, kChannels); });
    const double write = BestSeconds([&] { PlainWrite(plainPath, image, false); });
    const double writeSync = BestSeconds([&] { PlainWrite(plainPath, image, true); });
    const size_t saveHeap = PeakHeap([&] { SaveBinary(path, seq, kChannels); });
    std::printf("file: %s, %zu bytes (%d steps, %d channels)\n", path.c_str(),
                static_cast<size_t>(fs::file_size(path)), kSteps, kChannels);
    std::printf("steps in memory (heap of the loaded rows): %.1f MiB, %.1f bytes per step\n\n",
                Mb(stepsHeap), static_cast<double>(stepsHeap) / kSteps);
    std::printf("%-34s %10s %8s\n", "operation (best of 5)", "ms", "ratio");
    std::printf("%-34s %10.2f %8s\n", "baseline: fwrite, no fsync", write * 1e3, "1.00");
    std::printf("%-34s %10.2f %8.2f\n", "baseline: fwrite + fsync", writeSync * 1e3,
                writeSync / write);
    std::printf("%-34s %10.2f %8.2f  (%.2f x fwrite+fsync)\n", "SaveBinary (temp+fsync+rename)",
                save * 1e3, save / write, save / writeSync);
    std::printf("  SaveBinary peak heap: %.1f MiB = %.2f x steps\n", Mb(saveHeap),
                static_cast<double>(saveHeap) / static_cast<double>(stepsHeap));
  }

  std::string plain;
  const double read = BestSeconds([&] { plain = PlainRead(path); }, {}, [&] { plain.clear(); });
  plain.shrink_to_fit();
  std::unique_ptr<TSequence> target;
  const double load =
      BestSeconds([&] { LoadSequenceFile(path, *target, kChannels); },
                  [&] { target = std::make_unique<TSequence>(DefaultStepRuleOf(options)); }, [&] { target.reset(); });
  const std::string image = PlainRead(path);
  std::unique_ptr<TDecodedSequence> decoded;
  const double decode = BestSeconds(
      [&] { decoded = std::make_unique<TDecodedSequence>(DecodeSequence(image, kChannels, path)); },
      {}, [&] { decoded.reset(); });

  // The floor of any loader that keeps TStep as it is: one step object and one channel vector
  // per step, nothing read or decoded.
  std::vector<std::unique_ptr<TStep>> bare;
  const double allocate = BestSeconds(
      [&] {
        bare.reserve(kSteps);
        for (int i = 0; i < kSteps; ++i) bare.push_back(std::make_unique<TStep>(kChannels));
      },
      {},
      [&] {
        bare.clear();
        bare.shrink_to_fit();
      });

  size_t loadHeap = 0, readHeap = 0;
  {
    TSequence seq(DefaultStepRuleOf(options));
    loadHeap = PeakHeap([&] { LoadSequenceFile(path, seq, kChannels); });
    if (seq.RowCount() != kSteps) return 1;
  }
  readHeap = PeakHeap([&] { std::string bytes = PlainRead(path); });

  std::printf("%-34s %10.2f %8s\n", "baseline: plain fread", read * 1e3, "1.00");
  std::printf("%-34s %10.2f %8.2f  (goal <= 5)\n", "LoadSequenceFile", load * 1e3, load / read);
  std::printf("%-34s %10.2f %8.2f\n", "  of which DecodeSequence (memory)", decode * 1e3,
              decode / read);
  std::printf("%-34s %10.2f %8.2f\n", "  floor: 1M x make_unique<TStep>", allocate * 1e3,
              allocate / read);
  std::printf("\npeak heap: plain fread %.1f MiB; LoadSequenceFile %.1f MiB = %.2f x steps (goal < 4)\n",
              Mb(readHeap), Mb(loadHeap),
              static_cast<double>(loadHeap) / static_cast<double>(stepsHeap));

  const long idleRss = ChildPeakRssKb("idle", path);
  const long readRss = ChildPeakRssKb("read", path) - idleRss;
  const long loadRss = ChildPeakRssKb("load", path) - idleRss;
  const long holdRss = ChildPeakRssKb("hold", path) - idleRss;
  std::printf(
      "peak RSS above an idle run (fresh child each): plain fread %.1f MiB; LoadSequenceFile "
      "%.1f MiB = %.2f x steps; building the same steps by hand %.1f MiB\n",
      readRss / 1024.0, loadRss / 1024.0, loadRss * 1024.0 / static_cast<double>(stepsHeap),
      holdRss / 1024.0);

  fs::remove_all(folder);
  return 0;
}

// See FakeGpioChips.h. <fcntl.h> and <sys/ioctl.h> are left out on purpose: this file defines
// open and ioctl itself.
#include "FakeGpioChips.h"

#include <dlfcn.h>
#include <linux/fcntl.h>
#include <linux/gpio.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace fake_gpio {

namespace {

using TOpen = int (*)(const char*, int, ...);
using TOpen2 = int (*)(const char*, int);
using TIoctl = int (*)(int, unsigned long, ...);
using TClose = int (*)(int);

// RTLD_NEXT looks for the name after this library in the search order. A plain call to open or
// close here would come back to the wrappers at the end of the file.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Code that holds the state's mutex must open files through this. The wrapper would take the same
// mutex for a path under /dev, such as /dev/null, and the thread would wait for itself.
TOpen RealOpen() {
  static const TOpen real = Next<TOpen>("open");
  return real;
}
// The same holds for closing: the close wrapper calls Forget, which locks the mutex.
TClose RealClose() {
  static const TClose real = Next<TClose>("close");
  return real;
}

// A line is free for a request only when it is in none of Users, Levels and InputsHeld. Generation
// goes up when the chip is unplugged, which is how handles opened before that are told from later
// ones.
struct TChip {
  uint32_t Lines = 0;
  bool Present = true;
  int Generation = 1;
  std::map<uint32_t, std::string> Users;  // lines held by other consumers
  std::map<uint32_t, char> Levels;        // lines held by requests: their physical level
  std::set<uint32_t> InputsHeld;          // lines held by input requests
  std::map<uint32_t, bool> Outside;       // the levels input lines see (SetInput)
};

// What one descriptor stands for: an open chip, or a line request made on it. Bit i in the
// kernel's masks means Offsets[i], not line number i.
struct THandle {
  std::string Chip;
  int Generation = 0;
  bool IsRequest = false;
  std::vector<uint32_t> Offsets;
  bool ActiveLow = false;
  std::string Consumer;
  bool Input = false;
  bool Edges = false;
  int EventWriter = -1;  // an input request's: the pipe end its edge events are written to
  uint32_t Sequence = 0;
};

// Mutex guards all the fields. The helpers that take a TState& do not lock, so their callers must
// already hold it. Handles is keyed by the real descriptor number.
struct TState {
  std::mutex Mutex;
  std::map<std::string, TChip> Chips;
  std::map<int, THandle> Handles;
  std::vector<TTimedEvent> Events;
  std::string LogPath;
};

// For "gpiochip0=32,gpiochip1=8" the first item ends at the comma at 12, its name is the 9
// characters before the sign and its count is 32; the next item starts at 13. An item without an
// equals sign is skipped, and a count that is not a number gives 0 lines.
void Configure(TState& state, const std::string& chips) {
  state.Chips.clear();
  state.Events.clear();
  size_t start = 0;
  while (start < chips.size()) {
    size_t end = chips.find(',', start);
    if (end == std::string::npos) end = chips.size();
    const std::string item = chips.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos)
      state.Chips[item.substr(0, equals)].Lines =
          static_cast<uint32_t>(std::strtoul(item.c_str() + equals + 1, nullptr, 10));
    start = end + 1;
  }
}

// Never destroyed: calls keep coming while the process ends.
TState& State() {
  // The environment is read once, on the first call, so a preloaded process has its chips before
  // its first open is answered.
  static TState* state = [] {
    auto* s = new TState;
    if (const char* chips = std::getenv("VELKON_FAKE_GPIO_CHIPS")) Configure(*s, chips);
    if (const char* log = std::getenv("VELKON_FAKE_GPIO_LOG")) s->LogPath = log;
    return s;
  }();
  return *state;
}

void Record(TState& state, const std::string& event) {
  // The time is taken here, so callers change the lines first and record afterwards.
  state.Events.push_back({event, std::chrono::steady_clock::now()});
  if (state.LogPath.empty()) return;
  // Opened for appending and closed again for each event, so no log descriptor stays open in the
  // host process. If the log cannot be opened, the event is still kept in memory.
  const int fd = RealOpen()(state.LogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = event + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  RealClose()(fd);
}

std::string Join(const std::vector<uint32_t>& offsets) {
  std::string text;
  for (const uint32_t o : offsets) text += (text.empty() ? "" : ",") + std::to_string(o);
  return text;
}

std::string LevelsOf(const TChip& chip, const std::vector<uint32_t>& offsets, uint64_t mask) {
  std::string levels;
  for (size_t i = 0; i < offsets.size(); ++i)
    if ((mask >> i) & 1) levels += chip.Levels.at(offsets[i]);
  return levels;
}

// Walks the lines in the same order as LevelsOf, so that offsets and levels match up in an event's
// text.
std::vector<uint32_t> Masked(const std::vector<uint32_t>& offsets, uint64_t mask) {
  std::vector<uint32_t> masked;
  for (size_t i = 0; i < offsets.size(); ++i)
    if ((mask >> i) & 1) masked.push_back(offsets[i]);
  return masked;
}

// A handle that still reaches a chip that is there; else the kernel's answer for a gone device.
TChip* Reach(TState& state, const THandle& handle) {
  // Being present is not enough. A chip opened at generation 1, unplugged and plugged in again is
  // present at generation 2, and the old handle must still get nullptr.
  TChip& chip = state.Chips[handle.Chip];
  return chip.Present && chip.Generation == handle.Generation ? &chip : nullptr;
}

// Guards the padding fields, which the kernel wants zero so that they can be given a meaning
// later.
bool AllZero(const uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (words[i] != 0) return false;
  return true;
}

// Flags outside this set and kEdgeFlags are refused with EINVAL, for example
// GPIO_V2_LINE_FLAG_USED, which describes a line and cannot be asked for.
constexpr uint64_t kKnownFlags = GPIO_V2_LINE_FLAG_ACTIVE_LOW | GPIO_V2_LINE_FLAG_INPUT |
                                 GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_OPEN_DRAIN |
                                 GPIO_V2_LINE_FLAG_OPEN_SOURCE | GPIO_V2_LINE_FLAG_BIAS_PULL_UP |
                                 GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED;

constexpr uint64_t kEdgeFlags = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;

// Called by RequestLines once the checks common to inputs and outputs have passed; it relies on
// them and does not repeat them.
int RequestInputs(TState& state, const THandle& handle, TChip& chip, gpio_v2_line_request& req);

// Returns 0 or an error number, which Ioctl turns into errno and -1.
int RequestLines(TState& state, const THandle& handle, TChip& chip, gpio_v2_line_request& req) {
  const gpio_v2_line_config& config = req.config;
  // The two counts must be checked before anything else uses them, since they bound the reads from
  // the fixed arrays offsets and attrs below.
  if (req.num_lines == 0 || req.num_lines > GPIO_V2_LINES_MAX ||
      config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX || !AllZero(req.padding, 5) ||
      !AllZero(config.padding, 5) || (config.flags & ~(kKnownFlags | kEdgeFlags)) != 0)
    return EINVAL;
  if ((config.flags & GPIO_V2_LINE_FLAG_INPUT) != 0) return RequestInputs(state, handle, chip, req);
  // Edge detection is for inputs only, and a line is an input or an output.
  if ((config.flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0 || (config.flags & kEdgeFlags) != 0)
    return EINVAL;
  // Bit i is the first value of the i-th requested line. An attribute changes only the bits in its
  // mask, so later ones win: values 0b01 under mask 0b11, then 0b10 under mask 0b10, give 0b11.
  // Lines that no attribute names start inactive.
  uint64_t initial = 0;
  for (uint32_t a = 0; a < config.num_attrs; ++a) {
    const gpio_v2_line_config_attribute& attr = config.attrs[a];
    if (attr.attr.padding != 0 || attr.attr.id != GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) return EINVAL;
    initial = (initial & ~attr.mask) | (attr.attr.values & attr.mask);
  }
  std::vector<uint32_t> offsets(req.offsets, req.offsets + req.num_lines);
  std::set<uint32_t> seen;
  for (const uint32_t o : offsets) {
    if (o >= chip.Lines) return EINVAL;
    // insert reports false for a line named twice in the same request, which counts as busy just
    // like a line held by someone else.
    if (!seen.insert(o).second || chip.Users.count(o) != 0 || chip.Levels.count(o) != 0 ||
        chip.InputsHeld.count(o) != 0)
      return EBUSY;
  }
  const bool activeLow = (config.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const bool active = (initial >> i) & 1;
    // High when exactly one of the two is true: an active line is H normally and L when
    // active-low, and an inactive active-low line is H.
    chip.Levels[offsets[i]] = active != activeLow ? 'H' : 'L';
  }
  // /dev/null supplies a real descriptor, so the number cannot clash with the program's other open
  // files and can be closed in the usual way.
  const int fd = RealOpen()("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  // Copied from the chip's handle to take over its name and generation, so the request dies with
  // the chip when it is unplugged.
  THandle request = handle;
  request.IsRequest = true;
  request.Offsets = offsets;
  request.ActiveLow = activeLow;
  // A name that fills the whole array has no final zero, so its length is bounded by the array.
  request.Consumer.assign(req.consumer, strnlen(req.consumer, sizeof req.consumer));
  // Adding to a std::map leaves its other elements in place, so handle, which refers into this
  // same map, can still be used below.
  state.Handles[fd] = request;
  req.fd = fd;
  Record(state, "request " + handle.Chip + " " + Join(offsets) + " output" +
                    (activeLow ? " active-low" : "") + " consumer=" + request.Consumer +
                    " levels=" + LevelsOf(chip, offsets, ~uint64_t{0}));
  return 0;
}

// Input lines, with edge events when asked for: the request's handle is the read end of a pipe
// that carries them as struct gpio_v2_line_event, as the kernel's request file does. Output flags
// and output values make no sense here, so they are refused; debounce is taken per line.
int RequestInputs(TState& state, const THandle& handle, TChip& chip, gpio_v2_line_request& req) {
  const gpio_v2_line_config& config = req.config;
  if ((config.flags & (GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_OPEN_DRAIN |
                       GPIO_V2_LINE_FLAG_OPEN_SOURCE)) != 0)
    return EINVAL;
  // Three lines give 0b111. Shifting a 64-bit value by 64 is undefined, hence the separate case
  // for 64 lines.
  const uint64_t all = req.num_lines >= 64 ? ~uint64_t{0} : (uint64_t{1} << req.num_lines) - 1;
  // Used only for the event's text: SetInput sends its edges at once, whatever the period.
  uint32_t debounce = 0;
  for (uint32_t a = 0; a < config.num_attrs; ++a) {
    const gpio_v2_line_config_attribute& attr = config.attrs[a];
    if (attr.attr.padding != 0 || attr.attr.id != GPIO_V2_LINE_ATTR_ID_DEBOUNCE ||
        attr.mask != all)  // one debounce for every line, as the module asks
      return EINVAL;
    debounce = attr.attr.debounce_period_us;
  }
  std::vector<uint32_t> offsets(req.offsets, req.offsets + req.num_lines);
  std::set<uint32_t> seen;
  for (const uint32_t o : offsets) {
    if (o >= chip.Lines) return EINVAL;
    if (!seen.insert(o).second || chip.Users.count(o) != 0 || chip.Levels.count(o) != 0 ||
        chip.InputsHeld.count(o) != 0)
      return EBUSY;
  }
  int ends[2];
  // The pipe is made before the lines are marked as held, so a failure here leaves them free.
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  for (const uint32_t o : offsets) chip.InputsHeld.insert(o);
  THandle request = handle;
  request.IsRequest = true;
  request.Input = true;
  request.Edges = (config.flags & kEdgeFlags) == kEdgeFlags;
  request.Offsets = offsets;
  // The writing end stays with the library: SetInput sends edges into it and Forget closes it. The
  // program gets the reading end, on which it can poll and read as on a kernel request.
  request.EventWriter = ends[1];
  request.Consumer.assign(req.consumer, strnlen(req.consumer, sizeof req.consumer));
  state.Handles[ends[0]] = request;
  req.fd = ends[0];
  Record(state, "request " + handle.Chip + " " + Join(offsets) + " input" +
                    (request.Edges ? " edges=both" : "") +
                    (debounce != 0 ? " debounce=" + std::to_string(debounce) + "us" : "") +
                    " consumer=" + request.Consumer);
  return 0;
}

int ChipIoctl(TState& state, const THandle& handle, unsigned long request, void* arg) {
  TChip* chip = Reach(state, handle);
  if (chip == nullptr) return ENODEV;
  switch (request) {
    case GPIO_GET_CHIPINFO_IOCTL: {
      auto* info = static_cast<gpiochip_info*>(arg);
      std::memset(info, 0, sizeof *info);
      // strncpy writes no final zero when it cuts a name. Copying one byte less than the size into
      // cleared memory keeps the last byte zero.
      std::strncpy(info->name, handle.Chip.c_str(), sizeof info->name - 1);
      std::strncpy(info->label, "fake-gpio", sizeof info->label - 1);
      info->lines = chip->Lines;
      return 0;
    }
    case GPIO_V2_GET_LINEINFO_IOCTL: {
      auto* info = static_cast<gpio_v2_line_info*>(arg);
      if (info->offset >= chip->Lines || !AllZero(info->padding, 4)) return EINVAL;
      // The structure carries both the question and the answer, so the offset must be saved before
      // the memory is cleared.
      const uint32_t offset = info->offset;
      std::memset(info, 0, sizeof *info);
      info->offset = offset;
      std::string consumer;
      if (chip->Users.count(offset) != 0) {
        consumer = chip->Users[offset];
        info->flags = GPIO_V2_LINE_FLAG_USED;
      }
      // Levels and InputsHeld do not say who holds a line, so the open requests are searched.
      // Those from before an unplug are passed over, and a request found here takes precedence
      // over a name given through SetUser.
      for (const auto& [fd, h] : state.Handles) {
        if (!h.IsRequest || h.Chip != handle.Chip || h.Generation != chip->Generation) continue;
        for (const uint32_t o : h.Offsets) {
          if (o != offset) continue;
          consumer = h.Consumer;
          info->flags = GPIO_V2_LINE_FLAG_USED |
                        (h.Input ? GPIO_V2_LINE_FLAG_INPUT : GPIO_V2_LINE_FLAG_OUTPUT) |
                        (h.ActiveLow ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0);
        }
      }
      std::strncpy(info->consumer, consumer.c_str(), sizeof info->consumer - 1);
      return 0;
    }
    case GPIO_V2_GET_LINE_IOCTL:
      return RequestLines(state, handle, *chip, *static_cast<gpio_v2_line_request*>(arg));
    default:
      return ENOTTY;
  }
}

int LineIoctl(TState& state, const THandle& handle, unsigned long request, void* arg) {
  TChip* chip = Reach(state, handle);
  if (chip == nullptr) return ENODEV;
  if (request == GPIO_V2_LINE_GET_VALUES_IOCTL && handle.Input) {
    auto* values = static_cast<gpio_v2_line_values*>(arg);
    // Bits outside the mask come back as 0, and so do lines whose level was never set.
    uint64_t bits = 0;
    for (size_t i = 0; i < handle.Offsets.size(); ++i)
      if (((values->mask >> i) & 1) != 0 && chip->Outside[handle.Offsets[i]]) bits |= uint64_t{1} << i;
    values->bits = bits;
    return 0;
  }
  if (request != GPIO_V2_LINE_SET_VALUES_IOCTL) return ENOTTY;
  if (handle.Input) return EPERM;
  const auto* values = static_cast<const gpio_v2_line_values*>(arg);
  // Bits past the last requested line are dropped, and a mask with nothing left is refused: for
  // two lines all is 0b11, so mask 0b100 becomes 0 and gives EINVAL.
  const uint64_t all =
      handle.Offsets.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << handle.Offsets.size()) - 1;
  const uint64_t mask = values->mask & all;
  if (mask == 0) return EINVAL;
  for (size_t i = 0; i < handle.Offsets.size(); ++i) {
    // Lines outside the mask keep their level and are left out of the event.
    if (((mask >> i) & 1) == 0) continue;
    const bool active = (values->bits >> i) & 1;
    chip->Levels[handle.Offsets[i]] = active != handle.ActiveLow ? 'H' : 'L';
  }
  Record(state, "set " + handle.Chip + " " + Join(Masked(handle.Offsets, mask)) +
                    " levels=" + LevelsOf(*chip, handle.Offsets, mask));
  return 0;
}

// The chip an open of path reaches, when it is one of ours.
bool OpenChip(const char* path, int& result) {
  // Other paths are turned away before the state is touched or locked, so ordinary opens do not
  // wait for the mutex.
  if (path == nullptr || std::strncmp(path, "/dev/", 5) != 0) return false;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  const auto chip = state.Chips.find(path + 5);
  if (chip == state.Chips.end()) return false;
  // An unplugged chip is still claimed, with an error, so the open is not passed on to a real
  // device of the same name.
  if (!chip->second.Present) {
    errno = ENOENT;
    result = -1;
    return true;
  }
  result = RealOpen()("/dev/null", O_RDWR | O_CLOEXEC);
  if (result < 0) return true;
  THandle& handle = state.Handles[result];
  // Wipes whatever was stored under this number before, so nothing of an earlier request carries
  // over.
  handle = THandle();
  handle.Chip = chip->first;
  handle.Generation = chip->second.Generation;
  Record(state, "open " + chip->first);
  return true;
}

// False means the descriptor is not one of the chips', and the caller passes the call on. The lock
// is held for the whole request, so two threads setting lines cannot mix their levels or events.
bool Ioctl(int fd, unsigned long request, void* arg, int& result) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  const auto handle = state.Handles.find(fd);
  if (handle == state.Handles.end()) return false;
  const int error = handle->second.IsRequest ? LineIoctl(state, handle->second, request, arg)
                                             : ChipIoctl(state, handle->second, request, arg);
  // The handlers return error numbers, while C callers expect -1 with errno set: EBUSY becomes
  // errno EBUSY and result -1.
  errno = error;
  result = error == 0 ? 0 : -1;
  return true;
}

void Forget(int fd) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  const auto handle = state.Handles.find(fd);
  if (handle == state.Handles.end()) return;
  const THandle& h = handle->second;
  if (h.IsRequest) {
    TChip& chip = state.Chips[h.Chip];
    // After an unplug the same lines may belong to a newer request, which closing the old one must
    // not free.
    if (chip.Generation == h.Generation)
      for (const uint32_t o : h.Offsets) (h.Input ? chip.InputsHeld.erase(o) : chip.Levels.erase(o));
    if (h.EventWriter >= 0) RealClose()(h.EventWriter);
    Record(state, "release " + h.Chip + " " + Join(h.Offsets));
  } else {
    Record(state, "close " + h.Chip);
  }
  // Comes last because h refers to the element being erased.
  state.Handles.erase(handle);
}

}  // namespace

void Reset(const std::string& chips) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  Configure(state, chips);
}

// Matters to later requests, which get EBUSY. A request that already holds the line keeps it.
void SetUser(const std::string& chip, uint32_t offset, const std::string& consumer) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  if (consumer.empty())
    state.Chips[chip].Users.erase(offset);
  else
    state.Chips[chip].Users[offset] = consumer;
}

void SetPresent(const std::string& chip, bool present) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TChip& c = state.Chips[chip];
  // Only the step from present to absent counts, so repeating a call does not raise the generation
  // again. Old handles stay listed until the program closes them and answer ENODEV meanwhile.
  if (c.Present && !present) {
    ++c.Generation;
    c.Levels.clear();
    c.InputsHeld.clear();
  }
  c.Present = present;
}

void SetInput(const std::string& chip, uint32_t offset, bool high) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TChip& c = state.Chips[chip];
  // A line not seen before reads as low, so setting it low first makes no event, while setting it
  // high gives a rising edge.
  const bool was = c.Outside[offset];
  c.Outside[offset] = high;
  if (was == high) return;
  for (auto& [fd, h] : state.Handles) {
    if (!h.Input || !h.Edges || h.Chip != chip || h.Generation != c.Generation) continue;
    for (const uint32_t o : h.Offsets) {
      if (o != offset) continue;
      gpio_v2_line_event event{};
      // The steady clock is CLOCK_MONOTONIC on Linux, the kernel's default for edge events, so
      // these times can be compared with those of TimedEvents. Dividing by one nanosecond turns
      // the duration into a plain number.
      event.timestamp_ns = static_cast<uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
      event.id = high ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
      event.offset = offset;
      event.seqno = ++h.Sequence;
      event.line_seqno = event.seqno;
      // An event is far smaller than the size up to which pipe writes are atomic, so a reader does
      // not see half of one.
      [[maybe_unused]] const ssize_t n = ::write(h.EventWriter, &event, sizeof event);
    }
  }
}

std::vector<std::string> Events() {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  std::vector<std::string> texts;
  texts.reserve(state.Events.size());
  for (const TTimedEvent& event : state.Events) texts.push_back(event.Text);
  return texts;
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// events.
std::vector<TTimedEvent> TimedEvents() {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  return state.Events;
}

char Level(const std::string& chip, uint32_t offset) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  // Looked up with find, because operator[] would create a chip just by asking. Lines held by
  // input requests also give '-', since they have no entry in Levels.
  const auto c = state.Chips.find(chip);
  if (c == state.Chips.end()) return '-';
  const auto level = c->second.Levels.find(offset);
  return level == c->second.Levels.end() ? '-' : level->second;
}

}  // namespace fake_gpio

// The C library's entries, for the chips' paths and handles; everything else goes on to the next
// definition (the C library's, or a sanitizer's).
extern "C" {

// The mode argument is there only for a file that may be created.
#define FAKE_GPIO_OPEN(real, path, flags)                           \
  mode_t mode = 0;                                                  \
  if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
    va_list args;                                                   \
    va_start(args, flags);                                          \
    mode = va_arg(args, mode_t);                                    \
    va_end(args);                                                   \
  }                                                                 \
  int fd = -1;                                                      \
  if (fake_gpio::OpenChip(path, fd)) return fd;                     \
  return (real)(path, flags, mode)

// O_TMPFILE shares a bit with O_DIRECTORY, so the macro compares its whole value; otherwise
// opening a directory would read a mode that was not passed.
int open(const char* path, int flags, ...) { FAKE_GPIO_OPEN(fake_gpio::RealOpen(), path, flags); }

// Programs built for large files call this name instead of open and would otherwise get past the
// fake chips.
int open64(const char* path, int flags, ...) {
  static const auto real = fake_gpio::Next<fake_gpio::TOpen>("open64");
  FAKE_GPIO_OPEN(real, path, flags);
}

// glibc's fortified headers call this when the flags are not known at compile time. There is no
// mode argument to pass on.
int __open_2(const char* path, int flags) {
  int fd = -1;
  if (fake_gpio::OpenChip(path, fd)) return fd;
  static const auto real = fake_gpio::Next<fake_gpio::TOpen2>("__open_2");
  return real(path, flags);
}

int __open64_2(const char* path, int flags) {
  int fd = -1;
  if (fake_gpio::OpenChip(path, fd)) return fd;
  static const auto real = fake_gpio::Next<fake_gpio::TOpen2>("__open64_2");
  return real(path, flags);
}

// The argument is read as a pointer and handed on unchanged when the descriptor is not one of the
// chips'.
int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  int result = 0;
  if (fake_gpio::Ioctl(fd, request, arg, result)) return result;
  static const auto real = fake_gpio::Next<fake_gpio::TIoctl>("ioctl");
  return real(fd, request, arg);
}

int close(int fd) {
  // Must come before the real close. Once the number is free another thread may get it for a new
  // chip, and Forget would then drop that new handle.
  fake_gpio::Forget(fd);
  return fake_gpio::RealClose()(fd);
}

}  // extern "C"

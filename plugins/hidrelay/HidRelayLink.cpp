#include "HidRelayLink.h"

#include <fcntl.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "kit/DeviceFile.h"
#include "kit/Texts.h"

namespace hidrelay {

namespace {

constexpr const char* kAccessHint =
    "нужно правило udev для плат 16c0:05df (группа plugdev), см. README";

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text)
    narrow += *text > 0 && *text < 0x80 ? static_cast<char>(*text) : '?';
  return narrow;
}

std::string JoinSerials(const std::vector<std::string>& serials) {
  std::string text;
  for (const std::string& s : serials) text += (text.empty() ? "«" : ", «") + s + "»";
  return text;
}

struct TCandidate {
  std::string Path;
  int Relays = 0;
};

// Whether the node answers the request for its report descriptor's size, asked on a descriptor
// of our own; false with the errno when not. hidapi's hid_open_path asks the same, and when that
// fails it frees its device and then writes the error into it: a board that stalls while it is
// opened would damage the program's memory. Such a node is not handed to hidapi.
bool AnswersDescriptorSize(const std::string& path, int& error) {
  const kit::TDeviceFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  int size = 0;
  if (fd.IsOpen() && ::ioctl(fd.Get(), HIDIOCGRDESCSIZE, &size) == 0) return true;
  error = errno;
  return false;
}

// The boards connected now, one entry per device node.
std::vector<TCandidate> ConnectedBoards() {
  std::vector<TCandidate> boards;
  std::set<std::string> seen;
  hid_device_info* all = hid_enumerate(kVendorId, kProductId);
  for (const hid_device_info* d = all; d != nullptr; d = d->next) {
    const int relays = RelaysOfProduct(Narrow(d->product_string));
    if (relays == 0 || d->path == nullptr || !seen.insert(d->path).second) continue;
    boards.push_back({d->path, relays});
  }
  hid_free_enumeration(all);
  return boards;
}

// The board's serial and relay state; false with the reason when it cannot tell them.
bool ReadStatus(hid_device* device, const std::string& path, TBoardStatus& status,
                std::string& error) {
  TReport report{};
  const int read = hid_get_feature_report(device, report.data(), report.size());
  if (read < 0) {
    error = kit::DeviceFailure(path, errno, kAccessHint);
    return false;
  }
  if (read != static_cast<int>(report.size())) {
    error = "«" + path + "» ответило " + std::to_string(read) + " байтами вместо " +
            std::to_string(report.size());
    return false;
  }
  status = ParseStatus(report);
  return true;
}

}  // namespace

THidRelayLink::THidRelayLink(std::string serial, int channels)
    : serial_(std::move(serial)), channels_(channels) {}

THidRelayLink::~THidRelayLink() { Drop(); }

std::string THidRelayLink::BoardName() const {
  return "плата «" + boardSerial_ + "» (USBRelay" + std::to_string(relays_) + ")";
}

kit::TLinkStatus THidRelayLink::Open(std::string& error) {
  hid_init();
  const std::vector<TCandidate> boards = ConnectedBoards();
  if (boards.empty()) {
    error = "плата USBRelay (16c0:05df) не подключена";
    return kit::TLinkStatus::Down;
  }
  // Every board is asked for its serial; the one taken stays open.
  struct TOpened {
    hid_device* Device;
    TCandidate Board;
    std::string Serial;
  };
  std::vector<TOpened> opened;
  std::string failure;
  for (const TCandidate& board : boards) {
    int refused = 0;
    if (!AnswersDescriptorSize(board.Path, refused)) {
      if (failure.empty()) failure = kit::DeviceFailure(board.Path, refused, kAccessHint);
      continue;
    }
    hid_device* device = hid_open_path(board.Path.c_str());
    if (device == nullptr) {
      if (failure.empty()) failure = kit::DeviceFailure(board.Path, errno, kAccessHint);
      continue;
    }
    TBoardStatus status;
    std::string readError;
    if (!ReadStatus(device, board.Path, status, readError)) {
      if (failure.empty()) failure = readError;
      hid_close(device);
      continue;
    }
    opened.push_back({device, board, status.Serial});
  }

  const TOpened* chosen = nullptr;
  std::vector<std::string> serials;
  for (const TOpened& o : opened) {
    serials.push_back(o.Serial);
    if (!serial_.empty() && o.Serial == serial_ && chosen == nullptr) chosen = &o;
  }
  if (serial_.empty() && opened.size() == 1 && failure.empty()) chosen = &opened.front();

  if (chosen == nullptr) {
    if (!serial_.empty()) {
      error = "плата «" + serial_ + "» не найдена" +
              (serials.empty() ? std::string() : " (подключены: " + JoinSerials(serials) + ")") +
              (failure.empty() ? std::string() : "; " + failure);
    } else if (opened.size() > 1 || (!opened.empty() && !failure.empty())) {
      // The failure's detail (the system's words) goes last, after the whole sentence.
      const std::string another =
          failure.empty() ? std::string() : " и ещё одна: " + kit::FirstLine(failure);
      error = kit::WithDetail("подключено несколько плат (" + JoinSerials(serials) + another +
                                  "): укажите «Серийный номер платы» в настройках",
                              kit::DetailOf(failure));
    } else {
      error = failure;
    }
  } else if (chosen->Board.Relays < channels_) {
    error = "у платы «" + chosen->Serial + "» (USBRelay" + std::to_string(chosen->Board.Relays) +
            ") " + std::to_string(chosen->Board.Relays) + " реле, а каналов " +
            std::to_string(channels_);
    chosen = nullptr;
  }
  for (const TOpened& o : opened) {
    if (&o != chosen) hid_close(o.Device);
  }
  if (chosen == nullptr) return kit::TLinkStatus::Down;
  device_ = chosen->Device;
  path_ = chosen->Board.Path;
  boardSerial_ = chosen->Serial;
  relays_ = chosen->Board.Relays;
  return kit::TLinkStatus::Ready;
}

kit::TIdentity THidRelayLink::Identity() const {
  // Known once a board was taken; a board without a serial of its own goes by its device node.
  if (!boardSerial_.empty()) return {"hidrelay:" + boardSerial_, "плата «" + boardSerial_ + "»"};
  if (!path_.empty()) return {"hidrelay-node:" + path_, "плата «" + path_ + "»"};
  return {};
}

bool THidRelayLink::Send(const kit::TChannelState& state, const kit::TChannelState* /*previous*/,
                         std::string& error) {
  // The board says what it has; only what differs is sent, so a keep-alive costs one read and
  // a board that lost its state gets it back.
  const uint8_t wanted = RelayBits(state);
  TBoardStatus status;
  if (!ReadStatus(device_, path_, status, error)) return false;
  const std::vector<TReport> reports = ReportsFor(status.Relays, wanted, channels_, relays_);
  if (reports.empty()) return true;
  for (const TReport& report : reports) {
    if (hid_send_feature_report(device_, report.data(), report.size()) < 0) {
      error = kit::DeviceFailure(path_, errno, kAccessHint);
      return false;
    }
  }
  if (!ReadStatus(device_, path_, status, error)) return false;
  if (!ReportsFor(status.Relays, wanted, channels_, relays_).empty()) {
    error = BoardName() + " не переключила реле: они в состоянии " +
            RelayText(status.Relays, channels_) + ", а должны быть в " +
            RelayText(wanted, channels_);
    return false;
  }
  return true;
}

void THidRelayLink::Drop() {
  if (device_ != nullptr) hid_close(device_);
  device_ = nullptr;
}

void THidRelayLink::Close(kit::TClock::time_point /*deadline*/) {
  Drop();
  // hidapi keeps its last error per thread; this frees the worker's before the thread ends.
  hid_exit();
}

}  // namespace hidrelay

// USB HID relay boards ("USBRelay<n>", 16c0:05df) emulated with umockdev, for the HID relay
// module's tests: the sysfs tree that hidapi's hidraw back end reads (USB device, interface, HID
// device with its uevent, and the hidraw node with its `device` link to the HID device), and an
// ioctl handler that answers the feature reports as the boards do. The boards are made, and
// seen, by a process under umockdev-wrapper; the processes it starts inherit the view.
#pragma once

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkon::testing_support {

class TUsbRelayBoards {
 public:
  TUsbRelayBoards() : testbed_(umockdev_testbed_new()), handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&TUsbRelayBoards::HandleIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&TUsbRelayBoards::Connected), this);
  }
  ~TUsbRelayBoards() {
    for (size_t i = 0; i < boards_.size(); ++i) SetStalls(static_cast<int>(i), false);
    for (const TBoard& board : boards_) {
      umockdev_testbed_detach_ioctl(testbed_, board.Node.c_str(), nullptr);
      for (UMockdevIoctlClient* handle : board.Handles) g_object_unref(handle);
    }
    g_object_unref(handler_);
    g_object_unref(testbed_);
  }
  TUsbRelayBoards(const TUsbRelayBoards&) = delete;
  TUsbRelayBoards& operator=(const TUsbRelayBoards&) = delete;

  // Connects a board "USBRelay<relays>" with the given serial, all relays off; gives its number.
  int Add(const std::string& serial, int relays) {
    TBoard board;
    board.Serial = serial;
    board.RelayCount = relays;
    board.Node = "/dev/hidraw" + std::to_string(boards_.size());
    {
      std::lock_guard lock(mutex_);
      boards_.push_back(board);
    }
    const int number = static_cast<int>(boards_.size()) - 1;
    CreateDevice(number);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, board.Node.c_str(), handler_, &error)) {
      std::fprintf(stderr, "umockdev: %s\n", error->message);
      g_error_free(error);
    }
    return number;
  }

  // Gone from the system: handles opened before answer ENODEV from now on, as hidraw's do.
  void Unplug(int number) {
    std::vector<std::string> syspaths;
    {
      std::lock_guard lock(mutex_);
      boards_[number].Present = false;
      ++boards_[number].Generation;
      syspaths = boards_[number].Syspaths;
    }
    // Each device takes only its own links with it: the hidraw node first, the USB device last.
    for (auto path = syspaths.rbegin(); path != syspaths.rend(); ++path)
      umockdev_testbed_remove_device(testbed_, path->c_str());
  }
  // Back, with every relay off, as a board powers up.
  void Plug(int number) {
    CreateDevice(number);
    std::lock_guard lock(mutex_);
    boards_[number].Relays = 0;
    boards_[number].Present = true;
  }

  // The board answers but switches nothing.
  void SetIgnoresCommands(int number, bool ignores) {
    std::lock_guard lock(mutex_);
    boards_[number].IgnoresCommands = ignores;
  }
  // The board stops answering: requests wait until it is let go, then fail as the kernel's do
  // when a USB request times out.
  void SetStalls(int number, bool stalls) {
    std::vector<UMockdevIoctlClient*> waiting;
    {
      std::lock_guard lock(mutex_);
      boards_[number].Stalls = stalls;
      if (!stalls) waiting.swap(boards_[number].Waiting);
    }
    for (UMockdevIoctlClient* client : waiting) {
      umockdev_ioctl_client_complete(client, -1, ETIMEDOUT);
      g_object_unref(client);
    }
  }
  int WaitingRequests(int number) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(boards_[number].Waiting.size());
  }
  // Another program switched the relays.
  void SetRelays(int number, uint8_t bits) {
    std::lock_guard lock(mutex_);
    boards_[number].Relays = bits;
  }
  uint8_t Relays(int number) const {
    std::lock_guard lock(mutex_);
    return boards_[number].Relays;
  }
  // The switch reports the board took, in order: "FF 01", "FD 02", "FE", "FC".
  std::vector<std::string> Commands(int number) const {
    std::lock_guard lock(mutex_);
    return boards_[number].Commands;
  }
  // The relay states after each switch report, "10" for relay 1 on of two.
  std::vector<std::string> History(int number) const {
    std::lock_guard lock(mutex_);
    return boards_[number].History;
  }
  // When each of Commands came.
  std::vector<std::chrono::steady_clock::time_point> CommandTimes(int number) const {
    std::lock_guard lock(mutex_);
    return boards_[number].CommandTimes;
  }
  int StatusReads(int number) const {
    std::lock_guard lock(mutex_);
    return boards_[number].StatusReads;
  }
  // The board's device node as opened and not yet closed, by any process under the wrapper: a
  // handle's connection to the testbed ends when its process closes it.
  int OpenHandles(int number) const {
    std::lock_guard lock(mutex_);
    int open = 0;
    for (UMockdevIoctlClient* handle : boards_[number].Handles)
      open += umockdev_ioctl_client_get_connected(handle) ? 1 : 0;
    return open;
  }

  static std::string Text(uint8_t bits, int relays) {
    std::string text;
    for (int r = 0; r < relays; ++r) text += (bits >> r) & 1 ? '1' : '0';
    return text;
  }

 private:
  struct TBoard {
    std::string Serial;
    int RelayCount = 0;
    std::string Node;
    std::vector<std::string> Syspaths;  // USB device, interface, HID device, hidraw node
    uint8_t Relays = 0;
    bool Present = true;
    int Generation = 1;
    bool IgnoresCommands = false;
    bool Stalls = false;
    std::vector<UMockdevIoctlClient*> Waiting;  // each holds a reference
    int StatusReads = 0;
    std::vector<UMockdevIoctlClient*> Handles;  // every one opened; each holds a reference
    std::vector<std::string> Commands;
    std::vector<std::chrono::steady_clock::time_point> CommandTimes;
    std::vector<std::string> History;

    // A switch report: FF n on, FD n off, FE all on, FC all off.
    void Apply(uint8_t command, uint8_t relay) {
      char text[8];
      std::snprintf(text, sizeof text, command == 0xFE || command == 0xFC ? "%02X" : "%02X %02X",
                    command, relay);
      Commands.push_back(text);
      CommandTimes.push_back(std::chrono::steady_clock::now());
      const auto all = static_cast<uint8_t>((1u << RelayCount) - 1);
      const auto bit =
          static_cast<uint8_t>(relay >= 1 && relay <= RelayCount ? 1u << (relay - 1) : 0);
      if (!IgnoresCommands) {
        if (command == 0xFF) Relays = static_cast<uint8_t>(Relays | bit);
        if (command == 0xFD) Relays = static_cast<uint8_t>(Relays & ~bit);
        if (command == 0xFE) Relays = all;
        if (command == 0xFC) Relays = 0;
      }
      History.push_back(Text(Relays, RelayCount));
    }
  };

  // A vendor-defined collection with one 8-byte feature report, as the boards describe it.
  static constexpr uint8_t kDescriptor[] = {0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x15,
                                            0x00, 0x26, 0xff, 0x00, 0x75, 0x08, 0x95, 0x08,
                                            0x09, 0x00, 0xb2, 0x02, 0x01, 0xc0};

  void CreateDevice(int number) {
    TBoard board;
    {
      std::lock_guard lock(mutex_);
      board = boards_[number];
    }
    const std::string n = std::to_string(number + 1);
    const std::string product = "USBRelay" + std::to_string(board.RelayCount);
    gchar* usb = umockdev_testbed_add_device(
        testbed_, "usb", ("1-" + n).c_str(), nullptr, "idVendor", "16c0", "idProduct", "05df",
        "manufacturer", "www.dcttech.com", "product", product.c_str(), nullptr, "DEVTYPE",
        "usb_device", nullptr);
    gchar* interface = umockdev_testbed_add_device(testbed_, "usb", ("1-" + n + ":1.0").c_str(),
                                                   usb, "bInterfaceNumber", "00", nullptr,
                                                   "DEVTYPE", "usb_interface", nullptr);
    const std::string hidName = "www.dcttech.com " + product;
    gchar* hid = umockdev_testbed_add_device(testbed_, "hid", ("0003:16C0:05DF.000" + n).c_str(),
                                             interface, nullptr, "HID_ID", "0003:000016C0:000005DF",
                                             "HID_NAME", hidName.c_str(), "HID_UNIQ", "", nullptr);
    umockdev_testbed_set_attribute_binary(testbed_, hid, "report_descriptor",
                                          const_cast<uint8_t*>(kDescriptor), sizeof kDescriptor);
    const std::string raw = board.Node.substr(5);
    const std::string devNumber = "240:" + std::to_string(number);
    gchar* hidraw =
        umockdev_testbed_add_device(testbed_, "hidraw", raw.c_str(), hid, "dev", devNumber.c_str(),
                                    nullptr, "DEVNAME", board.Node.c_str(), nullptr);
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    // hidapi finds the HID device above a hidraw node through this link.
    const std::string link = std::string(root) + hidraw + "/device";
    [[maybe_unused]] const int linked = ::symlink("..", link.c_str());
    // The node that opens of /dev/hidraw<n> are sent to.
    const std::string node = std::string(root) + board.Node;
    g_file_set_contents(node.c_str(), "", 0, nullptr);
    {
      std::lock_guard lock(mutex_);
      boards_[number].Syspaths = {usb, interface, hid, hidraw};
    }
    g_free(root);
    g_free(hidraw);
    g_free(hid);
    g_free(interface);
    g_free(usb);
  }

  // A handle belongs to the board as it was plugged when the handle was opened.
  static void Connected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto* self = static_cast<TUsbRelayBoards*>(data);
    std::lock_guard lock(self->mutex_);
    if (TBoard* board = self->BoardOf(client)) {
      g_object_set_data(G_OBJECT(client), "generation", GINT_TO_POINTER(board->Generation));
      board->Handles.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
    }
  }

  TBoard* BoardOf(UMockdevIoctlClient* client) {
    const char* node = umockdev_ioctl_client_get_devnode(client);
    for (TBoard& board : boards_)
      if (node != nullptr && board.Node == node) return &board;
    return nullptr;
  }

  // Runs on the testbed's own thread.
  static gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto* self = static_cast<TUsbRelayBoards*>(data);
    const gulong request = umockdev_ioctl_client_get_request(client);
    std::lock_guard lock(self->mutex_);
    TBoard* board = self->BoardOf(client);
    const int generation = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(client), "generation"));
    if (board == nullptr || !board->Present || generation != board->Generation) {
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return TRUE;
    }
    if (board->Stalls) {
      board->Waiting.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
      return TRUE;
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const bool feature = _IOC_TYPE(request) == 'H' && _IOC_DIR(request) == (_IOC_READ | _IOC_WRITE);
    if (request == HIDIOCGRDESCSIZE) {
      const int size = sizeof kDescriptor;
      UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof size, nullptr);
      std::memcpy(out->data, &size, sizeof size);
      umockdev_ioctl_client_complete(client, 0, 0);
    } else if (request == HIDIOCGRDESC) {
      UMockdevIoctlData* out =
          umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
      std::memcpy(out->data + sizeof(uint32_t), kDescriptor, sizeof kDescriptor);
      umockdev_ioctl_client_complete(client, 0, 0);
    } else if (feature && _IOC_NR(request) == 0x06) {  // HIDIOCSFEATURE(len)
      const size_t size = _IOC_SIZE(request);
      UMockdevIoctlData* in = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
      if (size < 3 || in->data[0] != 0) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
      }
      board->Apply(in->data[1], in->data[2]);
      umockdev_ioctl_client_complete(client, static_cast<glong>(size), 0);
    } else if (feature && _IOC_NR(request) == 0x07) {  // HIDIOCGFEATURE(len)
      const size_t size = _IOC_SIZE(request);
      UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
      uint8_t report[9] = {0};
      std::memcpy(report + 1, board->Serial.data(), std::min<size_t>(board->Serial.size(), 5));
      report[8] = board->Relays;
      const size_t n = std::min(size, sizeof report);
      std::memcpy(out->data, report, n);
      ++board->StatusReads;
      umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
    } else {
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    return TRUE;
  }

  UMockdevTestbed* testbed_;
  UMockdevIoctlBase* handler_;
  mutable std::mutex mutex_;
  std::vector<TBoard> boards_;
};

}  // namespace velkon::testing_support

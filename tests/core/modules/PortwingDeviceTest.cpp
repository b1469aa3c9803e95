// Portwing's parallel-port device back end against a stand-in for /dev/parport0 (umockdev; the
// test runs under umockdev-wrapper, which hands the device's requests to the stand-in below).
// The stand-in answers the port-sharing requests the way the kernel's ppdev does while another
// program holds the port: a shared claim waits until that program lets go, an exclusive one is
// refused at once. Control must never wait for the port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PortBackends.h"
#include "PortwingControl.h"
#include "velkon/module.h"

namespace portwing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDevice = "/dev/parport0";

class TStandInParport {
 public:
  TStandInParport() {
    testbed_ = umockdev_testbed_new();
    g_free(umockdev_testbed_add_device(testbed_, "ppdev", "parport0", nullptr, "dev", "99:0",
                                       nullptr, "DEVNAME", kDevice, nullptr));
    // The node the preload library sends opens of /dev/parport0 to.
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    gchar* node = g_build_filename(root, "dev", "parport0", nullptr);
    g_file_set_contents(node, "", 0, nullptr);
    g_free(node);
    g_free(root);

    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&TStandInParport::HandleIoctl), this);
    GError* error = nullptr;
    attached_ = umockdev_testbed_attach_ioctl(testbed_, kDevice, handler_, &error);
    if (error != nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
  }

  ~TStandInParport() {
    SetHeldElsewhere(false);  // no claim is left waiting
    if (attached_) umockdev_testbed_detach_ioctl(testbed_, kDevice, nullptr);
    g_object_unref(handler_);
    g_object_unref(testbed_);
  }

  bool Attached() const { return attached_; }

  // Another program holds the port. Letting go gives the port to the claims waiting for it.
  void SetHeldElsewhere(bool held) {
    std::vector<UMockdevIoctlClient*> waiting;
    {
      std::lock_guard lock(mutex_);
      heldElsewhere_ = held;
      if (!held) waiting.swap(waiting_);
    }
    for (UMockdevIoctlClient* client : waiting) {
      umockdev_ioctl_client_complete(client, 0, 0);
      g_object_unref(client);
    }
  }

  // What PPRSTATUS answers: the status register's raw contents.
  void SetStatus(uint8_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }

  // The requests in the order they came: "EXCL", "CLAIM", "DATADIR 0", "WDATA ff", ...
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Runs on the testbed's own thread.
  static gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto* self = static_cast<TStandInParport*>(data);
    const gulong request = umockdev_ioctl_client_get_request(client);
    std::lock_guard lock(self->mutex_);
    switch (request) {
      case PPEXCL:
        self->requests_.push_back("EXCL");
        g_object_set_data(G_OBJECT(client), "exclusive", GINT_TO_POINTER(1));
        break;
      case PPCLAIM:
        self->requests_.push_back("CLAIM");
        if (self->heldElsewhere_) {
          // The kernel registers an exclusive user only when nobody else is registered, and a
          // shared claim sleeps until the holder releases the port.
          if (g_object_get_data(G_OBJECT(client), "exclusive") != nullptr) {
            umockdev_ioctl_client_complete(client, -1, ENXIO);
          } else {
            self->waiting_.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
          }
          return TRUE;
        }
        break;
      case PPRELEASE:
        self->requests_.push_back("RELEASE");
        break;
      case PPDATADIR:
        self->requests_.push_back("DATADIR " + std::to_string(ArgumentInt(client)));
        break;
      case PPWDATA:
        self->requests_.push_back("WDATA " + Hex(ArgumentByte(client)));
        break;
      case PPWCONTROL:
        self->requests_.push_back("WCONTROL " + Hex(ArgumentByte(client)));
        break;
      case PPRSTATUS:
        self->requests_.push_back("RSTATUS");
        if (!AnswerByte(client, self->status_)) {
          umockdev_ioctl_client_complete(client, -1, EFAULT);
          return TRUE;
        }
        break;
      default:
        self->requests_.push_back("other");
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }

  // The value the request's pointer argument points to.
  static std::vector<uint8_t> Argument(UMockdevIoctlClient* client, size_t size) {
    GError* error = nullptr;
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
    if (data == nullptr) {
      g_error_free(error);
      return {};
    }
    std::vector<uint8_t> bytes(data->data, data->data + data->data_len);
    g_object_unref(data);
    return bytes;
  }
  static int ArgumentByte(UMockdevIoctlClient* client) {
    const auto bytes = Argument(client, 1);
    return bytes.empty() ? -1 : bytes[0];
  }
  // Writes value where the request's pointer argument points, handed back as the call completes.
  static bool AnswerByte(UMockdevIoctlClient* client, uint8_t value) {
    GError* error = nullptr;
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, 1, &error);
    if (data == nullptr) {
      g_error_free(error);
      return false;
    }
    umockdev_ioctl_data_update(data, 0, &value, 1);
    g_object_unref(data);
    return true;
  }
  static int ArgumentInt(UMockdevIoctlClient* client) {
    const auto bytes = Argument(client, sizeof(int));
    int value = -1;
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  static std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
  }

  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  bool attached_ = false;
  mutable std::mutex mutex_;
  bool heldElsewhere_ = false;
  uint8_t status_ = 0x80;
  std::vector<UMockdevIoctlClient*> waiting_;  // each holds a reference
  std::vector<std::string> requests_;
};

class PortwingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
    ASSERT_TRUE(port_.Attached());
  }

  // Control on a thread of its own, waited for at most 10 s. A call still waiting then is let
  // go (the port is freed) so that the test ends, and reported as nullopt.
  std::optional<int32_t> ControlWithin(TPortwingDevice& device, const uint8_t* data) {
    auto call = std::async(std::launch::async, [&] { return device.Control(12, data, true); });
    if (call.wait_for(10s) == std::future_status::ready) return call.get();
    port_.SetHeldElsewhere(false);
    call.wait();
    return std::nullopt;
  }

  TStandInParport port_;
};

using TRequests = std::vector<std::string>;

// The stand-in holds a shared claim until the port is let go, as the kernel does; so a test
// that passes below would have hung with a shared claim.
TEST_F(PortwingDeviceTest, TheStandInKeepsASharedClaimWaitingWhileThePortIsHeld) {
  port_.SetHeldElsewhere(true);
  const int fd = open(kDevice, O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto claim = std::async(std::launch::async, [fd] { return ioctl(fd, PPCLAIM); });
  EXPECT_EQ(claim.wait_for(300ms), std::future_status::timeout);
  port_.SetHeldElsewhere(false);
  EXPECT_EQ(claim.get(), 0);
  close(fd);
}

TEST_F(PortwingDeviceTest, ControlDoesNotWaitForAPortHeldElsewhereAndClaimsItLater) {
  TPortwingDevice device([] { return OpenParportDevice(kDevice); });
  const uint8_t allOn[] = {0xFF, 0xF0};

  port_.SetHeldElsewhere(true);
  EXPECT_EQ(ControlWithin(device, allOn), crIoError);
  EXPECT_EQ(ControlWithin(device, allOn), crIoError);  // tried again, refused again
  EXPECT_EQ(port_.Requests(), (TRequests{"EXCL", "CLAIM", "EXCL", "CLAIM"}));

  port_.SetHeldElsewhere(false);
  EXPECT_EQ(ControlWithin(device, allOn), crOk);
  const uint8_t allOff[] = {0x00, 0x00};
  EXPECT_EQ(ControlWithin(device, allOff), crOk);  // claimed once, kept
  EXPECT_EQ(port_.Requests(),
            (TRequests{"EXCL", "CLAIM", "EXCL", "CLAIM", "EXCL", "CLAIM", "DATADIR 0", "WDATA ff",
                       "WCONTROL 04", "WDATA 00", "WCONTROL 0b"}));
}

// The port stays claimed for as long as the back end lives (the module's life) and is let go
// when it goes; a device that is not there gives no back end.
TEST_F(PortwingDeviceTest, TheClaimIsKeptUntilTheBackEndGoes) {
  {
    std::unique_ptr<TPortBackend> backend = OpenParportDevice(kDevice);
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->WriteData(0x5A));
  }
  EXPECT_EQ(port_.Requests(), (TRequests{"EXCL", "CLAIM", "DATADIR 0", "WDATA 5a", "RELEASE"}));
  EXPECT_EQ(OpenParportDevice("/dev/parport-missing"), nullptr);
}

// The status lines come from the claimed device through PPRSTATUS, Busy turned back to the level
// at the connector; a read claims the port like a write when it comes first.
TEST_F(PortwingDeviceTest, ReadsTheStatusLinesThroughTheDevice) {
  TPortwingDevice device([] { return OpenParportDevice(kDevice); });
  uint8_t inputs[5] = {};
  port_.SetStatus(0xC8);  // Ack and Error high, Busy low
  ASSERT_EQ(device.ReadInputs(5, inputs, true), crOk);
  EXPECT_EQ(std::vector<uint8_t>(inputs, inputs + 5), (std::vector<uint8_t>{1, 0, 0, 0, 1}));
  port_.SetStatus(0x30);  // Busy, Paper End and Select high
  ASSERT_EQ(device.ReadInputs(5, inputs, true), crOk);
  EXPECT_EQ(std::vector<uint8_t>(inputs, inputs + 5), (std::vector<uint8_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(port_.Requests(), (TRequests{"EXCL", "CLAIM", "DATADIR 0", "RSTATUS", "RSTATUS"}));
}

}  // namespace
}  // namespace portwing

/*
 * Drives output lines and watches input lines of one GPIO chip through the Linux character device.
 * Open claims the outputs and then the inputs as two separate kernel requests; Send writes all the
 * outputs through the first, and Service drains edge events from the second into inputs_. A
 * channel is a position in lines_.Offsets and an input a position in lines_.Inputs, and the same
 * position is the line's bit in the kernel's masks. shown_ keeps the last state written, so
 * opening again brings the outputs back with it.
 */
#include "GpioLink.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gpio {

namespace {

constexpr const char* kAccessHint =
    "нужен доступ к устройству GPIO (группа gpio или правило udev, см. README)";

std::string ChipText(const std::string& path, const gpiochip_info& info) {
  // strnlen keeps the read inside the fixed-size array even if the label fills it completely.
  const std::string label(info.label, strnlen(info.label, sizeof info.label));
  return "«" + path + "»" + (label.empty() ? std::string() : " (" + label + ")");
}

}  // namespace

// inputs_ takes its size from the member lines_, since the parameter has been moved from by then.
// lines_ therefore has to stay declared before inputs_.
TGpioLink::TGpioLink(TGpioLines lines, const kit::TChannelState& initial)
    : lines_(std::move(lines)),
      shown_(initial),
      inputs_(static_cast<int>(lines_.Inputs.size())) {}

// Bit i stands for the i-th requested line, not for its offset on the chip. With offsets 17 and 27
// and only the second channel on, the result is binary 10.
uint64_t TGpioLink::Bits(const kit::TChannelState& state) const {
  uint64_t bits = 0;
  for (size_t i = 0; i < lines_.Offsets.size(); ++i)
    if (state.Get(static_cast<int>(i))) bits |= uint64_t{1} << i;
  return bits;
}

// Shifting a 64-bit value by 64 is undefined, so a full set of 64 lines is handled apart. Two
// lines give binary 11.
uint64_t TGpioLink::AllLines() const {
  const size_t n = lines_.Offsets.size();
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// The requested lines that others hold, with who holds them.
std::string TGpioLink::BusyLines(int chip, const std::vector<uint32_t>& offsets) const {
  // Lines that cannot be queried or are free are skipped. An empty result makes the callers fall
  // back to the general device error.
  std::string text;
  for (const uint32_t offset : offsets) {
    gpio_v2_line_info info{};
    info.offset = offset;
    if (::ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 ||
        (info.flags & GPIO_V2_LINE_FLAG_USED) == 0)
      continue;
    const std::string consumer(info.consumer, strnlen(info.consumer, sizeof info.consumer));
    text += (text.empty() ? "" : ", ") + std::to_string(offset) +
            (consumer.empty() ? std::string() : " («" + consumer + "»)");
  }
  return text;
}

kit::TLinkStatus TGpioLink::Open(std::string& error) {
  if (!lines_.Missing.empty()) {
    error = lines_.Missing;
    return kit::TLinkStatus::Down;
  }
  // Needed only while lines are being claimed: each request gets a descriptor of its own, and that
  // one holds the lines.
  const kit::TDeviceFd chip(::open(lines_.Chip.c_str(), O_RDWR | O_CLOEXEC));
  gpiochip_info info{};
  if (!chip.IsOpen() || ::ioctl(chip.Get(), GPIO_GET_CHIPINFO_IOCTL, &info) != 0) {
    error = kit::DeviceFailure(lines_.Chip, errno, kAccessHint);
    return kit::TLinkStatus::Down;
  }
  std::vector<uint32_t> all = lines_.Offsets;
  all.insert(all.end(), lines_.Inputs.begin(), lines_.Inputs.end());
  // Checked before anything is claimed, so the message can name the wrong line. Offsets count from
  // 0: a chip with 54 lines has 0 to 53.
  for (const uint32_t offset : all) {
    if (offset >= info.lines) {
      error = "у " + ChipText(lines_.Chip, info) + " линии " + std::to_string(offset) +
              " нет: линий " + std::to_string(info.lines) + ", от 0";
      return kit::TLinkStatus::Down;
    }
  }

  gpio_v2_line_request request{};
  // The kernel's array has room for 64 offsets, and this loop relies on the list being no longer.
  for (size_t i = 0; i < lines_.Offsets.size(); ++i) request.offsets[i] = lines_.Offsets[i];
  request.num_lines = static_cast<uint32_t>(lines_.Offsets.size());
  // One byte less than the field is copied; request starts zeroed, so the name stays terminated.
  std::strncpy(request.consumer, kConsumer, sizeof request.consumer - 1);
  // With the active-low flag the kernel does the inversion, so Bits stays in terms of on and off
  // here and in Send.
  request.config.flags =
      GPIO_V2_LINE_FLAG_OUTPUT | (lines_.ActiveLow ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0);
  // The lines become outputs already showing this value: no moment with another one.
  request.config.num_attrs = 1;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  request.config.attrs[0].attr.values = Bits(shown_);
  request.config.attrs[0].mask = AllLines();
  if (::ioctl(chip.Get(), GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
    // Saved at once, because the ioctl calls in BusyLines may overwrite errno.
    const int failure = errno;
    const std::string busy =
        failure == EBUSY ? BusyLines(chip.Get(), lines_.Offsets) : std::string();
    error = busy.empty() ? kit::DeviceFailure(lines_.Chip, failure, kAccessHint)
                         : "линии " + ChipText(lines_.Chip, info) + " заняты: " + busy;
    return kit::TLinkStatus::Down;
  }
  request_.Reset(request.fd);
  // All or nothing: if the inputs cannot be had, the outputs just claimed are released too.
  if (!RequestInputs(chip.Get(), ChipText(lines_.Chip, info), error)) {
    Release();
    return kit::TLinkStatus::Down;
  }
  return kit::TLinkStatus::Ready;
}

// Runs after the outputs are claimed. A failure may leave inputRequest_ open, and the caller's
// Release closes it.
bool TGpioLink::RequestInputs(int chip, const std::string& chipText, std::string& error) {
  if (lines_.Inputs.empty()) return true;
  gpio_v2_line_request request{};
  for (size_t i = 0; i < lines_.Inputs.size(); ++i) request.offsets[i] = lines_.Inputs[i];
  request.num_lines = static_cast<uint32_t>(lines_.Inputs.size());
  std::strncpy(request.consumer, kConsumer, sizeof request.consumer - 1);
  // Both edges are requested because Service learns of level changes only through events.
  request.config.flags =
      GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
  const size_t n = lines_.Inputs.size();
  const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  if (lines_.DebounceMs > 0) {
    request.config.num_attrs = 1;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
    // The kernel counts in microseconds: 5 ms becomes 5000. With 0 the attribute is left out
    // altogether.
    request.config.attrs[0].attr.debounce_period_us = lines_.DebounceMs * 1000;
    request.config.attrs[0].mask = all;
  }
  if (::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
    const int failure = errno;
    const std::string busy = failure == EBUSY ? BusyLines(chip, lines_.Inputs) : std::string();
    error = busy.empty() ? kit::DeviceFailure(lines_.Chip, failure, kAccessHint)
                         : "входы " + chipText + " заняты: " + busy;
    return false;
  }
  inputRequest_.Reset(request.fd);
  // The levels now; every edge from here on comes as an event.
  gpio_v2_line_values values{};
  values.mask = all;
  if (::ioctl(inputRequest_.Get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) {
    error = kit::DeviceFailure(lines_.Chip, errno, kAccessHint);
    return false;
  }
  for (size_t i = 0; i < n; ++i) inputs_.Set(static_cast<int>(i), ((values.bits >> i) & 1) != 0);
  return true;
}

// Without inputs there is nothing to watch, and the link reports Ready without touching the
// device.
kit::TLinkStatus TGpioLink::Service(kit::TClock::time_point /*now*/, std::string& error) {
  if (!inputRequest_.IsOpen()) return kit::TLinkStatus::Ready;
  // The events waiting now, never more: the worker is woken again while more come.
  for (;;) {
    pollfd ready{inputRequest_.Get(), POLLIN, 0};
    // A timeout of 0 makes this a pure check, so the read below is reached only when events are
    // waiting and does not block the worker.
    const int polled = ::poll(&ready, 1, 0);
    if (polled == 0) return kit::TLinkStatus::Ready;
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
        (ready.revents & POLLIN) == 0) {
      // When poll succeeds but flags the descriptor, errno says nothing about it, so ENODEV stands
      // for the lost device.
      error = kit::DeviceFailure(lines_.Chip, polled < 0 ? errno : ENODEV, kAccessHint);
      return kit::TLinkStatus::Down;
    }
    gpio_v2_line_event events[16];
    const ssize_t got = ::read(inputRequest_.Get(), events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    // The kernel hands over whole events, so an empty or partial read is treated as a device
    // failure.
    if (got <= 0 || got % static_cast<ssize_t>(sizeof events[0]) != 0) {
      error = kit::DeviceFailure(lines_.Chip, got < 0 ? errno : EIO, kAccessHint);
      return kit::TLinkStatus::Down;
    }
    for (ssize_t e = 0; e < got / static_cast<ssize_t>(sizeof events[0]); ++e) {
      // An event carries the chip offset, which has to be turned back into an input's position:
      // with inputs 5 and 6, offset 6 is input 1.
      const auto line = std::find(lines_.Inputs.begin(), lines_.Inputs.end(), events[e].offset);
      if (line == lines_.Inputs.end()) continue;
      inputs_.Set(static_cast<int>(line - lines_.Inputs.begin()),
                  events[e].id == GPIO_V2_LINE_EVENT_RISING_EDGE);
    }
  }
}

void TGpioLink::Release() {
  request_.Reset();
  inputRequest_.Reset();
  inputs_.Forget();  // nobody reads the lines any more
}

// Writes every output in one call, so the previous state is not needed to work out a difference.
bool TGpioLink::Send(const kit::TChannelState& state, const kit::TChannelState* /*previous*/,
                     std::string& error) {
  gpio_v2_line_values values{};
  values.bits = Bits(state);
  values.mask = AllLines();
  if (::ioctl(request_.Get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &values) != 0) {
    error = kit::DeviceFailure(lines_.Chip, errno, kAccessHint);
    return false;
  }
  // Updated only after a successful write: Open starts the lines from shown_, so a state that
  // failed to go out is not taken for the current one.
  shown_ = state;
  return true;
}

// Built from the output lines in their configured order, for example "gpio:/dev/gpiochip0:17,27".
// Inputs are not part of it, and the same lines in another order give a different identity.
kit::TIdentity TGpioLink::Identity() const {
  std::string lines;
  for (const uint32_t offset : lines_.Offsets)
    lines += (lines.empty() ? "" : ",") + std::to_string(offset);
  return {"gpio:" + lines_.Chip + ":" + lines, "линии " + lines + " чипа «" + lines_.Chip + "»"};
}

}  // namespace gpio

// GPIO chips that exist only in this library, for the GPIO module's tests (this machine's kernel
// has no GPIO simulator). The library takes the place of the C library's open, ioctl and close
// for the chips' device paths and the line requests made on them, and answers the kernel's GPIO
// character-device interface (the chip and line info, line requests, setting and getting values,
// edge events of input lines) the way the kernel does, checking each request as strictly. Everything else goes on to the C library.
//
// A test program linked with it is served directly; another process (velkon-cli) is served when
// the library is preloaded (LD_PRELOAD) with the chips named in VELKON_FAKE_GPIO_CHIPS and its
// events appended to the file VELKON_FAKE_GPIO_LOG.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fake_gpio {

// Replaces every chip: "gpiochip0=32,gpiochip1=8" (the device name under /dev and its line
// count). Events and requests start afresh.
void Reset(const std::string& chips);
// The line is held by another consumer (the kernel's "used" flag); an empty consumer frees it.
void SetUser(const std::string& chip, uint32_t offset, const std::string& consumer);
// A chip that goes away (a USB GPIO expander unplugged): it cannot be opened, and what was opened
// on it answers ENODEV. Back, it has forgotten every request.
void SetPresent(const std::string& chip, bool present);

// The level an input line sees from outside (low until set). Every input request holding the
// line with edge detection gets an edge event when it changes, as the kernel queues them.
void SetInput(const std::string& chip, uint32_t offset, bool high);

// What happened, in order:
//   "open gpiochip0", "close gpiochip0",
//   "request gpiochip0 17,27 output active-low consumer=velkon levels=HL",
//   "set gpiochip0 17,27 levels=LH", "release gpiochip0 17,27",
//   "request gpiochip0 5,6 input edges=both debounce=20000us consumer=velkon" (debounce only when
//   asked for).
// Levels are the physical ones, H or L per line in the request's order (active-low applied).
std::vector<std::string> Events();
// The same, each with the moment it happened (the steady clock, CLOCK_MONOTONIC): for a set, when
// the lines took their new levels.
struct TTimedEvent {
  std::string Text;
  std::chrono::steady_clock::time_point At;
};
std::vector<TTimedEvent> TimedEvents();
// The physical level of one line ('H', 'L'), '-' while no request holds it.
char Level(const std::string& chip, uint32_t offset);

}  // namespace fake_gpio

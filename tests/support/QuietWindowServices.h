// The main window's services for tests: the names from the names list, as the window has them
// without the program's, but written only where the test says (nowhere by default), so that no
// test writes into the user's configuration.
#pragma once

#include <functional>
#include <optional>

#include "core/names/CnNames.h"
#include "gui/window/WindowServices.h"

namespace velkon {

class TQuietWindowServices final : public TWindowServices {
 public:
  explicit TQuietWindowServices(TChannelNames& names) : names_(names) {}

  // What writing the names at closing does.
  std::function<void()> Write = [] {};

  std::optional<QStringList> EditNames(int32_t) override { return std::nullopt; }
  bool EditOptions() override { return false; }
  void ShowHelp() override {}
  void ShowAbout() override {}
  QString ChannelName(int n) override { return QString::fromStdString(velkon::ChannelName(names_, n)); }
  void ReloadNames(int32_t channelCount) override { LoadChannelNames(names_, channelCount); }
  void WriteNames(int32_t) override { Write(); }

 private:
  TChannelNames& names_;
};

}  // namespace velkon

// What the main window asks of the rest of the program: its other windows and the channel
// names. main() hands the window the program's own (the names and options dialogs, help, the
// about box); until then, and in tests, the window has the names from the names list alone and
// no other windows.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace velkon {

class TWindowServices {
 public:
  virtual ~TWindowServices() = default;
  // "Каналы...": the names dialog for `channelCount` channels. The buttons' hints by key when
  // the names changed, none when nothing is to change.
  virtual std::optional<QStringList> EditNames(int32_t channelCount) = 0;
  // "Параметры": the options dialog; true when it was confirmed (the settings are written).
  virtual bool EditOptions() = 0;
  virtual void ShowHelp() = 0;
  virtual void ShowAbout() = 0;
  // The name of channel n (1-based), for the buttons' hints.
  virtual QString ChannelName(int n) = 0;
  // Reads the names for `channelCount` channels after the count changed. May throw Error.
  virtual void ReloadNames(int32_t channelCount) = 0;
  // Writes the names at closing (and when the program ends from outside). May throw Error.
  virtual void WriteNames(int32_t channelCount) = 0;
};

class TChannelNames;

// The services of a window without the program's other windows: the names from the names list
// alone, read and written for the current channel count; no dialogs.
class TNamesListServices : public TWindowServices {
 public:
  explicit TNamesListServices(TChannelNames& names) : names_(names) {}
  std::optional<QStringList> EditNames(int32_t) override { return std::nullopt; }
  bool EditOptions() override { return false; }
  void ShowHelp() override {}
  void ShowAbout() override {}
  QString ChannelName(int n) override;
  void ReloadNames(int32_t channelCount) override;
  void WriteNames(int32_t channelCount) override;

 private:
  TChannelNames& names_;
};

}  // namespace velkon

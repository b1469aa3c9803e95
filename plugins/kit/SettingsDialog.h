// The settings dialog behind a module's Config entry: one editor per key of the module's settings
// file, a table for the per-channel keys, and a channel test that drives the module's own output
// (the only one the process has for its device) with the values being edited. "Ok" checks the
// values and writes the file atomically.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QDialog>

#include "Module.h"

class QLabel;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace kit {

class TSettingsDialog : public QDialog {
 public:
  TSettingsDialog(TKitModule& module, QWidget* parent);
  ~TSettingsDialog() override;

  // The values being edited, checked as the file's would be.
  TSettings EditedSettings() const;
  QWidget* Editor(const std::string& key) const;
  QTableWidget* ChannelTable() const { return channelTable_; }
  QSpinBox* TestChannel() const { return testChannel_; }
  // Switches the tested channel on or off through the module's output; the state the host sent
  // last comes back when the dialog closes.
  void TestSwitch(bool on);
  QLabel* TestStatus() const { return testStatus_; }
  // The module's notices about the values being edited (a password sent without encryption),
  // hidden while there are none.
  QLabel* Notices() const { return notices_; }
  QLabel* TestDetail() const { return testDetail_; }

  void accept() override;
  void done(int result) override;

 private:
  void BuildChannelRows(int channels);
  void ShowTestStatus();
  void ShowNotices();
  // Shows the problems of settings; false when there were any.
  bool Acceptable(const TSettings& settings, const QString& action);

  TKitModule& module_;
  const TModuleDefinition& definition_;
  std::map<std::string, QWidget*> editors_;
  QTableWidget* channelTable_ = nullptr;
  QSpinBox* testChannel_ = nullptr;
  QLabel* testStatus_ = nullptr;
  QLabel* testDetail_ = nullptr;
  QLabel* notices_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  std::map<std::string, std::string> channelValues_;
  bool testing_ = false;
  TChannelState testState_;
};

}  // namespace kit

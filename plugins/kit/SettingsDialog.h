// The settings dialog behind a module's Config entry: one editor per key of the module's settings
// file, a table for the per-channel keys, and a channel test that drives the module's own output
// (the only one the process has for its device) with the values being edited. "Ok" has the module
// check the values and write its file. Everything it knows of the module comes through the C
// table of DialogTable.h, so it needs nothing of the module's build.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "DialogTable.h"

class QLabel;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace kit {

// The user-facing text for a table the dialog cannot read (see TSettingsDialog::Understands).
inline constexpr const char* kTableNotUnderstoodText =
    "Окно настроек этого модуля не открыть: библиотека kit/VelkonKitDialog несовместима с "
    "модулем.";

class TSettingsDialog : public QDialog {
 public:
  // A table this dialog can read: of its version, with every field and key field it needs, and
  // a channel count key among the keys.
  static bool Understands(const TKitDialogTable& table);

  // table must be one the dialog understands; its callbacks are used until the dialog closes.
  TSettingsDialog(const TKitDialogTable& table, QWidget* parent);
  ~TSettingsDialog() override;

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
  // A key as the dialog keeps it, copied out of the table.
  struct TDialogKey {
    std::string Name;
    int32_t Type = kkText;
    std::string Label, Help, Value;
    int64_t Min = 0, Max = 0;
    std::vector<std::string> Choices;
  };
  // The values being edited, as the table's callbacks take them.
  struct TEdited {
    std::vector<std::pair<std::string, std::string>> Values, ChannelValues;
    std::vector<TKitValue> Table, ChannelTable;
  };

  void BuildChannelRows(int channels);
  void ShowTestStatus();
  void ShowNotices();
  // The values being edited; per-channel values of channels beyond the count stay out.
  void Edit(TEdited& edited) const;
  // Shows what a refused or failed Save or Test said; false unless it was done.
  bool Succeeded(int32_t result, const std::vector<std::string>& texts, const QString& action);

  const TKitDialogTable& table_;
  std::vector<TDialogKey> keys_;
  std::vector<TDialogKey> channelKeys_;
  std::string countKey_;
  std::map<std::string, QWidget*> editors_;
  QTableWidget* channelTable_ = nullptr;
  QSpinBox* testChannel_ = nullptr;
  QLabel* testStatus_ = nullptr;
  QLabel* testDetail_ = nullptr;
  QLabel* notices_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  std::map<std::string, std::string> channelValues_;
  bool testing_ = false;
};

}  // namespace kit

// The settings dialog behind a module's Config entry: one editor per key of the module's settings
// file, a table for the per-channel keys, and a channel test that drives the module's own output
// (the only one the process has for its device) with the values being edited. "Ok" has the module
// check the values and write its file. Everything it knows of the module comes through the C
// table of DialogTable.h, so it needs nothing of the module's build.
//
// It fits a small screen (1366×768 at 125 %): the editors scroll, and "Ok" and "Отмена" stay in
// view below them. The problems of the values, the notices, the keys the values ignore and the
// hints of empty fields follow every edit.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "DialogTable.h"

class QLabel;
class QLineEdit;
class QScrollArea;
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

  // The tallest the dialog asks to be, in logical pixels: a 1366×768 screen at 125 % has 614, of
  // which a title bar and a task bar take the rest.
  static constexpr int kTallestHint = 520;

  QWidget* Editor(const std::string& key) const;
  // The area the editors scroll in.
  QScrollArea* Fields() const { return fields_; }
  QTableWidget* ChannelTable() const { return channelTable_; }
  QSpinBox* TestChannel() const { return testChannel_; }
  // Switches the tested channel on or off through the module's output; the state the host sent
  // last comes back when the dialog closes.
  void TestSwitch(bool on);
  QLabel* TestStatus() const { return testStatus_; }
  // The module's notices about the values being edited (a password sent without encryption),
  // hidden while there are none.
  QLabel* Notices() const { return notices_; }
  // What is wrong: with the file as it was read, and with the values as they are edited (this
  // part follows every edit); hidden while nothing is.
  QLabel* Problems() const { return problems_; }
  QLabel* TestDetail() const { return testDetail_; }

  QSize sizeHint() const override;
  void accept() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A key as the dialog keeps it, copied out of the table.
  struct TDialogKey {
    std::string Name;
    int32_t Type = kkText;
    std::string Label, Help, Value;
    int64_t Min = 0, Max = 0;
    std::vector<std::string> Choices;
    std::vector<std::string> ChoiceLabels;  // empty: the values are shown
  };
  // The values being edited, as the table's callbacks take them.
  struct TEdited {
    std::vector<std::pair<std::string, std::string>> Values, ChannelValues;
    std::vector<TKitValue> Table, ChannelTable;
  };

  void BuildChannelRows(int channels);
  void ShowTestStatus();
  // Brings the notices, the problems, the keys' states and hints up to the values being edited.
  void Refresh();
  // The problems of the values being edited; false when the module cannot tell them.
  bool CheckEdited(const TEdited& edited, std::vector<std::string>& problems) const;
  void ShowProblems(const std::vector<std::string>& live);
  // Sizes the area of the problems and notices to them, and hides it while there are none.
  void FitMessages();
  // Grows the dialog to the height it asks for, as far as its screen has room.
  void FitScreen();
  void ShowKeyStates(const TEdited& edited);
  // The values being edited; per-channel values of channels beyond the count stay out.
  void Edit(TEdited& edited) const;
  // Shows what a refused or failed Save or Test said; false unless it was done.
  bool Succeeded(int32_t result, const std::vector<std::string>& texts, const QString& action);

  const TKitDialogTable& table_;
  std::vector<TDialogKey> keys_;
  std::vector<TDialogKey> channelKeys_;
  std::string countKey_;
  std::map<std::string, QWidget*> editors_;
  std::map<std::string, QLabel*> labels_;
  std::vector<std::string> fileProblems_;  // those the values being edited do not show
  QScrollArea* fields_ = nullptr;
  QScrollArea* messages_ = nullptr;
  QLabel* problems_ = nullptr;
  QTableWidget* channelTable_ = nullptr;
  QSpinBox* testChannel_ = nullptr;
  QLabel* testStatus_ = nullptr;
  QLabel* testDetail_ = nullptr;
  QLabel* notices_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  bool placed_ = false;  // sized to its screen at the first showing
  std::map<std::string, std::string> channelValues_;
  bool testing_ = false;
};

}  // namespace kit

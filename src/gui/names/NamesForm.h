// The names dialog "Каналы": the user edits the channel names in a copy of the list, which is
// what the program writes back at shut-down. Also the small helpers that let a channel button
// keep its channel's name whether or not its pop-up hint is switched on.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/names/CnNames.h"

class QPushButton;
class QTableWidget;

namespace velkon {

class TNamesForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 474;
  static constexpr int kDesignHeight = 300;

  // FormCreate: the dialog starts with a copy of the list.
  explicit TNamesForm(const TChannelNames& names, QWidget* parent = nullptr);

  // Replaces the dialog's lines with a copy of the list (a reload drops unsaved edits).
  void SetNames(const TChannelNames& names);
  // The dialog's current lines, edits included: the list written at shut-down and the one the
  // by-position lookup uses while the dialog exists.
  TChannelNames Names() const;

  // The hints of buttons 1..channelCount, looked up by key in the dialog's lines.
  QStringList HintsByKey(int channelCount) const;

  // The "Каналы..." command's showing: offers the missing rows, shows the dialog modally and
  // waits until it is closed. Confirmed with "Закрыть", the offered rows join the list (and are
  // written with it at shut-down); closed any other way (Esc), the offered rows after the last
  // one the user named go again. Returns the dialog's result.
  int Edit(int channelCount);
  // When the list has fewer lines than channels, appends an empty row "n=" for every channel n
  // from the line after the last up to channelCount; the lines already there stay as they are.
  void OfferMissingRows(int channelCount);
  // The offered rows that are still part of the offer (not yet confirmed).
  int OfferedRowCount() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetRow(int row, const QString& key, const QString& value, bool hasEquals);
  void SettleOfferedRows(bool confirmed);

  QTableWidget* names_;
  QPushButton* closeBtn_;
  // The lines go back to the file in the byte form it had.
  TNamesEncoding encoding_ = TNamesEncoding::Utf8;
};

// Reloads the names for the count (LoadChannelNames) and, when the dialog exists, gives it a
// copy. Throws the open error of a names file that cannot be read; the dialog is then left as
// it was.
void ReloadChannelNames(TChannelNames& names, int32_t channelCount, TNamesForm* form);

// The name of channel n by position, from the dialog's lines when it exists, else from the list.
QString ChannelNameOf(const TChannelNames& names, const TNamesForm* form, int n);

// A channel button keeps its channel's name in a property of its own, so the status bar can
// show it for a lamp of the program list even while pop-up hints are off; the tool tip carries
// it only while hints are on.
void SetChannelButtonName(QWidget* button, const QString& name, bool showHint);
QString ChannelButtonName(const QWidget* button);
void ShowChannelButtonHint(QWidget* button, bool show);

}  // namespace velkon

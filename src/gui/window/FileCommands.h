// The main window's file commands: New, Open, "Догрузить файл", Save and Save As with their
// dialogs and questions, the save question that guards New, Open and closing, and the file name
// with the application title and window caption that follow it.
#pragma once

#include <QString>
#include <functional>

#include "gui/common/Dialogs.h"

class QWidget;

namespace velkon {

class TSequence;

class TFileCommands {
 public:
  // What the window does after the commands changed the sequence: show it (`selectFirst`: a
  // sequence was read, and its first row, if any, becomes the selected one).
  using TShowSequence = std::function<void(bool selectFirst)>;

  // `window` carries the dialogs and questions and the caption; `channelCount` is the
  // program's channel count at the time of each command.
  TFileCommands(QWidget& window, TSequence& sequence, std::function<int32_t()> channelCount,
                TShowSequence showSequence);

  const QString& FileName() const { return fileName_; }
  // Also sets the application title and the window caption.
  void SetFileName(const QString& fileName);

  TFileDialog& OpenDialog() { return openDialog_; }
  TFileDialog& SaveDialog() { return saveDialog_; }
  TFileDialog& AppendDialog() { return appendDialog_; }

  // The bool results say whether the file was written (false when a dialog or question stopped
  // it); errors are thrown as velkon::Error.
  void New();
  void Open();
  // Open after its file dialog: the unknown-type question, the offer of the copy an interrupted
  // save left, then the file is read (a channel count other than the program's is refused with
  // the file's message).
  void OpenSequence(const QString& fileName);
  bool Save();
  bool SaveAs();
  // False when the user would rather keep the copy an interrupted save left of the file.
  bool MaySaveOverKeptCopy(const QString& fileName);
  // "Догрузить файл": the steps of a file chosen in its own dialog go after the last row.
  void Append();
  // Append after its file dialog: Open's unknown-type question, then the file is read in either
  // layout with the program's channel count (another count is refused with Open's message and
  // nothing changes) and its steps appended (TSequence::AppendSteps: targets moved on, the first
  // appended row selected, Modified set). The current file name stays.
  void AppendSequence(const QString& fileName);
  // The save question of New, Open, closing and a module change: false when the waiting command
  // must not go on.
  bool SaveQuestion();

 private:
  QWidget& window_;
  TSequence& sequence_;
  std::function<int32_t()> channelCount_;
  TShowSequence showSequence_;
  QString fileName_;
  TFileDialog openDialog_;
  TFileDialog saveDialog_;
  TFileDialog appendDialog_;
};

}  // namespace velkon

// The main window's clipboard commands: the selected steps go to the clipboard as sequence text
// (the ".sqt" layout, so that another Velkon window or a text editor takes them), and steps in
// the clipboard are pasted after the selected rows. Whether the clipboard holds steps is kept up
// to date as it changes, so that the command update never waits for the clipboard's owner.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace velkon {

class TSequence;

// The name the clipboard goes by in the messages of a paste that cannot be done.
inline constexpr const char* kClipboardName = "буфер обмена";
// Beside the text: the step number of the first copied step, so that steps jumping among
// themselves jump among their copies when pasted (with targets following the steps).
inline constexpr const char* kStepsOriginFormat = "application/x-velkon-steps-origin";

class TEditCommands : public QObject {
  Q_OBJECT
 public:
  // `channelCount` is the program's channel count at the time of each command.
  TEditCommands(TSequence& sequence, std::function<int32_t()> channelCount,
                QObject* parent = nullptr);

  // The selected steps into the clipboard.
  void Copy();
  // Copy, then the selected steps are removed (one edit).
  void Cut();
  // The clipboard's steps after the selected rows (at the end when none is selected), as one
  // edit. Steps of another channel count are refused with Open's message, text that is not a
  // sequence with the line's message; nothing changes then.
  void Paste();
  bool ClipboardHasSteps() const { return clipboardHasSteps_; }

 private:
  void ClipboardChanged();

  TSequence& sequence_;
  std::function<int32_t()> channelCount_;
  bool clipboardHasSteps_ = false;
};

}  // namespace velkon

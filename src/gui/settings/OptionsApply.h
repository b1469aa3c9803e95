// What the main window does once the options dialog has been confirmed: a change of channel
// count replaces the sequence (never losing unsaved work without the user's word), then the
// visible settings are applied. The window implements the view; tests use a recording one.
#pragma once

#include <cstdint>
#include <string>

#include "gui/common/Dialogs.h"

namespace velkon {

class TMyOption;
class TSequence;

class TOptionsApplyView {
 public:
  virtual ~TOptionsApplyView() = default;

  // The save question with the buttons Yes and No; true for Yes.
  virtual bool AskSaveChanges() = 0;
  // The save question with the buttons Yes, No and Cancel (Esc and closing it: Cancel).
  virtual TAnswer AskSaveChangesOrCancel() = 0;
  // Saves the sequence under its own channel count, through Save As when it has no name.
  // False when Save As was cancelled; throws Error when the file cannot be written.
  virtual bool SaveSequence() = 0;
  // The application's error display.
  virtual void ShowError(const std::string& message) = 0;

  // FileName := empty (the caption and the application title follow it).
  virtual void ClearFileName() = 0;
  // OffStep := all off, `channelCount` channels wide, duration 0.
  virtual void RemakeOffStep(int32_t channelCount) = 0;
  // LoadChannelNames for the new count (and the names dialog's copy); may throw Error.
  virtual void ReloadChannelNames() = 0;
  virtual void BuildChannelButtons() = 0;

  virtual void SetTrayIconActive(bool active) = 0;
  virtual void SetToolBarVisible(bool visible) = 0;
  virtual void SetStatusBarVisible(bool visible) = 0;
  // The step timer's thread priority, 0..6.
  virtual void SetTimerPriority(int32_t prioritet) = 0;
  virtual void ShowChannelHints(bool show) = 0;
};

// Before the options dialog binds a module with another channel count, which empties the
// sequence: a modified sequence is offered for saving with Yes, No and Cancel. Yes saves (a
// cancelled Save As or a failed save asks again), No lets the sequence go, Cancel keeps the
// bound module and the settings as they are. False when the user cancelled.
bool MayChangeModule(TSequence& sequence, TOptionsApplyView& view);

// Applies options the dialog has just confirmed; `countBefore` is MyOption.ChanelsCount as it
// was before the dialog was shown; `sequenceMayGo`: MayChangeModule has already had the user's
// word on the sequence.
//
// When the count changed: a modified sequence is offered for saving first (unless the user has
// had the question already). It is dropped only after it has been saved or after the user
// answered No; a cancelled Save As or a failed save asks again, since steps of the old width
// cannot stay in a sequence of the new one. Then the
// sequence is cleared, FileName emptied, Modified cleared, OffStep remade, the names reloaded
// and the buttons rebuilt. An error reading the names is shown and the rest still runs, so the
// buttons always match the new count.
void ApplyConfirmedOptions(int32_t countBefore, const TMyOption& options, TSequence& sequence,
                           TOptionsApplyView& view, bool sequenceMayGo = false);

}  // namespace velkon

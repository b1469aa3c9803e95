/*
 * Both entry points check the sequence's Modified flag first, so an unmodified sequence raises no
 * question. MayChangeModule runs before the module is bound and can still refuse;
 * ApplyConfirmedOptions runs afterwards and cannot. An Error from saving or from loading names is
 * shown through the view and goes no further.
 */
#include "gui/settings/OptionsApply.h"

#include "core/common/Error.h"
#include "core/model/Sequence.h"
#include "core/settings/Options.h"

namespace velkon {

namespace {

void OfferToSave(TSequence& sequence, TOptionsApplyView& view) {
  while (sequence.Modified && view.AskSaveChanges()) {
    try {
      if (view.SaveSequence()) return;
    } catch (const Error& e) {
      view.ShowError(e.what());
    }
  }
}

void ChangeChannelCount(const TMyOption& options, TSequence& sequence, TOptionsApplyView& view,
                        bool sequenceMayGo) {
  if (!sequenceMayGo) OfferToSave(sequence, view);
  sequence.ClearSequence();
  sequence.Modified = false;
  view.ClearFileName();
  view.RemakeOffStep(options.ChanelsCount);
  try {
    view.ReloadChannelNames();
  } catch (const Error& e) {
    view.ShowError(e.what());
  }
  view.BuildChannelButtons();
}

}  // namespace

bool MayChangeModule(TSequence& sequence, TOptionsApplyView& view) {
  while (sequence.Modified) {
    switch (view.AskSaveChangesOrCancel()) {
      case TAnswer::Cancel:
        return false;
      case TAnswer::No:
        // Modified stays set after No, so ApplyConfirmedOptions needs sequenceMayGo or it asks
        // again.
        return true;
      case TAnswer::Yes:
        try {
          if (view.SaveSequence()) return true;
        } catch (const Error& e) {
          view.ShowError(e.what());
        }
        // This leaves only the switch; the while loop then repeats the question.
        break;
    }
  }
  return true;
}

void ApplyConfirmedOptions(int32_t countBefore, const TMyOption& options, TSequence& sequence,
                           TOptionsApplyView& view, bool sequenceMayGo) {
  // With 8 channels before and after, the sequence keeps its steps and unsaved edits.
  if (options.ChanelsCount != countBefore)
    ChangeChannelCount(options, sequence, view, sequenceMayGo);
  view.SetTrayIconActive(options.MinimizeToTray);
  view.SetToolBarVisible(options.ViewBtnBar);
  view.SetStatusBarVisible(options.ViewStatusBar);
  view.SetTimerPriority(options.Prioritet);
  view.ShowChannelHints(options.ShowNamesHint);
}

}  // namespace velkon

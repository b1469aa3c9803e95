// The settings record: thirteen properties, their defaults, and the names of their INI keys, and
// how the core's parts take what they need of it (each as a small typed value of its own; none
// of them reads the record).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/model/Sequence.h"
#include "core/run/RunEngine.h"

namespace velkon {

class TMyOption {
 public:
  int32_t ChanelsCount = 8;
  bool MinimizeToTray = true;
  bool ViewStatusBar = true;
  bool ViewBtnBar = true;
  bool AutoOffBefore = false;
  bool AutoOffAfter = false;
  int32_t DefDuration = 10;
  int32_t DefNext = 1;
  int32_t DefChanelState = 1;
  std::string DLL;
  int32_t Prioritet = 4;
  bool ShowNamesHint = false;
  // Goto, Loop and IFGoto targets follow the steps they name when steps are inserted, deleted
  // or moved; off, a target is a plain row number that no edit changes.
  bool TargetsFollowSteps = false;

  bool operator==(const TMyOption&) const = default;
};

// Calls visit(name, member) for every property in declaration order; the name is the INI key.
// Used by the storage and by anything that copies or compares the record field by field.
template <typename Options, typename Visitor>
void VisitOptions(Options& o, Visitor&& visit) {
  visit("ChanelsCount", o.ChanelsCount);
  visit("MinimizeToTray", o.MinimizeToTray);
  visit("ViewStatusBar", o.ViewStatusBar);
  visit("ViewBtnBar", o.ViewBtnBar);
  visit("AutoOffBefore", o.AutoOffBefore);
  visit("AutoOffAfter", o.AutoOffAfter);
  visit("DefDuration", o.DefDuration);
  visit("DefNext", o.DefNext);
  visit("DefChanelState", o.DefChanelState);
  visit("DLL", o.DLL);
  visit("Prioritet", o.Prioritet);
  visit("ShowNamesHint", o.ShowNamesHint);
  visit("TargetsFollowSteps", o.TargetsFollowSteps);
}

// The settings' default-step keys as the sequence takes them: DefChanelState 0 as the previous
// step, 2 all on, anything else all off; DefNext 0 Stop, 2 Loop, anything else Next; the channel
// count the module was bound with.
TDefaultStep DefaultStepOf(const TMyOption& options);
// The rule a sequence asks each time it makes a step, reading these settings as they are then.
inline TDefaultStepRule DefaultStepRuleOf(const TMyOption& options) {
  return [&options] { return DefaultStepOf(options); };
}

// What the sequence's edits do to the targets, as the sequence asks for it at each edit.
inline TEditRule EditRuleOf(const TMyOption& options) {
  return [&options] { return TEditRules{options.TargetsFollowSteps}; };
}

// The switch-off around a run, as the run engine asks for it.
inline TSwitchOffRule SwitchOffRuleOf(const TMyOption& options) {
  return [&options] { return TSwitchOff{options.AutoOffBefore, options.AutoOffAfter}; };
}

// Texts of the choices stored in DefNext and DefChanelState (the options dialog lists them).
inline constexpr const char* kDefNextTexts[] = {"Завершающий", "Обычный", "Цикл"};
inline constexpr const char* kDefChanelStateTexts[] = {"Как в предыдущем", "Все выключены",
                                                       "Все включены"};

}  // namespace velkon

/*
 * Maps the settings record to the typed default-step rule without rejecting a stored integer:
 * through the default branches a DefChanelState or DefNext of 7 or -1 gives the same result as 1,
 * all off and Next.
 */
#include "core/settings/Options.h"

namespace velkon {

TDefaultStep DefaultStepOf(const TMyOption& options) {
  TDefaultStep rule;
  rule.ChannelCount = options.ChanelsCount;
  switch (options.DefChanelState) {
    case 0:
      rule.Channels = TDefaultStep::TChannels::AsPrevious;
      break;
    case 2:
      rule.Channels = TDefaultStep::TChannels::AllOn;
      break;
    default:
      rule.Channels = TDefaultStep::TChannels::AllOff;
      break;
  }
  rule.Duration = options.DefDuration;
  switch (options.DefNext) {
    case 0:
      rule.Kind = TNextKind::nkStop;
      break;
    case 2:
      rule.Kind = TNextKind::nkLoop;
      break;
    default:
      rule.Kind = TNextKind::nkNext;
      break;
  }
  return rule;
}

}  // namespace velkon

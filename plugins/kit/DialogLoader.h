// Config without Qt in the module: the settings dialog lives in a library of its own,
// kit/VelkonKitDialog.so (.dll) beside the module, loaded only while the dialog is shown. A
// module therefore loads as lightly in velkon-cli or a listing as Portwing does, and only the
// program, which has Qt anyway, ever loads the dialog. The two meet at the C table of
// DialogTable.h alone, so the dialog library of one build serves the modules of another.
#pragma once

#include <cstdint>

namespace kit {

class TKitModule;

// Shows the module's settings dialog modal to owner and returns when it is closed; does nothing
// when the dialog library is missing or lacks the entry.
void ShowSettingsDialog(TKitModule& module, intptr_t owner);

}  // namespace kit

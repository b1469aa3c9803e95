// Config without Qt in the module: the settings dialog lives in a library of its own,
// kit/VelkonKitDialog.so (.dll) beside the module, loaded only while the dialog is shown. A
// module therefore loads as lightly in velkon-cli or a listing as Portwing does, and only the
// program, which has Qt anyway, ever loads the dialog.
#pragma once

#include <cstdint>

namespace kit {

class TKitModule;

// The dialog library's one entry. Not a public interface: the library is built from the same
// sources in the same build as the modules, which hand it themselves (their definition, and
// their output for the channel test).
using TShowSettingsProc = void (*)(TKitModule* module, intptr_t owner);
inline constexpr const char* kShowSettingsEntry = "VelkonKitShowSettings";

// Shows the module's settings dialog modal to owner and returns when it is closed; does nothing
// when the dialog library is missing.
void ShowSettingsDialog(TKitModule& module, intptr_t owner);

}  // namespace kit

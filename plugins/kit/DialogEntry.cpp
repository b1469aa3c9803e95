// The one entry of the settings dialog library, kit/VelkonKitDialog.so (see DialogLoader.h).
#include <QApplication>
#include <exception>

#include "DialogLoader.h"
#include "SettingsDialog.h"

#ifdef _WIN32
#define VELKON_KIT_DIALOG_EXPORT __declspec(dllexport)
#else
#define VELKON_KIT_DIALOG_EXPORT __attribute__((visibility("default")))
#endif

// The dialog modal to the owner (a window handle of the host's, found among the process's Qt
// windows). Does nothing in a process without a Qt application.
extern "C" VELKON_KIT_DIALOG_EXPORT void VelkonKitShowSettings(kit::TKitModule* module,
                                                               intptr_t owner) {
  static_assert(std::is_same_v<decltype(&VelkonKitShowSettings), kit::TShowSettingsProc>);
  if (module == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return;
  try {
    kit::TSettingsDialog dialog(*module, QWidget::find(static_cast<WId>(owner)));
    dialog.exec();
  } catch (const std::exception&) {
    // Nothing may cross into the module; the dialog has shown what it could.
  }
}

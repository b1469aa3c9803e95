// The one entry of the settings dialog library, kit/VelkonKitDialog.so (see DialogLoader.h). It
// knows the module only through the C table of DialogTable.h.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <type_traits>

#include "DialogTable.h"
#include "SettingsDialog.h"

#ifdef _WIN32
#define VELKON_KIT_DIALOG_EXPORT __declspec(dllexport)
#else
#define VELKON_KIT_DIALOG_EXPORT __attribute__((visibility("default")))
#endif

// The dialog modal to the owner (a window handle of the host's, found among the process's Qt
// windows). Does nothing in a process without a Qt application.
extern "C" VELKON_KIT_DIALOG_EXPORT int32_t VelkonKitSettingsDialog(const TKitDialogTable* table,
                                                                    intptr_t owner) {
  static_assert(std::is_same_v<decltype(&VelkonKitSettingsDialog), TKitShowDialogProc>);
  if (table == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return kdFailed;
  try {
    QWidget* parent = QWidget::find(static_cast<WId>(owner));
    if (!kit::TSettingsDialog::Understands(*table)) {
      QMessageBox::warning(parent, "Настройка", QString::fromUtf8(kit::kTableNotUnderstoodText));
      return kdRefused;
    }
    kit::TSettingsDialog dialog(*table, parent);
    dialog.exec();
  } catch (const std::exception&) {
    // Nothing may cross into the module; the dialog has shown what it could.
    return kdFailed;
  }
  return kdDone;
}

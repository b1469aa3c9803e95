#include "gui/window/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velkon {

bool InstallQtTranslations(QCoreApplication& app, const QString& folder) {
  // Dates and sizes in the file dialogs, and the language of file-type names, follow Qt's
  // default locale; the program's own numbers go through the C library's locale and stay as
  // the user's system writes them.
  QLocale::setDefault(QLocale(QString::fromLatin1(kProgramLanguage)));
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // The program speaks one language whatever the desktop's, so the catalogue follows the
  // program, not the system locale. "qtbase" holds the widgets' texts.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QString::fromLatin1(kProgramLanguage)), QStringLiteral("qtbase"),
                        QStringLiteral("_"), from) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace velkon

// Qt's own texts (the standard file dialog, its questions, the context menus of text fields) in
// the program's language, from the translations Qt installs (Debian: qt6-translations-l10n).
#pragma once

#include <QString>

class QCoreApplication;

namespace velkon {

// The language of the program's own texts.
inline constexpr const char* kProgramLanguage = "ru";

// Makes the program's language Qt's default locale and installs Qt's translation catalogue for
// it from Qt's translations folder (or from folder, when given). False when there is no
// catalogue: Qt's texts then stay English.
bool InstallQtTranslations(QCoreApplication& app, const QString& folder = QString());

}  // namespace velkon

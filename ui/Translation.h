#pragma once
// The window's language: the translation of the locale, from the first
// folder that holds one. English, the language of the texts in the code,
// needs none.

#include <QLocale>
#include <QStringList>

// The folders searched for "pramix_<language>.qm": the installed one
// (share/pramix/translations beside the executable's bin/) and the build's.
QStringList TranslationFolders(const QString& executableDirectory);

// Installs the translation of locale for the application (and Qt's own for
// its standard buttons, when the system has it); false when there is none.
bool InstallTranslation(const QLocale& locale, const QStringList& folders);

#include "ui/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList TranslationFolders(const QString& executableDirectory) {
    return {
        QDir(executableDirectory).absoluteFilePath(QStringLiteral("../share/pramix/translations")),
        QStringLiteral(PRAMIX_BUILD_TRANSLATIONS)};
}

bool InstallTranslation(const QLocale& locale, const QStringList& folders) {
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    for (const QString& folder : folders) {
        auto* own = new QTranslator(QCoreApplication::instance());
        if (own->load(locale, QStringLiteral("pramix"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(own);
            return true;
        }
        delete own;
    }
    return false;
}

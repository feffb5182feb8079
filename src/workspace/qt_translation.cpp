/*
 * Installs Qt's own Spanish texts in the application, looking first in Qt's translations folder
 * and then in "translations" beside the executable.
 */
#include "workspace/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace qz {

QTranslator* install_qt_spanish(QCoreApplication& application) {
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&application);
        if (translator->load(QStringLiteral("qtbase_es"), folder) &&
            QCoreApplication::installTranslator(translator))
            return translator;
        // Neither loaded nor installed: deleted now rather than left with its parent, the
        // application.
        delete translator;
    }
    return nullptr;
}

}  // namespace qz

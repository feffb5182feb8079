#include "workspace/app/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace qz {

namespace {

// qtbase_es with the few words it leaves in English: the file dialog's "Tipo" column names a
// folder, a file or a drive through a context the Spanish file does not carry.
class QtSpanish : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            const struct {
                const char* english;
                const char* spanish;
            } words[] = {{"Folder", "Carpeta"}, {"File Folder", "Carpeta"},
                         {"File", "Archivo"},   {"%1 File", "Archivo %1"},
                         {"Drive", "Unidad"},   {"Shortcut", "Acceso directo"},
                         {"Alias", "Alias"},    {"Unknown", "Desconocido"}};
            for (const auto& w : words)
                if (qstrcmp(source, w.english) == 0) return QString::fromUtf8(w.spanish);
        }
        return QTranslator::translate(context, source, disambiguation, n);
    }
};

}  // namespace

QTranslator* install_qt_spanish(QCoreApplication& application) {
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString& folder : folders) {
        auto* translator = new QtSpanish(&application);
        if (translator->load(QStringLiteral("qtbase_es"), folder) &&
            QCoreApplication::installTranslator(translator))
            return translator;
        delete translator;
    }
    return nullptr;
}

}  // namespace qz

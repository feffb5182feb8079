#include "workspace/common/file_kind.h"

#include <QFile>
#include <QFileInfo>

#include "maps/tune/tune_import.h"
#include "text/qt/qt_path.h"

namespace qz {

FileKind file_kind(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) return FileKind::unknown;
    const QString suffix = info.suffix().toLower();
    // A dashboard is JSON too: its own extension tells it from a JSON map.
    if (suffix == "qzdash") return FileKind::dashboard;
    if (is_xml_tune_file(to_fs_path(file))) return FileKind::map;
    if (suffix == "bin") return FileKind::map;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return FileKind::unknown;
    // The first character that is not blank (after a UTF-8 byte-order mark) tells JSON maps
    // from definitions: "{" opens a map, a section or a comment opens a definition.
    QByteArray head = f.read(4096);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    // Logs are text tables whose comment lines may start like a definition's: a log's own
    // extension decides, unless the content is a JSON map.
    if ((suffix == "csv" || suffix == "msl" || suffix == "tsv") && !head.trimmed().startsWith('{'))
        return FileKind::log;
    for (const char c : head) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '{') return FileKind::map;
        if (c == '[' || c == ';' || c == '#') return FileKind::definition;
        break;
    }
    if (suffix == "msq") return FileKind::map;  // a broken map still gets its own message
    if (suffix == "ini") return FileKind::definition;
    // A text file that is neither map nor definition: a log, if its reader finds a header.
    if (suffix == "log" || suffix == "txt") return FileKind::log;
    return FileKind::unknown;
}

}  // namespace qz

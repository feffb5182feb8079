#pragma once
// What a file given to the window (dropped on it, named on the command line, chosen from the
// recent files) is, by its content as the tune import decides: the extension alone can lie.

#include <QString>

namespace qz {

enum class FileKind { map, definition, log, dashboard, unknown };

FileKind file_kind(const QString& file);

}  // namespace qz

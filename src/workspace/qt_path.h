#pragma once
// A path chosen in a dialog, as the file functions take it: wide on Windows so that no name is
// squeezed through the local code page, UTF-8 elsewhere.

#include <QString>
#include <filesystem>

namespace qz {

inline std::filesystem::path to_fs_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(path.toStdString());
#endif
}

}  // namespace qz

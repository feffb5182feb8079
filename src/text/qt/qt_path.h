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

// The other way, for showing a path or keeping it in the settings.
inline QString from_fs_path(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace qz

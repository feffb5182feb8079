#pragma once
// The core's texts are UTF-8; this is the one way they become Qt's strings.

#include <QString>
#include <string_view>

namespace qz {

inline QString to_qstring(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace qz

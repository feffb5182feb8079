#pragma once

#include <QString>

namespace qz {

inline const QString APP_NAME = QStringLiteral("QZ MOTOR GARAGE");
inline const QString VERSION = QStringLiteral("0.1.0");

// The "assets" folder beside the running program, absolute, links resolved.
QString asset_dir();

}  // namespace qz

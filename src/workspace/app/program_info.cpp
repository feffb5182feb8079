#include "workspace/app/program_info.h"

#include <QCoreApplication>

#include "platform/asset_locator.h"
#include "text/qt/qt_path.h"

namespace qz {

QString asset_dir() {
    // Beside the program in the build folder, or in the data folder where it is installed.
    return QString::fromStdU16String(
        find_asset_dir(to_fs_path(QCoreApplication::applicationDirPath())).u16string());
}

}  // namespace qz

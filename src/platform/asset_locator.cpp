#include "platform/asset_locator.h"

#include <system_error>

// The build passes the path that its install rules use; this is their default layout.
#ifndef QZ_INSTALLED_ASSETS_FROM_PROGRAM
#define QZ_INSTALLED_ASSETS_FROM_PROGRAM "../share/qz-motor-garage"
#endif

namespace qz {

namespace fs = std::filesystem;

fs::path installed_assets_from_program() {
    return fs::path(QZ_INSTALLED_ASSETS_FROM_PROGRAM);
}

fs::path find_asset_dir(const fs::path& program_dir) {
    const fs::path beside = program_dir / "assets";
    for (const fs::path& candidate : {beside, program_dir / installed_assets_from_program()}) {
        // Unreadable or odd entries are passed over, never thrown at start-up.
        std::error_code error;
        if (!fs::is_directory(candidate, error)) continue;
        const fs::path resolved = fs::canonical(candidate, error);
        if (!error) return resolved;
    }
    return beside.lexically_normal();
}

}  // namespace qz

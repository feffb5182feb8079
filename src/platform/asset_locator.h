#pragma once
// Where the program's shipped files (splash picture, sample definition) are: in "assets" beside
// the program when it runs from its build folder, in the shared data folder once it is installed.

#include <filesystem>

namespace qz {

// The installed data folder as seen from the folder the installed program lives in
// ("../share/qz-motor-garage" in the usual layout, where programs go to bin/).
std::filesystem::path installed_assets_from_program();

// The first existing folder among "<program_dir>/assets" and
// "<program_dir>/<installed_assets_from_program()>", with links and ".." resolved. When neither
// exists, "<program_dir>/assets": a missing picture then reads as missing, never as an error.
std::filesystem::path find_asset_dir(const std::filesystem::path& program_dir);

}  // namespace qz

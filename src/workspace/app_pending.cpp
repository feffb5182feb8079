// Tabs and commands that are still empty frames: the map editor, the comparison, the definition
// loader, the manual and the about box.
#include "workspace/app.h"

namespace qz {

void App::_build_map() {}
void App::_build_compare() {}
void App::_build_help() {}
void App::open_map() {}
void App::save_map() {}
void App::load_definition() {}
void App::show_about() {}

}  // namespace qz

#pragma once
// The program's look: Qt's Fusion style with a sheet in the palette's colors.

class QWidget;

namespace qz {

// Gives `window` (and so its dialogs, which are its children) the Fusion style, owned by the
// window, and the program's sheet.
void apply_theme(QWidget& window);

}  // namespace qz

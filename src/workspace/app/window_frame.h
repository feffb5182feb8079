#pragma once
// The frame around the window's tabs: the header (the logo, the status line and the connection
// bar) and the footer (the fixed text, the hover line and the port line). Both only show what the
// status lines say.

class QFrame;
class QWidget;

namespace qz {

class StatusLines;

QFrame* make_window_header(StatusLines& lines, QWidget* connection_bar);
QFrame* make_window_footer(StatusLines& lines);

}  // namespace qz

/*
 * Holds the current text of each line and announces every write, even one that repeats the same
 * text. Each setter stores before it emits, so a slot that calls the getters sees the new value.
 * Construction emits nothing: widgets read their first text from the getters.
 */
#include "workspace/common/status_lines.h"

namespace qz {

StatusLines::StatusLines(QString status, QString hover, QString port_line, QString quick,
                         QObject* parent)
    : QObject(parent),
      status_(std::move(status)),
      hover_(std::move(hover)),
      port_line_(std::move(port_line)),
      quick_(std::move(quick)) {}

void StatusLines::set_status(const QString& text, Color color) {
    status_ = text;
    status_color_ = color;
    emit status_changed(status_, status_color_);
}

// Goes through set_status() so that listeners still receive text and color together.
void StatusLines::set_status_text(const QString& text) {
    set_status(text, status_color_);
}

void StatusLines::set_hover(const QString& text) {
    hover_ = text;
    emit hover_changed(hover_);
}

void StatusLines::set_port_line(const QString& text) {
    port_line_ = text;
    emit port_line_changed(port_line_);
}

void StatusLines::set_quick(const QString& text) {
    quick_ = text;
    emit quick_changed(quick_);
}

}  // namespace qz

#pragma once
// The four shared text lines of the window: the status line in the header, the hover line and the
// port line in the footer, and the quick-status box on the live panel. Parts write them here; the
// widgets that show them follow the signals.

#include <QObject>
#include <QString>

#include "widgets/palette.h"

namespace qz {

class StatusLines : public QObject {
    Q_OBJECT
public:
    StatusLines(QString status, QString hover, QString port_line, QString quick,
                QObject* parent = nullptr);

    const QString& status() const { return status_; }
    Color status_color() const { return status_color_; }
    const QString& hover() const { return hover_; }
    const QString& port_line() const { return port_line_; }
    const QString& quick() const { return quick_; }

public slots:
    // The status text and its color together, as every state change sets both.
    void set_status(const QString& text, Color color);
    // A new status text in the color the line already has.
    void set_status_text(const QString& text);
    void set_hover(const QString& text);
    void set_port_line(const QString& text);
    // Replaces the whole quick-status text.
    void set_quick(const QString& text);

signals:
    void status_changed(const QString& text, Color color);
    void hover_changed(const QString& text);
    void port_line_changed(const QString& text);
    void quick_changed(const QString& text);

private:
    QString status_;
    Color status_color_ = COLORS.muted;
    QString hover_;
    QString port_line_;
    QString quick_;
};

}  // namespace qz

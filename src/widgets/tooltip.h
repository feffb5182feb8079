#pragma once
// A hover note: after the pointer has rested on a widget for 450 ms, a small undecorated window
// with an explanatory text opens 12 px right of the widget's left edge and 5 px below its bottom
// edge; it closes when the pointer leaves. The note watches the widget's enter and leave events
// beside the widget's own handling, never instead of it, and is owned by the widget: attach it
// and keep no handle.
//
// States: idle (no delay, no window) → enter starts the delay → pending; a second enter restarts
// it; leave cancels it. When the delay runs out a viewable widget gets its one note window
// (shown); leave destroys it. Never more than one note window in the whole program.
//
// While pending or shown the note also watches the application: any mouse press, key press,
// wheel turn, focus change, move of a window, or a drop-down list or menu that opens closes it.
// It never opens while a popup is open, and its window is transparent to the pointer: a click
// on it reaches the widget beneath.

#include <string>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QFontMetrics;
class QWidget;

namespace qz {

class Tooltip : public QObject {
    Q_OBJECT
public:
    static constexpr int DELAY_MS = 450;
    static constexpr int WRAP_PIXELS = 280;
    // The object name of every note window.
    static constexpr char NOTE_NAME[] = "qz_hover_note";

    // Becomes a child of `widget`, so it lives exactly as long as the widget.
    Tooltip(QWidget* widget, std::string text);
    // A note removed before its widget takes its window with it.
    ~Tooltip() override;

    // The usual way: `Tooltip::attach(button, "…");` and forget it.
    static Tooltip* attach(QWidget* widget, std::string text) {
        return new Tooltip(widget, std::move(text));
    }

    // Pointer enter: (re)starts the delay.
    void schedule();
    // The delay ran out: opens the note unless it is open or the widget is not viewable.
    void show();
    // Pointer leave: cancels a pending delay and destroys the note window.
    void hide();

    QWidget* widget() const { return widget_; }
    const std::string& text() const { return text_; }
    // The text the next opening shows; a note already open keeps its text until it closes.
    void set_text(std::string text) { text_ = std::move(text); }
    // The note window while it is shown, else null.
    QWidget* window() const { return window_; }
    bool delay_pending() const { return delay_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches every event of the application while the note is pending or shown.
    void watch_application(bool on);
    bool closes_note(QObject* watched, QEvent* event) const;

    bool watching_ = false;
    QWidget* widget_;
    std::string text_;
    QPointer<QWidget> window_;
    QTimer delay_;
};

// Where the note's top-left corner goes, in screen pixels: 12 right of the widget's left edge and
// 5 below its bottom edge. Not moved to stay on the screen.
QPoint tooltip_position(const QWidget& widget);

// `text` broken between words into lines no wider than `width` pixels (a word wider than that
// alone is broken between characters); line feeds in the text are kept.
QStringList wrap_lines(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace qz

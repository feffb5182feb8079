/*
 * Exercises the hover note's life with real Qt widgets and a running event loop: when it opens,
 * where it sits, what closes it and who owns it. Tests either send an enter event and wait out the
 * delay, or call show() to skip the wait. They then look at window(), which is null while no note
 * is displayed, and count note windows by object name. Several checks follow a call with no event
 * processing between, so they also require closing to take effect at once.
 */
#include "widgets/tooltip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "widgets/scene.h"
#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::run_events_for;
using test::run_events_until;

// sendEvent calls the handler before returning, so the state can be checked on the next line, and
// the real pointer need not move.
void enter(QWidget& widget) {
    QEnterEvent event(QPointF(4, 4), QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)));
    QCoreApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

// findChildren searches by object name among the widget's descendants, which works because the
// note window has the annotated widget as its parent. A window left hidden but not destroyed would
// still be counted.
int note_windows(const QWidget& widget) {
    return int(widget.findChildren<QWidget*>(QStringLiteral("qz_hover_note")).size());
}

// A window with one annotated button-sized widget at a known place inside it.
struct Fixture {
    // Members are initialised in this order: the target needs the window and the note needs the
    // target. The raw pointers are not deleted here, since the window deletes its child and that
    // child takes the note with it.
    QWidget window;
    QWidget* target = new QWidget(&window);
    Tooltip* note = Tooltip::attach(target, "Vuelve a buscar puertos serie conectados.");

    Fixture() {
        window.setGeometry(100, 200, 400, 300);
        target->setGeometry(30, 40, 120, 28);
        // Shows the target too, as it already exists by now. Widgets that a test adds later need
        // their own show().
        window.show();
    }
};

TEST(Tooltip, EnterAndLeaveWithinTheDelayShowNothing) {
    Fixture f;
    enter(*f.target);
    EXPECT_TRUE(f.note->delay_pending());
    run_events_for(100);
    leave(*f.target);
    EXPECT_FALSE(f.note->delay_pending());
    // This wait must be longer than Tooltip::DELAY_MS; otherwise the checks would pass even if the
    // leave had cancelled nothing.
    run_events_for(600);
    EXPECT_EQ(f.note->window(), nullptr);
    EXPECT_EQ(note_windows(*f.target), 0);
}

TEST(Tooltip, RestingOpensOneNoteBelowTheWidgetAndLeaveClosesIt) {
    Fixture f;
    enter(*f.target);
    ASSERT_TRUE(run_events_until([&] { return f.note->window() != nullptr; }));
    QWidget* window = f.note->window();
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parent(), f.target);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);

    const QPoint widget_corner = f.target->mapToGlobal(QPoint(0, 0));
    // 12 to the right of the widget's left edge and 5 below its bottom, the widget being 28 high.
    // With the target's corner at screen position (130, 240), the note opens at (142, 273).
    EXPECT_EQ(window->pos(), widget_corner + QPoint(12, 28 + 5));
    EXPECT_EQ(tooltip_position(*f.target), widget_corner + QPoint(12, 33));

    // The label sits inside a one-pixel border of the window.
    auto* label = window->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), window->rect().adjusted(1, 1, -1, -1));
    EXPECT_EQ(label->text(), "Vuelve a buscar puertos serie conectados.");

    // Entering again while shown never opens a second window.
    enter(*f.target);
    run_events_for(600);
    EXPECT_EQ(f.note->window(), window);
    EXPECT_EQ(note_windows(*f.target), 1);

    leave(*f.target);
    // No events run between the leave and these checks, so the window must be gone by the time the
    // handler returns; a deferred deletion would still be counted.
    EXPECT_EQ(f.note->window(), nullptr);
    EXPECT_EQ(note_windows(*f.target), 0);
    // A leave with nothing pending or shown changes nothing.
    leave(*f.target);
    EXPECT_FALSE(f.note->delay_pending());
}

TEST(Tooltip, SecondEnterRestartsTheDelay) {
    Fixture f;
    enter(*f.target);
    run_events_for(300);
    enter(*f.target);
    QElapsedTimer since_second_enter;
    since_second_enter.start();
    EXPECT_EQ(f.note->window(), nullptr);
    ASSERT_TRUE(run_events_until([&] { return f.note->window() != nullptr; }));
    // Had the first enter's delay kept running, the note would have opened about 300 ms too early
    // for this check.
    EXPECT_GE(since_second_enter.elapsed(), Tooltip::DELAY_MS);
    EXPECT_EQ(note_windows(*f.target), 1);
}

TEST(Tooltip, NothingForAWidgetThatIsNoLongerViewable) {
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* target = new QLabel("RPM", first);
    tabs.addTab(first, "uno");
    tabs.addTab(second, "dos");
    Tooltip* note = Tooltip::attach(target, "Vigila el ralentí y cambios bruscos.");
    tabs.show();
    enter(*target);
    tabs.setCurrentIndex(1);  // switched away with no leave reaching the widget
    run_events_for(600);
    EXPECT_EQ(note->window(), nullptr);

    // Calls show() directly, so the visibility check has to be in show() itself and not only in
    // the handling of enter and leave.
    note->show();  // the delay running out on a hidden widget
    EXPECT_EQ(note->window(), nullptr);
    EXPECT_EQ(note_windows(*target), 0);
}

TEST(Tooltip, OwnedByTheWidget) {
    auto* widget = new QWidget;
    QPointer<Tooltip> note = Tooltip::attach(widget, "texto");
    widget->show();
    note->show();
    QPointer<QWidget> window = note->window();
    // A QPointer turns null when its object is destroyed. Both must be seen set first, or the null
    // checks after the delete would prove nothing.
    ASSERT_TRUE(window);
    delete widget;
    EXPECT_FALSE(note);
    EXPECT_FALSE(window);

    // Removing a shown note alone closes its window too.
    QWidget other;
    other.show();
    auto* removed = Tooltip::attach(&other, "texto");
    removed->show();
    QPointer<QWidget> left_over = removed->window();
    ASSERT_TRUE(left_over);
    // The window is a child of the widget, not of the note, so Qt's parent ownership does not
    // remove it here; the note has to destroy it itself.
    delete removed;
    EXPECT_FALSE(left_over);
}

// Whatever the user does next closes the note: it never stays on screen over other widgets.
TEST(Tooltip, AnyPressKeyPopupMoveOrFocusChangeClosesTheNote) {
    // Each row does one thing while a note is showing. To cover another way of closing it, add a
    // row; the loop below does the setup and the checks.
    const struct {
        const char* what;
        std::function<void(Fixture&, QWidget& other)> act;
    } actions[] = {
        {"press elsewhere",
         [](Fixture&, QWidget& other) { QTest::mousePress(&other, Qt::LeftButton); }},
        {"press on the widget",
         [](Fixture& f, QWidget&) { QTest::mousePress(f.target, Qt::LeftButton); }},
        {"key press", [](Fixture& f, QWidget&) { QTest::keyClick(&f.window, Qt::Key_A); }},
        {"window moves",
         [](Fixture& f, QWidget&) { f.window.move(f.window.pos() + QPoint(60, 0)); }},
        {"focus moves",
         [](Fixture&, QWidget& other) {
             // Sent directly, so the row does not depend on the desktop giving the test window
             // real keyboard focus.
             QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
             QCoreApplication::sendEvent(&other, &in);
         }},
        {"menu opens",
         [](Fixture& f, QWidget&) {
             auto* menu = new QMenu(&f.window);
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->addAction("Escala automática");
             // popup() returns at once, whereas exec() would block the test until the menu closed.
             menu->popup(f.window.mapToGlobal(QPoint(200, 150)));
         }},
        {"drop-down list opens",
         [](Fixture& f, QWidget&) {
             auto* combo = new QComboBox(&f.window);
             combo->addItems({"/dev/ttyUSB0", "SIM"});
             combo->show();
             combo->showPopup();
         }},
    };
    for (const auto& action : actions) {
        // A new fixture for each row, so no action finds a window moved or a note closed by the
        // one before.
        Fixture f;
        auto* other = new QLineEdit(&f.window);
        other->setGeometry(200, 40, 120, 24);
        other->show();
        f.note->show();
        ASSERT_NE(f.note->window(), nullptr) << action.what;
        action.act(f, *other);
        // Lets events that the action left queued arrive before the note is checked.
        run_events_for(50);
        EXPECT_EQ(f.note->window(), nullptr) << action.what;
        EXPECT_EQ(note_windows(*f.target), 0) << action.what;
        // An open popup keeps notes from opening, so one left over would make the next row fail at
        // its show().
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
}

// With a menu or list open the pointer is over the popup: no note opens beneath it.
TEST(Tooltip, NeverOpensWhileAPopupIsOpen) {
    Fixture f;
    // Declared after the fixture so that it is destroyed first. In the other order the window
    // would delete its child menu, which lives on the stack.
    QMenu menu(&f.window);
    menu.addAction("Escala automática");
    menu.popup(f.window.mapToGlobal(QPoint(200, 150)));
    ASSERT_TRUE(run_events_until([] { return QApplication::activePopupWidget() != nullptr; }));
    enter(*f.target);
    run_events_for(600);
    EXPECT_EQ(f.note->window(), nullptr);
    f.note->show();
    EXPECT_EQ(f.note->window(), nullptr);
    menu.close();
    run_events_for(20);
    // The same call that was refused above now works, which shows that the open menu was the
    // reason.
    f.note->show();
    EXPECT_NE(f.note->window(), nullptr);
}

// Only one note shows in the whole program, and it never takes a click.
TEST(Tooltip, OneNoteAtATimeThatTakesNoClick) {
    Fixture f;
    auto* second = new QWidget(&f.window);
    second->setGeometry(30, 120, 120, 28);
    second->show();
    Tooltip* second_note = Tooltip::attach(second, "Otro texto");
    f.note->show();
    QPointer<QWidget> first_window = f.note->window();
    ASSERT_TRUE(first_window);
    EXPECT_TRUE(first_window->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(first_window->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(first_window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    second_note->show();
    // Null, not just hidden: opening the second note must destroy the first window before show()
    // returns.
    EXPECT_FALSE(first_window);
    EXPECT_EQ(f.note->window(), nullptr);
    ASSERT_NE(second_note->window(), nullptr);
    int notes = 0;
    // Looks through the whole application and not under one widget, so a note belonging to any
    // target is counted.
    for (QWidget* top : QApplication::topLevelWidgets())
        notes += top->objectName() == QLatin1String(Tooltip::NOTE_NAME);
    EXPECT_EQ(notes, 1);
}

TEST(Tooltip, LongTextWrapsIntoLeftJustifiedLinesOfAtMost280Pixels) {
    const QString text =
        "Estimación orientativa usando RPM, MAP y AFR. Supuestos visibles: motor 2,0 L y 85% VE. "
        "No sustituye un dinamómetro.";
    const QFontMetrics metrics(to_qfont(Font{"Arial", 9, false}, 96.0 / 72.0));
    const QStringList lines = wrap_lines(text, metrics, Tooltip::WRAP_PIXELS);
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 280) << line.toStdString();
    // Joining with single spaces restores the text, so each break replaces exactly one space and
    // no word is lost or split.
    EXPECT_EQ(lines.join(' '), text);

    // 200 letters with no space to break at: the word itself must be cut, and joining the pieces
    // with nothing between them must give it back whole.
    const QStringList cut = wrap_lines(QString(200, QChar('W')), metrics, 280);
    EXPECT_GT(cut.size(), 1);
    for (const QString& line : cut) EXPECT_LE(metrics.horizontalAdvance(line), 280);
    EXPECT_EQ(cut.join(QString()), QString(200, QChar('W')));

    Fixture f;
    Tooltip* note = Tooltip::attach(f.target, text.toStdString());
    note->show();
    ASSERT_NE(note->window(), nullptr);
    // At most 306: 280 of text, 10 on either side, a one-pixel border on both edges and 4 to
    // spare.
    EXPECT_LE(note->window()->width(), 280 + 2 * 10 + 2 + 4);
    EXPECT_GT(note->window()->height(), 2 * metrics.height());
}

}  // namespace
}  // namespace qz

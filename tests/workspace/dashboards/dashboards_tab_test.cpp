/*
 * Drives a DashboardsTab through its own calls, its child widgets and simulated mouse and drop
 * events, then compares the dashboard, the undo stack, the view and the status line with what they
 * should be. The fixture hands the tab a dialog double and a set of status lines and starts on an
 * empty dashboard in edit mode. Edits go in through the tab, land on its undo stack and show in
 * its view; samples go in as snapshots and come out as status text. Answers to the file dialogs
 * have to be queued before the call that asks for them. A disabled test draws pictures to be
 * looked at by hand.
 */
#include "workspace/dashboards/dashboards_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "dashboards/dashboard_defaults.h"
#include "telemetry/sample_channels.h"
#include "widgets/dashboard_view.h"
#include "workspace/common/fake_dialogs.h"
#include "workspace/common/status_lines.h"

namespace qz {
namespace {

// The tab is built from dialogs and lines, so those two have to stay declared above it: members
// are built in the order of declaration and destroyed in reverse.
class DashboardsTabTest : public ::testing::Test {
protected:
    test::FakeDialogs dialogs;
    // The first of the four texts is what status() gives until something else is written; the
    // alarm test expects it back once the alarm is over.
    StatusLines lines{"DESCONECTADO", "", "", ""};
    DashboardsTab tab{dialogs, lines};

    // The tab already holds a standard dashboard when it is built, so this one is the second, and
    // tests that count dashboards have to count both.
    void SetUp() override {
        tab.new_dashboard();  // an empty one, in edit mode
    }
    std::size_t widget_count() const { return tab.current_dashboard().widgets.size(); }
};

// Every kind of edit is one step back and one step forward again.
TEST_F(DashboardsTabTest, EveryEditIsUndoneAndRedoneAsOneStep) {
    ASSERT_TRUE(tab.edit_mode());
    // add_widget gives back an optional index, empty when the widget is refused. The later calls
    // name the widget by that index.
    const auto dial = tab.add_widget(WidgetKind::dial, 0.1, 0.1);
    ASSERT_TRUE(dial);
    const auto lamp = tab.add_widget(WidgetKind::lamp, 0.5, 0.5);
    ASSERT_TRUE(lamp);
    // A changed copy of the lamp, which was added second and so sits at index 1. The tab knows
    // nothing of the changes until configure_widget gets the copy.
    DashboardWidget hot = tab.current_dashboard().widgets[1];
    hot.condition = "clt > 100";
    hot.on_text = "CALIENTE";
    hot.alarm = true;

    // The rows run in order on one dashboard, each on what the row before left. The delete comes
    // after the last row that uses a stored index, since an index taken before a removal need not
    // fit afterwards.
    const struct {
        const char* what;
        std::function<bool()> edit;
    } edits[] = {
        {"move", [&] { return tab.place_widget(*dial, QRectF(0.5, 0.25, 0.2, 0.3)); }},
        {"resize", [&] { return tab.place_widget(*dial, QRectF(0.5, 0.25, 0.4, 0.5)); }},
        {"copy", [&] { return tab.copy_widget(*dial).has_value(); }},
        {"configure", [&] { return tab.configure_widget(*lamp, hot); }},
        {"delete", [&] { return tab.delete_widget(*dial); }},
        {"add", [&] { return tab.add_widget(WidgetKind::graph).has_value(); }},
    };
    for (const auto& e : edits) {
        // Both states are kept as copies, so that they can still be compared after undo and redo
        // have changed the tab's own dashboard.
        const Dashboard before = tab.current_dashboard();
        const int steps = tab.undo_stack()->count();
        ASSERT_TRUE(e.edit()) << e.what;
        const Dashboard after = tab.current_dashboard();
        // An edit that reported success without changing anything would pass the undo and redo
        // checks below, so the difference is checked first.
        EXPECT_NE(after, before) << e.what;
        // One user action has to be one command: an edit pushed as two would need two undos to get
        // back to the state before.
        EXPECT_EQ(tab.undo_stack()->count(), steps + 1) << e.what;
        EXPECT_EQ(tab.view()->dashboard(), after) << e.what;  // the view shows it at once
        tab.undo_stack()->undo();
        EXPECT_EQ(tab.current_dashboard(), before) << e.what;
        EXPECT_EQ(tab.view()->dashboard(), before) << e.what;
        // The redo is checked like the undo, and it also leaves the edit in place for the next row
        // to build on.
        tab.undo_stack()->redo();
        EXPECT_EQ(tab.current_dashboard(), after) << e.what;
    }
    // Places snap to the grid and stay on the canvas.
    tab.place_widget(0, QRectF(0.987, -0.2, 0.33, 0.3));
    // The place asked for runs off the canvas twice: y is -0.2, and x 0.987 plus width 0.33 would
    // end at 1.317. The top has to come back to 0 and the right edge to 1 at most, give or take
    // rounding.
    const DashboardWidget& w = tab.current_dashboard().widgets[0];
    EXPECT_DOUBLE_EQ(w.y, 0.0);
    EXPECT_LE(w.x + w.width, 1.0 + 1e-12);
    // The width counted in grid cells leaves no fraction of a cell; the tolerance takes up the
    // rounding of the division.
    EXPECT_NEAR(std::fmod(w.width / GRID_X, 1.0), 0.0, 1e-9);
}

// Outside edit mode nothing changes, from the mouse or from a command.
TEST_F(DashboardsTabTest, OutsideEditModeNothingMoves) {
    ASSERT_TRUE(tab.add_widget(WidgetKind::digital, 0.1, 0.1));
    tab.set_edit_mode(false);
    const Dashboard before = tab.current_dashboard();
    const int steps = tab.undo_stack()->count();
    EXPECT_FALSE(tab.add_widget(WidgetKind::dial));
    EXPECT_FALSE(tab.place_widget(0, QRectF(0.5, 0.5, 0.2, 0.2)));
    EXPECT_FALSE(tab.copy_widget(0));
    EXPECT_FALSE(tab.delete_widget(0));
    // The title really differs, so the refusal below cannot come from there being nothing to
    // change.
    DashboardWidget changed = before.widgets[0];
    changed.title = "Otro";
    EXPECT_FALSE(tab.configure_widget(0, changed));
    // A drag on the view: no selection, no move.
    tab.view()->resize(800, 450);
    // Widgets are placed in fractions of the canvas, and widget_rect turns them into pixels for
    // the view's present size. The resize therefore has to come before it, or the press would miss
    // the widget.
    const QRect at = widget_rect(before.widgets[0], tab.view()->size());
    QTest::mousePress(tab.view(), Qt::LeftButton, {}, at.center());
    QTest::mouseRelease(tab.view(), Qt::LeftButton, {}, at.center() + QPoint(200, 100));
    EXPECT_FALSE(tab.view()->selected());
    EXPECT_EQ(tab.current_dashboard(), before);
    EXPECT_EQ(tab.undo_stack()->count(), steps);

    // In edit mode the same drag (a quarter of the width) moves it, as one undoable step.
    tab.set_edit_mode(true);
    // The size is set once more after the change of mode, because the sums below hold only for a
    // view 800 pixels wide.
    tab.view()->resize(800, 450);
    const QRect now = widget_rect(before.widgets[0], tab.view()->size());
    QTest::mousePress(tab.view(), Qt::LeftButton, {}, now.center());
    QTest::mouseRelease(tab.view(), Qt::LeftButton, {}, now.center() + QPoint(200, 100));
    // selected() gives an optional index. This compares it with index 0, the first widget, and is
    // not a test for an empty selection.
    EXPECT_EQ(tab.view()->selected(), 0);
    EXPECT_EQ(tab.view()->size(), QSize(800, 450));
    // 200 of 800 pixels is 0.25 of the width. The drop snaps to the grid, so the result may be off
    // by up to one cell.
    EXPECT_NEAR(tab.current_dashboard().widgets[0].x, before.widgets[0].x + 0.25, GRID_X);
    EXPECT_EQ(tab.undo_stack()->count(), steps + 1);
}

// A kind dragged from the palette lands where it is dropped, as one undoable step; outside edit
// mode, or with anything but a palette kind, the canvas takes nothing.
TEST_F(DashboardsTabTest, APaletteKindDroppedOnTheCanvasLandsThere) {
    tab.view()->resize(800, 450);
    // Sends the enter and drop events straight to the view, without a real drag, and tells whether
    // both were accepted. The events hold just a pointer to data, which is enough here because
    // sendEvent delivers them before it returns.
    auto drop = [&](const QByteArray& kind, QPoint at) {
        QMimeData data;
        data.setData(WIDGET_KIND_MIME, kind);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tab.view(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tab.view(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    // The middle of an 800 by 450 view: 400/800 and 225/450 both give 0.5, which is where the
    // widget's corner is expected, within one cell of the grid.
    EXPECT_TRUE(drop("vbar", QPoint(400, 225)));
    ASSERT_EQ(widget_count(), 1u);
    const DashboardWidget& added = tab.current_dashboard().widgets[0];
    EXPECT_EQ(added.kind, WidgetKind::vertical_bar);
    EXPECT_NEAR(added.x, 0.5, GRID_X);
    EXPECT_NEAR(added.y, 0.5, GRID_Y);
    EXPECT_EQ(tab.view()->selected(), 0);
    EXPECT_EQ(tab.undo_stack()->count(), 1);

    // The MIME type is the right one and edit mode is on, so it is the kind inside the data that
    // gets this drop refused.
    EXPECT_FALSE(drop("no_such_kind", QPoint(100, 100)));
    tab.set_edit_mode(false);
    EXPECT_FALSE(drop("vbar", QPoint(100, 100)));
    EXPECT_EQ(widget_count(), 1u);
    tab.set_edit_mode(true);
    tab.undo_stack()->undo();
    // A single undo empties the canvas, so the two refused drops have left no step of their own on
    // the stack.
    EXPECT_EQ(widget_count(), 0u);
}

// Two tabs act as two runs of the program: the first saves into the settings, the second restores
// from them. The dashboard with a file comes back with its path, and the one without a file comes
// back by its content.
TEST_F(DashboardsTabTest, SavedDashboardsAreReopenedAfterARestart) {
    QTemporaryDir dir;
    ASSERT_TRUE(tab.add_widget(WidgetKind::vertical_bar, 0.2, 0.2));
    const QString path = dir.filePath("banco.qzdash");
    dialogs.save_answers.push_back(dir.filePath("banco"));  // the suffix is added
    tab.save_file();
    EXPECT_EQ(tab.current_path(), path);
    EXPECT_TRUE(tab.undo_stack()->isClean());
    // Copied now, because new_dashboard puts another dashboard in front and current_dashboard()
    // then speaks of that one.
    const Dashboard saved = tab.current_dashboard();
    // A second dashboard, never saved, is remembered too.
    tab.new_dashboard();
    ASSERT_TRUE(tab.add_widget(WidgetKind::label));
    const Dashboard unsaved = tab.current_dashboard();

    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    tab.set_alarm_sound(true);
    tab.save(settings);
    settings.sync();

    test::FakeDialogs other_dialogs;
    StatusLines other_lines{"", "", "", ""};
    // The second tab gets dialogs and status lines of its own, so what it knows of the first can
    // come only through the settings and the saved file.
    DashboardsTab again(other_dialogs, other_lines);
    again.restore(settings);
    ASSERT_EQ(again.dashboard_count(), 3);  // the default, the saved one and the unsaved one
    // The dashboard in front when the settings were saved was the third, at index 2, and it is in
    // front again.
    EXPECT_EQ(again.current_index(), 2);
    EXPECT_EQ(again.current_dashboard(), unsaved);
    EXPECT_TRUE(again.alarm_sound());
    // The order of opening is kept too: the default at 0, the saved one at 1, the unsaved one at
    // 2.
    again.set_current_index(1);
    EXPECT_EQ(again.current_dashboard(), saved);
    EXPECT_EQ(again.current_path(), path);
}

// A refused file is told in one box and adds no dashboard, not even an empty one for the part that
// could be read.
TEST_F(DashboardsTabTest, ABrokenFileIsRefusedWithItsMessageAndNothingChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("roto.qzdash");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "{\n  \"version\": 1,\n  \"canvas\": {\"width\": 1920, \"height\": 1080},\n"
        "  \"widgets\": [ {\"kind\": \"dial\" ]\n}\n");
    // Closed before the tab reads it, because QFile buffers its writes and the bytes might not be
    // on disk yet.
    file.close();
    const int count = tab.dashboard_count();
    dialogs.open_answers.push_back(path);
    tab.open_file();
    EXPECT_EQ(tab.dashboard_count(), count);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Tablero no válido");
    // The check stops at the word for the column, so the exact column the parser reports is left
    // open.
    EXPECT_TRUE(dialogs.boxes[0].text.contains("(línea 4, columna"))
        << dialogs.boxes[0].text.toStdString();
}

// A snapshot drives the widgets; a channel entering its danger band writes one status line.
TEST_F(DashboardsTabTest, AnAlarmWritesTheStatusLineOnce) {
    tab.set_edit_mode(false);
    tab.close_current();  // back to the standard dashboard
    ASSERT_EQ(tab.dashboard_count(), 1);
    // Builds a snapshot of one valid sample. Between two of them just clt and the time differ, so
    // a change in the status line has to come from those and not from another channel.
    auto snapshot_with_clt = [](double clt, double t) {
        SampleBuffer::Snapshot s;
        Sample sample;
        sample.valid = true;
        sample.timestamp = t;
        sample.clt = clt;
        sample.rpm = 900;
        sample.map = 40;
        sample.tps = 3;
        sample.afr = 14.7;
        sample.battery = 13.8;
        sample.delivered = LINE_PROFILE_CHANNELS;
        s.recent.push_back(sample);
        // The counters are filled by hand to agree with the single sample in recent.
        s.count = s.total = 1;
        return s;
    };
    // The values stand on both sides of the danger band: 90 and 95 lie outside it, 108 and above
    // inside. The times keep rising from one snapshot to the next, as in a live session.
    tab.show_snapshot(snapshot_with_clt(90, 1));
    EXPECT_EQ(lines.status(), "DESCONECTADO");
    tab.show_snapshot(snapshot_with_clt(108, 2));
    EXPECT_EQ(lines.status(), "ALARMA · CLT 108 °C");
    EXPECT_EQ(lines.status_color(), COLORS.red);
    // Back out of the danger band: the line says again what it said before the alarm.
    tab.show_snapshot(snapshot_with_clt(95, 3));
    EXPECT_EQ(lines.status(), "DESCONECTADO");
    EXPECT_NE(lines.status_color(), COLORS.red);

    tab.show_snapshot(snapshot_with_clt(108, 4));
    EXPECT_EQ(lines.status(), "ALARMA · CLT 108 °C");
    // While it lasts the line follows the value, at the resolution its source gives it.
    tab.show_snapshot(snapshot_with_clt(111, 4.5));
    EXPECT_EQ(lines.status(), "ALARMA · CLT 111 °C");
    SampleBuffer::Snapshot resolved = snapshot_with_clt(112.34, 4.6);
    // One decimal is set for clt and the other channels stay empty. That is why 112.34 is written
    // as 112.3, while the snapshots without SampleChannels show whole degrees.
    std::array<std::optional<int>, CHANNEL_COUNT> standard{};
    standard[static_cast<std::size_t>(Channel::clt)] = 1;
    resolved.recent.back().channels = std::make_shared<const SampleChannels>(
        "ecu", std::vector<std::string>{}, std::vector<std::optional<int>>{}, standard);
    tab.show_snapshot(resolved);
    EXPECT_EQ(lines.status(), "ALARMA · CLT 112.3 °C");
    EXPECT_EQ(lines.status_color(), COLORS.red);
    // Another message takes the line while the alarm lasts. From here on the alarm may neither
    // follow the value nor bring back the old text, or it would wipe out the newer message.
    lines.set_status_text("OTRA COSA");
    tab.show_snapshot(snapshot_with_clt(109, 5));
    EXPECT_EQ(lines.status(), "OTRA COSA");  // still the same alarm: no new line
    tab.show_snapshot(snapshot_with_clt(95, 6));
    EXPECT_EQ(lines.status(), "OTRA COSA");  // written since: left as it is
}

// Full screen moves the view into a window of its own and out of edit mode, and leaving brings
// both back. The fixture starts in edit mode, so the last check shows that the earlier mode was
// restored.
TEST_F(DashboardsTabTest, FullScreenShowsTheDashboardAloneAndComesBack) {
    tab.toggle_full_screen();
    ASSERT_TRUE(tab.full_screen());
    EXPECT_NE(tab.view()->window(), tab.window());
    EXPECT_FALSE(tab.view()->edit_mode());
    tab.toggle_full_screen();
    EXPECT_FALSE(tab.full_screen());
    EXPECT_EQ(tab.view()->window(), tab.window());
    EXPECT_TRUE(tab.view()->edit_mode());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A widget added without a place lands in free space, never on top of another.
TEST_F(DashboardsTabTest, NewWidgetsLandInFreeSpace) {
    // The dial comes twice in a row: if a kind had one fixed starting place, the second would land
    // exactly on the first.
    for (const WidgetKind kind : {WidgetKind::dial, WidgetKind::dial, WidgetKind::digital,
                                  WidgetKind::horizontal_bar, WidgetKind::lamp})
        ASSERT_TRUE(tab.add_widget(kind));
    const auto& widgets = tab.current_dashboard().widgets;
    // k starts just past i, so each pair is compared once and no widget with itself; five widgets
    // make ten pairs.
    for (std::size_t i = 0; i < widgets.size(); ++i)
        for (std::size_t k = i + 1; k < widgets.size(); ++k) {
            const QRectF a(widgets[i].x, widgets[i].y, widgets[i].width, widgets[i].height);
            const QRectF b(widgets[k].x, widgets[k].y, widgets[k].width, widgets[k].height);
            // One of the two rectangles is shrunk by a hair on each side, so neighbours that share
            // an edge, or overlap through rounding alone, do not count as overlapping.
            EXPECT_FALSE(a.adjusted(1e-6, 1e-6, -1e-6, -1e-6).intersects(b)) << i << " " << k;
        }
}

// "Aplicar" after a channel change keeps the title and range just typed and takes the new
// channel's own only for the fields left as they were.
TEST_F(DashboardsTabTest, ApplyAfterAChannelChangeKeepsWhatWasTyped) {
    const auto dial = tab.add_widget(WidgetKind::dial, 0.1, 0.1);
    ASSERT_TRUE(dial);
    // The selection is what puts the dial into the settings panel, so it has to come before the
    // fields are read or changed.
    tab.view()->set_selected(*dial);
    auto* channel = tab.findChild<QComboBox*>("dashboard_channel");
    auto* title = tab.findChild<QLineEdit*>("dashboard_title");
    auto* units = tab.findChild<QLineEdit*>("dashboard_units");
    auto* maximum = tab.findChild<QDoubleSpinBox*>("dashboard_maximum");
    // findChild gives null when no child has that type and object name, so a renamed field stops
    // the test here and not at its first use.
    ASSERT_TRUE(channel && title && units && maximum);
    // Read before the channel changes, for the comparison at the end.
    const QString old_units = units->text();
    // The channel goes first and the typing after it. The units field is left alone on purpose, as
    // the one expected to take the new channel's value.
    channel->setCurrentText("clt");
    title->setText("Agua motor");
    maximum->setValue(130);
    tab.findChild<QPushButton*>("dashboard_apply")->click();
    const DashboardWidget& w = tab.current_dashboard().widgets[static_cast<std::size_t>(*dial)];
    EXPECT_EQ(w.channel, "clt");
    EXPECT_EQ(w.title, "Agua motor");
    EXPECT_EQ(w.maximum, 130);
    // The expected units come from the defaults function applied to a copy, so the test need not
    // be touched when the default does.
    DashboardWidget clt = w;
    apply_channel_defaults(clt, "clt", {});
    EXPECT_EQ(w.units, clt.units);  // left as rpm had it: the new channel's
    // Without this the check above would also pass if both channels had the same units and nothing
    // had been replaced.
    EXPECT_NE(QString::fromStdString(w.units), old_units);
}

// Run by hand (--gtest_also_run_disabled_tests): a dashboard edited in the tab, saved, reopened
// in a fresh tab and drawn live at 1920 × 1080 and 1366 × 768, written as PNGs into QZ_SHOT_DIR
// (or the current folder) to be looked at.
TEST(DashboardScreenshots, DISABLED_EditedDashboardAtTwoScreenSizes) {
    const char* env = std::getenv("QZ_SHOT_DIR");
    const QString dir = env ? env : ".";
    test::FakeDialogs dialogs;
    StatusLines lines{"DESCONECTADO", "", "", ""};
    DashboardsTab tab{dialogs, lines};
    ASSERT_TRUE(tab.open_path(QZ_TEST_DATA_DIR "/dashboards/bench_tuner.qzdash"));
    // Declares one further channel by name and units. The samples below carry its value, 420, as
    // the single entry of extra.
    tab.set_definition_channels({{"oilPressure"}, {"kPa"}, {}, {}, {}});
    tab.set_edit_mode(true);
    const auto dial = tab.add_widget(WidgetKind::dial, 0.72, 0.22);
    ASSERT_TRUE(dial);
    // The widget is copied, given the new channel's defaults and handed back through
    // configure_widget, so the change goes the same way as one made in the panel.
    DashboardWidget clt = tab.current_dashboard().widgets[static_cast<std::size_t>(*dial)];
    apply_channel_defaults(clt, "clt", {});
    ASSERT_TRUE(tab.configure_widget(*dial, clt));
    tab.place_widget(*dial, QRectF(0.72, 0.2, 0.27, 0.3));
    const auto copy = tab.copy_widget(1);
    ASSERT_TRUE(copy);
    DashboardWidget battery = tab.current_dashboard().widgets[static_cast<std::size_t>(*copy)];
    apply_channel_defaults(battery, "battery", {});
    ASSERT_TRUE(tab.configure_widget(*copy, battery));
    tab.place_widget(*copy, QRectF(0.25, 0.25, 0.2, 0.25));
    tab.set_edit_mode(false);
    const QString path = dir + "/edited.qzdash";
    ASSERT_TRUE(tab.save_to(path));

    DashboardsTab again{dialogs, lines};
    ASSERT_TRUE(again.open_path(path));
    // The channels are given to this tab as well, because the call above reached the first tab and
    // not this one.
    again.set_definition_channels({{"oilPressure"}, {"kPa"}, {}, {}, {}});
    std::vector<Sample> recent;
    // A hundred samples half a second apart, from 1000.0 to 1049.5. The sines run at different
    // speeds so that the traces can be told apart; rpm swings between about 1000 and 6000.
    for (int i = 0; i < 100; ++i) {
        Sample s;
        s.valid = true;
        s.timestamp = 1000.0 + i * 0.5;
        s.rpm = 3500 + 2500 * std::sin(i / 9.0);
        s.map = 60 + 30 * std::sin(i / 7.0);
        s.tps = 40 + 35 * std::sin(i / 5.0);
        // Held inside the danger band, so that the pictures show an alarm and the status check
        // below holds.
        s.clt = 108;
        s.afr = 13.9;
        s.battery = 13.6;
        s.delivered = LINE_PROFILE_CHANNELS;
        s.extra = std::make_shared<const std::vector<double>>(std::vector<double>{420.0});
        recent.push_back(s);
    }
    SampleBuffer::Snapshot snapshot;
    snapshot.recent = recent;
    again.show_snapshot(snapshot);
    EXPECT_EQ(lines.status(), "ALARMA · CLT 108 °C");
    // render draws at the size it is given, so the pictures do not depend on the size of a window
    // on the screen.
    for (QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        const QString name = QString("dashboard-%1x%2.png").arg(size.width()).arg(size.height());
        ASSERT_TRUE(again.view()->render(size).save(dir + "/" + name));
        std::printf("wrote %s\n", qPrintable(dir + "/" + name));
    }
    // The first tab still holds the edited dashboard. It goes back to edit mode with the dial
    // selected, so the last picture shows the tab as it looks while editing.
    tab.resize(1366, 768);
    tab.set_edit_mode(true);
    tab.view()->set_selected(*dial);
    tab.show();
    // Lets the pending layout and paint events run before the tab is grabbed.
    QCoreApplication::processEvents();
    ASSERT_TRUE(tab.grab().save(dir + "/dashboard-tab-editing-1366x768.png"));
}

}  // namespace
}  // namespace qz

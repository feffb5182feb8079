/*
 * Checks the log review on two levels: the functions that turn a log and a view state into
 * geometry, scenes and new states, and the widget that drives such a state from wheel, mouse and
 * channel list. The state holds the time span, the shown channels, the cursor, the placed markers
 * and the drag selection. Zooming, panning and choosing a span return a new state, so a test can
 * start several of them from the same one. Most tests use the synthetic log of wave_log; the two
 * disabled ones write pictures from the longer drive_log.
 */
#include "widgets/log_review_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "logs/log_replay.h"
#include "telemetry/sample_buffer.h"
#include "text/number_format.h"
#include "widgets/live_graph.h"
#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::items_of;

// `rows` rows 10 ms apart: RPM a slow wave between 1000 and 5000, AFR missing for the second
// tenth of the log, and a column no standard channel has.
std::shared_ptr<LogData> wave_log(std::size_t rows) {
    // The three columns and the time must grow together, one value a row, since a row is found by
    // the same index in each of them.
    auto log = std::make_shared<LogData>();
    log->columns = {{"RPM", "rpm", {}}, {"AFR", "AFR", {}}, {"EGT", "°C", {}}};
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = 0.01 * static_cast<double>(i);
        log->time.push_back(t);
        log->columns[0].values.push_back(static_cast<float>(3000 + 2000 * std::sin(t / 3)));
        // The gap is one unbroken run, rows / 10 up to but not including rows / 5, so AFR splits
        // into exactly two pieces. With 1000 rows it covers rows 100 to 199, 1.00 to 1.99 s.
        log->columns[1].values.push_back(i >= rows / 10 && i < rows / 5 ? NAN : 14.7f);
        log->columns[2].values.push_back(static_cast<float>(600 + i % 50));
    }
    log->markers.push_back({1.0, "MARK 000 - Manual"});
    return log;
}

// Matches any part of a text, so the searched part must be one that other texts in the scene do
// not contain when a test counts the results.
std::vector<TextItem> texts_with(const Scene& scene, const std::string& part) {
    std::vector<TextItem> found;
    for (const TextItem& t : items_of<TextItem>(scene))
        if (t.text.find(part) != std::string::npos) found.push_back(t);
    return found;
}

TEST(LogReview, PanelsStackWithOneTimeAxis) {
    // The margins are 64 on the left, 12 on the right, 8 above and 26 below. Three panels with two
    // gaps of 6 share the 566 pixels between, about 184.7 each.
    const LogReviewGeometry g = log_review_geometry(3, 800, 600);
    EXPECT_EQ(g.left, 64);
    EXPECT_EQ(g.right, 788);
    ASSERT_EQ(g.panels.size(), 3u);
    EXPECT_EQ(g.panels[0].top, 8);
    EXPECT_DOUBLE_EQ(g.panels[2].bottom, 600 - 26);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(g.panels[i].top - g.panels[i - 1].bottom, 6);
        EXPECT_DOUBLE_EQ(g.panels[i].bottom - g.panels[i].top,
                         g.panels[0].bottom - g.panels[0].top);
    }

    const auto log = wave_log(1000);
    const LogViewState state = initial_view(*log);
    EXPECT_EQ(state.channels, (std::vector<std::size_t>{0, 1, 2})) << "standard channels first";
    EXPECT_EQ(state.t0, 0.0);
    // The span ends at the last row's time, not at the row count: 1000 rows from 0 end at 9.99 s.
    EXPECT_DOUBLE_EQ(state.t1, 9.99);
    const Scene scene = log_traces_scene(*log, state, 800, 600);
    const auto frames = items_of<PolygonItem>(scene);
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Corner 0 of a frame is its top left and corner 2 its bottom right, so these two fix the
        // whole rectangle.
        EXPECT_EQ(frames[i].points[0], (Point{64, g.panels[i].top}));
        EXPECT_EQ(frames[i].points[2], (Point{788, g.panels[i].bottom}));
    }
    // The units stand in parentheses, which picks out the channel names from the other texts.
    const auto names = texts_with(scene, "(");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].text, "RPM (rpm)");
    EXPECT_EQ(names[0].color, Color::hex("#00A8FF"));
    EXPECT_EQ(names[2].text, "EGT (°C)");
    EXPECT_EQ(names[2].at.y, g.panels[2].top + 3);
    EXPECT_FALSE(texts_with(scene, "0 s").empty());
    EXPECT_FALSE(texts_with(scene, "8 s").empty());
}

// Every trace point lies inside its panel; a long log becomes two points per pixel column, and
// rows without a value break the line.
TEST(LogReview, TracesStayInTheirPanelsAndDecimate) {
    const auto log = wave_log(200000);
    LogViewState state = initial_view(*log);
    const Scene scene = log_traces_scene(*log, state, 700, 400);
    const LogReviewGeometry g = log_review_geometry(3, 700, 400);
    std::vector<LineItem> traces;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.color != COLORS.grid) traces.push_back(line);
    ASSERT_EQ(traces.size(), 4u) << "RPM, AFR in two pieces, EGT";
    // The frame runs from 64 to 688, which is 624 pixel columns with two points each, in place of
    // 200000 rows.
    EXPECT_EQ(traces[0].points.size(), 2u * 624u);
    for (std::size_t k = 0; k < traces.size(); ++k) {
        // AFR comes in two pieces, so traces 1 and 2 both belong to panel 1 and EGT, trace 3, to
        // panel 2.
        const std::size_t panel = k == 0 ? 0 : (k < 3 ? 1 : 2);
        for (const Point& p : traces[k].points) {
            ASSERT_GE(p.x, g.left);
            ASSERT_LE(p.x, g.right);
            ASSERT_GE(p.y, g.panels[panel].top);
            ASSERT_LE(p.y, g.panels[panel].bottom);
        }
    }
    // The gap in AFR: from a tenth to a fifth of the span.
    EXPECT_NEAR(traces[1].points.back().x, g.left + (g.right - g.left) * 0.1, 2.0);
    // The tolerance of two pixels leaves room for the decimation, which places points by pixel
    // column and not by row.
    EXPECT_NEAR(traces[2].points.front().x, g.left + (g.right - g.left) * 0.2, 2.0);

    // Zoomed in to 50 rows: the rows themselves (and one beyond each edge).
    state = span_view(state, *log, 99.9995, 100.495);
    const Scene close = log_traces_scene(*log, state, 700, 400);
    // EGT is the last channel, so its trace is the last line in the scene.
    const LineItem egt = items_of<LineItem>(close).back();
    EXPECT_EQ(egt.points.size(), 52u);
    EXPECT_EQ(egt.points.front().x, g.left) << "clipped to the frame";
    EXPECT_EQ(egt.points.back().x, g.right);
}

TEST(LogReview, CursorReadsEveryShownChannel) {
    const auto log = wave_log(1000);
    LogViewState state = initial_view(*log);
    state.cursor = 1.5;  // inside the AFR gap
    state.markers = {5.0};
    const Scene overlay = log_overlay_scene(*log, state, 800, 600);
    // The expected text is worked out from the wave itself: 3000 + 2000 * sin(0.5) is about
    // 3958.9, shown without decimals as 3959 rpm.
    const std::string rpm = text::fixed(3000 + 2000 * std::sin(1.5 / 3), 0) + " rpm";
    EXPECT_EQ(texts_with(overlay, " rpm").at(0).text, rpm);
    EXPECT_EQ(texts_with(overlay, "—").size(), 1u) << "AFR has no value there";
    EXPECT_EQ(texts_with(overlay, "t = 1.500 s").size(), 1u);
    EXPECT_EQ(texts_with(overlay, "MARK 000 - Manual").size(), 1u);
    EXPECT_EQ(texts_with(overlay, "M1").size(), 1u);
    // Two markers are in view, the log's own at 1.0 s and the placed one at 5.0 s, and two amber
    // lines are expected.
    const auto amber = [&] {
        std::size_t n = 0;
        for (const LineItem& l : items_of<LineItem>(overlay)) n += l.color == COLORS.amber;
        return n;
    }();
    EXPECT_EQ(amber, 2u);
}

TEST(LogReview, ZoomKeepsTheTimeUnderTheMouseAndStaysInTheLog) {
    const auto log = wave_log(1001);  // 0 to 10 s
    const LogViewState all = initial_view(*log);
    // The factor scales the distance from the anchor to each edge: 2.5 s before it becomes 1.25
    // and 7.5 s after it becomes 3.75, giving 1.25 to 6.25.
    const LogViewState closer = zoom_view(all, *log, 2.5, 0.5);
    EXPECT_DOUBLE_EQ(closer.t0, 1.25);
    EXPECT_DOUBLE_EQ(closer.t1, 6.25);
    // Zooming out a hundredfold would pass both ends of the log, so the span stops at the whole of
    // it.
    const LogViewState back = zoom_view(closer, *log, 2.5, 100.0);
    EXPECT_EQ(back.t0, 0.0);
    EXPECT_EQ(back.t1, 10.0);
    // The amount is in spans, not seconds: 2.0 times 5 s would end at 16.25, so the view is pushed
    // back to end at 10 with its width of 5 s kept.
    const LogViewState panned = pan_view(closer, *log, 2.0);
    EXPECT_DOUBLE_EQ(panned.t1, 10.0);
    EXPECT_DOUBLE_EQ(panned.t0, 5.0);
    // A span never gets narrower than a millisecond, however small the factor.
    const LogViewState tiny = zoom_view(all, *log, 3.0, 1e-9);
    EXPECT_NEAR(tiny.t1 - tiny.t0, 1e-3, 1e-12);
    // The ends may come in either order, as they do when a drag runs from right to left.
    const LogViewState chosen = span_view(all, *log, 7.0, 4.0);
    EXPECT_EQ(chosen.t0, 4.0);
    EXPECT_EQ(chosen.t1, 7.0);
}

TEST(LogReview, WidgetZoomsPicksChannelsAndPaints) {
    LogReviewView view;
    view.resize(900, 520);
    view.set_log(wave_log(5000), "prueba.csv");
    view.show();
    // Lets the layout run first, so the graph area has its final size before positions on it are
    // used.
    QApplication::processEvents();
    LogGraphArea* graph = view.graph();
    const double span = view.state().t1 - view.state().t0;

    // An angle of 120 is one notch of a common wheel; one notch towards closer leaves 0.8 of the
    // span.
    QWheelEvent wheel(QPointF(300, 100), graph->mapToGlobal(QPointF(300, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(graph, &wheel);
    EXPECT_NEAR(view.state().t1 - view.state().t0, span * 0.8, 1e-9);

    view.show_all();
    auto press = [&](QEvent::Type type, double x, Qt::MouseButton button) {
        // A release reports the button that went up but no button as still held, while a press and
        // a move report it as held, as Qt does for real input.
        QMouseEvent e(type, QPointF(x, 100), graph->mapToGlobal(QPointF(x, 100)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(graph, &e);
    };
    const LogReviewGeometry g = log_review_geometry(3, graph->draw_width(), graph->draw_height());
    // Both times are read before the drag, because the release zooms the view and the same pixels
    // then stand for other times.
    const double a = log_time_at(view.state(), g, 200);
    const double b = log_time_at(view.state(), g, 400);
    press(QEvent::MouseButtonPress, 200, Qt::LeftButton);
    press(QEvent::MouseMove, 400, Qt::LeftButton);
    // While the button is down the drag is just a selection; the release turns it into the new
    // span and clears it.
    ASSERT_TRUE(view.state().selection);
    press(QEvent::MouseButtonRelease, 400, Qt::LeftButton);
    EXPECT_NEAR(view.state().t0, a, 1e-9);
    EXPECT_NEAR(view.state().t1, b, 1e-9);
    EXPECT_FALSE(view.state().selection);

    auto* list = view.findChild<QListWidget*>("log_channels");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    // Unticking a row changes the shown channels at once. The state keeps column indexes, so EGT
    // stays 2 when AFR leaves.
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(view.state().channels, (std::vector<std::size_t>{0, 2}));

    const QImage image = graph->grab().toImage();
    const QColor blue = COLORS.blue.qcolor();
    int trace_pixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 70; x < image.width() - 20; ++x)
            trace_pixels += QColor(image.pixel(x, y)) == blue;
    EXPECT_GT(trace_pixels, 100) << "the RPM trace is drawn";
}

// A whole drive for the screenshots: idle, two pulls, a lift, idle again; AFR lost for three
// seconds.
std::shared_ptr<LogData> drive_log() {
    auto log = std::make_shared<LogData>();
    log->time_name = "Time";
    log->columns = {{"rpm", "rpm", {}}, {"map", "kPa", {}}, {"tps", "%", {}},
                    {"afr", "AFR", {}}, {"clt", "°C", {}},  {"dwell", "ms", {}}};
    // Sixty seconds at 50 rows a second.
    const std::size_t rows = 60 * 50;
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = static_cast<double>(i) / 50.0;
        const bool pull = (t > 12 && t < 22) || (t > 34 && t < 46);
        // The phase runs from 0 to 1 over the pull it belongs to, 10 s for the first and 12 s for
        // the second, and takes rpm from 1800 to 6400; at 17 s it is 0.5, about 4100 rpm. Outside
        // a pull it leaves that range but is not used.
        const double phase = t > 34 ? (t - 34) / 12 : (t - 12) / 10;
        const double rpm = pull ? 1800 + 4600 * phase : 850 + 30 * std::sin(t * 3);
        log->time.push_back(t);
        log->columns[0].values.push_back(static_cast<float>(rpm + 20 * std::sin(t * 40)));
        log->columns[1].values.push_back(static_cast<float>(pull ? 95 + 3 * std::sin(t * 9) : 34));
        log->columns[2].values.push_back(static_cast<float>(pull ? 95 : 1.5));
        log->columns[3].values.push_back(
            t > 24 && t < 27 ? NAN
                             : static_cast<float>(pull ? 12.4 + 0.3 * std::sin(t * 5)
                                                       : 14.7 + 0.2 * std::sin(t * 2)));
        log->columns[4].values.push_back(static_cast<float>(78 + t * 0.15));
        log->columns[5].values.push_back(static_cast<float>(3.2 - (pull ? 0.4 : 0)));
    }
    log->markers.push_back({12.0, "MARK 000 - tercera a fondo"});
    return log;
}

QString shot_path(const char* name) {
    // getenv gives a null pointer when the variable is not set, and the current folder is used
    // then.
    const char* dir = std::getenv("QZ_SHOT_DIR");
    return QString(dir ? dir : ".") + "/" + name;
}

// Run by hand (--gtest_also_run_disabled_tests): writes the review view, whole and zoomed in,
// into QZ_SHOT_DIR (or the current folder).
TEST(LogReview, DISABLED_Screenshot) {
    const auto log = drive_log();
    LogReviewView view;
    view.resize(1200, 680);
    view.set_log(log, "registro_2026-12-17_10-20-00.csv");
    // Starts from the state that set_log made, because set_state replaces it whole and the span
    // and channels must carry over.
    LogViewState state = view.state();
    state.cursor = 17.3;
    state.markers = {40.0};
    view.set_state(state);
    view.show();
    QApplication::processEvents();
    ASSERT_TRUE(view.grab().save(shot_path("log_review.png")));
    // The cursor at 17.3 s lies inside this span, in the middle of the first pull; the marker at
    // 40 s lies outside it.
    view.set_state(span_view(view.state(), *log, 16.0, 18.5));
    QApplication::processEvents();
    ASSERT_TRUE(view.grab().save(shot_path("log_review_zoomed.png")));
}

// Run by hand: the drive replayed at 2x into a sample buffer for 15 s of ticks, and the live
// graph drawn from it as the live panel would.
TEST(LogReview, DISABLED_ReplayScreenshot) {
    // Stands in for the clock the replay reads, so the test sets the pace and never waits. It and
    // the buffer are captured by reference and declared before the replay, so they outlive it.
    double steady = 0;
    SampleBuffer buffer;
    LogReplay replay(
        drive_log(), [&](const Sample& s) { buffer.append(s); }, [&] { return steady; },
        1765950000.0);
    replay.seek(10.0);
    replay.set_speed(2.0);
    replay.play();
    // Twenty ticks of 0.4 s move the clock 8 s, which at double speed is 16 s of the log, from 10
    // to 26 s: the first pull and the start of the AFR gap.
    for (int tick = 0; tick < 20; ++tick) {
        steady += 0.4;
        replay.tick();
    }
    const LiveGraph graph = live_graph(buffer.last(LIVE_GRAPH_SAMPLES), 900, 145);
    ASSERT_TRUE(
        render_scene(graph.scene, 900, 145, COLORS.panel).save(shot_path("replay_graph.png")));
    std::printf("%s\n", graph.rate_text.c_str());
}

}  // namespace
}  // namespace qz

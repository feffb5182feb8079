// Shows each drawn widget on screen the way the window does and saves what it painted as a PNG:
// the tachometer at 850 rpm, the speedometer, the start-up map as 3D surface and 2D curves, the
// live graph with 50 samples, a tune's curve of two lines, one hover note, and the fuel analysis
// dialog on half an hour of the bench simulator's engine, and dashboards of dials at a small and a
// large size.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPixmap>
#include <QRectF>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/fuel_proposal.h"
#include "dashboards/dashboard_defaults.h"
#include "maps/map_data.h"
#include "simulator/sim_engine_model.h"
#include "widgets/curve_graph.h"
#include "widgets/dashboard_view.h"
#include "widgets/fuel_analysis_dialog.h"
#include "widgets/live_graph.h"
#include "widgets/round_gauge.h"
#include "widgets/surface_canvas.h"
#include "widgets/tooltip.h"

namespace {

// Returns false when the PNG could not be written. The widget stays shown, so a later save of it
// paints its new state.
bool save(QWidget& widget, const QDir& folder, const char* name) {
    widget.show();
    // Lets the pending show and layout events run before grab() paints the widget.
    QCoreApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

// blip is a bell curve centred on sample 30: 1 there, about 0.37 five samples away and practically
// 0 at sample 0. So rpm climbs from 850 to about 2774 at the peak (850 + 1900 + 24 of ripple),
// while map rises by about 40 and afr falls by about 2.5. A count of 1 gives just one idle sample.
std::vector<qz::Sample> idle_then_blip(int count) {
    std::vector<qz::Sample> samples;
    for (int i = 0; i < count; ++i) {
        const double blip = std::exp(-std::pow((i - 30) / 5.0, 2));
        qz::Sample s;
        s.rpm = 850 + 1900 * blip + 25 * std::sin(i * 0.9);
        s.map = 35 + 40 * blip + std::sin(i * 0.7);
        s.afr = 14.7 - 2.5 * blip + 0.2 * std::sin(i * 1.3);
        s.valid = true;
        // Four samples a second: 50 of them span 12.25 s.
        s.timestamp = 1718000000.0 + 0.25 * i;
        samples.push_back(s);
    }
    return samples;
}

// Half an hour of the simulator's engine at 10 Hz, its mixture made 8 % leaner at mid rpm and
// richer at the top, as a VE table that is off would make it.
std::vector<qz::AnalysisSample> simulated_drive() {
    qz::sim::EngineModel engine(7, 0.1);
    std::vector<qz::AnalysisSample> out;
    for (int i = 0; i < 18000; ++i) {
        const double t = engine.elapsed_seconds();
        const qz::TelemetryFrame f = engine.next();
        // The factor is about 1.08 near 1885 rpm, 1.00 near 3770 and 0.92 near 5655, so an afr of
        // 14.7 becomes 15.88, 14.7 and 13.52.
        const double off = 1.0 + 0.08 * std::sin(f.rpm / 1200.0);
        out.push_back({t, f.rpm, f.map_kpa, f.afr * off, f.clt, f.tps});
    }
    return out;
}

// The counterpart of save() for images rendered without showing a widget, with the same report
// line and result.
bool save_image(const QImage& image, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

// Six dials in two rows, scales that do not split into round fifths among them, on a warm
// engine at part throttle.
qz::Dashboard dials_dashboard() {
    const struct {
        const char* channel;
        const char* title;
        double minimum, maximum;
    } dials[] = {
        {"rpm", "RPM", 0, 8000}, {"clt", "Temperatura del refrigerante", -40, 130},
        {"map", "MAP", 0, 250},  {"tps", "Mariposa", -2, 110},
        {"afr", "AFR", 10, 20},  {"battery", "Batería", 8, 16},
    };
    qz::Dashboard d;
    d.title = "Relojes";
    for (std::size_t i = 0; i < std::size(dials); ++i) {
        qz::DashboardWidget w = qz::new_widget(qz::WidgetKind::dial, 0, 0, dials[i].channel, {});
        w.title = dials[i].title;
        w.minimum = dials[i].minimum;
        w.maximum = dials[i].maximum;
        // Replaces the 0, 0 given to new_widget(). The integer division i / 3 picks the row, so it
        // has to happen before the cast. Dial 4 lands in column 1, row 1, at 0.34, 0.51; its right
        // edge is 0.66 and the next dial starts at 0.67.
        w.set_rect(QRectF(0.01 + 0.33 * static_cast<double>(i % 3),
                          0.01 + 0.5 * static_cast<double>(i / 3), 0.32, 0.48));
        d.widgets.push_back(w);
    }
    return d;
}

std::vector<qz::Sample> warm_engine() {
    qz::Sample s;
    s.valid = true;
    s.timestamp = 10.0;
    s.rpm = 3200, s.clt = 41, s.map = 72, s.tps = 18, s.afr = 13.9, s.battery = 13.8;
    s.speed = 64, s.iat = 28, s.advance = 24, s.pulse = 4.1;
    s.delivered = qz::LINE_PROFILE_CHANNELS;
    // Setting a value does not mark its channel as delivered, so these four are added to the set
    // by hand.
    for (qz::Channel c :
         {qz::Channel::speed, qz::Channel::iat, qz::Channel::advance, qz::Channel::pulse})
        s.delivered.add(c);
    return {s};
}

// Warm-up and cranking enrichment over the coolant temperature, as a tune's curve of two lines.
qz::CurvePlot enrichment_curve() {
    qz::CurvePlot plot;
    plot.bins = {-40, -26, 10, 19, 28, 37, 50, 65, 80, 90};
    // Each line needs one value per bin, ten here. The x axis runs on to 120, so the points, which
    // end at 90, stop short of the right edge.
    plot.lines = {{"Warm-up", {180, 175, 168, 154, 134, 121, 112, 104, 102, 100}},
                  {"Cranking", {240, 230, 200, 170, 150, 130, 120, 110, 105, 100}}};
    plot.x_low = -40;
    plot.x_high = 120;
    plot.y_low = 0;
    plot.y_high = 255;
    plot.divisions = 6;
    plot.x_label = "Coolant";
    plot.y_label = "%";
    return plot;
}

qz::RpmLoadTable start_up_ve_table() {
    const qz::MapData map;
    qz::RpmLoadTable ve;
    // Evenly spaced, rising axes sized to the map: rpm 500, 1000, 1500 and so on, load 20, 26, 32;
    // 16 columns would end at 8000 rpm.
    for (int i = 0; i < map.cols; ++i) ve.rpm.bins.push_back(500 + 500 * i);
    for (int i = 0; i < map.rows; ++i) ve.load.bins.push_back(20 + 6 * i);
    ve.values = map.values;
    return ve;
}

}  // namespace

// Saves the pictures one after the other into the folder given as argument, or /tmp. The right
// side of ok &= runs even after a failure, so one unwritable picture does not stop the rest but
// makes the exit status 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp"));
    bool ok = true;

    QWidget gauges;
    auto* row = new QHBoxLayout(&gauges);
    auto* tacho = new qz::RoundGauge(&gauges, "TACÓMETRO", "RPM", 8000, qz::COLORS.blue, 6500.0);
    auto* speed = new qz::RoundGauge(&gauges, "VELOCÍMETRO", "km/h", 240, qz::COLORS.green);
    row->addWidget(tacho);
    row->addWidget(speed);
    tacho->set_value(850);
    speed->set_value(87);
    ok &= save(*tacho, folder, "qz-gauge-850.png");
    ok &= save(gauges, folder, "qz-gauges.png");

    const qz::MapData map;
    qz::SurfaceCanvas surface;
    surface.resize(640, 480);
    surface.set_map(map, "3d");
    ok &= save(surface, folder, "qz-surface-3d.png");
    surface.set_map(map, "2d");
    ok &= save(surface, folder, "qz-surface-2d.png");

    qz::SceneView graph(nullptr, qz::COLORS.panel);
    graph.resize(600, 145);
    // The scene is computed for the view's drawing size, so the view is sized and shown before
    // draw_width() and draw_height() are asked.
    graph.show();
    const qz::LiveGraph drawn =
        qz::live_graph(idle_then_blip(50), graph.draw_width(), graph.draw_height());
    graph.set_scene(drawn.scene);
    std::printf("rate line: %s\n", drawn.rate_text.c_str());
    ok &= save(graph, folder, "qz-live-graph.png");

    qz::SceneView waiting(nullptr, qz::COLORS.panel);
    waiting.resize(600, 145);
    waiting.set_scene(qz::live_graph(idle_then_blip(1), 600, 145).scene);
    ok &= save(waiting, folder, "qz-live-graph-waiting.png");

    qz::CurveGraph curve;
    curve.resize(640, 320);
    curve.set_plot(enrichment_curve());
    ok &= save(curve, folder, "qz-curve-graph.png");

    auto* note = qz::Tooltip::attach(
        tacho,
        "Tacómetro: RPM del motor. Zona roja desde 6.500 RPM en esta vista de demostración.");
    gauges.show();
    note->show();
    // The note is shown by call, with no pointer hovering. Without a window its picture is skipped
    // and ok stays as it is.
    if (note->window()) ok &= save(*note->window(), folder, "qz-hover-note.png");

    std::vector<std::vector<bool>> locked(16, std::vector<bool>(16, false));
    locked[2][3] = locked[2][4] = true;
    // simulated_drive is handed over as a function, not as its result.
    qz::FuelAnalysisDialog analysis(start_up_ve_table(), {{"Muestras en memoria", simulated_drive}},
                                    {}, locked);
    analysis.resize(1500, 780);
    analysis.show();
    analysis.run();
    ok &= save(analysis, folder, "qz-fuel-analysis.png");

    qz::DashboardView dashboard;
    dashboard.set_dashboard(dials_dashboard());
    dashboard.show_samples(warm_engine());
    // One dashboard in three shapes: a dial's 0.32 by 0.48 share is about 179 by 158 pixels here,
    // then 512 by 432, then 480 by 158.
    ok &= save_image(dashboard.render(QSize(560, 330)), folder, "qz-dials-small.png");
    ok &= save_image(dashboard.render(QSize(1600, 900)), folder, "qz-dials-large.png");
    ok &= save_image(dashboard.render(QSize(1500, 330)), folder, "qz-dials-wide.png");
    qz::DashboardView standard;
    standard.set_dashboard(qz::standard_dashboard());
    standard.show_samples(warm_engine());
    ok &= save_image(standard.render(QSize(1366, 768)), folder, "qz-dashboard-1366.png");
    ok &= save_image(standard.render(QSize(1920, 1080)), folder, "qz-dashboard-1920.png");
    return ok ? 0 : 1;
}

/*
 * Paints a table of values as a 3D surface that can be turned. Each paint starts from the stored
 * map, marker and two angles: it finds the finite value range, scales bins and values to 0..1,
 * projects them to the screen, and draws the cell quads, the marker, then the axes with their
 * labels. Setters and drags only change that state and ask for a repaint, so no geometry is kept
 * between paints.
 */
#include "widgets/table_surface_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "text/qt/qt_text.h"
#include "widgets/map_table_model.h"
#include "widgets/palette.h"

namespace qz {

TableSurfaceView::TableSurfaceView(QWidget* parent) : QWidget(parent) {
    setObjectName("tune_table_3d");
    setMinimumSize(320, 260);
    setToolTip("Arrastra para girar la superficie");
}

void TableSurfaceView::set_map(const MapData& map) {
    map_ = map;
    update();
}

void TableSurfaceView::set_marker(std::optional<SurfaceMarker> marker) {
    // The comparison covers the trail too, although paintEvent uses only `at`.
    if (marker == marker_) return;
    marker_ = std::move(marker);
    update();
}

void TableSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), COLORS.panel.qcolor());
    // A quad needs two rows and two columns; this also keeps count - 1 in `place` from being zero.
    if (map_.rows < 2 || map_.cols < 2) return;
    // low stays infinite only when no cell is finite, and then just the background is painted.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const auto& row : map_.values)
        for (const double v : row)
            if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
    if (!std::isfinite(low)) return;
    // A flat table would divide by zero below. With every cell at 5 the divisor becomes 1, so all
    // heights are 0 and the surface lies on the floor.
    if (high <= low) high = low + 1;
    // Places bin i in 0..1 in proportion to the axis values: for 500, 1000, 3000 the middle bin
    // lands at 500 / 2500 = 0.2. Without an axis, with a different number of values, or when first
    // and last are equal, bins are spread evenly and that bin lands at 0.5.
    const auto place = [](const std::optional<MapAxis>& axis, int i, int count) {
        if (axis && int(axis->values.size()) == count) {
            const double first = axis->values.front();
            const double last = axis->values.back();
            if (last != first) return (axis->values[std::size_t(i)] - first) / (last - first);
        }
        return double(i) / double(count - 1);
    };
    struct Point {
        QPointF at;
        double depth = 0;
    };
    const double scale = std::min(width(), height()) * 0.5;
    const QPointF centre(width() / 2.0, height() / 2.0 + 10);
    // Centres the unit cube on the origin, flattens its height to 0.7, turns it by yaw about the
    // vertical and tilts it by pitch, so (0.5, 0.5, 0.5) stays at `centre` at every angle. Screen
    // y grows downwards, hence the height is subtracted.
    const auto project = [&](double x, double y, double z) {
        const double px = x - 0.5, py = y - 0.5, pz = (z - 0.5) * 0.7;
        const double rx = px * std::cos(yaw_) - py * std::sin(yaw_);
        const double ry = px * std::sin(yaw_) + py * std::cos(yaw_);
        const double sy = ry * std::sin(pitch_) - pz * std::cos(pitch_);
        return Point{centre + QPointF(rx * scale, sy * scale),
                     ry * std::cos(pitch_) + pz * std::sin(pitch_)};
    };
    const auto vertex = [&](int r, int c) {
        const double v = map_.values[std::size_t(r)][std::size_t(c)];
        const double z = std::isfinite(v) ? (v - low) / (high - low) : 0.0;
        return project(place(map_.col_axis, c, map_.cols), place(map_.row_axis, r, map_.rows), z);
    };
    struct Quad {
        QPolygonF shape;
        double depth = 0;
        double level = 0;
    };
    std::vector<Quad> quads;
    for (int r = 0; r + 1 < map_.rows; ++r)
        for (int c = 0; c + 1 < map_.cols; ++c) {
            // The corners go round the cell; taken row by row they would make the polygon cross
            // itself.
            const Point corners[] = {vertex(r, c), vertex(r, c + 1), vertex(r + 1, c + 1),
                                     vertex(r + 1, c)};
            Quad quad;
            double sum = 0;
            for (const Point& p : corners) {
                quad.shape << p.at;
                quad.depth += p.depth / 4;
            }
            for (const int dr : {0, 1})
                for (const int dc : {0, 1}) {
                    const double v = map_.values[std::size_t(r + dr)][std::size_t(c + dc)];
                    sum += std::isfinite(v) ? (v - low) / (high - low) : 0.0;
                }
            quad.level = sum / 4;
            quads.push_back(std::move(quad));
        }
    // Far quads first, so the near ones cover them.
    std::sort(quads.begin(), quads.end(),
              [](const Quad& a, const Quad& b) { return a.depth > b.depth; });
    for (const Quad& quad : quads) {
        const double t = std::clamp(quad.level, 0.0, 1.0);
        // Hue runs from 0.66 (blue) at the floor through 0.33 (green) at half height to 0 (red) at
        // the top.
        const QColor color = QColor::fromHsvF(float((1.0 - t) * 0.66), 0.75f, 0.85f);
        painter.setBrush(color);
        painter.setPen(QPen(COLORS.panel.qcolor().darker(120), 1));
        painter.drawPolygon(quad.shape);
    }
    // Where the engine runs: a dot on the surface over its place between the bins, and a line
    // down to the floor so its height reads against the axes.
    if (marker_) {
        const double row = std::clamp(marker_->at.y, 0.0, double(map_.rows - 1));
        const double col = std::clamp(marker_->at.x, 0.0, double(map_.cols - 1));
        // Stops one short of the last index so that r0 + 1 exists: with 4 rows, a marker at row 3
        // gives r0 = 2 and fr = 1, exactly the last bin.
        const int r0 = std::min(int(row), map_.rows - 2);
        const int c0 = std::min(int(col), map_.cols - 2);
        const double fr = row - r0, fc = col - c0;
        const auto along = [&](const std::optional<MapAxis>& axis, int i, double f, int count) {
            return place(axis, i, count) * (1 - f) + place(axis, i + 1, count) * f;
        };
        // Bilinear blend over the finite corners. Dividing by the collected weight makes up for
        // the skipped ones: two corners of weight 0.25 at heights 0.4 and 0.8 give 0.3 / 0.5 =
        // 0.6. With no usable corner the dot sits on the floor.
        double weight = 0, sum = 0;
        for (const int dr : {0, 1})
            for (const int dc : {0, 1}) {
                const double v = map_.values[std::size_t(r0 + dr)][std::size_t(c0 + dc)];
                const double w = (dr ? fr : 1 - fr) * (dc ? fc : 1 - fc);
                if (!std::isfinite(v) || w <= 0) continue;
                sum += w * (v - low) / (high - low);
                weight += w;
            }
        const double x = along(map_.col_axis, c0, fc, map_.cols);
        const double y = along(map_.row_axis, r0, fr, map_.rows);
        const Point top = project(x, y, weight > 0 ? sum / weight : 0.0);
        const Point floor = project(x, y, 0);
        painter.setPen(QPen(COLORS.white.qcolor(), 1, Qt::DashLine));
        painter.drawLine(floor.at, top.at);
        painter.setPen(QPen(COLORS.blue.qcolor(), 2));
        painter.setBrush(COLORS.white.qcolor());
        painter.drawEllipse(top.at, 5, 5);
        painter.setBrush(Qt::NoBrush);
    }
    // The axes from the corner of the first bins, named at their far end.
    painter.setPen(COLORS.silver.qcolor());
    const auto axis_text = [](const std::optional<MapAxis>& axis, const char* fallback) {
        if (!axis || axis->values.empty()) return to_qstring(fallback);
        QString name = to_qstring(axis->name.empty() ? fallback : axis->name);
        return name + " " + to_qstring(axis_bin_text(axis->values.front())) + "–" +
               to_qstring(axis_bin_text(axis->values.back())) +
               (axis->units.empty() ? QString() : " " + to_qstring(axis->units));
    };
    const Point origin = project(0, 0, 0);
    const Point along_x = project(1.08, 0, 0);
    const Point along_y = project(0, 1.08, 0);
    const Point up = project(0, 0, 1.1);
    for (const Point& end : {along_x, along_y, up}) painter.drawLine(origin.at, end.at);
    // Each name kept inside the widget, whichever way the surface is turned.
    const QFontMetricsF metrics(font());
    const auto label = [&](QPointF at, const QString& text) {
        const double w = metrics.horizontalAdvance(text);
        // std::clamp needs its bounds in order; the inner max keeps them so when the text is wider
        // than the widget.
        at.setX(std::clamp(at.x(), 2.0, std::max(2.0, width() - w - 2)));
        at.setY(std::clamp(at.y(), metrics.ascent() + 2, height() - metrics.descent() - 2));
        painter.drawText(at, text);
    };
    label(along_x.at + QPointF(4, 4), axis_text(map_.col_axis, "columnas"));
    label(along_y.at + QPointF(4, 4), axis_text(map_.row_axis, "filas"));
    label(up.at + QPointF(4, 0),
          to_qstring(axis_bin_text(low)) + "–" + to_qstring(axis_bin_text(high)) +
              (map_.units.empty() ? QString() : " " + to_qstring(map_.units)));
}

void TableSurfaceView::mousePressEvent(QMouseEvent* event) {
    last_ = event->position();
}

void TableSurfaceView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPointF moved = event->position() - last_;
    last_ = event->position();
    yaw_ += moved.x() * 0.01;
    // Stays clear of 0, where the floor is seen edge-on, and of about 1.57, where height no longer
    // shows. From 0.9, a drag of 80 pixels down would reach 1.7 and stops at 1.45.
    pitch_ = std::clamp(pitch_ + moved.y() * 0.01, 0.15, 1.45);
    update();
}

}  // namespace qz

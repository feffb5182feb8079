#include "widgets/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVarLengthArray>

namespace qz {

namespace {

QPointF to_qpoint(const Point& p) {
    return {p.x, p.y};
}

QRectF to_qrect(const Box& box) {
    return QRectF(QPointF(box.x0, box.y0), QPointF(box.x1, box.y1)).normalized();
}

double distance_to_chord(QPointF p, QPointF a, QPointF b) {
    const QPointF chord = b - a;
    const double length = std::hypot(chord.x(), chord.y());
    if (length == 0.0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs(chord.x() * (p.y() - a.y()) - chord.y() * (p.x() - a.x())) / length;
}

// Drops the points that a straight segment between their neighbours passes within
// SMOOTHING_FLATNESS of (so a painted line stays within twice SMOOTHING_FLATNESS of its curve):
// every segment of a thick line is one more shape to rasterize.
std::vector<QPointF> merged_segments(const std::vector<QPointF>& points) {
    if (points.size() < 3) return points;
    std::vector<QPointF> out{points.front()};
    std::size_t anchor = 0;
    std::size_t end = 1;
    while (end + 1 < points.size()) {
        // A bounded reach keeps a long straight run from costing a square of its length.
        bool fits = end + 1 - anchor <= 64;
        for (std::size_t k = anchor + 1; k <= end && fits; ++k)
            fits =
                distance_to_chord(points[k], points[anchor], points[end + 1]) <= SMOOTHING_FLATNESS;
        if (!fits) {
            out.push_back(points[end]);
            anchor = end;
        }
        ++end;
    }
    out.push_back(points.back());
    return out;
}

// Pen and brush are set only when they change: a 3D surface paints thousands of polygons that
// share one outline, and every change costs the paint engine a state update.
struct PenState {
    Color color;
    double width = 0.0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    bool operator==(const PenState&) const = default;
};

class ItemPainter {
public:
    ItemPainter(QPainter& painter, double pixels_per_point)
        : painter_(painter), pixels_per_point_(pixels_per_point), default_font_(painter.font()) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(Qt::NoBrush);
    }

    void operator()(const LineItem& line) {
        const std::size_t n = line.points.size();
        if (n < 2) return;
        use_brush(std::nullopt);
        // Lines end flat at their end points, as canvas lines do.
        if (n == 2) {
            use_pen(PenState{line.color, line.width, Qt::FlatCap, Qt::RoundJoin});
            painter_.drawLine(to_qpoint(line.points[0]), to_qpoint(line.points[1]));
            return;
        }
        std::vector<QPointF> points;
        points.reserve(line.points.size());
        for (const Point& p : painted_points(line.points, line.smooth))
            points.push_back(to_qpoint(p));
        if (line.width <= 1.0) {
            // Thin lines take the engine's fast path whole.
            use_pen(PenState{line.color, line.width, Qt::FlatCap, Qt::RoundJoin});
            painter_.drawPolyline(points.data(), static_cast<int>(points.size()));
            return;
        }
        // A thick polyline stroked as one outline is many times slower to rasterize than its
        // segments stroked one by one. Square caps make neighbouring segments overlap, so the
        // joints have neither gaps nor seams; the two outer ends are pulled in by half the width
        // so that the line still ends flat at its first and last point.
        use_pen(PenState{line.color, line.width, Qt::SquareCap, Qt::MiterJoin});
        const std::vector<QPointF> merged = merged_segments(points);
        std::vector<QLineF> segments;
        segments.reserve(merged.size() - 1);
        for (std::size_t i = 0; i + 1 < merged.size(); ++i)
            segments.emplace_back(merged[i], merged[i + 1]);
        const double half = line.width / 2.0;
        pull_in(segments.front(), half, true);
        pull_in(segments.back(), half, false);
        painter_.drawLines(segments.data(), static_cast<int>(segments.size()));
    }

    void operator()(const ArcItem& arc) {
        const QRectF rect = to_qrect(arc.box);
        QPainterPath path;
        path.arcMoveTo(rect, arc.start);
        path.arcTo(rect, arc.start, arc.sweep);
        use_pen(PenState{arc.color, arc.width, Qt::FlatCap, Qt::RoundJoin});
        use_brush(std::nullopt);
        painter_.drawPath(path);
    }

    void operator()(const OvalItem& oval) {
        const QRectF rect = to_qrect(oval.box);
        if (oval.fill && oval.outline && oval.width > 0.0) {
            // A filled oval's outline as two fills, the outline's outer edge then the fill inside
            // its inner edge: the same picture as a stroke, at half the cost for a large dial.
            const double half = oval.width / 2.0;
            use_outline(std::nullopt, 0.0);
            use_brush(oval.outline);
            painter_.drawEllipse(rect.adjusted(-half, -half, half, half));
            const QRectF inside = rect.adjusted(half, half, -half, -half);
            if (inside.width() <= 0.0 || inside.height() <= 0.0) return;
            use_brush(oval.fill);
            painter_.drawEllipse(inside);
            return;
        }
        use_outline(oval.outline, oval.width);
        use_brush(oval.fill);
        painter_.drawEllipse(rect);
    }

    void operator()(const PolygonItem& polygon) {
        if (polygon.points.empty()) return;
        use_outline(polygon.outline, polygon.width);
        use_brush(polygon.fill);
        QVarLengthArray<QPointF, 8> points;
        for (const Point& p : polygon.points) points.append(to_qpoint(p));
        painter_.drawPolygon(points.constData(), static_cast<int>(points.size()));
    }

    void operator()(const TextItem& text) {
        const QFont font = text.font ? to_qfont(*text.font, pixels_per_point_) : default_font_;
        const QFontMetricsF metrics(font, painter_.device());
        const QString shown = QString::fromUtf8(text.text.data(), qsizetype(text.text.size()));
        const double width = metrics.horizontalAdvance(shown);
        const double height = metrics.height();
        double left = text.at.x;
        double top = text.at.y;
        switch (text.anchor) {
            case Anchor::center:
                left -= width / 2.0;
                top -= height / 2.0;
                break;
            case Anchor::west:
                top -= height / 2.0;
                break;
            case Anchor::east:
                left -= width;
                top -= height / 2.0;
                break;
            case Anchor::north_west:
                break;
        }
        painter_.setFont(font);
        use_pen(PenState{text.color, 1.0, Qt::FlatCap, Qt::MiterJoin});
        painter_.drawText(QPointF(left, top + metrics.ascent()), shown);
    }

private:
    // Moves the start (or end) of `segment` toward its other end by `by`, when it is longer.
    static void pull_in(QLineF& segment, double by, bool at_start) {
        const double length = segment.length();
        if (length <= by) return;
        const QPointF step = (segment.p2() - segment.p1()) * (by / length);
        if (at_start)
            segment.setP1(segment.p1() + step);
        else
            segment.setP2(segment.p2() - step);
    }

    void use_pen(const PenState& state) {
        if (pen_ == state) return;
        pen_ = state;
        QPen pen(state.color.qcolor());
        pen.setWidthF(state.width);
        pen.setCapStyle(state.cap);
        pen.setJoinStyle(state.join);
        // A one-pixel pen on an unscaled surface draws the same line as a cosmetic pen, which Qt
        // rasterises directly instead of building and filling an outline.
        if (state.width == 1.0 && painter_.transform().type() <= QTransform::TxTranslate)
            pen.setCosmetic(true);
        painter_.setPen(pen);
    }

    void use_outline(const std::optional<Color>& color, double width) {
        if (!color) {
            if (pen_) painter_.setPen(Qt::NoPen);
            pen_.reset();
            return;
        }
        use_pen(PenState{*color, width, Qt::FlatCap, Qt::MiterJoin});
    }

    void use_brush(const std::optional<Color>& color) {
        if (brush_ == color) return;
        brush_ = color;
        if (!color) {
            painter_.setBrush(Qt::NoBrush);
            return;
        }
        // A surface repeats a few hundred fills over thousands of cells; a brush made once per
        // color saves an allocation per cell.
        const std::uint32_t key = (std::uint32_t(color->r) << 16) | (color->g << 8) | color->b;
        auto found = brushes_.find(key);
        if (found == brushes_.end()) found = brushes_.emplace(key, QBrush(color->qcolor())).first;
        painter_.setBrush(found->second);
    }

    QPainter& painter_;
    double pixels_per_point_;
    QFont default_font_;
    std::optional<PenState> pen_;  // empty: no pen
    std::optional<Color> brush_;   // empty: no brush
    std::unordered_map<std::uint32_t, QBrush> brushes_;
};

}  // namespace

double pixels_per_point(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 72.0;
    return std::max(1.0, dpi / 72.0);
}

QFont to_qfont(const Font& font, double pixels_per_point) {
    QFont qfont(QString::fromStdString(font.family));
    const long pixels = std::lround(font.points * std::max(1.0, pixels_per_point));
    qfont.setPixelSize(static_cast<int>(std::max(1L, pixels)));
    qfont.setBold(font.bold);
    return qfont;
}

void paint_scene(QPainter& painter, const Scene& scene, double pixels_per_point) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    ItemPainter paint_item(painter, pixels_per_point);
    for (const SceneItem& item : scene.items) std::visit(paint_item, item);
    painter.restore();
}

QImage render_scene(const Scene& scene, int width, int height, Color background,
                    double pixels_per_point) {
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    // Default-font texts are sized at the same pixels per point as the named fonts.
    const int dots_per_meter = static_cast<int>(std::lround(pixels_per_point * 72.0 / 0.0254));
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
    image.fill(background.qcolor());
    QPainter painter(&image);
    paint_scene(painter, scene, pixels_per_point);
    return image;
}

SceneView::SceneView(QWidget* parent, Color background)
    : QWidget(parent), background_(background), preferred_size_(-1, -1) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void SceneView::set_scene(Scene scene) {
    scene_ = std::move(scene);
    update();
}

void SceneView::set_background(Color background) {
    background_ = background;
    update();
}

double SceneView::draw_width() const {
    return std::max(1, width());
}
double SceneView::draw_height() const {
    return std::max(1, height());
}

void SceneView::set_preferred_size(QSize size) {
    preferred_size_ = size;
    updateGeometry();
}

QSize SceneView::sizeHint() const {
    // Either side may be left open (negative) for the layout to choose.
    QSize hint = QWidget::sizeHint();
    if (preferred_size_.width() >= 0) hint.setWidth(preferred_size_.width());
    if (preferred_size_.height() >= 0) hint.setHeight(preferred_size_.height());
    return hint;
}

void SceneView::set_design_size(QSize size) {
    design_size_ = size;
    update();
}

void SceneView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), background_.qcolor());
    if (!design_size_.isEmpty() && size() != design_size_) {
        const double scale = std::min(width() / double(design_size_.width()),
                                      height() / double(design_size_.height()));
        painter.translate((width() - design_size_.width() * scale) / 2,
                          (height() - design_size_.height() * scale) / 2);
        painter.scale(scale, scale);
    }
    paint_scene(painter, scene_, pixels_per_point(this));
}

}  // namespace qz

#include "widgets/scene.h"

#include <algorithm>
#include <cmath>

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

// Lines and arcs end flat at their last point, as canvas lines do; joins are round so a thick
// polyline has no spikes.
QPen stroke_pen(Color color, double width) {
    QPen pen(color.qcolor());
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPen outline_pen(const std::optional<Color>& color, double width) {
    if (!color) return QPen(Qt::NoPen);
    QPen pen(color->qcolor());
    pen.setWidthF(width);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QBrush fill_brush(const std::optional<Color>& color) {
    return color ? QBrush(color->qcolor()) : QBrush(Qt::NoBrush);
}

class ItemPainter {
public:
    ItemPainter(QPainter& painter, double pixels_per_point)
        : painter_(painter), pixels_per_point_(pixels_per_point), default_font_(painter.font()) {}

    void operator()(const LineItem& line) {
        if (line.points.size() < 2) return;
        painter_.setPen(stroke_pen(line.color, line.width));
        painter_.setBrush(Qt::NoBrush);
        if (line.smooth && line.points.size() > 2) {
            painter_.drawPath(line_path(line.points, true));
            return;
        }
        QVarLengthArray<QPointF, 128> points;
        for (const Point& p : line.points) points.append(to_qpoint(p));
        painter_.drawPolyline(points.constData(), static_cast<int>(points.size()));
    }

    void operator()(const ArcItem& arc) {
        const QRectF rect = to_qrect(arc.box);
        QPainterPath path;
        path.arcMoveTo(rect, arc.start);
        path.arcTo(rect, arc.start, arc.sweep);
        painter_.setPen(stroke_pen(arc.color, arc.width));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(path);
    }

    void operator()(const OvalItem& oval) {
        painter_.setPen(outline_pen(oval.outline, oval.width));
        painter_.setBrush(fill_brush(oval.fill));
        painter_.drawEllipse(to_qrect(oval.box));
    }

    void operator()(const PolygonItem& polygon) {
        if (polygon.points.empty()) return;
        painter_.setPen(outline_pen(polygon.outline, polygon.width));
        painter_.setBrush(fill_brush(polygon.fill));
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
            case Anchor::north_west:
                break;
        }
        painter_.setFont(font);
        painter_.setPen(text.color.qcolor());
        painter_.drawText(QPointF(left, top + metrics.ascent()), shown);
    }

private:
    QPainter& painter_;
    double pixels_per_point_;
    QFont default_font_;
};

}  // namespace

QPainterPath line_path(const std::vector<Point>& points, bool smooth) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(to_qpoint(points.front()));
    const std::size_t n = points.size();
    if (!smooth || n < 3) {
        for (std::size_t i = 1; i < n; ++i) path.lineTo(to_qpoint(points[i]));
        return path;
    }
    // The quadratic-midpoint chain: piece i bends toward point i and runs from the middle of the
    // segment before it to the middle of the segment after it; the first piece starts at the
    // first point and the last ends at the last point.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Point end = (i + 2 == n) ? points[i + 1]
                                       : Point{(points[i].x + points[i + 1].x) / 2.0,
                                               (points[i].y + points[i + 1].y) / 2.0};
        path.quadTo(to_qpoint(points[i]), to_qpoint(end));
    }
    return path;
}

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

void SceneView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), background_.qcolor());
    paint_scene(painter, scene_, pixels_per_point(this));
}

}  // namespace qz

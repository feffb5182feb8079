#include "widgets/dashboard_view.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/dashboard_scene.h"
#include "widgets/scene.h"

namespace qz {

namespace {

constexpr int FLASH_MS = 350;
constexpr int HANDLE_PX = 14;
// A face's picture reaches this far past its rectangle, for the outline's half pixel.
constexpr int FACE_MARGIN_PX = 2;

Box box_of(const QRect& r) {
    return {static_cast<double>(r.left()), static_cast<double>(r.top()),
            static_cast<double>(r.left() + r.width()), static_cast<double>(r.top() + r.height())};
}

}  // namespace

DashboardView::DashboardView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 180);
    setMouseTracking(false);
    setAcceptDrops(true);
    flash_timer_.setInterval(FLASH_MS);
    connect(&flash_timer_, &QTimer::timeout, this, [this] {
        flash_on_ = !flash_on_;
        update();
    });
}

void DashboardView::set_dashboard(const Dashboard& dashboard) {
    dashboard_ = dashboard;
    monitor_.set_dashboard(dashboard_);
    if (selected_ && *selected_ >= static_cast<int>(dashboard_.widgets.size()))
        set_selected(std::nullopt);
    drag_ = Drag::none;
    update();
}

void DashboardView::set_extra_names(std::vector<std::string> names, std::string source) {
    monitor_.set_extra_names(std::move(names), std::move(source));
    update();
}

void DashboardView::start_session() {
    monitor_.start_session();
    update();
}

std::vector<std::string> DashboardView::show_samples(const std::vector<Sample>& recent) {
    std::vector<std::string> raised = monitor_.update(recent);
    if (monitor_.any_alarm()) {
        if (!flash_timer_.isActive()) flash_timer_.start();
    } else {
        flash_timer_.stop();
        flash_on_ = true;
    }
    update();
    return raised;
}

void DashboardView::set_edit_mode(bool on) {
    edit_mode_ = on;
    drag_ = Drag::none;
    if (!on) set_selected(std::nullopt);
    update();
}

void DashboardView::set_selected(std::optional<int> index) {
    if (index && (*index < 0 || *index >= static_cast<int>(dashboard_.widgets.size())))
        index.reset();
    if (index == selected_) return;
    selected_ = index;
    update();
    emit selection_changed(selected_);
}

QRectF DashboardView::place_of(int index) const {
    if (drag_ != Drag::none && selected_ == index) return drag_place_;
    return dashboard_.widgets[static_cast<std::size_t>(index)].rect();
}

Scene DashboardView::scene_for(QSize size) const {
    Scene scene;
    const auto& states = monitor_.states();
    const auto& traces = monitor_.traces();
    for (std::size_t i = 0; i < dashboard_.widgets.size(); ++i) {
        DashboardWidget placed = dashboard_.widgets[i];
        const QRectF at = place_of(static_cast<int>(i));
        placed.x = at.x(), placed.y = at.y(), placed.width = at.width(),
        placed.height = at.height();
        WidgetPicture picture{&dashboard_.widgets[i], i < states.size() ? states[i] : WidgetState{},
                              i < traces.size() ? &traces[i] : nullptr, monitor_.now(), flash_on_};
        Scene one = widget_scene(picture, box_of(widget_rect(placed, size)));
        scene.items.insert(scene.items.end(), std::make_move_iterator(one.items.begin()),
                           std::make_move_iterator(one.items.end()));
    }
    return scene;
}

void DashboardView::paint_on(QPainter& painter, QSize size, double ppp) const {
    painter.fillRect(QRect(QPoint(0, 0), size), COLORS.bg.qcolor());
    if (edit_mode_) {
        // The grid the edges snap to.
        painter.setPen(QPen(COLORS.grid.qcolor(), 1));
        for (int k = 1; k < 64; ++k) {
            const int x = static_cast<int>(std::lround(k * GRID_X * size.width()));
            for (int j = 1; j < 36; ++j)
                painter.drawPoint(x, static_cast<int>(std::lround(j * GRID_Y * size.height())));
        }
    }
    const auto& states = monitor_.states();
    const auto& traces = monitor_.traces();
    for (std::size_t i = 0; i < dashboard_.widgets.size(); ++i) {
        DashboardWidget placed = dashboard_.widgets[i];
        const QRectF at = place_of(static_cast<int>(i));
        placed.x = at.x(), placed.y = at.y(), placed.width = at.width(),
        placed.height = at.height();
        const WidgetPicture picture{
            &dashboard_.widgets[i], i < states.size() ? states[i] : WidgetState{},
            i < traces.size() ? &traces[i] : nullptr, monitor_.now(), flash_on_};
        const QRect rect = widget_rect(placed, size);
        WidgetLayers layers = widget_layers(picture, box_of(rect), ppp);
        paint_face(painter, i, std::move(layers.face), rect, ppp);
        paint_scene(painter, layers.live, ppp);
        if (edit_mode_ && selected_ == static_cast<int>(i)) {
            painter.setPen(QPen(COLORS.blue.qcolor(), 2, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(1, 1, -1, -1));
            painter.fillRect(QRect(rect.right() - HANDLE_PX + 1, rect.bottom() - HANDLE_PX + 1,
                                   HANDLE_PX, HANDLE_PX),
                             COLORS.blue.qcolor());
        }
    }
}

void DashboardView::paint_face(QPainter& painter, std::size_t index, Scene face, const QRect& rect,
                               double ppp) const {
    if (faces_.size() != dashboard_.widgets.size()) faces_.resize(dashboard_.widgets.size());
    PaintedFace& painted = faces_[index];
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRect area =
        rect.adjusted(-FACE_MARGIN_PX, -FACE_MARGIN_PX, FACE_MARGIN_PX, FACE_MARGIN_PX);
    if (painted.image.isNull() || painted.rect != rect || painted.pixels_per_point != ppp ||
        painted.device_ratio != ratio || painted.face != face) {
        const QSize pixels(static_cast<int>(std::ceil(area.width() * ratio)),
                           static_cast<int>(std::ceil(area.height() * ratio)));
        painted.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        painted.image.setDevicePixelRatio(ratio);
        painted.image.fill(Qt::transparent);
        QPainter on_face(&painted.image);
        on_face.translate(-area.topLeft());
        paint_scene(on_face, face, ppp);
        painted.face = std::move(face);
        painted.rect = rect;
        painted.pixels_per_point = ppp;
        painted.device_ratio = ratio;
    }
    painter.drawImage(area.topLeft(), painted.image);
}

QImage DashboardView::render(QSize size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(static_cast<int>(std::lround(72.0 / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(72.0 / 0.0254)));
    QPainter painter(&image);
    paint_on(painter, size, 1.0);
    return image;
}

void DashboardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_on(painter, size(), pixels_per_point(this));
}

std::optional<int> DashboardView::widget_at(QPoint point) const {
    for (int i = static_cast<int>(dashboard_.widgets.size()) - 1; i >= 0; --i) {
        DashboardWidget placed = dashboard_.widgets[static_cast<std::size_t>(i)];
        if (widget_rect(placed, size()).contains(point)) return i;
    }
    return std::nullopt;
}

void DashboardView::mousePressEvent(QMouseEvent* event) {
    // Outside edit mode nothing moves under the mouse.
    if (!edit_mode_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const std::optional<int> hit = widget_at(at);
    set_selected(hit);
    if (!hit) return;
    const QRect rect = widget_rect(dashboard_.widgets[static_cast<std::size_t>(*hit)], size());
    const bool on_handle = at.x() > rect.right() - HANDLE_PX && at.y() > rect.bottom() - HANDLE_PX;
    drag_origin_ = place_of(*hit);  // before the drag starts: its own place, not a preview
    drag_place_ = drag_origin_;
    drag_ = on_handle ? Drag::resize : Drag::move;
    drag_start_ =
        QPointF(at.x() / double(std::max(1, width())), at.y() / double(std::max(1, height())));
}

void DashboardView::drag_to(QPointF position) {
    const QPointF now(position.x() / std::max(1, width()), position.y() / std::max(1, height()));
    const QPointF delta = now - drag_start_;
    QRectF place = drag_origin_;
    if (drag_ == Drag::move)
        place.translate(delta);
    else
        place.setSize(QSizeF(drag_origin_.width() + delta.x(), drag_origin_.height() + delta.y()));
    drag_place_ = snapped_to_grid(place);
    update();
}

void DashboardView::mouseMoveEvent(QMouseEvent* event) {
    if (!edit_mode_ || drag_ == Drag::none || !selected_) return QWidget::mouseMoveEvent(event);
    drag_to(event->position());
}

void DashboardView::mouseReleaseEvent(QMouseEvent* event) {
    if (!edit_mode_ || drag_ == Drag::none || !selected_) return QWidget::mouseReleaseEvent(event);
    // Where the button comes up is where the widget ends, whatever moves were seen on the way.
    drag_to(event->position());
    const QRectF place = drag_place_;
    const QRectF origin = drag_origin_;
    drag_ = Drag::none;
    update();
    if (place != origin) emit geometry_edited(*selected_, place);
}

void DashboardView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!edit_mode_) return QWidget::mouseDoubleClickEvent(event);
    if (const auto hit = widget_at(event->position().toPoint())) emit configure_requested(*hit);
}

std::optional<WidgetKind> DashboardView::dropped_kind(const QMimeData* data) const {
    // Outside edit mode nothing lands on the canvas.
    if (!edit_mode_ || !data || !data->hasFormat(WIDGET_KIND_MIME)) return std::nullopt;
    return widget_kind_by_key(data->data(WIDGET_KIND_MIME).toStdString());
}

void DashboardView::dragEnterEvent(QDragEnterEvent* event) {
    if (dropped_kind(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DashboardView::dragMoveEvent(QDragMoveEvent* event) {
    if (dropped_kind(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DashboardView::dropEvent(QDropEvent* event) {
    const std::optional<WidgetKind> kind = dropped_kind(event->mimeData());
    if (!kind) return event->ignore();
    event->acceptProposedAction();
    const QPointF at = event->position();
    emit widget_dropped(*kind, QPointF(std::clamp(at.x() / std::max(1, width()), 0.0, 1.0),
                                       std::clamp(at.y() / std::max(1, height()), 0.0, 1.0)));
}

}  // namespace qz

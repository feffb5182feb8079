#pragma once
// The painter of one dashboard: every widget's scene drawn in its rectangle of the view's size,
// the alarm flash, and, in edit mode, the grid, the selection and the mouse that drags and
// resizes. It changes no dashboard itself: an edit is reported and the owner applies it (and can
// undo it).

#include <QImage>
#include <QMimeData>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "dashboards/dashboard.h"
#include "dashboards/dashboard_edits.h"
#include "dashboards/dashboard_live.h"
#include "widgets/scene_model.h"

namespace qz {

// The drag payload of a widget kind taken from the palette: its file key.
inline constexpr const char* WIDGET_KIND_MIME = "application/x-qz-dashboard-widget";

class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(QWidget* parent = nullptr);

    void set_dashboard(const Dashboard& dashboard);
    const Dashboard& dashboard() const { return dashboard_; }
    // The channels beyond the standard ones, found by name in samples of `source` only.
    void set_extra_names(std::vector<std::string> names, std::string source = {});

    // Another session's samples follow: its first sample starts every widget afresh.
    void start_session();
    // The newest samples (oldest first) update every widget; returns the alarms raised now.
    std::vector<std::string> show_samples(const std::vector<Sample>& recent);
    const DashboardMonitor& monitor() const { return monitor_; }

    void set_edit_mode(bool on);
    bool edit_mode() const { return edit_mode_; }
    std::optional<int> selected() const { return selected_; }
    void set_selected(std::optional<int> index);

    // Every widget's scene for a surface of `size`, in drawing order.
    Scene scene_for(QSize size) const;
    // The dashboard drawn on an image of `size` (what the view shows at that size).
    QImage render(QSize size) const;

    // The widget under `point` (view pixels), topmost first.
    std::optional<int> widget_at(QPoint point) const;

signals:
    void selection_changed(std::optional<int> index);
    // A drag or resize ended: the widget's new place in fractions, already snapped.
    void geometry_edited(int index, QRectF place);
    void configure_requested(int index);
    // A widget kind from the palette was dropped with its top left corner at `at` (fractions).
    void widget_dropped(WidgetKind kind, QPointF at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void paint_on(QPainter& painter, QSize size, double pixels_per_point) const;
    QRectF place_of(int index) const;
    void drag_to(QPointF position);
    // The kind a palette drag carries, when the view takes drops now.
    std::optional<WidgetKind> dropped_kind(const QMimeData* data) const;

    // A widget's face as last painted: repainted only when the face, its place or the surface's
    // scale changes, so a tick draws just the moving layer of each widget.
    struct PaintedFace {
        Scene face;
        QRect rect;
        double pixels_per_point = 0.0;
        qreal device_ratio = 0.0;
        QImage image;
    };
    void paint_face(QPainter& painter, std::size_t index, Scene face, const QRect& rect,
                    double pixels_per_point) const;

    Dashboard dashboard_;
    DashboardMonitor monitor_;
    mutable std::vector<PaintedFace> faces_;
    bool edit_mode_ = false;
    std::optional<int> selected_;
    bool flash_on_ = true;
    QTimer flash_timer_;

    enum class Drag { none, move, resize };
    Drag drag_ = Drag::none;
    QPointF drag_start_;  // fractions
    QRectF drag_origin_;  // fractions
    QRectF drag_place_;   // fractions, while dragging
};

}  // namespace qz

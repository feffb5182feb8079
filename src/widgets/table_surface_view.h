#pragma once
// The TUNE tab's open table as a continuous surface: the cells joined into shaded quads over their
// bins, the three axes named with their first and last bins and units, and, while samples arrive,
// where the engine runs on it. Dragging turns it (sideways) and tilts it (up and down); the map
// editor's surface is a separate view and stays as it is.

#include <QPointF>
#include <QWidget>

#include <optional>

#include "maps/map_data.h"
#include "widgets/surface_canvas.h"

namespace qz {

class TableSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit TableSurfaceView(QWidget* parent = nullptr);

    void set_map(const MapData& map);
    const MapData& map() const { return map_; }

    // The operating point in fractional cell indices (x = column, y = row); nothing: no point.
    void set_marker(std::optional<SurfaceMarker> marker);
    const std::optional<SurfaceMarker>& marker() const { return marker_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    MapData map_;
    std::optional<SurfaceMarker> marker_;
    double yaw_ = 0.7;
    double pitch_ = 0.9;
    QPointF last_;
};

}  // namespace qz

#pragma once
// The map surface view: a tune map drawn as an isometric 3D surface of cells colored by value
// ("3d", and any mode text other than "2d") or as one 2D curve per row ("2d"). Nothing is kept
// between draws: every map, mode or size change builds the whole picture again.
//
// Cells that are not finite numbers (NaN, ±infinity, or cells missing from a ragged table) take
// no part in the range: low and high come from the finite cells only. In 3D such a cell lies at
// the bottom of the range (z = 0) filled `muted`; in 2D it leaves a gap, and each run of finite
// cells of a row is drawn as its own curve. With no finite cell at all the range texts read "—".

#include <optional>
#include <string>
#include <string_view>

#include "maps/map_data.h"
#include "widgets/scene.h"

namespace qz {

// low and high over the finite cells; `any` is false when there is none (low = high = 0 then).
struct SurfaceRange {
    double low = 0.0;
    double high = 0.0;
    bool any = false;
};
SurfaceRange surface_range(const MapData& map);

// Where `value` stands between low and high: (value − low) ÷ the larger of 0.01 and high − low,
// computed without overflow for far-apart finite values. Not limited to 0..1.
double surface_fraction(double value, double low, double high);

// The fill of a 3D cell: the ramp from "#1eaa55" (low) to "#fa2d55" (high); `muted` for a value
// that is not a finite number.
Color surface_color(double value, double low, double high);

// Where the engine runs, in fractional cell indices (row, column), with the points of the last
// seconds, oldest first. Drawn on the 3D surface only.
struct SurfaceMarker {
    Point at;                  // x = column, y = row
    std::vector<Point> trail;  // the same form
    bool operator==(const SurfaceMarker&) const = default;
};

// The point of the 3D surface over the fractional cell position, at the height of the cells
// blended around it (bilinearly, finite cells only).
Point surface_3d_point(const MapData& map, double width, double height, double row, double col);

// The whole picture for `map` (none: nothing) in `mode` at width × height (each taken as at
// least 1). A map without cells draws nothing.
Scene surface_scene(const MapData* map, std::string_view mode, double width, double height,
                    const SurfaceMarker* marker = nullptr);
// With a marker, the trail (a `silver` line) and a `white` dot outlined `blue` are drawn over the
// cells, before the range text.
Scene surface_3d_scene(const MapData& map, double width, double height,
                       const SurfaceMarker* marker = nullptr);
Scene surface_2d_scene(const MapData& map, double width, double height);

class SurfaceCanvas : public SceneView {
    Q_OBJECT
public:
    explicit SurfaceCanvas(QWidget* parent = nullptr);

    // Shows a copy of `map` in `mode` ("2d" curves, anything else the 3D surface) and draws.
    void set_map(const MapData& map, std::string mode = "3d");

    // Clears the picture and draws the current map, if any, at the current size.
    void draw();

    // The operating point on the 3D surface; nothing to take it away.
    void set_marker(std::optional<SurfaceMarker> marker);
    const std::optional<SurfaceMarker>& marker() const { return marker_; }

    const std::optional<MapData>& map_data() const { return map_data_; }
    const std::string& mode() const { return mode_; }

    // The fill color of a 3D cell as "#rrggbb".
    static std::string cell_color_name(double value, double low, double high) {
        return surface_color(value, low, high).name();
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Scene draw_3d() const;
    Scene draw_2d() const;

    // A copy: the view never reads a map that its owner has replaced or freed since; the owner
    // calls set_map after every change of its map.
    std::optional<MapData> map_data_;
    std::string mode_ = "3d";
    std::optional<SurfaceMarker> marker_;
};

}  // namespace qz

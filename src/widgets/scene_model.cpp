#include "widgets/scene_model.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace qz {

namespace {

Point midpoint(const Point& a, const Point& b) {
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

// Appends the quadratic piece from `start` bending toward `control` to `end`, as straight steps
// (without `start`). The curve strays from its chord by at most a quarter of
// |start − 2·control + end|, and n equal steps cut that by n².
void append_quad(std::vector<Point>& out, Point start, Point control, Point end) {
    const double bend_x = start.x - 2.0 * control.x + end.x;
    const double bend_y = start.y - 2.0 * control.y + end.y;
    const double deviation = std::hypot(bend_x, bend_y) / 4.0;
    const double wanted = std::ceil(std::sqrt(deviation / SMOOTHING_FLATNESS));
    // A point that is no number gives no number here: one step, never a cast of NaN.
    const int steps = std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 1.0, 64.0)) : 1;
    for (int k = 1; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        const double u = 1.0 - t;
        out.push_back({u * u * start.x + 2.0 * u * t * control.x + t * t * end.x,
                       u * u * start.y + 2.0 * u * t * control.y + t * t * end.y});
    }
}

}  // namespace

std::vector<Point> painted_points(const std::vector<Point>& points, bool smooth) {
    const std::size_t n = points.size();
    if (!smooth || n < 3) return points;
    std::vector<Point> out;
    out.reserve(n * 4);
    out.push_back(points.front());
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Point end = (i + 2 == n) ? points[i + 1] : midpoint(points[i], points[i + 1]);
        append_quad(out, out.back(), points[i], end);
    }
    return out;
}

Scene faded_scene(Scene scene, Color background) {
    const auto fade = [background](Color& color) { color = color.toward(background, FADED_SHARE); };
    const auto fade_optional = [&fade](std::optional<Color>& color) {
        if (color) fade(*color);
    };
    for (SceneItem& item : scene.items)
        std::visit(
            [&](auto& shape) {
                using Shape = std::decay_t<decltype(shape)>;
                if constexpr (std::is_same_v<Shape, OvalItem> ||
                              std::is_same_v<Shape, PolygonItem>) {
                    fade_optional(shape.fill);
                    fade_optional(shape.outline);
                } else {
                    fade(shape.color);
                }
            },
            item);
    return scene;
}

}  // namespace qz

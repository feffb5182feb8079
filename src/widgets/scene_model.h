#pragma once
// What a drawn widget shows, as data: an ordered list of items in pixels of the drawing surface
// (origin top left, y down; angles in degrees counter-clockwise from three o'clock, a negative
// sweep runs clockwise). Widgets build a Scene with a pure function of their state and size, and
// one painter widget, SceneView (widgets/scene.h), draws any Scene. Later items lie on top of
// earlier ones. Nothing here needs a window system, so scene builders and their tests run without
// an application object.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "widgets/palette.h"

namespace qz {

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

// A bounding box from (x0, y0) to (x1, y1), as ovals and arcs are given.
struct Box {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    bool operator==(const Box&) const = default;
};

enum class Anchor { center, west, east, north_west };

// A font in typographic points; converted to pixels when painted.
struct Font {
    std::string family = "Arial";
    double points = 10.0;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

// A polyline. Smoothed, three or more points become quadratic pieces through the midpoints of the
// segments: the chain starts at the first point, ends at the last and bends toward each point in
// between. Two points are always a straight line; fewer draw nothing.
struct LineItem {
    std::vector<Point> points;
    Color color;
    double width = 1.0;
    bool smooth = false;
    bool operator==(const LineItem&) const = default;
};

// An open arc (no chord, no radii) on the ellipse inscribed in `box`.
struct ArcItem {
    Box box;
    double start = 0.0;
    double sweep = 0.0;
    Color color;
    double width = 1.0;
    bool operator==(const ArcItem&) const = default;
};

struct OvalItem {
    Box box;
    std::optional<Color> fill;
    std::optional<Color> outline;
    double width = 1.0;
    bool operator==(const OvalItem&) const = default;
};

struct PolygonItem {
    std::vector<Point> points;
    std::optional<Color> fill;
    std::optional<Color> outline;
    double width = 1.0;
    bool operator==(const PolygonItem&) const = default;
};

// One line of text placed by its anchor: the centre of its box, the middle of its left edge, the
// middle of its right edge or its top-left corner. Without a font it takes the toolkit's default
// font.
struct TextItem {
    Point at;
    std::string text;  // UTF-8
    Color color;
    Anchor anchor = Anchor::center;
    std::optional<Font> font;
    bool operator==(const TextItem&) const = default;
};

using SceneItem = std::variant<LineItem, ArcItem, OvalItem, PolygonItem, TextItem>;

struct Scene {
    std::vector<SceneItem> items;

    template <class Item>
    Item& add(Item item) {
        return std::get<Item>(items.emplace_back(std::move(item)));
    }
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
    bool operator==(const Scene&) const = default;
};

// How far toward the background an aged picture's colors move.
inline constexpr double FADED_SHARE = 0.6;
// The same picture with every color moved FADED_SHARE toward `background`: what is drawn when
// the values it shows are no longer live.
Scene faded_scene(Scene scene, Color background);

// Where a smoothed line's painted points may stray from its curve, in pixels.
inline constexpr double SMOOTHING_FLATNESS = 0.25;

// The points a line is painted through: its own, or, smoothed, the quadratic-midpoint chain cut
// into straight steps no farther than SMOOTHING_FLATNESS from the curve. The chain starts at the
// first point, passes the middle of every inner segment and ends at the last point.
std::vector<Point> painted_points(const std::vector<Point>& points, bool smooth);

}  // namespace qz

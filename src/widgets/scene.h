#pragma once
// What a drawn widget shows, as data: an ordered list of items in pixels of the drawing surface
// (origin top left, y down; angles in degrees counter-clockwise from three o'clock, a negative
// sweep runs clockwise). Widgets build a Scene with a pure function of their state and size, and
// one painter widget, SceneView, draws any Scene. Later items lie on top of earlier ones.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include "widgets/palette.h"

class QPainter;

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

enum class Anchor { center, west, north_west };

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

// One line of text placed by its anchor: the centre of its box, the middle of its left edge or
// its top-left corner. Without a font it takes the toolkit's default font.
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

// The outline a line item is stroked along (straight or smoothed as described above).
QPainterPath line_path(const std::vector<Point>& points, bool smooth);

// Screen pixels per typographic point for `widget`'s screen: its pixels per inch over 72, never
// below one pixel per point.
double pixels_per_point(const QWidget* widget);

// The toolkit font for `font` at `pixels_per_point`.
QFont to_qfont(const Font& font, double pixels_per_point);

// Draws every item in order with antialiasing. Texts without a font use the painter's font.
void paint_scene(QPainter& painter, const Scene& scene, double pixels_per_point);

// `scene` on a `width` × `height` image cleared to `background`.
QImage render_scene(const Scene& scene, int width, int height, Color background,
                    double pixels_per_point = 1.0);

// The painter widget: clears itself to its background and draws its scene whole on every paint.
class SceneView : public QWidget {
    Q_OBJECT
public:
    explicit SceneView(QWidget* parent = nullptr, Color background = COLORS.panel);

    // Replaces the picture and schedules a repaint.
    void set_scene(Scene scene);
    const Scene& scene() const { return scene_; }
    void clear_scene() { set_scene({}); }

    Color background() const { return background_; }
    void set_background(Color background);

    // Width and height as the drawings use them: each at least 1.
    double draw_width() const;
    double draw_height() const;

    // The size the view asks its layout for; a negative side is left to the layout (the live
    // graph asks for QSize(-1, 145)).
    void set_preferred_size(QSize size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Scene scene_;
    Color background_;
    QSize preferred_size_;
};

}  // namespace qz

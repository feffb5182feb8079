#pragma once
// Painting scenes (widgets/scene_model.h) with QPainter, and the one painter widget.

#include <QFont>
#include <QImage>
#include <QWidget>

#include "widgets/scene_model.h"

class QPainter;

namespace qz {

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

    // A scene drawn for a fixed surface (the gauge's 330 × 270) is scaled whole to fit the view,
    // keeping its proportions, and centred. An empty size (the default) draws 1:1.
    void set_design_size(QSize size);
    QSize design_size() const { return design_size_; }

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
    QSize design_size_;
};

}  // namespace qz

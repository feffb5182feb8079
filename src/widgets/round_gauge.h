#pragma once
// A dial instrument of fixed size: dark disc, 240-degree scale numbered at round steps, an
// optional red zone, the needle, the value below the hub and the title under the disc.

#include <optional>
#include <string>

#include "widgets/palette.h"
#include "widgets/scene.h"

namespace qz {

struct GaugeDial {
    std::string title;  // UTF-8
    std::string unit;
    double maximum = 1.0;           // the scale's top; above the minimum
    Color accent;                   // needle, hub and value digits
    std::optional<double> redline;  // start of the red zone, within the scale; none when empty
    int digits = 0;                 // decimals of the value in the dial's middle
    double minimum = 0.0;           // where the scale starts
};

// Dial geometry, in pixels of the 330 × 270 surface.
inline constexpr double GAUGE_CX = 165.0;
inline constexpr double GAUGE_CY = 132.0;
inline constexpr double GAUGE_RADIUS = 108.0;
// The disc's rim is drawn this wide, half of it outside GAUGE_RADIUS.
inline constexpr double GAUGE_RIM_WIDTH = 3.0;
// The title's band: under the disc, across the whole surface. Nothing of the scale reaches it.
inline constexpr Box GAUGE_TITLE_BAND{0.0, GAUGE_CY + GAUGE_RADIUS + GAUGE_RIM_WIDTH / 2, 330.0,
                                      270.0};
// The title's largest size in points; a long title or a dense screen gets a smaller one.
inline constexpr double GAUGE_TITLE_POINTS = 13.0;

// The point at `angle` degrees and `distance` pixels from the dial centre.
Point gauge_point(double angle, double distance);

// The value the gauge shows for `value`: clamped to minimum..maximum; not-a-number shows as the
// minimum.
double gauge_value(double value, double maximum, double minimum = 0.0);

// The needle's angle for a shown value: 210° at the minimum, −30° at the maximum.
double needle_angle(double value, double maximum, double minimum = 0.0);

// The whole dial for `value` (already clamped or not: it is clamped here), in drawing order:
// disc, scale arc, red zone, ticks each followed by its label when long, needle, hub, title,
// value, unit. The scale is numbered at round steps (text/scale_marks.h) with a short tick
// halfway between numbers. Fonts are in points for `pixels_per_point`: the title takes the size
// that keeps it inside GAUGE_TITLE_BAND there.
Scene gauge_scene(const GaugeDial& dial, double value, double pixels_per_point = 1.0);
// The dial at rest for a channel that is not delivered: the needle at the minimum and "—" for
// the value.
Scene gauge_scene_without_value(const GaugeDial& dial, double pixels_per_point = 1.0);

// Drawn on a 330 × 270 surface and scaled whole to the widget's size, so a smaller gauge keeps
// the same picture.
class RoundGauge : public SceneView {
    Q_OBJECT
public:
    static constexpr int WIDTH = 330;
    static constexpr int HEIGHT = 270;

    // Refuses a scale that is not finite or does not rise; a redline outside the scale is limited
    // to it.
    RoundGauge(QWidget* parent, std::string title, std::string unit, double maximum, Color accent,
               std::optional<double> redline = std::nullopt);

    // Another face: the same checks as the constructor's; the value is clamped to the new scale.
    void set_dial(GaugeDial dial);

    // Stores the clamped value and redraws the whole gauge. UI thread only.
    void set_value(double value);
    // No value to show: the needle rests at the scale's start and the value reads "—".
    void set_no_value();
    // Drawn faded: the value shown is no longer live. The value is kept.
    void set_faded(bool faded);
    bool faded() const { return faded_; }
    double value() const { return value_; }
    bool has_value() const { return has_value_; }
    const GaugeDial& dial() const { return dial_; }

    // Replaces the picture with the dial for the current value.
    void draw();

protected:
    // The pointer becomes a crosshair over the gauge (and stays so).
    void enterEvent(QEnterEvent* event) override;

private:
    GaugeDial dial_;
    double value_ = 0.0;
    bool has_value_ = true;
    bool faded_ = false;
};

}  // namespace qz

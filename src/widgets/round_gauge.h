#pragma once
// A dial instrument of fixed size: dark disc, 240-degree scale with eleven ticks and labels, an
// optional red zone, the needle, the title above and the value below the hub.

#include <optional>
#include <string>

#include "widgets/palette.h"
#include "widgets/scene.h"

namespace qz {

struct GaugeDial {
    std::string title;  // UTF-8
    std::string unit;
    double maximum = 1.0;           // the scale runs from 0 to this; greater than 0
    Color accent;                   // needle, hub and value digits
    std::optional<double> redline;  // start of the red zone, within 0..maximum; none when empty
    int digits = 0;                 // decimals of the value in the dial's middle
};

// Dial geometry, in pixels of the 330 × 270 surface.
inline constexpr double GAUGE_CX = 165.0;
inline constexpr double GAUGE_CY = 132.0;
inline constexpr double GAUGE_RADIUS = 108.0;

// The point at `angle` degrees and `distance` pixels from the dial centre.
Point gauge_point(double angle, double distance);

// The value the gauge shows for `value`: clamped to 0..maximum; not-a-number shows as 0.
double gauge_value(double value, double maximum);

// A scale label at `value` on a dial that runs to `maximum`: whole numbers from 10 up, one
// decimal from 1, two below ("0.2", never "0" five times before "1").
std::string scale_label(double value, double maximum);

// The needle's angle for a shown value: 210° at 0, −30° at the maximum.
double needle_angle(double value, double maximum);

// The whole dial for `value` (already clamped or not: it is clamped here), in drawing order:
// disc, scale arc, red zone, ticks each followed by its label when long, needle, hub, title,
// value, unit.
Scene gauge_scene(const GaugeDial& dial, double value);
// The dial at rest for a channel that is not delivered: the needle at 0 and "—" for the value.
Scene gauge_scene_without_value(const GaugeDial& dial);

// Drawn on a 330 × 270 surface and scaled whole to the widget's size, so a smaller gauge keeps
// the same picture.
class RoundGauge : public SceneView {
    Q_OBJECT
public:
    static constexpr int WIDTH = 330;
    static constexpr int HEIGHT = 270;

    // Refuses a maximum that is not a finite number above 0; a redline outside 0..maximum is
    // limited to that range.
    RoundGauge(QWidget* parent, std::string title, std::string unit, double maximum, Color accent,
               std::optional<double> redline = std::nullopt);

    // Another face: the same checks as the constructor's; the value is clamped to the new scale.
    void set_dial(GaugeDial dial);

    // Stores the clamped value and redraws the whole gauge. UI thread only.
    void set_value(double value);
    // No value to show: the needle rests at 0 and the value reads "—".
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

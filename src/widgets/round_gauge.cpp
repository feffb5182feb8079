/*
 * Builds the picture of a round dial from a value and a scale, and keeps it current in a widget.
 * Values pass through gauge_value, then needle_angle, then gauge_point: clamped, turned into
 * degrees, then into a place on the surface. gauge_scene composes the whole dial from these and
 * touches no widget. RoundGauge holds the dial, the clamped value and two flags; its setters
 * change that state and then call draw, which rebuilds the scene from scratch. The constructor
 * goes through set_dial too, so a gauge has a checked scale and a picture from the start.
 */
#include "widgets/round_gauge.h"

#include <algorithm>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <QEnterEvent>

#include "text/clamp.h"
#include "text/number_format.h"
#include "text/scale_marks.h"

namespace qz {

namespace {

constexpr double SCALE_START = 210.0;  // where 0 stands
constexpr double SCALE_SWEEP = 240.0;  // clockwise, so the maximum stands at −30°

Box circle_box(double radius) {
    return {GAUGE_CX - radius, GAUGE_CY - radius, GAUGE_CX + radius, GAUGE_CY + radius};
}

}  // namespace

// Angles run counterclockwise from the right, but y grows downward, hence the minus: 90° lands
// straight above the centre.
Point gauge_point(double angle, double distance) {
    const double radians = angle * std::numbers::pi / 180.0;
    return {GAUGE_CX + distance * std::cos(radians), GAUGE_CY - distance * std::sin(radians)};
}

double gauge_value(double value, double maximum, double minimum) {
    // The shared clamp would send not-a-number to full scale; a reading that is no number rests.
    if (std::isnan(value)) return minimum;
    return clamp(value, minimum, maximum);
}

// The caller must pass a maximum different from the minimum, since the span divides. On a scale of
// 0 to 8000, 2000 is a quarter of the sweep: 210 − 60 = 150°.
double needle_angle(double value, double maximum, double minimum) {
    return SCALE_START - SCALE_SWEEP * (value - minimum) / (maximum - minimum);
}

namespace {

// The title's size in points: the largest up to GAUGE_TITLE_POINTS whose line fits the title's
// band at `pixels_per_point`, reckoned from the widest letters (capitals in bold) and the
// font's line height, so no font in use overruns it.
double title_points(const std::string& title, double pixels_per_point) {
    std::size_t letters = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so "ó" counts as one letter, not two.
    for (unsigned char c : title)
        if ((c & 0xC0) != 0x80) ++letters;
    const Box& band = GAUGE_TITLE_BAND;
    const double by_height = (band.y1 - band.y0 - 4.0) / 1.2;
    // Allows 424 / letters pixels. At one pixel per point, 32 letters still get the full 13
    // points, while 33 get about 12.8.
    const double by_width = (band.x1 - band.x0 - 12.0) /
                            (0.75 * static_cast<double>(std::max<std::size_t>(letters, 1)));
    return std::min(GAUGE_TITLE_POINTS,
                    std::min(by_height, by_width) / std::max(1.0, pixels_per_point));
}

}  // namespace

Scene gauge_scene(const GaugeDial& dial, double value, double pixels_per_point) {
    const double low = dial.minimum;
    // A scale that does not rise (a hand-edited dashboard) still draws, one unit long.
    const double high = dial.maximum > low ? dial.maximum : low + 1.0;
    const double shown = gauge_value(value, high, low);
    const double R = GAUGE_RADIUS;
    const auto angle_of = [&](double v) { return needle_angle(v, high, low); };
    Scene scene;
    scene.items.reserve(32);

    scene.add(OvalItem{circle_box(R), Color::hex("#080B0D"), COLORS.grid, GAUGE_RIM_WIDTH});

    const Box scale_box = circle_box(R - 7.0);
    scene.add(ArcItem{scale_box, SCALE_START, -SCALE_SWEEP, COLORS.muted, 8.0});

    if (dial.redline) {
        // Degrees clockwise from the scale's start to the red zone. On 0 to 8000 with a redline of
        // 6000 this is 180, so the arc starts at 30° and covers the last 60°. The redline is not
        // clamped here; set_dial does that.
        const double from = SCALE_START - angle_of(*dial.redline);
        scene.add(ArcItem{scale_box, SCALE_START - from, -(SCALE_SWEEP - from), COLORS.red, 8.0});
    }

    // A long tick with its number at every round step, a short one halfway between.
    const text::ScaleMarks scale = text::scale_marks(low, high);
    const auto tick = [&](double v, bool long_tick) {
        const double angle = angle_of(v);
        scene.add(LineItem{
            {gauge_point(angle, long_tick ? R - 17.0 : R - 12.0), gauge_point(angle, R - 6.0)},
            COLORS.silver,
            2.0});
    };
    const double half = scale.step / 2.0;
    for (std::size_t i = 0; i < scale.marks.size(); ++i) {
        const text::ScaleMark& mark = scale.marks[i];
        // Each mark draws the short tick after it, so only the first also needs one before it.
        // With marks every 20 from 0 to 100, short ticks fall at 10 to 90; −10 and 110 are off the
        // scale and dropped.
        if (i == 0 && mark.value - half >= low) tick(mark.value - half, false);
        tick(mark.value, true);
        scene.add(TextItem{gauge_point(angle_of(mark.value), R - 29.0), mark.label, COLORS.silver,
                           Anchor::center, Font{"Arial", 8, false}});
        if (mark.value + half <= high) tick(mark.value + half, false);
    }

    scene.add(
        LineItem{{{GAUGE_CX, GAUGE_CY}, gauge_point(angle_of(shown), R - 22.0)}, dial.accent, 4.0});
    // Added after the needle so that it covers the needle's flat end at the centre.
    scene.add(OvalItem{circle_box(6.0), dial.accent, COLORS.white, 1.0});
    const Box& band = GAUGE_TITLE_BAND;
    scene.add(TextItem{{GAUGE_CX, (band.y0 + band.y1) / 2},
                       dial.title,
                       COLORS.white,
                       Anchor::center,
                       Font{"Arial", title_points(dial.title, pixels_per_point), true}});
    // Prints the clamped value: 9000 on a scale ending at 8000 reads 8000. This text and the unit
    // must stay the last two items, because gauge_scene_without_value finds it by position.
    scene.add(TextItem{{GAUGE_CX, 192.0},
                       text::fixed(shown, std::clamp(dial.digits, 0, 4)),
                       dial.accent,
                       Anchor::center,
                       Font{"Arial", 30, true}});
    scene.add(TextItem{
        {GAUGE_CX, 225.0}, dial.unit, COLORS.muted, Anchor::center, Font{"Arial", 11, false}});
    return scene;
}

Scene gauge_scene_without_value(const GaugeDial& dial, double pixels_per_point) {
    Scene scene = gauge_scene(dial, dial.minimum, pixels_per_point);
    // The value text is the one drawn just before the unit, the last item.
    auto& value = std::get<TextItem>(scene.items[scene.items.size() - 2]);
    value.text = "—";
    return scene;
}

RoundGauge::RoundGauge(QWidget* parent, std::string title, std::string unit, double maximum,
                       Color accent, std::optional<double> redline)
    : SceneView(parent, COLORS.panel) {
    set_design_size(QSize(WIDTH, HEIGHT));
    set_preferred_size(QSize(WIDTH, HEIGHT));
    setMinimumSize(WIDTH / 2, HEIGHT / 2);
    setMaximumSize(WIDTH, HEIGHT);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Digits and minimum keep their defaults of 0, so a maximum of zero or less is refused here.
    set_dial(GaugeDial{std::move(title), std::move(unit), maximum, accent, redline});
}

void RoundGauge::set_dial(GaugeDial dial) {
    // Checked before any member changes, so a refused dial leaves the old one in place. Written as
    // a negated comparison together with isfinite, it also stops not-a-number.
    if (!std::isfinite(dial.minimum) || !std::isfinite(dial.maximum) ||
        !(dial.maximum > dial.minimum))
        throw std::invalid_argument("a gauge needs a finite scale that rises");
    // A not-a-number redline moves to the maximum, which leaves a red zone of no length.
    if (dial.redline)
        dial.redline = std::isnan(*dial.redline) ? dial.maximum
                                                 : clamp(*dial.redline, dial.minimum, dial.maximum);
    dial_ = std::move(dial);
    // Only the clamped value is kept: 7000 shown on a scale cut to 5000 stays 5000 when the wider
    // scale returns.
    value_ = gauge_value(value_, dial_.maximum, dial_.minimum);
    draw();
}

void RoundGauge::set_value(double value) {
    // Not-a-number is stored as the minimum and still counts as a value; the dash needs
    // set_no_value.
    value_ = gauge_value(value, dial_.maximum, dial_.minimum);
    has_value_ = true;
    draw();
}

void RoundGauge::set_no_value() {
    value_ = dial_.minimum;
    has_value_ = false;
    draw();
}

void RoundGauge::set_faded(bool faded) {
    if (faded == faded_) return;
    faded_ = faded;
    draw();
}

void RoundGauge::draw() {
    // Read at each draw, because the title's size depends on the screen the widget is on.
    const double ppp = pixels_per_point(this);
    Scene scene =
        has_value_ ? gauge_scene(dial_, value_, ppp) : gauge_scene_without_value(dial_, ppp);
    set_scene(faded_ ? faded_scene(std::move(scene), background()) : std::move(scene));
}

void RoundGauge::enterEvent(QEnterEvent* event) {
    setCursor(Qt::CrossCursor);
    SceneView::enterEvent(event);
}

}  // namespace qz

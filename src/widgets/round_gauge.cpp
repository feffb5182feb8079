#include "widgets/round_gauge.h"

#include <algorithm>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <QEnterEvent>

#include "text/clamp.h"
#include "text/number_format.h"

namespace qz {

namespace {

constexpr double SCALE_START = 210.0;  // where 0 stands
constexpr double SCALE_SWEEP = 240.0;  // clockwise, so the maximum stands at −30°

Box circle_box(double radius) {
    return {GAUGE_CX - radius, GAUGE_CY - radius, GAUGE_CX + radius, GAUGE_CY + radius};
}

}  // namespace

Point gauge_point(double angle, double distance) {
    const double radians = angle * std::numbers::pi / 180.0;
    return {GAUGE_CX + distance * std::cos(radians), GAUGE_CY - distance * std::sin(radians)};
}

std::string scale_label(double value, double maximum) {
    // A small scale (a channel whose range is not known yet starts at 1) keeps its steps apart:
    // "0.2 0.4", never "0 0 0 0 0 1".
    if (maximum >= 10.0) return text::fixed(std::trunc(value), 0);
    return text::fixed(value, maximum >= 1.0 ? 1 : 2);
}

double gauge_value(double value, double maximum) {
    // The shared clamp would send not-a-number to full scale; a reading that is no number rests.
    if (std::isnan(value)) return 0.0;
    return clamp(value, 0.0, maximum);
}

double needle_angle(double value, double maximum) {
    return SCALE_START - SCALE_SWEEP * value / maximum;
}

Scene gauge_scene(const GaugeDial& dial, double value) {
    const double shown = gauge_value(value, dial.maximum);
    const double R = GAUGE_RADIUS;
    Scene scene;
    scene.items.reserve(25);  // the most a dial ever has

    scene.add(OvalItem{circle_box(R), Color::hex("#080B0D"), COLORS.grid, 3.0});

    const Box scale_box = circle_box(R - 7.0);
    scene.add(ArcItem{scale_box, SCALE_START, -SCALE_SWEEP, COLORS.muted, 8.0});

    if (dial.redline) {
        const double from = SCALE_SWEEP * *dial.redline / dial.maximum;
        scene.add(ArcItem{scale_box, SCALE_START - from, -(SCALE_SWEEP - from), COLORS.red, 8.0});
    }

    for (int k = 0; k <= 10; ++k) {
        const double f = k / 10.0;
        const double angle = SCALE_START - SCALE_SWEEP * f;
        const bool long_tick = k % 2 == 0;
        const double inner = long_tick ? R - 17.0 : R - 12.0;
        scene.add(
            LineItem{{gauge_point(angle, inner), gauge_point(angle, R - 6.0)}, COLORS.silver, 2.0});
        if (long_tick) {
            scene.add(TextItem{gauge_point(angle, R - 29.0),
                               scale_label(dial.maximum * f, dial.maximum), COLORS.silver,
                               Anchor::center, Font{"Arial", 8, false}});
        }
    }

    scene.add(
        LineItem{{{GAUGE_CX, GAUGE_CY}, gauge_point(needle_angle(shown, dial.maximum), R - 22.0)},
                 dial.accent,
                 4.0});
    scene.add(OvalItem{circle_box(6.0), dial.accent, COLORS.white, 1.0});
    scene.add(TextItem{
        {GAUGE_CX, 30.0}, dial.title, COLORS.white, Anchor::center, Font{"Arial", 13, true}});
    scene.add(TextItem{{GAUGE_CX, 192.0},
                       text::fixed(shown, std::clamp(dial.digits, 0, 4)),
                       dial.accent,
                       Anchor::center,
                       Font{"Arial", 30, true}});
    scene.add(TextItem{
        {GAUGE_CX, 225.0}, dial.unit, COLORS.muted, Anchor::center, Font{"Arial", 11, false}});
    return scene;
}

Scene gauge_scene_without_value(const GaugeDial& dial) {
    Scene scene = gauge_scene(dial, 0.0);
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
    set_dial(GaugeDial{std::move(title), std::move(unit), maximum, accent, redline});
}

void RoundGauge::set_dial(GaugeDial dial) {
    if (!std::isfinite(dial.maximum) || dial.maximum <= 0.0)
        throw std::invalid_argument("a gauge needs a finite maximum above 0");
    if (dial.redline)
        dial.redline =
            std::isnan(*dial.redline) ? dial.maximum : clamp(*dial.redline, 0.0, dial.maximum);
    dial_ = std::move(dial);
    value_ = gauge_value(value_, dial_.maximum);
    draw();
}

void RoundGauge::set_value(double value) {
    value_ = gauge_value(value, dial_.maximum);
    has_value_ = true;
    draw();
}

void RoundGauge::set_no_value() {
    value_ = 0.0;
    has_value_ = false;
    draw();
}

void RoundGauge::set_faded(bool faded) {
    if (faded == faded_) return;
    faded_ = faded;
    draw();
}

void RoundGauge::draw() {
    Scene scene = has_value_ ? gauge_scene(dial_, value_) : gauge_scene_without_value(dial_);
    set_scene(faded_ ? faded_scene(std::move(scene), background()) : std::move(scene));
}

void RoundGauge::enterEvent(QEnterEvent* event) {
    setCursor(Qt::CrossCursor);
    SceneView::enterEvent(event);
}

}  // namespace qz

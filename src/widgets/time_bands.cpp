/*
 * Builds a picture of several channels over time as a Scene and does no painting itself.
 * time_bands_scene takes the time span from all samples with a finite stamp, lays out one box per
 * band, picks the ticks, then adds each band's grid, curve and labels, and last the axis below
 * them. Every band uses the same time origin, span and side edges, so a moment stands at the same
 * x in each. Values are scaled per band, from the range of that band's own usable readings.
 */
#include "widgets/time_bands.h"

#include <algorithm>
#include <cmath>

#include "telemetry/channels.h"
#include "text/local_time.h"
#include "text/number_format.h"

namespace qz {

namespace {

// The label column left of the bands, the margins, the room under the last band for the axis,
// and the space between bands; in the picture's units (points on a page, pixels on a screen).
constexpr double LABEL_WIDTH = 84.0;
constexpr double RIGHT_MARGIN = 12.0;
constexpr double TOP_MARGIN = 10.0;
constexpr double AXIS_HEIGHT = 34.0;
constexpr double BAND_GAP = 10.0;
// Curves keep clear of the band's edge lines.
constexpr double CURVE_INSET = 4.0;
// The most steps across the span; the tick at zero comes on top, so a span of 8 s gets nine ticks,
// 0 to 8.
constexpr int MOST_TICKS = 8;

const Font TITLE_FONT{"Arial", 9, true};
const Font SMALL_FONT{"Arial", 7, false};

std::string two_digits(long long value) {
    std::string out;
    text::append_padded(out, value, 2);
    return out;
}

// The first step of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 6, 12, 24 h … that
// needs no more than MOST_TICKS ticks over `span`.
double tick_step(double span) {
    static constexpr double STEPS[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                       600, 900, 1800, 3600, 7200, 21600, 43200, 86400};
    // A span of 300 s passes over 30 (10 steps) and takes 60 (5 steps); a span of 0 takes 1.
    for (double step : STEPS)
        if (span / step <= MOST_TICKS) return step;
    // Past eight days the step doubles: ten days would need 10 steps of 86400 s and get 5 of
    // 172800. The isfinite test ends the loop should the step overflow.
    double step = 86400;
    while (span / step > MOST_TICKS && std::isfinite(step)) step *= 2;
    return step;
}

Point at(double x, double y) {
    return {x, y};
}

PolygonItem rectangle(const Box& box, std::optional<Color> fill, std::optional<Color> outline) {
    return PolygonItem{
        {at(box.x0, box.y0), at(box.x1, box.y0), at(box.x1, box.y1), at(box.x0, box.y1)},
        fill,
        outline,
        1.0};
}

struct Range {
    bool any = false;
    double low = 0.0;
    double high = 0.0;
};

// Decides both what counts for the range and where a curve breaks, so no reading is drawn that the
// range has not taken in. `has` is asked before the value is read.
bool usable(const Sample& s, Channel channel) {
    return std::isfinite(s.timestamp) && s.has(channel) && std::isfinite(field_of(s, channel));
}

Range range_of(std::span<const Sample> samples, Channel channel) {
    Range range;
    for (const Sample& s : samples) {
        if (!usable(s, channel)) continue;
        const double v = field_of(s, channel);
        // The first usable reading sets both ends; starting from the default 0 would stretch a
        // range of 800 to 4000 down to 0.
        if (!range.any) {
            range = {true, v, v};
        } else {
            range.low = std::min(range.low, v);
            range.high = std::max(range.high, v);
        }
    }
    return range;
}

// A long log holds far more readings than a band has room for: within each half unit of width
// only the first, lowest, highest and last points are kept, in their order, so the drawn envelope
// is the same and the picture's size stays bounded by its width.
std::vector<Point> thinned(std::vector<Point> points) {
    if (points.size() < 1024) return points;
    std::vector<Point> out;
    std::size_t start = 0;
    while (start < points.size()) {
        // Columns are half a unit wide: x from 100.0 up to, but not including, 100.5 falls in
        // column 200. Each run of points in one column gives at most four.
        const double column = std::floor(points[start].x * 2.0);
        std::size_t end = start + 1;
        std::size_t low = start;
        std::size_t high = start;
        while (end < points.size() && std::floor(points[end].x * 2.0) == column) {
            if (points[end].y > points[low].y) low = end;  // y grows downwards
            if (points[end].y < points[high].y) high = end;
            ++end;
        }
        // These indices never decrease, so comparing each with the one before is enough to drop
        // repeats. For points 10 to 19 with the lowest at 10 and the highest at 14, keep is 10,
        // 10, 14, 19 and three points go out.
        std::size_t keep[] = {start, std::min(low, high), std::max(low, high), end - 1};
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1]) out.push_back(points[keep[k]]);
        start = end;
    }
    return out;
}

void add_curve(Scene& scene, std::span<const Sample> samples, const TimeBand& band, const Box& plot,
               double t0, double t_span, const Range& range) {
    const double usable_height = std::max(0.0, plot.y1 - plot.y0 - 2 * CURVE_INSET);
    const double value_span = range.high - range.low;
    const auto point_of = [&](const Sample& s) {
        // When all stamps are equal the span is 0, and the readings stand at the left edge instead
        // of dividing by it.
        const double time_ratio = t_span > 0.0 ? (s.timestamp - t0) / t_span : 0.0;
        const double v = field_of(s, band.channel);
        // A flat run sits in the middle of its band; halving keeps far-apart ends finite.
        double ratio = 0.5;
        // In a range of 800 to 4000 a reading of 2400 gets 0.5. The lowest reading lands on the
        // bottom inset, the highest on the top one.
        if (value_span > 0.0)
            ratio = std::isfinite(value_span)
                        ? (v - range.low) / value_span
                        : (v / 2 - range.low / 2) / (range.high / 2 - range.low / 2);
        return at(plot.x0 + (plot.x1 - plot.x0) * time_ratio,
                  plot.y1 - CURVE_INSET - ratio * usable_height);
    };
    std::vector<Point> run;
    double last_time = 0.0;
    // Ends the current run: a lone point becomes a dot 3 units wide, since a line needs two
    // points, and an empty run adds nothing. `run` is then set empty, as its points may have been
    // moved out.
    const auto flush = [&] {
        if (run.size() == 1) {
            const Point p = run.front();
            scene.add(OvalItem{{p.x - 1.5, p.y - 1.5, p.x + 1.5, p.y + 1.5}, band.color, {}, 1.0});
        } else if (run.size() > 1) {
            scene.add(LineItem{thinned(std::move(run)), band.color, 1.0, false});
        }
        run = {};
    };
    for (const Sample& s : samples) {
        if (!usable(s, band.channel)) {
            flush();
            continue;
        }
        // The absolute difference also breaks the curve where time jumps back by more than the
        // gap; a pause of exactly 5 s is still joined.
        if (!run.empty() && std::abs(s.timestamp - last_time) > TIME_BAND_GAP) flush();
        run.push_back(point_of(s));
        last_time = s.timestamp;
    }
    // The last run has no later sample to close it.
    flush();
}

}  // namespace

std::vector<TimeBand> standard_time_bands() {
    std::vector<TimeBand> bands;
    for (Channel c : {Channel::rpm, Channel::map, Channel::afr, Channel::tps, Channel::clt}) {
        const ChannelInfo& info = channel_info(c);
        bands.push_back(
            {c, std::string(info.title), std::string(info.unit), Color::hex(info.color)});
    }
    return bands;
}

std::vector<Box> time_band_plot_boxes(std::size_t count, double width, double height) {
    std::vector<Box> boxes;
    if (count == 0) return boxes;
    const double n = static_cast<double>(count);
    // For 5 bands in a height of 344, 344 - 10 - 34 - 40 leaves 260: each is 52 high and the last
    // ends at 310, where the axis room begins. In a picture too low for that, bands keep a height
    // of 1 and reach further down.
    const double band_height =
        std::max(1.0, (height - TOP_MARGIN - AXIS_HEIGHT - BAND_GAP * (n - 1)) / n);
    const double right = std::max(LABEL_WIDTH + 1.0, width - RIGHT_MARGIN);
    for (std::size_t k = 0; k < count; ++k) {
        const double top = TOP_MARGIN + static_cast<double>(k) * (band_height + BAND_GAP);
        boxes.push_back({LABEL_WIDTH, top, right, top + band_height});
    }
    return boxes;
}

std::string elapsed_text(double seconds) {
    // The upper limit also keeps the cast to long long in range.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 1e15) return "—";
    const auto whole = static_cast<long long>(std::floor(seconds));
    // 3725.9 s is cut to 3725: 1 hour, 62 % 60 = 2 minutes and 5 seconds, written 1:02:05.
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const std::string tail = two_digits(whole % 60);
    if (hours > 0) return text::integer(hours) + ":" + two_digits(minutes) + ":" + tail;
    return text::integer(minutes) + ":" + tail;
}

Scene time_bands_scene(std::span<const Sample> samples, std::span<const TimeBand> bands,
                       double width, double height) {
    const double W = std::max(1.0, width);
    const double H = std::max(1.0, height);
    Scene scene;
    scene.add(rectangle({0, 0, W, H}, COLORS.panel, std::nullopt));
    const std::vector<Box> plots = time_band_plot_boxes(bands.size(), W, H);
    // Without bands there is only the background; past this point plots.back() is valid.
    if (plots.empty()) return scene;

    double t0 = 0.0;
    double t1 = 0.0;
    bool any_time = false;
    for (const Sample& s : samples) {
        if (!std::isfinite(s.timestamp)) continue;
        // Takes the earliest and latest stamps rather than the first and last in order, so samples
        // out of order do not fall left of t0.
        t0 = any_time ? std::min(t0, s.timestamp) : s.timestamp;
        t1 = any_time ? std::max(t1, s.timestamp) : s.timestamp;
        any_time = true;
    }
    const double t_span = t1 - t0;
    const double step = tick_step(std::isfinite(t_span) ? t_span : 0.0);
    std::vector<double> ticks;  // seconds after t0
    if (any_time && std::isfinite(t_span))
        for (int k = 0; k * step <= t_span && k <= MOST_TICKS; ++k) ticks.push_back(k * step);

    const auto tick_x = [&](const Box& plot, double tick) {
        return t_span > 0.0 ? plot.x0 + (plot.x1 - plot.x0) * tick / t_span : plot.x0;
    };

    for (std::size_t k = 0; k < bands.size(); ++k) {
        const TimeBand& band = bands[k];
        const Box& plot = plots[k];
        scene.add(rectangle(plot, COLORS.bg, std::nullopt));
        const double middle = (plot.y0 + plot.y1) / 2.0;
        const Range range = range_of(samples, band.channel);
        // An empty band keeps its middle free for the text that says why.
        for (double y : {plot.y0, middle, plot.y1})
            if (range.any || y != middle)
                scene.add(LineItem{{at(plot.x0, y), at(plot.x1, y)}, COLORS.grid, 1.0});
        for (double tick : ticks) {
            const double x = tick_x(plot, tick);
            scene.add(LineItem{{at(x, plot.y0), at(x, plot.y1)}, COLORS.grid, 1.0});
        }

        if (range.any)
            add_curve(scene, samples, band, plot, t0, t_span, range);
        else
            scene.add(TextItem{at((plot.x0 + plot.x1) / 2.0, middle), "Sin lecturas de este canal",
                               COLORS.muted, Anchor::center, SMALL_FONT});

        scene.add(TextItem{at(8, plot.y0 + 8), band.title, band.color, Anchor::west, TITLE_FONT});
        scene.add(TextItem{at(8, plot.y0 + 20), band.unit, COLORS.muted, Anchor::west, SMALL_FONT});
        if (range.any) {
            scene.add(TextItem{at(8, plot.y1 - 17), "máx " + text::shortest(range.high),
                               COLORS.silver, Anchor::west, SMALL_FONT});
            scene.add(TextItem{at(8, plot.y1 - 6), "mín " + text::shortest(range.low),
                               COLORS.silver, Anchor::west, SMALL_FONT});
        }
    }

    const Box& last = plots.back();
    for (double tick : ticks) {
        const double x = tick_x(last, tick);
        scene.add(LineItem{{at(x, last.y1), at(x, last.y1 + 4)}, COLORS.muted, 1.0});
        scene.add(TextItem{at(x, last.y1 + 12), elapsed_text(tick), COLORS.silver, Anchor::center,
                           SMALL_FONT});
    }
    scene.add(TextItem{at((last.x0 + last.x1) / 2.0, H - 9),
                       any_time ? "Tiempo desde la primera muestra (min:s)" : "Sin muestras",
                       COLORS.muted, Anchor::center, SMALL_FONT});
    return scene;
}

}  // namespace qz

#pragma once
// Small helpers shared by the widget tests: picking items out of a scene, reading angles the way
// the drawings measure them, and letting the event loop run for a while.

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include "widgets/scene.h"

namespace qz::test {

template <class Item>
std::vector<Item> items_of(const Scene& scene) {
    std::vector<Item> found;
    for (const SceneItem& item : scene.items)
        if (const auto* typed = std::get_if<Item>(&item)) found.push_back(*typed);
    return found;
}

// Degrees counter-clockwise from three o'clock, for a surface whose y grows downwards; in
// (-180, 180].
inline double angle_between(Point from, Point to) {
    return std::atan2(-(to.y - from.y), to.x - from.x) * 180.0 / std::numbers::pi;
}

// The same direction, whatever turn it was written with.
inline double normalized_angle(double degrees) {
    double a = std::fmod(degrees, 360.0);
    if (a <= -180.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}

inline double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

inline void run_events_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `timeout_ms` passed; returns whether it held.
inline bool run_events_until(const std::function<bool()>& done, int timeout_ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        run_events_for(10);
    }
    return true;
}

inline bool near_color(QRgb pixel, Color expected, int tolerance = 3) {
    return std::abs(qRed(pixel) - expected.r) <= tolerance &&
           std::abs(qGreen(pixel) - expected.g) <= tolerance &&
           std::abs(qBlue(pixel) - expected.b) <= tolerance;
}

}  // namespace qz::test

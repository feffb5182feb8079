#pragma once
// A dashboard the user designs: a free canvas of widgets, each bound to a channel, kept in a
// `.qzdash` JSON file. Positions and sizes are fractions of the canvas, so a dashboard made on
// one screen fits another. Keys this version does not know (a newer program's) are kept and
// written back on save.

#include <QByteArray>
#include <QJsonObject>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class WidgetKind { dial, horizontal_bar, vertical_bar, digital, lamp, graph, label };

inline constexpr int DASHBOARD_VERSION = 1;
inline constexpr std::string_view DASHBOARD_SUFFIX = ".qzdash";
// Bounds on what a file may ask for, so a hostile file cannot make the window crawl.
inline constexpr std::size_t MAX_DASHBOARD_WIDGETS = 400;
inline constexpr qsizetype MAX_DASHBOARD_BYTES = 4 * 1024 * 1024;
inline constexpr int MAX_DIGITS = 6;
inline constexpr int MAX_GRAPH_CHANNELS = 3;
inline constexpr double MIN_GRAPH_WINDOW_S = 1.0;
inline constexpr double MAX_GRAPH_WINDOW_S = 3600.0;
inline constexpr double MIN_WIDGET_FRACTION = 0.01;

// The file's word for a kind ("dial") and back.
std::string_view widget_kind_key(WidgetKind kind);
std::optional<WidgetKind> widget_kind_by_key(std::string_view key);
// The palette's Spanish name for a kind ("Reloj").
std::string_view widget_kind_label(WidgetKind kind);
inline constexpr WidgetKind ALL_WIDGET_KINDS[] = {
    WidgetKind::dial, WidgetKind::horizontal_bar, WidgetKind::vertical_bar, WidgetKind::digital,
    WidgetKind::lamp, WidgetKind::graph,          WidgetKind::label};

// Values below `below` or above `above` are in the band; either side may be absent.
struct Band {
    std::optional<double> below;
    std::optional<double> above;

    bool empty() const { return !below && !above; }
    bool contains(double value) const {
        return (below && value < *below) || (above && value > *above);
    }
    bool operator==(const Band&) const = default;
};

struct DashboardWidget {
    WidgetKind kind = WidgetKind::digital;
    // Fractions of the canvas: left, top, width, height.
    double x = 0.0;
    double y = 0.0;
    double width = 0.2;
    double height = 0.2;
    std::string channel;  // a standard key ("clt") or a definition channel's name; "" for none
    std::string title;
    std::string units;
    double minimum = 0.0;
    double maximum = 100.0;  // above minimum
    Band warning;
    Band danger;
    int digits = 0;
    // Lamps: lit while the condition holds ("clt > 100"), or, without one, while the channel is
    // not 0. An alarm lamp raises the alarm when lit.
    std::string condition;
    std::string on_text;
    std::string off_text;
    bool alarm = false;
    // Graphs: one to three channels over the last `window_s` seconds.
    std::vector<std::string> graph_channels;
    double window_s = 30.0;
    // Keys of the widget's object this version does not know, kept for saving.
    QJsonObject unknown;

    // The place as one rectangle of fractions: (x, y) its top left corner.
    QRectF rect() const { return QRectF(x, y, width, height); }
    void set_rect(const QRectF& place) {
        x = place.x();
        y = place.y();
        width = place.width();
        height = place.height();
    }

    bool operator==(const DashboardWidget&) const = default;
};

struct Dashboard {
    int version = DASHBOARD_VERSION;
    std::string title;
    int canvas_width = 1920;  // the size it was designed at, for proportions
    int canvas_height = 1080;
    std::vector<DashboardWidget> widgets;
    QJsonObject unknown;

    bool operator==(const Dashboard&) const = default;
};

// Reads a whole file's bytes. DataError with a Spanish message naming the problem ("línea 3,
// columna 14" for JSON syntax) when anything in it is not valid: nothing is half-loaded.
Dashboard read_dashboard(const QByteArray& bytes);
// The file's bytes: indented JSON, unknown keys written back beside the known ones.
QByteArray write_dashboard(const Dashboard& dashboard);

// The file at `path`; FileError when it cannot be read, DataError as read_dashboard.
Dashboard load_dashboard(const std::filesystem::path& path);
// Writes the file whole (an atomic replace); FileError when it cannot.
void save_dashboard(const Dashboard& dashboard, const std::filesystem::path& path);

// Line and column (both from 1, columns in characters) of the byte at `offset` of UTF-8 `text`.
struct TextPosition {
    int line = 1;
    int column = 1;
    bool operator==(const TextPosition&) const = default;
};
TextPosition text_position(const QByteArray& text, qsizetype offset);

// The widget's rectangle on a surface of `size` pixels. Edges are rounded, so neighbours that
// touch in fractions touch in pixels too.
QRect widget_rect(const DashboardWidget& widget, QSize size);

}  // namespace qz

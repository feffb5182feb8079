#pragma once
// The review of an opened log: chosen channels as graphs stacked over one time axis, with zoom
// (wheel, dragging a span), pan, a cursor that reads every shown channel at one time, and
// markers. The picture is a pure function of the log, the view state and the size; long logs are
// drawn with the lowest and highest value of each pixel column, so a million rows draw as fast as
// a few thousand.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logs/log_file.h"
#include "widgets/scene.h"

class QListWidget;
class QLabel;
class QListWidgetItem;

namespace qz {

struct LogViewState {
    double t0 = 0.0;  // the visible span, in the log's time
    double t1 = 1.0;
    std::vector<std::size_t> channels;  // columns shown, top to bottom
    std::optional<double> cursor;
    std::vector<double> markers;                         // the user's, in log time
    std::optional<std::pair<double, double>> selection;  // a span being dragged
    bool operator==(const LogViewState&) const = default;
};

// Where the panels lie on a surface of `width` × `height`.
struct LogReviewGeometry {
    double left = 0.0;  // the plots' common left and right edges
    double right = 0.0;
    double axis_y = 0.0;  // the time axis labels' line
    struct Panel {
        double top;
        double bottom;
    };
    std::vector<Panel> panels;
};

inline constexpr double LOG_REVIEW_LEFT = 64.0;
inline constexpr double LOG_REVIEW_RIGHT = 12.0;
inline constexpr double LOG_REVIEW_TOP = 8.0;
inline constexpr double LOG_REVIEW_AXIS = 26.0;
inline constexpr double LOG_REVIEW_GAP = 6.0;

LogReviewGeometry log_review_geometry(std::size_t panels, double width, double height);

// The log time under x, and the x of a log time.
double log_time_at(const LogViewState& state, const LogReviewGeometry& geometry, double x);
double log_x_of(const LogViewState& state, const LogReviewGeometry& geometry, double t);

// The state that shows the whole log, with up to four channels: the standard ones first.
LogViewState initial_view(const LogData& log);

// Zoom by `factor` (below 1 closer) keeping the time `at` where it is; pan by a share of the
// span; both kept within the log. A span never shrinks below a millisecond.
LogViewState zoom_view(const LogViewState& state, const LogData& log, double at, double factor);
LogViewState pan_view(const LogViewState& state, const LogData& log, double share);
LogViewState span_view(const LogViewState& state, const LogData& log, double t0, double t1);

// The frames, names, value ranges, time grid and traces: what changes only with the span, the
// channels or the size.
Scene log_traces_scene(const LogData& log, const LogViewState& state, double width, double height);
// Markers, the cursor with every shown channel's value, and the span being dragged.
Scene log_overlay_scene(const LogData& log, const LogViewState& state, double width, double height);
// Both, the overlay on top.
Scene log_review_scene(const LogData& log, const LogViewState& state, double width, double height);

// The color a column is drawn in: its channel's color, or one of a fixed set by position.
Color log_column_color(const LogData& log, std::size_t column);

class LogGraphArea;

// The review tab's content: the channel list on the left, the graphs on the right.
class LogReviewView : public QWidget {
    Q_OBJECT
public:
    explicit LogReviewView(QWidget* parent = nullptr);

    // Shows `log` whole with its first channels; `name` is the file's name for the title line.
    void set_log(std::shared_ptr<const LogData> log, const QString& name);
    std::shared_ptr<const LogData> log() const { return log_; }

    const LogViewState& state() const { return state_; }
    void set_state(LogViewState state);
    void show_all();
    void add_marker_at_cursor();
    void clear_markers();

    LogGraphArea* graph() const { return graph_; }

signals:
    void cursor_moved(double log_time);

private:
    friend class LogGraphArea;
    void fill_channel_list();
    void channel_toggled(QListWidgetItem* item);
    void redraw();

    std::shared_ptr<const LogData> log_;
    LogViewState state_;
    QListWidget* channel_list_ = nullptr;
    QLabel* title_ = nullptr;
    LogGraphArea* graph_ = nullptr;
    bool filling_ = false;
    // The traces of the last span, channels and size: only the overlay is rebuilt as the cursor
    // moves.
    Scene traces_;
    LogViewState traces_state_;
    QSize traces_size_;
};

// The drawn graphs, turning mouse and keys into view changes.
class LogGraphArea : public SceneView {
    Q_OBJECT
public:
    explicit LogGraphArea(LogReviewView* owner);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double time_at(double x) const;
    LogReviewView* owner_;
    std::optional<double> drag_from_;   // left button: a span being chosen
    std::optional<double> pan_from_x_;  // right button: panning
};

}  // namespace qz

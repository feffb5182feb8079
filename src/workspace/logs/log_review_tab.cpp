/*
 * Shows one opened log and plays it back through the live panel. The buttons, speed box and slider
 * act on the shared replay session, which may be playing another tab's log, so own_replay() gates
 * what they do to a running replay. The way back is refresh(), called on session ticks and when a
 * replay starts or stops: it sets the button texts, slider, clock and graph cursor from the
 * replay. It moves the slider with signals blocked, which keeps that path from turning into a
 * seek.
 */
#include "workspace/logs/log_review_tab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "logs/log_naming.h"
#include "logs/log_replay.h"
#include "text/errors.h"
#include "widgets/log_review_view.h"
#include "widgets/palette.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/session/replay_session.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

namespace {

struct SpeedChoice {
    const char* text;
    double speed;
};
// The order here is the order of the speed box: chosen_speed() uses the box's index straight into
// this array, so index 3 is 5.0.
constexpr SpeedChoice SPEEDS[] = {
    {"0.5×", 0.5}, {"1×", 1.0}, {"2×", 2.0}, {"5×", 5.0}, {"10×", 10.0}};
// An index into SPEEDS, not a speed: 1 selects "1×".
constexpr int NORMAL_SPEED = 1;

}  // namespace

LogReviewTab::LogReviewTab(std::shared_ptr<const LogData> log, const QString& file,
                           TelemetrySession& session, ReplaySession& replays, Dialogs& dialogs,
                           QWidget* parent)
    : QWidget(parent),
      log_(std::move(log)),
      file_(file),
      session_(session),
      replays_(replays),
      dialogs_(dialogs) {
    setObjectName("log_review_tab");
    // The window's dark look for what its sheet leaves light: labels, the channel list, the
    // slider.
    setAttribute(Qt::WA_StyledBackground, true);
    // The multi-argument arg() fills %1 to %7 in the order given, so %5 is amber wherever it
    // appears. A colour added in the middle would shift the ones after it.
    setStyleSheet(QString(R"(
#log_review_tab { background: %1; }
#log_review_tab QLabel { color: %2; background: transparent; }
#log_review_tab QListWidget { background: %3; border: 0; }
#log_review_tab QListWidget::indicator { width: 11px; height: 11px; border: 1px solid %7; background: %4; }
#log_review_tab QListWidget::indicator:checked { background: %5; border-color: %5; }
#log_review_tab QPushButton:disabled { color: %7; }
#log_review_tab QSlider::groove:horizontal { background: %4; height: 6px; }
#log_review_tab QSlider::sub-page:horizontal { background: %5; height: 6px; }
#log_review_tab QSlider::handle:horizontal { background: %6; width: 12px; margin: -5px 0; }
)")
                      .arg(COLORS.bg.qname(), COLORS.silver.qname(), COLORS.panel.qname(),
                           COLORS.panel2.qname(), COLORS.amber.qname(), COLORS.white.qname(),
                           COLORS.muted.qname()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new LogReviewView;
    view_->set_log(log_, QFileInfo(file_).fileName());
    column->addWidget(view_, 1);

    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 8);
    play_ = new QPushButton("Reproducir");
    play_->setObjectName("replay_button");
    play_->setToolTip("Reproduce el registro en el panel en vivo como si llegara ahora.");
    stop_ = new QPushButton("Detener");
    stop_->setObjectName("replay_stop_button");
    speed_ = new QComboBox;
    speed_->setObjectName("replay_speed");
    for (const SpeedChoice& choice : SPEEDS) speed_->addItem(choice.text);
    speed_->setCurrentIndex(NORMAL_SPEED);
    position_ = new QSlider(Qt::Horizontal);
    position_->setObjectName("replay_position");
    position_->setRange(0, SLIDER_STEPS);
    clock_ = new QLabel(QString::fromStdString(clock_duration_text(0.0)));
    clock_->setObjectName("replay_clock");
    clock_->setStyleSheet(QString("color: %1;").arg(COLORS.silver.qname()));
    row->addWidget(play_);
    row->addWidget(stop_);
    row->addSpacing(8);
    row->addWidget(new QLabel("Velocidad"));
    row->addWidget(speed_);
    row->addSpacing(8);
    row->addWidget(position_, 1);
    row->addWidget(clock_);
    column->addWidget(bar);

    connect(play_, &QPushButton::clicked, this,
            [this] { guarded(dialogs_, [this] { play_pause(); }); });
    connect(stop_, &QPushButton::clicked, this, [this] { guarded(dialogs_, [this] { stop(); }); });
    // Changes the speed of a running replay of this log. With none, the choice waits in the box
    // until play_pause() reads it.
    connect(speed_, &QComboBox::currentIndexChanged, this, [this] {
        if (LogReplay* replay = own_replay()) replay->set_speed(chosen_speed());
    });
    connect(position_, &QSlider::valueChanged, this, [this](int value) {
        // Only the user's moves seek; refresh() moves the slider with signals blocked.
        if (LogReplay* replay = own_replay())
            replay->seek_fraction(static_cast<double>(value) / SLIDER_STEPS);
    });
    connect(&session_, &TelemetrySession::ticked, this, &LogReviewTab::refresh);
    connect(&replays_, &ReplaySession::started, this, &LogReviewTab::refresh);
    connect(&replays_, &ReplaySession::stopped, this, &LogReviewTab::refresh);
    refresh();
}

// Compares the address of the log, not its file name: two tabs opened on the same file hold
// separate LogData objects, and just the tab whose object is being replayed gets a non-null
// result.
LogReplay* LogReviewTab::own_replay() const {
    LogReplay* replay = replays_.replay();
    return replay && &replay->log() == log_.get() ? replay : nullptr;
}

bool LogReviewTab::replaying_here() const {
    return own_replay() != nullptr;
}

double LogReviewTab::chosen_speed() const {
    const int index = speed_->currentIndex();
    // A combo box without a selection reports -1, which falls back to normal speed.
    return index >= 0 && index < static_cast<int>(std::size(SPEEDS)) ? SPEEDS[index].speed : 1.0;
}

void LogReviewTab::play_pause() {
    if (LogReplay* replay = own_replay()) {
        if (replay->playing()) {
            replay->pause();
        } else {
            // A replay that ran to its end is rewound first, so the button plays it again from the
            // start.
            if (replay->finished()) replay->seek_fraction(0.0);
            replay->play();
        }
        return refresh();
    }
    if (session_.connected() || session_.reconnecting() || session_.opening()) {
        dialogs_.show_error("Reproducción no disponible",
                            "Desconecta la ECU para reproducir un registro: los datos en vivo y "
                            "los reproducidos no se mezclan.");
        return;
    }
    // Read before start(): refresh() is connected to the started signal and would move the slider
    // to the new replay's own fraction, losing the place the user had set.
    const double from = static_cast<double>(position_->value()) / SLIDER_STEPS;
    try {
        replays_.start(log_, file_);
    } catch (const ConnectionError& e) {
        dialogs_.show_error("Reproducción no disponible", QString::fromUtf8(e.what()));
        return;
    }
    LogReplay* replay = replays_.replay();
    replay->set_speed(chosen_speed());
    // Both ends mean "from the beginning": a slider at 400 seeks to 0.4, while one left at 1000 by
    // an earlier run gives 1.0 and is not sought, which would begin at the end.
    if (from > 0.0 && from < 1.0) replay->seek_fraction(from);
    replay->play();
    refresh();
}

// A replay of another tab's log is left running.
void LogReviewTab::stop() {
    if (own_replay()) replays_.stop();
    refresh();
}

void LogReviewTab::refresh() {
    LogReplay* replay = own_replay();
    play_->setText(replay && replay->playing() ? "Pausa" : "Reproducir");
    stop_->setEnabled(replay != nullptr);
    // Without a replay of this log the slider and clock keep their last values, so the slider can
    // be set in advance for the next start.
    if (!replay) return;
    // While the user holds the handle the replay must not pull it away.
    if (!position_->isSliderDown()) {
        const QSignalBlocker quiet(position_);
        // Adding 0.5 rounds to the nearest step: a fraction of 0.2506 gives 251.1 and so step 251,
        // where plain truncation would give 250.
        position_->setValue(static_cast<int>(replay->fraction() * SLIDER_STEPS + 0.5));
    }
    clock_->setText(
        QString::fromStdString(clock_duration_text(replay->position() - log_->start_time())));
    // The cursor is written while playing and left alone in pause, so the user can move it there.
    // The rest of the view state is read and put back unchanged.
    if (replay->playing()) {
        LogViewState state = view_->state();
        state.cursor = replay->position();
        view_->set_state(state);
    }
}

}  // namespace qz

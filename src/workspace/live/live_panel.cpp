/*
 * Builds the live panel and repaints it from sample snapshots: two gauges, a grid of cards, a
 * power estimate and a graph. follow() wires a session's ticks to show_snapshot(), which passes
 * the newest sample to cards, power and gauges, lets show_age() fade stale values, then draws the
 * graph. Gauges and curves hold channel keys checked against definition_, so a definition must be
 * set before saved keys that belong to it can be taken back. Changes of key, definition or view
 * redraw from last_recent_ and history_ without waiting for a tick.
 */
#include "workspace/live/live_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include <QActionGroup>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

#include "telemetry/sample_channels.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "widgets/live_graph.h"
#include "widgets/palette.h"
#include "widgets/round_gauge.h"
#include "widgets/tooltip.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/style_helpers.h"
#include "workspace/common/window_settings.h"
#include "workspace/live/live_values.h"
#include "workspace/session/replay_session.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

namespace {

constexpr const char* FIRST_QUICK_TEXT =
    "Sin ECU conectada.\n\nNo se muestran datos inventados.\n\nConsejos rápidos:\n• Cambia una "
    "zona cada vez.\n• Compara AFR con MAP y RPM.\n• Guarda una copia antes de ajustar.\n• "
    "Verifica CLT, IAT y batería.\n\nModo lectura: no se envía escritura ECU automáticamente.";

constexpr const char* POWER_COLOR = "#B780FF";
constexpr const char* POWER_NOTE =
    "Estimación orientativa usando RPM, MAP y AFR. Supuestos visibles: motor 2,0 L y 85% VE. No "
    "sustituye un dinamómetro.";

// The color is mixed toward the background it stands on, so callers must pass the right one:
// COLORS.panel for the cards, COLORS.panel2 for the power box.
QString faded_color(const QString& color, Color background) {
    return Color::hex(color.toStdString()).toward(background, FADED_SHARE).qname();
}

// Seconds since the first call, from a clock that setting the system time does not move, so ages
// measured with it cannot jump. The static timer is shared by all panels.
double monotonic_seconds_now() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

LivePanel::LivePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("live_panel");
    // settings_ is null until use_settings() is called with a store, so gauge changes before that
    // are not written.
    connect(this, &LivePanel::gauge_keys_changed, this, [this] {
        if (settings_) save(*settings_);
    });
    // Smaller than its parts need, the panel scrolls rather than crushing its cards.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget;
    host->setObjectName("live_host");
    // The id selector keeps this background on the host itself; a bare rule would spread to its
    // child widgets.
    host->setStyleSheet(QString("QWidget#live_host { background: %1; }").arg(COLORS.bg.qname()));
    scroll->setWidget(host);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top: the gauges beside the nine cards; bottom: the graph beside the power and status box.
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(build_gauges(), 1);
    auto* card_grid = new QGridLayout;
    card_grid->setSpacing(0);
    // Counts the cards placed, not the table's rows, so channels that are not on a card leave no
    // hole in the grid.
    int index = 0;
    for (const ChannelInfo& info : channel_table()) {
        if (!info.on_card) continue;
        Card card = make_card(to_qstring(info.title), 4, QMargins(10, 6, 10, 6));
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // A card's value keeps its channel's own color: it names the channel, not its level.
        const QString color = to_qstring(info.color);
        QLabel* value = styled_label("—", color, COLORS.panel, arial(24, true));
        value->setObjectName(QString("card_value_") + to_qstring(info.key));
        QLabel* unit = styled_label(QString(" ") + to_qstring(info.unit), COLORS.muted.qname(),
                                    COLORS.panel, arial(11, true));
        unit->setContentsMargins(0, 9, 0, 0);
        row->addWidget(value, 0, Qt::AlignTop);
        row->addWidget(unit, 0, Qt::AlignTop);
        row->addStretch(1);
        card.layout->addSpacing(2);
        card.layout->addLayout(row);
        QLabel* description =
            styled_label(to_qstring(info.description), COLORS.silver.qname(), COLORS.panel, arial(8));
        description->setContentsMargins(0, 1, 0, 2);
        card.layout->addWidget(description);
        const std::string note(info.note);
        // Copied for the menu handler, which runs long after this loop has ended.
        const Channel channel = info.id;
        card.frame->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card.frame, &QWidget::customContextMenuRequested, this,
                [this, channel, frame = card.frame](const QPoint& at) {
                    QMenu* menu = card_menu(channel);
                    // popup() returns at once, so the menu cannot be deleted here; it deletes
                    // itself when it closes, and the next right click builds a new one with the
                    // current state.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(frame->mapToGlobal(at));
                });
        // Frame and value label get a tooltip each with the same note, and show_card_note() must
        // rewrite both. The color is kept too, because show_age() needs the unfaded one to go back
        // to.
        cards_.push_back(ValueCard{info.id, value, Tooltip::attach(card.frame, note),
                                   Tooltip::attach(value, note), color});
        // Three cards to a row: index 4 lands in row 1, column 1.
        card_grid->addWidget(card.holder, index / 3, index % 3);
        ++index;
    }
    for (int c = 0; c < 3; ++c) card_grid->setColumnStretch(c, 1);
    top->addLayout(card_grid, 1);
    column->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    Card graph_card = make_card("TELEMETRÍA EN TIEMPO REAL · RPM / AFR / MAP");
    // Relies on make_card() putting the title label first in the layout. With another widget there
    // the cast gives null, and draw_graph() then leaves the title alone.
    graph_title_ = qobject_cast<QLabel*>(graph_card.layout->itemAt(0)->widget());
    if (graph_title_) graph_title_->setObjectName("graph_title");
    rate_ = styled_label("Sin muestras ECU válidas", COLORS.muted.qname(), COLORS.panel, arial(8));
    rate_->setObjectName("rate_label");
    rate_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rate_->setContentsMargins(8, 0, 8, 0);
    graph_ = new SceneView(nullptr, COLORS.panel);
    graph_->setObjectName("live_graph");
    graph_->set_preferred_size(QSize(-1, 145));
    graph_->setMinimumHeight(120);
    graph_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    graph_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(graph_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = graph_menu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(graph_->mapToGlobal(at));
    });
    graph_card.layout->addWidget(rate_);
    graph_card.layout->addWidget(graph_, 1);
    bottom->addWidget(graph_card.holder, 2);

    Card quick_card = make_card("ESTADO Y CONSEJOS DE AJUSTE");
    quick_card.layout->addWidget(build_power_box());
    quick_card.layout->addSpacing(8);
    quick_ = new QPlainTextEdit;
    quick_->setObjectName("quick_status");
    quick_->setReadOnly(true);
    quick_->setFrameShape(QFrame::NoFrame);
    quick_->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 0; }")
                              .arg(COLORS.panel.qname(), COLORS.silver.qname()));
    // At least 32 digits wide and six lines high in the widget's own font, so the minimum follows
    // the font instead of being fixed in pixels.
    const QFontMetrics metrics(quick_->font());
    quick_->setMinimumSize(metrics.horizontalAdvance(QString(32, '0')), metrics.lineSpacing() * 6);
    quick_card.layout->addWidget(quick_, 1);
    bottom->addWidget(quick_card.holder, 1);
    column->addLayout(bottom, 1);

    // The keys come first, since fill_graph_curves() builds one curve per entry of graph_keys_.
    graph_keys_ = default_graph_keys();
    fill_graph_curves();
    show_quick(first_quick_text());
    // show_snapshot() and show_age() call clock_, so it must hold a function before either runs;
    // set_clock() can replace it later.
    clock_ = monotonic_seconds_now;
}

QString LivePanel::first_quick_text() {
    return QString::fromUtf8(FIRST_QUICK_TEXT);
}

// Fills gauges_ with the default channels, so it has to run before anything that shows a snapshot,
// a note or a key. The menu handler keeps the index and not the key, and so finds whichever
// channel the gauge shows at the moment of the click.
QWidget* LivePanel::build_gauges() {
    Card card = make_card("INSTRUMENTOS PRINCIPALES", 8, QMargins(12, 10, 12, 4));
    auto* frame = new QWidget;
    frame->setObjectName("gauge_frame");
    frame->setStyleSheet(
        QString("QWidget#gauge_frame { background: %1; }").arg(COLORS.panel.qname()));
    auto* gauges = new QHBoxLayout(frame);
    gauges->setContentsMargins(0, 0, 0, 0);
    gauges->setSpacing(8);
    const char* const names[GAUGE_COUNT] = {"tacho_gauge", "speed_gauge"};
    for (int i = 0; i < GAUGE_COUNT; ++i) {
        GaugeSlot& slot = gauges_[std::size_t(i)];
        slot.key = DEFAULT_GAUGE_KEYS[i];
        // No value has been seen yet, hence 0.0 for the largest one; show_gauge() asks for a new
        // dial when a growing scale is passed.
        const GaugeDial dial = gauge_dial(slot.key, definition_, 0.0);
        slot.gauge =
            new RoundGauge(frame, dial.title, dial.unit, dial.maximum, dial.accent, dial.redline);
        slot.gauge->setObjectName(names[i]);
        // Nothing received yet: both rest with "—".
        slot.gauge->set_no_value();
        slot.note = Tooltip::attach(slot.gauge, gauge_note(slot.key, definition_));
        slot.gauge->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(slot.gauge, &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint& at) {
                    QMenu* menu = gauge_menu(i);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(gauges_[std::size_t(i)].gauge->mapToGlobal(at));
                });
        gauges->addWidget(slot.gauge, 1);
    }
    card.layout->addWidget(frame, 1);
    return card.holder;
}

// Creates power_, power_note_ and the two entries that show_snapshot() and show_age() use without
// a null check. No handler is tied to the entries: their text is read at each snapshot, so an edit
// shows in the estimate with the next one.
QWidget* LivePanel::build_power_box() {
    auto* power = new QFrame;
    power->setObjectName("power");
    power->setStyleSheet(QString("QFrame#power { background: %1; }").arg(COLORS.panel2.qname()));
    auto* layout = new QVBoxLayout(power);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(0);
    layout->addWidget(styled_label("POTENCIA ESTIMADA · ACTIVA", COLORS.muted.qname(),
                                   COLORS.panel2, arial(9, true)));
    power_ = styled_label("— CV", POWER_COLOR, COLORS.panel2, arial(24, true));
    power_->setObjectName("power_value");
    layout->addWidget(power_);
    layout->addWidget(styled_label("ESTIMACIÓN · no es medición de banco", COLORS.amber.qname(),
                                   COLORS.panel2, arial(8, true)));
    auto* entries = new QHBoxLayout;
    entries->setSpacing(0);
    entries->setContentsMargins(0, 5, 0, 0);
    auto make_entry = [](const QString& name, const QString& text) {
        auto* entry = new QLineEdit(text);
        entry->setObjectName(name);
        // Room for five digits in the entry's font, plus 12 pixels for frame and margins.
        entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QString(5, '0')) + 12);
        return entry;
    };
    displacement_ = make_entry("displacement_entry", "2.0");
    ve_ = make_entry("ve_entry", "85");
    entries->addWidget(styled_label("Cilindrada L", COLORS.muted.qname(), COLORS.panel2, arial(8)));
    entries->addSpacing(4);
    entries->addWidget(displacement_);
    entries->addSpacing(10);
    entries->addWidget(styled_label("VE %", COLORS.muted.qname(), COLORS.panel2, arial(8)));
    entries->addSpacing(4);
    entries->addWidget(ve_);
    entries->addSpacing(4);
    entries->addStretch(1);
    layout->addLayout(entries);
    layout->addWidget(styled_label("RPM + MAP + AFR · fórmula de flujo de aire",
                                   COLORS.muted.qname(), COLORS.panel2, arial(7)));
    power_note_ = Tooltip::attach(power, POWER_NOTE);
    return power;
}

QString LivePanel::displacement_text() const {
    return displacement_->text();
}

QString LivePanel::ve_text() const {
    return ve_->text();
}

// Sets the texts as they are, with no check of their content; the estimate changes with the next
// snapshot.
void LivePanel::set_power_entries(const QString& displacement, const QString& ve) {
    displacement_->setText(displacement);
    ve_->setText(ve);
}

void LivePanel::show_quick(const QString& text) {
    quick_->setReadOnly(false);
    quick_->clear();
    quick_->setPlainText(text);
    quick_->setReadOnly(true);
}

// The value is written on every snapshot, but the tooltips only when the channel starts or stops
// being delivered.
void LivePanel::show_card(ValueCard& card, const Sample& newest) {
    card.value->setText(QString::fromStdString(channel_text(newest, card.channel)));
    const bool delivered = newest.has(card.channel);
    if (delivered == card.delivered) return;
    card.delivered = delivered;
    show_card_note(card);
}

// Chooses between the channel's own note and NOT_DELIVERED_NOTE by card.delivered, so that flag
// must be up to date before the call. show_age() also calls this, to add or drop the age line.
void LivePanel::show_card_note(ValueCard& card) {
    const std::string note = aged_note(card.delivered ? std::string(channel_info(card.channel).note)
                                                      : std::string(NOT_DELIVERED_NOTE));
    card.card_note->set_text(note);
    card.value_note->set_text(note);
}

// The gauge's counterpart of show_card_note(): it reads slot.key, slot.delivered and definition_,
// so it has to follow any change to them.
void LivePanel::show_gauge_note(int gauge) {
    GaugeSlot& slot = gauges_[std::size_t(gauge)];
    slot.note->set_text(aged_note(slot.delivered ? gauge_note(slot.key, definition_)
                                                 : std::string(NOT_DELIVERED_NOTE)));
}

// Appends the age below a blank line. It reads aged_ and aged_since_, which is why show_age()
// stores both before it rebuilds the notes.
std::string LivePanel::aged_note(std::string note) const {
    if (aged_) note += "\n\n" + aged_since_;
    return note;
}

void LivePanel::show_snapshot(const SampleBuffer::Snapshot& snapshot) {
    const Sample* newest = snapshot.newest();
    // An empty snapshot changes nothing: the panel keeps what it showed, its age included.
    if (!newest) return;
    // The age tracker gets the running total, the monotonic time and the wall-clock time in
    // seconds, before show_age() below asks it whether the values are stale.
    age_.observe(snapshot.total, clock_(),
                 static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // Worked out before shown_session_ is overwritten, because the drawing decision at the end
    // needs it again.
    const bool new_session = snapshot.session != shown_session_;
    if (new_session) {
        // Another session: nothing of the last one's scales stays.
        shown_session_ = snapshot.session;
        for (int i = 0; i < GAUGE_COUNT; ++i) {
            GaugeSlot& slot = gauges_[std::size_t(i)];
            slot.seen_max = 0.0;
            slot.gauge->set_dial(gauge_dial(slot.key, definition_, 0.0));
        }
    }
    for (ValueCard& card : cards_) show_card(card, *newest);
    power_->setText(power_text(power_estimate_for(*newest, displacement_->text(), ve_->text())));
    // What the newest sample delivered decides which channels the gauge menus offer from now on.
    last_delivered_ = newest->delivered;
    any_sample_ = true;
    for (int i = 0; i < GAUGE_COUNT; ++i) show_gauge(i, newest);
    // Kept so that a change of curve, view or gauge can redraw between two ticks.
    last_recent_ = snapshot.recent;
    // Both steps come before the drawing: keep_history() fills what a time window draws from, and
    // show_age() settles aged_, which the condition below reads. Fresh samples after a pause thus
    // clear the fading and start the graph moving in the same tick.
    keep_history(snapshot);
    show_age();
    // Aged values hold the graph still, but never on another session's curves.
    if (!aged_ || new_session) draw_graph(snapshot.recent);
}

void LivePanel::set_clock(std::function<double()> monotonic_seconds) {
    clock_ = std::move(monotonic_seconds);
}

// Judges the age again at once, so a lost link need not wait for the next snapshot to show on the
// panel.
void LivePanel::set_source_up(bool up) {
    age_.set_source_up(up);
    show_age();
}

// Reduces the link's states to up or down: opening and reconnecting count as down until opened or
// reconnected arrives. A replay's playing flag goes straight to set_source_up(), so pausing it has
// the same effect as a lost link. The panel is the receiver of each connection, so they end with
// it.
void LivePanel::follow(TelemetrySession& session, ReplaySession& replays) {
    const auto down = [this] { set_source_up(false); };
    const auto up = [this] { set_source_up(true); };
    connect(&session, &TelemetrySession::ticked, this, &LivePanel::show_snapshot);
    connect(&session, &TelemetrySession::link_opening, this, down);
    connect(&session, &TelemetrySession::link_lost, this, down);
    connect(&session, &TelemetrySession::reconnecting_started, this, down);
    connect(&session, &TelemetrySession::reconnect_gave_up, this, down);
    connect(&session, &TelemetrySession::closed, this, down);
    connect(&session, &TelemetrySession::opened, this, up);
    connect(&session, &TelemetrySession::reconnected, this, up);
    connect(&replays, &ReplaySession::playing_changed, this, &LivePanel::set_source_up);
}

void LivePanel::show_age() {
    const bool aged = age_.stale(clock_());
    const std::string since = aged ? age_.since_text() : std::string();
    // The text is compared as well as the flag, so the notes are rewritten when the age text
    // changes while the values stay stale. With both equal nothing is restyled, which keeps the
    // common tick cheap.
    if (aged == aged_ && since == aged_since_) return;
    // Stored before the loops, since the notes rebuilt there read these two fields through
    // aged_note().
    aged_ = aged;
    aged_since_ = since;
    for (ValueCard& card : cards_) {
        set_label_colors(card.value, aged ? faded_color(card.color, COLORS.panel) : card.color,
                          COLORS.panel);
        show_card_note(card);
    }
    for (int i = 0; i < GAUGE_COUNT; ++i) {
        gauges_[std::size_t(i)].gauge->set_faded(aged);
        show_gauge_note(i);
    }
    set_label_colors(power_, aged ? faded_color(POWER_COLOR, COLORS.panel2) : POWER_COLOR,
                      COLORS.panel2);
    power_note_->set_text(aged_note(POWER_NOTE));
    // Going back to fresh does not restore the rate here; draw_graph() writes it with its next
    // drawing.
    if (aged) rate_->setText("—");
}

// A null newest means that no sample exists yet. The gauge then rests without a value, but keeps
// its channel's own note rather than the one for a channel that is not delivered.
void LivePanel::show_gauge(int gauge, const Sample* newest) {
    GaugeSlot& slot = gauges_[std::size_t(gauge)];
    const std::optional<double> value =
        newest ? gauge_reading(*newest, slot.key, definition_) : std::nullopt;
    // The note changes only when the channel comes or goes, not on every tick.
    const bool delivered = value.has_value() || !newest;
    if (delivered != slot.delivered) {
        slot.delivered = delivered;
        show_gauge_note(gauge);
    }
    if (!value) {
        slot.gauge->set_no_value();
        return;
    }
    // A scale taken from the values seen grows when a value passes it.
    if (scale_grows_with_values(slot.key, definition_) && std::isfinite(*value) &&
        std::abs(*value) > slot.gauge->dial().maximum) {
        slot.seen_max = std::abs(*value);
        slot.gauge->set_dial(gauge_dial(slot.key, definition_, slot.seen_max));
    }
    // A standard channel's digits are its source's resolution (TPS 25.1 from an adapter).
    if (const std::optional<Channel> channel = channel_by_key(slot.key)) {
        // The sample's own number of decimals wins, and the dial's usual digits are the fallback
        // when standard_decimals() has none to give.
        const int digits = standard_decimals(*newest, *channel)
                               .value_or(gauge_dial(slot.key, definition_, slot.seen_max).digits);
        if (digits != slot.gauge->dial().digits) {
            // Starts from the dial in place and changes the digits alone, so a scale that has
            // grown is kept; setting it only on a difference spares a new dial on each tick.
            GaugeDial dial = slot.gauge->dial();
            dial.digits = digits;
            slot.gauge->set_dial(dial);
        }
    }
    slot.gauge->set_value(*value);
}

std::vector<std::string> LivePanel::gauge_keys() const {
    std::vector<std::string> keys;
    for (const GaugeSlot& slot : gauges_) keys.push_back(slot.key);
    return keys;
}

// Refuses an index out of range or a key that neither the standard channels nor the definition
// know, and then changes nothing. A key equal to the present one still goes through all the steps
// except the signal: set_definition_channels() relies on that to rebuild dials and notes from the
// new definition.
bool LivePanel::set_gauge_key(int gauge, const std::string& key) {
    if (gauge < 0 || gauge >= GAUGE_COUNT || !is_gauge_key(key, definition_)) return false;
    GaugeSlot& slot = gauges_[std::size_t(gauge)];
    const bool changed = slot.key != key;
    slot.key = key;
    slot.seen_max = 0.0;
    // Taken as delivered until show_gauge() below checks the last sample and corrects the flag and
    // the note if the channel is missing from it.
    slot.delivered = true;
    slot.gauge->set_dial(gauge_dial(key, definition_, 0.0));
    show_gauge_note(gauge);
    show_gauge(gauge, last_recent_.empty() ? nullptr : &last_recent_.back());
    if (changed) {
        // Set before the signal, because the slot connected to it calls save(), which skips the
        // gauges while this flag is false.
        gauge_keys_changed_ = true;
        emit gauge_keys_changed();
    }
    return true;
}

// Once samples have come, the list follows the newest one alone, so a channel that stops being
// delivered drops out of the next menu.
std::vector<Channel> LivePanel::offered_channels() const {
    // Before any sample the source is unknown: every standard channel.
    std::vector<Channel> offered;
    for (const ChannelInfo& info : channel_table())
        if (!any_sample_ || last_delivered_.has(info.id)) offered.push_back(info.id);
    return offered;
}

// The caller gets a menu parented to the panel and has to arrange its deletion, as the right-click
// handlers do with WA_DeleteOnClose.
QMenu* LivePanel::gauge_menu(int gauge) {
    auto* menu = new QMenu(this);
    menu->setObjectName("gauge_menu");
    // A title line: section headers do not show in every style.
    menu->addAction(gauge == 0 ? "Instrumento izquierdo · canal:" : "Instrumento derecho · canal:")
        ->setEnabled(false);
    menu->addSeparator();
    // One exclusive group spans the main menu and the submenu, so a single channel is checked
    // across both.
    auto* group = new QActionGroup(menu);
    const std::string current = gauges_[std::size_t(gauge)].key;
    auto offer = [&](QMenu* into, const QString& text, const std::string& key) {
        QAction* action = into->addAction(text);
        action->setCheckable(true);
        action->setChecked(key == current);
        action->setData(QString::fromStdString(key));
        group->addAction(action);
        // The key is captured by value, since the string it refers to is gone when the action
        // fires.
        connect(action, &QAction::triggered, this,
                [this, gauge, key] { set_gauge_key(gauge, key); });
    };
    for (Channel channel : offered_channels()) {
        const ChannelInfo& info = channel_info(channel);
        offer(menu, to_qstring(info.title) + " (" + to_qstring(info.unit) + ")", std::string(info.key));
    }
    if (!definition_.names.empty()) {
        QMenu* more = menu->addMenu("Canales de la definición");
        more->setObjectName("gauge_definition_menu");
        for (std::size_t i = 0; i < definition_.names.size(); ++i) {
            const std::string& name = definition_.names[i];
            // units may be shorter than names; a channel without units is listed by its name
            // alone, without empty brackets.
            const std::string units = i < definition_.units.size() ? definition_.units[i] : "";
            offer(more,
                  units.empty() ? QString::fromStdString(name)
                                : QString::fromStdString(name + " (" + units + ")"),
                  name);
        }
    }
    return menu;
}

// Offers the card's channel to both gauges and disables the entry for a gauge that already shows
// it.
QMenu* LivePanel::card_menu(Channel channel) {
    auto* menu = new QMenu(this);
    menu->setObjectName("card_menu");
    const std::string key(channel_info(channel).key);
    const QString targets[GAUGE_COUNT] = {"Mostrar en el instrumento izquierdo",
                                          "Mostrar en el instrumento derecho"};
    for (int i = 0; i < GAUGE_COUNT; ++i) {
        QAction* action = menu->addAction(targets[i]);
        action->setEnabled(gauges_[std::size_t(i)].key != key);
        connect(action, &QAction::triggered, this, [this, i, key] { set_gauge_key(i, key); });
    }
    return menu;
}

// The new definition is stored first, because the key checks below read it. Each gauge is then set
// to its own key again, which refreshes its dial, and falls back to the default of its place if
// the key no longer exists.
void LivePanel::set_definition_channels(DefinitionGaugeChannels channels) {
    definition_ = std::move(channels);
    for (int i = 0; i < GAUGE_COUNT; ++i)
        if (!set_gauge_key(i, gauges_[std::size_t(i)].key)) set_gauge_key(i, DEFAULT_GAUGE_KEYS[i]);
    // Curves whose key is gone take the default of the same place. This writes graph_keys_
    // directly instead of using set_graph_curve(), so the curves saved in the settings are not
    // overwritten.
    const std::vector<std::string>& first = default_graph_keys();
    for (std::size_t i = 0; i < graph_keys_.size(); ++i)
        if (!is_gauge_key(graph_keys_[i], definition_)) graph_keys_[i] = first[i];
    fill_graph_curves();
    draw_graph(last_recent_);
}

// Position matters: the entry at a place is what set_definition_channels() puts back there.
const std::vector<std::string>& LivePanel::default_graph_keys() {
    static const std::vector<std::string> keys = {"rpm", "afr", "map"};
    return keys;
}

std::vector<std::string> LivePanel::graph_keys() const {
    return graph_keys_;
}

// Refuses a bad place or unknown key without touching anything. On success the curves are rebuilt
// before the drawing that uses them, and the whole list is saved, not just the place that changed.
bool LivePanel::set_graph_curve(int curve, const std::string& key) {
    if (curve < 0 || curve >= GRAPH_CURVES || !is_gauge_key(key, definition_)) return false;
    graph_keys_[std::size_t(curve)] = key;
    fill_graph_curves();
    draw_graph(last_recent_);
    if (settings_) {
        QStringList keys;
        for (const std::string& k : graph_keys_) keys << QString::fromStdString(k);
        settings_->setValue(GRAPH_CURVES_KEY, keys);
    }
    return true;
}

// The pointer is kept and written through on later changes, so the settings must outlive the
// panel's use of them; null stops the saving. Curve keys are checked against definition_ as it is
// now, so a saved definition channel is taken only if its definition was set before.
void LivePanel::use_settings(QSettings* settings) {
    settings_ = settings;
    if (!settings_) return;
    GraphView view;
    view.auto_scale = settings_->value(GRAPH_AUTO_SCALE_KEY, false).toBool();
    const double seconds = settings_->value(GRAPH_SECONDS_KEY, 0).toDouble();
    // A stored length counts only if it equals one of the offered windows; any other number leaves
    // the default of GraphView.
    for (double offered : GRAPH_WINDOWS)
        if (seconds == offered) view.seconds = seconds;
    view.show_scale = true;
    graph_view_ = view;
    const QStringList keys = settings_->value(GRAPH_CURVES_KEY).toStringList();
    // Checked place by place: a key that is too long or unknown leaves that curve as it was, and
    // surplus entries are ignored.
    for (int i = 0; i < GRAPH_CURVES && i < keys.size(); ++i)
        if (keys[i].size() <= 64 && is_gauge_key(keys[i].toStdString(), definition_))
            graph_keys_[std::size_t(i)] = keys[i].toStdString();
    fill_graph_curves();
    draw_graph(last_recent_);
}

// Whatever the caller passes, show_scale ends up true, as in use_settings(); it is not among the
// saved values.
void LivePanel::set_graph_view(const GraphView& view) {
    graph_view_ = view;
    graph_view_.show_scale = true;
    if (settings_) {
        settings_->setValue(GRAPH_AUTO_SCALE_KEY, view.auto_scale);
        settings_->setValue(GRAPH_SECONDS_KEY, view.seconds);
    }
    draw_graph(last_recent_);
}

QMenu* LivePanel::graph_menu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("graph_menu");
    QAction* automatic = menu->addAction("Escala automática");
    automatic->setCheckable(true);
    automatic->setChecked(graph_view_.auto_scale);
    // Connected after setChecked(), so building the menu does not count as a change. The handlers
    // copy the present view and alter one field, which keeps the other choice.
    connect(automatic, &QAction::toggled, this, [this](bool on) {
        GraphView view = graph_view_;
        view.auto_scale = on;
        set_graph_view(view);
    });
    menu->addSeparator();
    auto* windows = new QActionGroup(menu);
    const auto offer = [&](const QString& text, double seconds) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(graph_view_.seconds == seconds);
        windows->addAction(action);
        connect(action, &QAction::triggered, this, [this, seconds] {
            GraphView view = graph_view_;
            view.seconds = seconds;
            set_graph_view(view);
        });
    };
    // Zero seconds stands for the fixed number of newest samples: draw_graph() uses history_ only
    // for a length above 0.0.
    offer(QString::fromStdString("Últimas " + text::integer(std::int64_t(LIVE_GRAPH_SAMPLES)) +
                                 " muestras"),
          0.0);
    for (double seconds : GRAPH_WINDOWS)
        offer(QString::fromStdString("Últimos " + text::integer(std::int64_t(seconds)) + " s"),
              seconds);
    return menu;
}

// Rebuilds all curves from graph_keys_, so it must follow any change to the keys or to
// definition_. A key takes one of three ways: a channel among the default curves copies that
// curve, another standard channel gets its title and gauge maximum, and anything else is read from
// the definition.
void LivePanel::fill_graph_curves() {
    const std::vector<GraphCurve>& first = default_graph_curves();
    graph_curves_.clear();
    for (std::size_t i = 0; i < graph_keys_.size(); ++i) {
        const std::string& key = graph_keys_[i];
        // Each place keeps its color, so the legend still tells the curves apart.
        GraphCurve curve{key, first[i].color, 0.0, 0.0, {}, {}, {}};
        if (const std::optional<Channel> channel = channel_by_key(key)) {
            const auto same = std::find_if(first.begin(), first.end(), [&](const GraphCurve& c) {
                return c.channel == channel;
            });
            if (same != first.end()) {
                curve = *same;
                // The copied curve brings the color of its usual place, so it is replaced: with
                // "map" moved to the first place, it is drawn in the first place's color.
                curve.color = first[i].color;
            } else {
                const ChannelInfo& info = channel_info(*channel);
                curve.legend = std::string(info.title);
                curve.high = info.gauge_max;
                curve.channel = channel;
            }
        } else {
            if (definition_.index_of(key)) curve.extra = key;
            curve.source = definition_.source;
            // The limits come from the definition's gauge for this channel; without such a gauge
            // the curve keeps its starting values.
            if (const GaugeConfiguration* g = find_gauge_for_channel(definition_.gauges, key))
                curve.low = g->low, curve.high = g->high;
        }
        graph_curves_.push_back(std::move(curve));
    }
}

// A time window draws from history_, which reaches further back than a snapshot; otherwise the
// samples passed in are drawn. The curves must already match graph_keys_, since the title takes
// its legends from them.
void LivePanel::draw_graph(const std::vector<Sample>& recent) {
    LiveGraph graph =
        graph_view_.seconds > 0.0
            ? live_graph(std::vector<Sample>(history_.begin(), history_.end()),
                         graph_->draw_width(), graph_->draw_height(), graph_curves_, graph_view_)
            : live_graph(recent, graph_->draw_width(), graph_->draw_height(), graph_curves_,
                         graph_view_);
    // A change of view or curve can redraw while the values are stale, and must not bring the old
    // rate back.
    rate_->setText(aged_ ? QString("—") : QString::fromStdString(graph.rate_text));
    graph_->set_scene(std::move(graph.scene));
    if (graph_title_) {
        QStringList legends;
        for (const GraphCurve& curve : graph_curves_)
            legends << QString::fromStdString(curve.legend);
        graph_title_->setText("TELEMETRÍA EN TIEMPO REAL · " + legends.join(" / "));
    }
}

void LivePanel::keep_history(const SampleBuffer::Snapshot& snapshot) {
    // A new session (a replay, a connection) has times of its own: the last one's do not mix in.
    if (snapshot.session != history_session_) {
        history_.clear();
        history_session_ = snapshot.session;
    }
    // Each tick hands over the newest samples; only those not seen yet join the history.
    const std::uint64_t fresh =
        snapshot.total >= history_total_ ? snapshot.total - history_total_ : snapshot.recent.size();
    // More may have arrived than the snapshot holds: with 50 new and 30 in recent, 30 are added.
    const std::size_t take = std::min<std::uint64_t>(fresh, snapshot.recent.size());
    history_.insert(history_.end(), snapshot.recent.end() - static_cast<std::ptrdiff_t>(take),
                    snapshot.recent.end());
    history_total_ = snapshot.total;
    // Takes the last entry as the longest, so GRAPH_WINDOWS has to stay in ascending order or
    // longer windows would be cut short.
    const double longest = GRAPH_WINDOWS[std::size(GRAPH_WINDOWS) - 1];
    const double newest = snapshot.recent.empty() ? 0.0 : snapshot.recent.back().timestamp;
    // Trims from the old end by count and by time: with the newest at 100 s and a longest window
    // of 60 s, samples before 40 s go. The negated comparison also drops a timestamp that is not a
    // number, which a plain "less than" would keep.
    while (!history_.empty() &&
           (history_.size() > MOST_HISTORY || !(history_.front().timestamp >= newest - longest)))
        history_.pop_front();
}

void LivePanel::choose_graph_curve_for(const std::string& channel, Dialogs& dialogs,
                                       StatusLines& lines) {
    // Listed in the order of the places, so the index chosen can be used as the curve number. The
    // names are taken before the change, which lets the status line say which curve was replaced.
    QStringList curves;
    for (const std::string& key : graph_keys()) {
        const std::optional<Channel> known = channel_by_key(key);
        curves << QString::fromUtf8(known ? channel_info(*known).title : key);
    }
    const std::optional<int> curve = dialogs.choose(
        "Curva del gráfico que pasa a mostrar " + QString::fromStdString(channel), curves, 0);
    if (!curve) return;
    set_graph_curve(*curve, channel);
    lines.set_status_text("GRÁFICO · " + QString::fromStdString(channel) + " en lugar de " +
                          curves[*curve]);
}

// Writes to the store it is given; the panel's own handler passes settings_ whenever a gauge
// changes its channel.
void LivePanel::save(QSettings& settings) const {
    settings.setValue(settings_key::DISPLACEMENT, displacement_text());
    settings.setValue(settings_key::VE, ve_text());
    // Only once a gauge changed: the channels remembered for a definition that is missing this
    // run stay remembered.
    if (!gauge_keys_changed_) return;
    QStringList keys;
    for (const std::string& key : gauge_keys()) keys << QString::fromStdString(key);
    settings.setValue(settings_key::GAUGES, keys);
}

// Takes back what save() wrote, with limits on length in case the stored text is not what was
// saved. A gauge key that set_gauge_key() refuses leaves that gauge as it is, so the definition
// must be set before this call for its channels to return.
void LivePanel::restore(const QSettings& settings) {
    const QString displacement = settings.value(settings_key::DISPLACEMENT).toString();
    const QString ve = settings.value(settings_key::VE).toString();
    // The two entries are restored together or not at all: if one is empty or has 32 characters or
    // more, both keep their present text.
    if (!displacement.isEmpty() && !ve.isEmpty() && displacement.size() < 32 && ve.size() < 32)
        set_power_entries(displacement, ve);
    const QStringList gauges = settings.value(settings_key::GAUGES).toStringList();
    for (int i = 0; i < std::min<int>(gauges.size(), GAUGE_COUNT); ++i)
        if (gauges[i].size() <= 64) set_gauge_key(i, gauges[i].toStdString());
}

}  // namespace qz

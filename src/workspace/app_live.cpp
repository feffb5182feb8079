// The live tab: value cards, gauges, graph, power box, quick-status box, and the refresh tick.
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "telemetry/power.h"
#include "text/number_format.h"
#include "text/unicode.h"
#include "widgets/live_graph.h"
#include "widgets/palette.h"
#include "widgets/round_gauge.h"
#include "widgets/tooltip.h"
#include "workspace/app.h"
#include "workspace/live_values.h"
#include "workspace/style_helpers.h"

namespace qz {

namespace {

// One card of the grid. The pointers refer to string literals in the table below, so nothing here
// is owned or freed. `title` heads the card, `unit` stands beside the number, `description` stays
// visible under it and `note` becomes the tooltip.
struct ValueCard {
    const char* title;
    // Key for sample_field_text(), which turns this field of a sample into text on each tick. It
    // has to be a name that function knows, whereas the title may be worded freely.
    const char* field;
    const char* unit;
    const char* colour;
    const char* description;
    const char* note;
};

// The order here is the order on screen: three cards to a row, starting at grid row 1. The nine
// entries fill rows 1 to 3 exactly. A tenth would land in row 4, where the graph and the status
// box sit, so adding one means moving those two cards as well as the row stretch.
const ValueCard VALUE_CARDS[] = {
    {"RPM", "rpm", "rpm", "#00A8FF", "Revoluciones del motor",
     "Vigila el ralentí y cambios bruscos."},
    {"MAP", "map", "kPa", "#00E060", "Presión absoluta del múltiple",
     "Indica la carga y el vacío del motor."},
    {"TPS", "tps", "%", "#F7B955", "Posición de mariposa", "Compárala con MAP y RPM al acelerar."},
    {"CLT", "clt", "°C", "#FF2020", "Temperatura de refrigerante",
     "Debe subir gradualmente; vigila sobrecalentamiento."},
    {"IAT", "iat", "°C", "#FF8A3D", "Temperatura de admisión",
     "Ayuda a interpretar densidad y compensación de combustible."},
    {"AFR", "afr", "AFR", "#C8C8C8", "Relación aire/combustible",
     "Compara con el objetivo y la carga del motor."},
    {"Avance", "advance", "°", "#B780FF", "Avance de encendido",
     "Observa estabilidad y cambios bajo carga."},
    {"Pulso iny.", "pulse", "ms", "#FF5CC8", "Tiempo de inyección",
     "Útil para detectar saturación o cambios de carga."},
    {"Batería", "battery", "V", "#38D6FF", "Voltaje de alimentación",
     "Una caída puede afectar la comunicación ECU."},
};

}  // namespace

// Builds the widgets once and keeps pointers to those that change later: metric_labels, the two
// gauges, rate_label, live_canvas, hp_value_label and quick_status. refresh_live_ui() writes
// through these without null checks, so this method must have run before the first tick that finds
// a sample, and the log tab must be built by then too.
void App::_build_live() {
    // On a short screen the panel scrolls rather than crushing its cards.
    auto* outer = new QVBoxLayout(live_tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Makes the host follow the width of the viewport. Without it the host would keep its own size
    // and the column stretches below would have no spare width to share out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget;
    host->setObjectName("live_host");
    // The selector names this one widget by its object name, so the background is not inherited by
    // the cards and labels inside it. The gauge frame and the power box use the same pattern.
    host->setStyleSheet(QString("QWidget#live_host { background: %1; }").arg(COLORS.bg.qname()));
    scroll->setWidget(host);
    outer->addWidget(scroll);
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Three equal columns, matching the `index % 3` placement of the cards and the spans used
    // further down: 3 for the gauges, 2 + 1 for the graph and the status box.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    // Row 4 holds the graph and the status box and takes all the spare height. The gauge row and
    // the value cards keep the height they ask for.
    grid->setRowStretch(4, 1);

    int index = 0;
    for (const ValueCard& spec : VALUE_CARDS) {
        // Row 0 is left for the gauges, hence the + 1. For example AFR has index 5 and goes to row
        // 5 / 3 + 1 = 2, column 5 % 3 = 2.
        QFrame* card = _card(host, spec.title, index / 3 + 1, index % 3);
        // The cast is unchecked: it relies on _card() giving its frame a QVBoxLayout. The same
        // holds for the other casts of a card's layout in this method.
        auto* layout = static_cast<QVBoxLayout*>(card->layout());
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel* value = styled_label("—", spec.colour, COLORS.panel, arial(24, true));
        QLabel* unit = styled_label(QString(" ") + spec.unit, COLORS.muted.qname(), COLORS.panel,
                                    arial(11, true));
        // Both labels are aligned to the top, so the 9 px margin pushes the 11 point unit down
        // beside the 24 point number instead of leaving it at the number's upper edge.
        unit->setContentsMargins(0, 9, 0, 0);
        row->addWidget(value, 0, Qt::AlignTop);
        row->addWidget(unit, 0, Qt::AlignTop);
        row->addStretch(1);
        layout->addSpacing(3);
        layout->addLayout(row);
        QLabel* description =
            styled_label(spec.description, COLORS.silver.qname(), COLORS.panel, arial(8));
        description->setContentsMargins(0, 2, 0, 5);
        layout->addWidget(description);
        Tooltip::attach(card, spec.note);
        Tooltip::attach(value, spec.note);
        // Pairs the field key with the label that shows it. refresh_live_ui() walks these pairs,
        // so a new entry in VALUE_CARDS is updated without further code there.
        metric_labels.emplace_back(spec.field, value);
        ++index;
    }

    QFrame* gauge_card = _card(host, "INSTRUMENTOS PRINCIPALES", 0, 0, 3);
    gauge_frame = new QWidget;
    gauge_frame->setObjectName("gauge_frame");
    gauge_frame->setStyleSheet(
        QString("QWidget#gauge_frame { background: %1; }").arg(COLORS.panel.qname()));
    auto* gauges = new QHBoxLayout(gauge_frame);
    gauges->setContentsMargins(0, 0, 0, 2);
    // 8000 is the end of the scale and 6500 the start of the red zone. The tooltip below repeats
    // the 6500 in words, so the two must be changed together.
    tacho_gauge = new RoundGauge(gauge_frame, "TACÓMETRO", "RPM", 8000, COLORS.blue, 6500.0);
    speed_gauge = new RoundGauge(gauge_frame, "VELOCÍMETRO", "km/h", 240, COLORS.green);
    // Each gauge keeps a fixed size and is centred in its own half. The equal stretch of 1 goes to
    // the surrounding layouts, so a wide window adds space around the gauges rather than enlarging
    // them.
    for (RoundGauge* gauge : {tacho_gauge, speed_gauge}) {
        auto* share = new QHBoxLayout;
        share->setContentsMargins(24, 0, 24, 0);
        gauge->setFixedSize(RoundGauge::WIDTH, RoundGauge::HEIGHT);
        share->addWidget(gauge, 0, Qt::AlignCenter);
        gauges->addLayout(share, 1);
    }
    Tooltip::attach(tacho_gauge,
                    "Tacómetro: RPM del motor. Zona roja desde 6.500 RPM en esta vista de "
                    "demostración.");
    Tooltip::attach(speed_gauge,
                    "Velocímetro: velocidad estimada en km/h. La señal real depende del firmware y "
                    "sensor disponible.");
    gauge_card->layout()->addWidget(gauge_frame);

    QFrame* graph_card = _card(host, "TELEMETRÍA EN TIEMPO REAL · AFR / MAP", 4, 0, 2);
    rate_label = styled_label({}, COLORS.muted.qname(), COLORS.panel, arial(8));
    rate_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rate_label->setContentsMargins(8, 0, 8, 0);
    // The label starts empty and is never written directly here: _draw_live_graph() sets rate_var,
    // and the binding carries the text over.
    bind(rate_label, rate_var);
    live_canvas = new SceneView(nullptr, COLORS.panel);
    live_canvas->set_preferred_size(QSize(-1, 145));
    live_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    graph_card->layout()->addWidget(rate_label);
    graph_card->layout()->addWidget(live_canvas);
    // The stretch is set by position: index 2 is the canvas, after the card's own first item and
    // rate_label. Inserting another item before the canvas would shift the index and give the
    // spare height to the wrong widget.
    static_cast<QVBoxLayout*>(graph_card->layout())->setStretch(2, 1);

    QFrame* quick_card = _card(host, "ESTADO Y CONSEJOS DE AJUSTE", 4, 2);
    auto* power = new QFrame;
    power->setObjectName("power");
    power->setStyleSheet(QString("QFrame#power { background: %1; }").arg(COLORS.panel2.qname()));
    auto* power_layout = new QVBoxLayout(power);
    power_layout->setContentsMargins(10, 7, 10, 7);
    power_layout->setSpacing(0);
    power_layout->addWidget(styled_label("POTENCIA ESTIMADA · ACTIVA", COLORS.muted.qname(),
                                         COLORS.panel2, arial(9, true)));
    // The dash stays until the first sample arrives; from then on _set_power_text() replaces the
    // whole text, unit included.
    hp_value_label = styled_label("— CV", "#B780FF", COLORS.panel2, arial(24, true));
    power_layout->addWidget(hp_value_label);
    power_layout->addWidget(styled_label("ESTIMACIÓN · no es medición de banco",
                                         COLORS.amber.qname(), COLORS.panel2, arial(8, true)));
    auto* entries = new QHBoxLayout;
    entries->setSpacing(0);
    entries->setContentsMargins(0, 5, 0, 0);
    // Makes a narrow line edit bound to a text value. No handler for edits is needed, because
    // _set_power_text() reads both values again on each tick that has a sample, and so a changed
    // displacement or VE shows up by itself.
    auto make_entry = [](TextValue* value) {
        auto* entry = new QLineEdit;
        // Room for five digits in the current font plus 12 px for the frame and margins, so the
        // box grows with the font instead of clipping an entry such as "2.998".
        entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QString(5, '0')) + 12);
        bind(entry, value);
        return entry;
    };
    entries->addWidget(styled_label("Cilindrada L", COLORS.muted.qname(), COLORS.panel2, arial(8)));
    entries->addSpacing(4);
    entries->addWidget(make_entry(displacement_var));
    entries->addSpacing(10);
    entries->addWidget(styled_label("VE %", COLORS.muted.qname(), COLORS.panel2, arial(8)));
    entries->addSpacing(4);
    entries->addWidget(make_entry(ve_var));
    entries->addSpacing(4);
    entries->addStretch(1);
    power_layout->addLayout(entries);
    power_layout->addWidget(styled_label("RPM + MAP + AFR · fórmula de flujo de aire",
                                         COLORS.muted.qname(), COLORS.panel2, arial(7)));
    Tooltip::attach(power,
                    "Estimación orientativa usando RPM, MAP y AFR. Supuestos visibles: motor 2,0 L "
                    "y 85% VE. No sustituye un dinamómetro.");
    quick_card->layout()->addWidget(power);
    static_cast<QVBoxLayout*>(quick_card->layout())->addSpacing(8);

    quick_status = new QPlainTextEdit;
    quick_status->setReadOnly(true);
    quick_status->setFrameShape(QFrame::NoFrame);
    quick_status->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 0; }")
                                    .arg(COLORS.panel.qname(), COLORS.silver.qname()));
    const QFontMetrics metrics(quick_status->font());
    // At least 32 digits wide and 12 lines high, measured in the widget's own font. On a short
    // window this minimum is part of what makes the scroll area scroll.
    quick_status->setMinimumSize(metrics.horizontalAdvance(QString(32, '0')),
                                 metrics.lineSpacing() * 12);
    quick_card->layout()->addWidget(quick_status);
    static_cast<QVBoxLayout*>(quick_card->layout())->setStretchFactor(quick_status, 1);
    _set_quick(
        "Sin ECU conectada.\n\nNo se muestran datos inventados.\n\nConsejos rápidos:\n• Cambia una "
        "zona cada vez.\n• Compara AFR con MAP y RPM.\n• Guarda una copia antes de ajustar.\n• "
        "Verifica CLT, IAT y batería.\n\nModo lectura: no se envía escritura ECU automáticamente.");
}

// One tick of the window. It takes the newest sample, updates the cards, power, gauges, log row,
// summary and graph from it, then starts the timer again. Samples that arrive between two ticks
// are not shown one by one; they reach the screen through the graph and the count.
void App::refresh_live_ui() {
    // A reader that died on a read error: show the lost link before anything else.
    if (transport->connected() && transport->reader_failure()) _show_lost_link();

    const SampleBuffer::Newest newest = samples.newest();  // the one short hold of the lock
    // With an empty buffer nothing is redrawn: the labels keep what they last showed and just the
    // timer is restarted.
    if (newest.sample) {
        // Refers into `newest`, which lives to the end of the method, so the cards, gauges and log
        // row all describe the same sample even if another arrives meanwhile.
        const Sample& s = *newest.sample;
        for (const auto& [field, label] : metric_labels)
            label->setText(QString::fromStdString(sample_field_text(s, field)));
        _set_power_text(s);
        tacho_gauge->set_value(s.rpm);
        speed_gauge->set_value(static_cast<double>(s.speed));
        _log_step(s, newest.total);
        log_summary->setText(
            QString::fromStdString(text::integer(static_cast<std::int64_t>(newest.count))) +
            " muestras · registro activo");
        _draw_live_graph();
    }
    // Started last, so the interval counts from the end of the work and a slow redraw delays the
    // next tick rather than overlapping it. It stands outside the `if` so that ticking goes on
    // while no data comes in.
    tick_timer_.start(TICK_MS);
}

// Passes the two entries on as the raw text the user typed, possibly half-finished or empty;
// turning them into numbers is left to power_estimate_for().
void App::_set_power_text(const Sample& s) {
    hp_value_label->setText(
        power_text(power_estimate_for(s, displacement_var->get(), ve_var->get())));
}

// Reads the buffer a second time, separately from newest(), so the curve may already contain a
// sample newer than the one on the cards. The scene is laid out for the canvas size of this
// moment, which is how a resized window gets a fitting graph at the next tick.
void App::_draw_live_graph() {
    const std::vector<Sample> recent = samples.last(LIVE_GRAPH_SAMPLES);
    LiveGraph graph = live_graph(recent, live_canvas->draw_width(), live_canvas->draw_height());
    rate_var->set(QString::fromStdString(graph.rate_text));
    // The scene is moved out of `graph`, so anything else needed from it, like the rate text
    // above, should be read before this line.
    live_canvas->set_scene(std::move(graph.scene));
}

}  // namespace qz

#include "widgets/fuel_analysis_dialog.h"

#include <exception>
#include <set>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/decimal_spin_box.h"
#include "widgets/fuel_proposal_view.h"
#include "widgets/palette.h"

namespace qz {

namespace {

// The wait cursor for as long as a run takes, whatever way it ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString style_sheet() {
    return QString(R"(
QDialog { background: %1; }
QLabel, QCheckBox { color: %3; }
QLabel#fuel_grid_title { color: %4; font-weight: bold; }
QLabel#fuel_status { color: %3; }
QGroupBox { color: %4; border: 1px solid %7; margin-top: 14px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }
QPushButton { background: %5; color: %6; border: 0; padding: 7px 12px; }
QPushButton:hover { background: %4; }
QPushButton:disabled { color: %8; }
QComboBox, QDoubleSpinBox { background: %5; color: %6; border: 1px solid %7; padding: 2px 4px; }
QComboBox QAbstractItemView { background: %5; color: %6; }
QDoubleSpinBox:disabled { color: %8; }
QTableView { background: %2; color: %3; border: 0; gridline-color: %1; selection-background-color: %6; selection-color: %1; }
QTableView::item { padding: 0; }
QHeaderView { background: %2; border: 0; }
QHeaderView::section { background: %5; color: %4; border: 0; padding: 0 1px; }
QTableCornerButton::section { background: %2; border: 0; }
QToolTip { background: %5; color: %6; border: 1px solid %4; }
QScrollBar { background: %2; border: 0; }
QScrollBar:horizontal { height: 10px; }
QScrollBar:vertical { width: 10px; }
QScrollBar::handle { background: %7; min-width: 20px; min-height: 20px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)")
        .arg(COLORS.bg.qname(), COLORS.panel.qname(), COLORS.silver.qname(), COLORS.blue.qname(),
             COLORS.panel2.qname(), COLORS.white.qname(), COLORS.grid.qname(),
             COLORS.muted.qname());
}

}  // namespace

FuelAnalysisDialog::FuelAnalysisDialog(RpmLoadTable ve, std::vector<AnalysisSource> sources,
                                       std::vector<AnalysisTarget> targets,
                                       std::vector<std::vector<bool>> locked, QWidget* parent)
    : QDialog(parent),
      ve_(std::move(ve)),
      locked_(std::move(locked)),
      sources_(std::move(sources)),
      targets_(std::move(targets)) {
    setObjectName("fuel_analysis_dialog");
    setWindowTitle("Analizar VE");
    setStyleSheet(style_sheet());

    // The choices in one band across the top, the result under them at full width.
    auto* outer = new QVBoxLayout(this);
    auto* band = new QHBoxLayout;
    outer->addLayout(band);

    auto* data = new QGroupBox("Datos");
    auto* inputs = new QGridLayout(data);
    inputs->addWidget(new QLabel("Muestras"), 0, 0);
    source_ = new QComboBox;
    source_->setObjectName("fuel_source");
    source_->setMinimumWidth(240);
    for (const AnalysisSource& s : sources_) source_->addItem(s.name);
    inputs->addWidget(source_, 0, 1, 1, 2);
    inputs->addWidget(new QLabel("AFR objetivo"), 1, 0);
    target_ = new QComboBox;
    target_->setObjectName("fuel_target");
    target_->addItem("Valor fijo");
    for (const AnalysisTarget& t : targets_) target_->addItem(t.name);
    inputs->addWidget(target_, 1, 1);
    target_value_ = new DecimalSpinBox(5, 30, 2, 0.1, STOICHIOMETRIC_GASOLINE);
    target_value_->setObjectName("fuel_target_value");
    target_value_->setFixedWidth(76);
    inputs->addWidget(target_value_, 1, 2);
    inputs->setColumnStretch(1, 1);
    auto* first = new QVBoxLayout;
    first->addWidget(data);
    band->addLayout(first);
    connect(target_, &QComboBox::currentIndexChanged, this,
            [this](int index) { target_value_->setEnabled(index == 0); });

    // Each block of entries takes two grid columns: its texts and its values.
    QGridLayout* grid = nullptr;
    int row = 0;
    int column = 0;
    auto block = [&](int index) {
        row = 0;
        column = 2 * index;
    };
    auto add_filter = [&](QCheckBox*& box, const char* text, const char* name) {
        box = new QCheckBox(QString::fromUtf8(text));
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        grid->addWidget(box, row, column);
    };
    auto add_label = [&](const char* text, int indent) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setIndent(indent);
        grid->addWidget(label, row, column);
    };
    auto add_value = [&](DecimalSpinBox*& spin, double low, double high, int decimals, double step,
                         const char* name) {
        spin = new DecimalSpinBox(low, high, decimals, step, low);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setFixedWidth(76);
        grid->addWidget(spin, row++, column + 1);
    };
    auto follow = [this](QCheckBox* box, std::initializer_list<QWidget*> values) {
        for (QWidget* value : values)
            connect(box, &QCheckBox::toggled, value, &QWidget::setEnabled);
    };

    auto* filters = new QGroupBox("Filtros");
    grid = new QGridLayout(filters);
    grid->setHorizontalSpacing(10);
    block(0);
    add_filter(use_rpm_, "RPM mínimo", "fuel_use_rpm");
    add_value(min_rpm_, 0, 20000, 0, 50, "fuel_min_rpm");
    add_filter(use_coolant_, "Refrigerante mínimo (°C)", "fuel_use_coolant");
    add_value(min_coolant_, -40, 150, 0, 1, "fuel_min_coolant");
    add_filter(use_afr_range_, "AFR plausible desde", "fuel_use_afr_range");
    add_value(min_afr_, 5, 30, 1, 0.5, "fuel_min_afr");
    add_label("hasta", 22);
    add_value(max_afr_, 5, 30, 1, 0.5, "fuel_max_afr");
    block(1);
    add_filter(use_after_start_, "Tras arrancar, descartar (s)", "fuel_use_after_start");
    add_value(after_start_, 0, 3600, 0, 5, "fuel_after_start");
    add_label("arranque sobre (rpm)", 22);
    add_value(cranking_rpm_, 0, 5000, 0, 50, "fuel_cranking_rpm");
    add_filter(use_tps_rate_, "TPS más rápido que (%/s)", "fuel_use_tps_rate");
    add_value(max_tps_rate_, 0, 10000, 0, 5, "fuel_max_tps_rate");
    add_label("y durante (s)", 22);
    add_value(tps_hold_, 0, 10, 2, 0.1, "fuel_tps_hold");
    block(2);
    add_filter(use_fuel_cut_, "Corte: TPS cerrado hasta (%)", "fuel_use_fuel_cut");
    add_value(closed_tps_, 0, 100, 1, 0.5, "fuel_closed_tps");
    add_label("con RPM sobre", 22);
    add_value(idle_rpm_, 0, 20000, 0, 50, "fuel_idle_rpm");
    follow(use_rpm_, {min_rpm_});
    follow(use_coolant_, {min_coolant_});
    follow(use_after_start_, {after_start_, cranking_rpm_});
    follow(use_fuel_cut_, {closed_tps_, idle_rpm_});
    follow(use_tps_rate_, {max_tps_rate_, tps_hold_});
    follow(use_afr_range_, {min_afr_, max_afr_});
    band->addWidget(filters, 1);

    auto* rules = new QGroupBox("Propuesta");
    grid = new QGridLayout(rules);
    block(0);
    add_label("Retardo de sonda (muestras)", 0);
    add_value(lag_, 0, 1000, 0, 1, "fuel_lag");
    add_label("Peso mínimo por celda", 0);
    add_value(min_hits_, 0, 1e6, 1, 1, "fuel_min_hits");
    add_label("Límite de autoridad (± %)", 0);
    add_value(authority_, 0, 100, 1, 1, "fuel_authority");
    grid->setRowStretch(row, 1);
    band->addWidget(rules);

    auto* actions = new QHBoxLayout;
    run_button_ = new QPushButton("Analizar");
    run_button_->setObjectName("fuel_run");
    auto* defaults = new QPushButton("Valores por defecto");
    defaults->setObjectName("fuel_defaults");
    actions->addWidget(run_button_, 1);
    actions->addWidget(defaults, 1);
    first->addLayout(actions);

    view_ = new FuelProposalView;
    view_->setObjectName("fuel_proposal_view");
    outer->addWidget(view_, 1);

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel;
    status_->setObjectName("fuel_status");
    status_->setWordWrap(true);
    bottom->addWidget(status_, 1);
    only_selected_ = new QCheckBox("Solo las celdas seleccionadas");
    only_selected_->setObjectName("fuel_only_selected");
    bottom->addWidget(only_selected_);
    apply_button_ = new QPushButton("Aplicar propuesta");
    apply_button_->setObjectName("fuel_apply");
    bottom->addWidget(apply_button_);
    auto* close = new QPushButton("Cerrar");
    close->setObjectName("fuel_close");
    bottom->addWidget(close);
    outer->addLayout(bottom);

    connect(defaults, &QPushButton::clicked, this, [this] { set_options({}); });
    connect(run_button_, &QPushButton::clicked, this, [this] { run(); });
    connect(apply_button_, &QPushButton::clicked, this, [this] { apply(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(view_, &FuelProposalView::selection_changed, this, [this] { update_buttons(); });
    connect(only_selected_, &QCheckBox::toggled, this, [this] { update_buttons(); });

    set_options({});
    if (sources_.empty())
        show_status("No hay muestras que analizar: conecte la ECU o abra un registro.", true);
    else
        show_status("Elija las muestras, el objetivo y los filtros, y pulse «Analizar».", false);
    update_buttons();
    resize(1500, 820);
}

FuelAnalysisDialog::~FuelAnalysisDialog() = default;

void FuelAnalysisDialog::set_ve_table(RpmLoadTable ve, std::vector<std::vector<bool>> locked) {
    // The result on show stays, so the user still sees what was applied; the next "Analizar"
    // starts from this table.
    ve_ = std::move(ve);
    locked_ = std::move(locked);
}

FuelAnalysisOptions FuelAnalysisDialog::options() const {
    FuelAnalysisOptions o;
    o.filter_rpm = use_rpm_->isChecked();
    o.min_rpm = min_rpm_->value();
    o.filter_coolant = use_coolant_->isChecked();
    o.min_coolant = min_coolant_->value();
    o.filter_after_start = use_after_start_->isChecked();
    o.after_start_seconds = after_start_->value();
    o.cranking_rpm = cranking_rpm_->value();
    o.filter_fuel_cut = use_fuel_cut_->isChecked();
    o.closed_tps = closed_tps_->value();
    o.idle_rpm = idle_rpm_->value();
    o.filter_tps_rate = use_tps_rate_->isChecked();
    o.max_tps_rate = max_tps_rate_->value();
    o.tps_hold_seconds = tps_hold_->value();
    o.filter_afr_range = use_afr_range_->isChecked();
    o.min_afr = min_afr_->value();
    o.max_afr = max_afr_->value();
    o.lag_samples = int(lag_->value());
    o.min_hit_weight = min_hits_->value();
    o.authority_percent = authority_->value();
    return o;
}

void FuelAnalysisDialog::set_options(const FuelAnalysisOptions& o) {
    use_rpm_->setChecked(o.filter_rpm);
    min_rpm_->setValue(o.min_rpm);
    use_coolant_->setChecked(o.filter_coolant);
    min_coolant_->setValue(o.min_coolant);
    use_after_start_->setChecked(o.filter_after_start);
    after_start_->setValue(o.after_start_seconds);
    cranking_rpm_->setValue(o.cranking_rpm);
    use_fuel_cut_->setChecked(o.filter_fuel_cut);
    closed_tps_->setValue(o.closed_tps);
    idle_rpm_->setValue(o.idle_rpm);
    use_tps_rate_->setChecked(o.filter_tps_rate);
    max_tps_rate_->setValue(o.max_tps_rate);
    tps_hold_->setValue(o.tps_hold_seconds);
    use_afr_range_->setChecked(o.filter_afr_range);
    min_afr_->setValue(o.min_afr);
    max_afr_->setValue(o.max_afr);
    lag_->setValue(o.lag_samples);
    min_hits_->setValue(o.min_hit_weight);
    authority_->setValue(o.authority_percent);
}

AfrTarget FuelAnalysisDialog::target() const {
    AfrTarget t;
    t.value = target_value_->value();
    const int index = target_->currentIndex();
    if (index > 0 && std::size_t(index) <= targets_.size()) t.table = targets_[index - 1].table;
    return t;
}

bool FuelAnalysisDialog::run() {
    try {
        const int index = source_->currentIndex();
        if (index < 0 || std::size_t(index) >= sources_.size())
            throw DataError("No hay muestras que analizar: conecte la ECU o abra un registro.");
        FuelProposal proposal;
        {
            WaitCursor wait;
            const std::vector<AnalysisSample> samples = sources_[index].samples();
            proposal = propose_fuel_table(ve_, target(), samples, options(), locked_);
        }
        view_->set_result(proposal);
        applied_ = false;
        int changed = 0;
        for (const CellProposal& cell : proposal.cells) changed += is_changed(cell.outcome);
        show_status(QString::fromStdString("Análisis de «" + sources_[index].name.toStdString() +
                                           "»: " + text::integer(std::int64_t(proposal.accepted)) +
                                           " de " + text::integer(std::int64_t(proposal.samples)) +
                                           " muestras usadas, " + text::integer(changed) +
                                           " celdas con propuesta."),
                    false);
        update_buttons();
        return true;
    } catch (const DataError& e) {
        show_status(QString::fromStdString(e.what()), true);
    } catch (const FileError& e) {
        show_status(QString::fromStdString(e.what()), true);
    } catch (const std::exception& e) {
        show_status(QString::fromStdString(std::string("Error interno: ") + e.what()), true);
    }
    update_buttons();
    return false;
}

std::vector<ProposedCell> FuelAnalysisDialog::cells_to_apply() const {
    std::vector<ProposedCell> cells;
    const auto& result = view_->result();
    if (!result) return cells;
    std::set<std::pair<int, int>> chosen;
    const bool only_selected = only_selected_->isChecked();
    if (only_selected)
        for (const auto& cell : view_->selected_cells()) chosen.insert(cell);
    for (int r = 0; r < result->rows; ++r)
        for (int c = 0; c < result->cols; ++c) {
            const CellProposal& cell = result->at(r, c);
            if (!is_changed(cell.outcome) || cell.proposed == cell.current) continue;
            if (only_selected && !chosen.count({r, c})) continue;
            cells.push_back({r, c, cell.proposed});
        }
    return cells;
}

void FuelAnalysisDialog::apply() {
    const std::vector<ProposedCell> cells = cells_to_apply();
    if (cells.empty()) {
        show_status("No hay celdas que cambiar en lo elegido.", true);
        return;
    }
    applied_ = true;
    update_buttons();
    show_status(QString::fromStdString("Propuesta aplicada: " +
                                       text::integer(std::int64_t(cells.size())) + " celdas."),
                false);
    emit proposal_accepted(cells);
}

QString FuelAnalysisDialog::status_text() const {
    return status_->text();
}

void FuelAnalysisDialog::show_status(const QString& text, bool error) {
    status_->setText(text);
    status_->setStyleSheet(
        QString("QLabel { color: %1; }").arg((error ? COLORS.amber : COLORS.silver).qname()));
}

void FuelAnalysisDialog::update_buttons() {
    const bool has_result = view_->result().has_value();
    const bool any_selected = !view_->selected_cells().empty();
    only_selected_->setEnabled(has_result && any_selected);
    bool any_change = false;
    if (has_result)
        for (const CellProposal& cell : view_->result()->cells)
            any_change = any_change || (is_changed(cell.outcome) && cell.proposed != cell.current);
    apply_button_->setEnabled(has_result && !applied_ && any_change);
    run_button_->setEnabled(!sources_.empty());
}

}  // namespace qz

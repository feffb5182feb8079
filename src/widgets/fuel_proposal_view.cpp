/*
 * Shows the result of a fuel-table analysis as three grids over one proposal, with rejected-sample
 * counts and a summary below. set_result copies the proposal into the view, rounds the changed
 * values and hands the three models a pointer to that copy. The models read it on demand, so they
 * must be detached before the copy is replaced or destroyed. A selection made in one grid is
 * mirrored to the others, and selected_cells then reads just the proposed grid. The free functions
 * at the top pick colors and texts and keep no state.
 */
#include "widgets/fuel_proposal_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "maps/table_operations.h"
#include "text/clamp.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "widgets/surface_canvas.h"

namespace qz {

namespace {

// The share is clamped, so callers may pass more than 1: a change of 15 % under an authority of 10
// % asks for 1.35 and gets the full target color.
Color blend(Color from, Color to, double share) {
    const double t = clamp(share, 0.0, 1.0);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
        // Both bytes are promoted to int, so b - a may be negative: from 200 to 100 with t = 0.25
        // gives 175.
        return std::uint8_t(std::lround(a + (b - a) * t));
    };
    return Color{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

// Dark text on light fills, light text on dark ones.
Color text_on(Color fill) {
    // The weights sum to 1, so the result stays within 0 to 255 like the channels. Green counts
    // most: pure green gives 149.7, just under the limit, and gets white text.
    const double light = 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b;
    return light > 150 ? COLORS.bg : COLORS.white;
}

// Short enough for a narrow grid: the tooltip has the exact figures.
std::string weight_text(double weight) {
    // The decimals are chosen before rounding: 3.25 keeps one, 12.4 becomes "12", and 9.96 reads
    // "10.0".
    return text::fixed(weight, weight < 10 ? 1 : 0);
}

// A VE value at the table's own resolution, as its grid and its file show it ("112", "62.5").
std::string value_text(double value, int decimals) {
    return text::at_resolution(value, decimals);
}

}  // namespace

// Two scales that meet at the minimum weight: grey below it, blue from it upwards. With a minimum
// of 4 and a maximum of 20, a weight of 2 blends 0.4 of the way to grey and a weight of 12 blends
// 0.675 of the way to blue.
Color hit_color(double hit_weight, double min_hit_weight, double max_hit_weight) {
    // Written as a negation so that NaN also ends here, along with zero and negative weights.
    if (!(hit_weight > 0)) return COLORS.panel;
    // Reaching this division means 0 < hit_weight < min_hit_weight, so the divisor cannot be zero.
    if (hit_weight < min_hit_weight)
        return blend(COLORS.panel, COLORS.muted, 0.2 + 0.4 * hit_weight / min_hit_weight);
    // The span is zero when the heaviest cell sits exactly at the minimum; such a cell gets the
    // full blue instead of a division by zero.
    const double span = max_hit_weight - min_hit_weight;
    const double share = span > 0 ? (hit_weight - min_hit_weight) / span : 1.0;
    return blend(COLORS.panel2, COLORS.blue, 0.35 + 0.65 * share);
}

// The outcome decides first and the size of the change only afterwards. With an authority of 10 %,
// a change of +5 % blends 0.3 + 0.7 * 0.5 = 0.65 of the way to red, and -5 % the same way to blue.
// The 0.3 floor keeps tiny changes visible.
Color change_color(const CellProposal& cell, double authority_percent) {
    if (cell.outcome == CellOutcome::Locked) return blend(COLORS.panel, COLORS.amber, 0.3);
    if (!is_changed(cell.outcome)) return COLORS.panel;
    if (cell.change_percent == 0) return COLORS.panel2;
    // Without a positive authority there is nothing to measure against, so a change shows at full
    // strength.
    const double size =
        authority_percent > 0 ? std::fabs(cell.change_percent) / authority_percent : 1.0;
    return blend(COLORS.panel2, cell.change_percent > 0 ? COLORS.red : COLORS.blue,
                 0.3 + 0.7 * size);
}

std::string axis_label(double bin) {
    // The finite and 1e15 checks keep the cast to int64 in range; infinity would otherwise pass
    // the trunc test. 2500 reads "2500" and 62.5 keeps its decimal.
    if (std::isfinite(bin) && bin == std::trunc(bin) && std::fabs(bin) < 1e15)
        return text::integer(std::int64_t(bin));
    return text::fixed(bin, 1);
}

// One of the three grids over a result the view owns.
class ProposalGridModel : public QAbstractTableModel {
public:
    // The one difference between the three models: text, fill and the font and text color in data
    // branch on it.
    enum class Layer { Hits, Change, Proposed };

    ProposalGridModel(Layer layer, QObject* parent) : QAbstractTableModel(parent), layer_(layer) {}

    // Passing nullptr detaches the model, which then reports no rows or columns. The reset makes
    // the attached grid forget its indexes and its selection, so the pointer must change between
    // the begin and end calls. The color scales are worked out here once, because fill needs them
    // for each painted cell.
    void set_result(const FuelProposal* result, int decimals = 1) {
        beginResetModel();
        result_ = result;
        decimals_ = decimals;
        max_hits_ = 0;
        range_ = {};
        if (result_) {
            bool any = false;
            for (const CellProposal& cell : result_->cells) {
                // With this argument order a NaN weight compares false and leaves the maximum as
                // it was.
                max_hits_ = std::max(max_hits_, cell.hit_weight);
                // One infinite or NaN value would ruin the color range for the whole grid, so it
                // is left out; the first finite value seeds both ends.
                if (!std::isfinite(cell.proposed)) continue;
                range_.low = any ? std::min(range_.low, cell.proposed) : cell.proposed;
                range_.high = any ? std::max(range_.high, cell.proposed) : cell.proposed;
                any = true;
            }
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A table has no child rows, so a valid parent must give 0, as Qt expects of flat models.
        return parent.isValid() || !result_ ? 0 : result_->rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !result_ ? 0 : result_->cols;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!result_ || !index.isValid()) return {};
        const CellProposal& cell = result_->at(index.row(), index.column());
        switch (role) {
            case Qt::DisplayRole:
                return to_qstring(text(cell));
            case Qt::BackgroundRole:
                return QBrush(fill(cell).qcolor());
            case Qt::ForegroundRole: {
                // Unchanged cells have their text drawn 35 % towards their own fill, so that the
                // changed ones, in bold, stand out.
                if (layer_ == Layer::Proposed && !is_changed(cell.outcome))
                    return QBrush(blend(text_on(fill(cell)), fill(cell), 0.35).qcolor());
                return QBrush(text_on(fill(cell)).qcolor());
            }
            case Qt::FontRole: {
                if (layer_ != Layer::Proposed || !is_changed(cell.outcome)) return {};
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            case Qt::TextAlignmentRole:
                return int(Qt::AlignCenter);
            case Qt::ToolTipRole:
                return to_qstring(tooltip(index.row(), index.column(), cell));
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!result_ || role != Qt::DisplayRole) return {};
        const Axis& axis = orientation == Qt::Horizontal ? result_->rpm : result_->load;
        // The grid takes its size from rows and cols but its labels from the bins, so a section
        // beyond the bins gets an empty header.
        if (section < 0 || std::size_t(section) >= axis.bins.size()) return {};
        return to_qstring(axis_label(axis.bins[section]));
    }

private:
    // An empty text is deliberate: no weight in the first grid, or a cell left alone for a reason
    // that only the tooltip spells out in the second.
    std::string text(const CellProposal& cell) const {
        switch (layer_) {
            case Layer::Hits:
                return cell.hit_weight > 0 ? weight_text(cell.hit_weight) : "";
            case Layer::Change:
                if (is_changed(cell.outcome)) return text::signed_fixed(cell.change_percent, 0);
                if (cell.outcome == CellOutcome::Locked) return "bloq.";
                if (cell.outcome == CellOutcome::NotFinite) return "—";
                return "";
            case Layer::Proposed:
                return value_text(cell.proposed, decimals_);
        }
        return "";
    }

    Color fill(const CellProposal& cell) const {
        switch (layer_) {
            case Layer::Hits:
                return hit_color(cell.hit_weight, result_->options.min_hit_weight, max_hits_);
            case Layer::Change:
                return change_color(cell, result_->options.authority_percent);
            case Layer::Proposed: {
                // Checked before surface_color because range_ covers only finite values.
                if (!std::isfinite(cell.proposed)) return COLORS.muted;
                const Color by_value = surface_color(cell.proposed, range_.low, range_.high);
                // Unchanged cells keep 40 % of their value color, so the shape of the table stays
                // readable behind the changes.
                return is_changed(cell.outcome) ? by_value : blend(COLORS.panel, by_value, 0.4);
            }
        }
        return COLORS.panel;
    }

    std::string tooltip(int row, int col, const CellProposal& cell) const {
        std::string out = axis_label(result_->rpm.bins[col]) + " rpm · carga " +
                          axis_label(result_->load.bins[row]) + "\n";
        out += "Actual: " + value_text(cell.current, decimals_);
        if (is_changed(cell.outcome))
            out += " → propuesta: " + value_text(cell.proposed, decimals_) + " (" +
                   text::signed_fixed(cell.change_percent, 1) + " %)";
        out += "\nPeso de muestras: " + text::fixed(cell.hit_weight, 1) + " (mínimo " +
               text::fixed(result_->options.min_hit_weight, 1) + ")";
        // Without weight there are no samples to average, so mean and spread are left out.
        if (cell.hit_weight > 0)
            out += "\nCorrección media: " + value_text(cell.mean_correction, 1) +
                   " · dispersión: " + text::fixed(cell.spread, 2);
        out += "\n" + std::string(outcome_label(cell.outcome));
        return out;
    }

    Layer layer_;
    // Borrowed from the view's result_, never deleted here.
    const FuelProposal* result_ = nullptr;
    int decimals_ = 1;
    double max_hits_ = 0;
    // Lowest and highest finite proposed value, the ends of the color scale of the third grid.
    SurfaceRange range_;
};

FuelProposalView::FuelProposalView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    column->addLayout(row, 1);

    // These arrays run in parallel, and their order is the index used by grid(), mirror_selection
    // and selected_cells, which expects the proposed table at 2.
    const char* titles[] = {"Peso de muestras por celda", "Cambio propuesto (%)",
                            "Tabla propuesta"};
    const char* names[] = {"fuel_hits_grid", "fuel_change_grid", "fuel_proposed_grid"};
    const ProposalGridModel::Layer layers[] = {ProposalGridModel::Layer::Hits,
                                               ProposalGridModel::Layer::Change,
                                               ProposalGridModel::Layer::Proposed};
    QFont small = font();
    // pointSizeF is -1 for a font set in pixels; the lower bound of 6 also covers that case.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.5));
    for (int i = 0; i < 3; ++i) {
        auto* box = new QVBoxLayout;
        auto* title = new QLabel(QString::fromUtf8(titles[i]));
        title->setObjectName("fuel_grid_title");
        box->addWidget(title);
        auto* model = new ProposalGridModel(layers[i], this);
        auto* grid = new QTableView;
        grid->setObjectName(QString::fromLatin1(names[i]));
        grid->setModel(model);
        grid->setFont(small);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid->horizontalHeader()->setFont(small);
        grid->verticalHeader()->setFont(small);
        // The cells share the room there is, never narrower than their widest text (set with
        // each result): a number never runs into the next cell's, the grid scrolls instead.
        grid->horizontalHeader()->setMinimumSectionSize(22);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        grid->verticalHeader()->setMinimumSectionSize(14);
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        grid->setTextElideMode(Qt::ElideRight);
        box->addWidget(grid, 1);
        row->addLayout(box, 1);
        models_.push_back(model);
        grids_.push_back(grid);
        // setModel gives the grid a new selection model, so this connection has to come after it.
        connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, i] { mirror_selection(i); });
    }

    auto* bottom = new QHBoxLayout;
    // Row f stands for SampleFilter(f) throughout: its label is set once below and its count by
    // fill_rejected.
    rejected_ = new QTableWidget(SAMPLE_FILTER_COUNT, 2);
    rejected_->setObjectName("fuel_rejected_counts");
    rejected_->setHorizontalHeaderLabels({"Filtro", "Muestras descartadas"});
    rejected_->verticalHeader()->hide();
    rejected_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejected_->setSelectionMode(QAbstractItemView::NoSelection);
    rejected_->setFont(small);
    rejected_->verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 4);
    rejected_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    rejected_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int f = 0; f < SAMPLE_FILTER_COUNT; ++f)
        rejected_->setItem(
            f, 0, new QTableWidgetItem(to_qstring(std::string(filter_label(SampleFilter(f))))));
    rejected_->setFixedHeight(
        rejected_->horizontalHeader()->sizeHint().height() +
        SAMPLE_FILTER_COUNT * rejected_->verticalHeader()->defaultSectionSize() + 4);
    bottom->addWidget(rejected_, 2);

    summary_ = new QLabel;
    summary_->setObjectName("fuel_summary");
    summary_->setWordWrap(true);
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bottom->addWidget(summary_, 3);
    column->addLayout(bottom);
    // Puts the empty state on show. It must come last, since it writes to both rejected_ and
    // summary_.
    clear();
}

// The models are children of the widget, so the base class deletes them only after the members,
// result_ included, are gone.
FuelProposalView::~FuelProposalView() {
    // The models point into result_; detach them before it goes.
    for (ProposalGridModel* model : models_) model->set_result(nullptr);
}

// The order matters: detach the models, replace the copy, round it, attach the models again, then
// measure the columns from the texts they now give.
void FuelProposalView::set_result(const FuelProposal& proposal) {
    for (ProposalGridModel* model : models_) model->set_result(nullptr);
    result_ = proposal;
    // Proposals at the table's own resolution: a change smaller than it is no change, neither
    // counted nor applied.
    MapData table("", proposal.rows, proposal.cols);
    // The table is built only to ask table_decimals for the resolution, which is why it gets the
    // current values and not the proposed ones.
    for (int r = 0; r < proposal.rows; ++r)
        for (int c = 0; c < proposal.cols; ++c)
            table.values[std::size_t(r)][std::size_t(c)] = proposal.at(r, c).current;
    table.digits = proposal.digits;
    const int decimals = table_decimals(table);
    // Only the proposed value is rounded; outcome and change_percent stay as the analysis gave
    // them. At one decimal, 62.53 over a current 62.5 becomes 62.5, which fill_rejected no longer
    // counts as changed.
    for (CellProposal& cell : result_->cells)
        if (is_changed(cell.outcome)) cell.proposed = text::round_decimal(cell.proposed, decimals);
    // Attached only after rounding, because the model computes its color range from the proposed
    // values at this point.
    for (ProposalGridModel* model : models_) model->set_result(&*result_, decimals);
    fit_columns();
    fill_rejected();
    // The model reset dropped the selection without a signal from the selection model, so
    // listeners are told here.
    emit selection_changed();
}

// Measures in bold, the widest style a cell can have. A header has one minimum for all its
// columns, so the widest text of the grid sets it: 30 pixels give 38, and anything up to 14 gives
// 22.
void FuelProposalView::fit_columns() {
    for (std::size_t i = 0; i < grids_.size(); ++i) {
        QTableView* grid = grids_[i];
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        int widest = 0;
        for (int r = 0; r < models_[i]->rowCount(); ++r)
            for (int c = 0; c < models_[i]->columnCount(); ++c)
                widest = std::max(
                    widest, metrics.horizontalAdvance(models_[i]->index(r, c).data().toString()));
        const QFontMetrics header(grid->horizontalHeader()->font());
        for (int c = 0; c < models_[i]->columnCount(); ++c)
            widest = std::max(
                widest, header.horizontalAdvance(
                            models_[i]->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
        grid->horizontalHeader()->setMinimumSectionSize(std::max(22, widest + 8));
    }
}

void FuelProposalView::clear() {
    for (ProposalGridModel* model : models_) model->set_result(nullptr);
    result_.reset();
    fill_rejected();
    emit selection_changed();
}

// Reads one grid, as all three hold the same selection. Qt promises no order for selectedIndexes,
// so the pairs are sorted by row and then column.
std::vector<std::pair<int, int>> FuelProposalView::selected_cells() const {
    std::vector<std::pair<int, int>> cells;
    if (!result_) return cells;
    for (const QModelIndex& index : grids_[2]->selectionModel()->selectedIndexes())
        cells.push_back({index.row(), index.column()});
    std::sort(cells.begin(), cells.end());
    return cells;
}

void FuelProposalView::mirror_selection(int from) {
    // Selecting in the other grids fires their selectionChanged, which leads back here; the flag
    // stops that recursion and leaves one selection_changed per change.
    if (mirroring_) return;
    mirroring_ = true;
    const QItemSelection chosen = grids_[from]->selectionModel()->selection();
    for (int i = 0; i < int(grids_.size()); ++i) {
        if (i == from) continue;
        QItemSelection same;
        // A model index is valid only for its own model, so each range is rebuilt from its corners
        // with the target model's indexes.
        for (const QItemSelectionRange& range : chosen)
            same.select(models_[i]->index(range.top(), range.left()),
                        models_[i]->index(range.bottom(), range.right()));
        grids_[i]->selectionModel()->select(same, QItemSelectionModel::ClearAndSelect);
    }
    mirroring_ = false;
    emit selection_changed();
}

// Also serves the empty state: without a result the counts are blank, not "0", and the summary
// says so.
void FuelProposalView::fill_rejected() {
    for (int f = 0; f < SAMPLE_FILTER_COUNT; ++f) {
        const std::string count = result_ ? text::integer(std::int64_t(result_->rejected[f])) : "";
        auto* item = new QTableWidgetItem(to_qstring(count));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the item and deletes the one it replaces.
        rejected_->setItem(f, 1, item);
    }
    if (!result_) {
        summary_->setText("Sin análisis todavía.");
        return;
    }
    int changed = 0, limited = 0, locked = 0, few = 0;
    for (const CellProposal& cell : result_->cells) {
        // The outcome alone is not enough, since rounding may have brought the proposed value back
        // to the current one.
        changed += is_changed(cell.outcome) && cell.proposed != cell.current;
        limited += cell.outcome == CellOutcome::Limited;
        locked += cell.outcome == CellOutcome::Locked;
        few += cell.outcome == CellOutcome::TooFewHits;
    }
    const FuelAnalysisOptions& o = result_->options;
    std::string text = "Muestras: " + text::integer(std::int64_t(result_->samples)) +
                       " · usadas: " + text::integer(std::int64_t(result_->accepted)) + "\n";
    text += "Celdas cambiadas: " + text::integer(changed) + " (limitadas a ±" +
            text::fixed(o.authority_percent, 1) + " %: " + text::integer(limited) + ")\n";
    text += "Con pocas muestras (peso < " + text::fixed(o.min_hit_weight, 1) +
            "): " + text::integer(few) + " · bloqueadas: " + text::integer(locked) + "\n";
    text +=
        "Rojo: más combustible · azul: menos. Pase el ratón por una celda para ver el "
        "motivo.";
    summary_->setText(to_qstring(text));
}

}  // namespace qz

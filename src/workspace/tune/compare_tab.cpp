/*
 * Shows the differences between map A, which is only read here, and map B, which this tab can
 * replace by loading a file or copying A. Both maps are references to objects held elsewhere, so a
 * new B is seen by their owner too. Each comparison ends in show_comparison, which fills the
 * summary, the table and the state of the interpolation button together. Changing B does not
 * compare again: the table keeps its rows until one of the compare buttons is pressed.
 */
#include "workspace/tune/compare_tab.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "maps/map_compare.h"
#include "widgets/palette.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/map_file_chooser.h"
#include "workspace/common/status_lines.h"
#include "workspace/tune/difference_model.h"

namespace qz {

CompareTab::CompareTab(const MapData& map_a, MapData& map_b, StatusLines& lines, Dialogs& dialogs,
                       QWidget* parent)
    : QWidget(parent), map_a_(map_a), map_b_(map_b), lines_(lines), dialogs_(dialogs) {
    setObjectName("compare_tab");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 1, the table, takes all the spare height; the button bar in row 0 keeps its own.
    grid->setRowStretch(1, 1);

    auto* bar_holder = new QWidget;
    auto* bar_holder_layout = new QVBoxLayout(bar_holder);
    bar_holder_layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QFrame;
    bar->setObjectName("compare_bar");
    bar->setStyleSheet(
        QString("QFrame#compare_bar { background: %1; border: 0; }").arg(COLORS.bg.qname()));
    bar_holder_layout->addWidget(bar);
    grid->addWidget(bar_holder, 0, 0, 1, 2);

    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Each command goes through command_button together with dialogs_, and the 4 px on either side
    // leave 8 px between neighbouring buttons. The pointer is returned because the interpolation
    // button is shown and hidden later.
    auto button = [&](const QString& text, const char* name, void (CompareTab::*command)()) {
        QPushButton* b =
            command_button(text, name, dialogs_, [this, command] { (this->*command)(); });
        row->addSpacing(4);
        row->addWidget(b);
        row->addSpacing(4);
        return b;
    };
    button("Cargar mapa B", "load_map_b_button", &CompareTab::load_map_b);
    button("Comparar diferencias", "compare_button", &CompareTab::compare_maps);
    // Offered only when the two maps lie on different bins.
    interpolate_ = button("Comparar en los ejes de A", "compare_interpolated_button",
                          &CompareTab::compare_interpolated);
    interpolate_->setToolTip("Lee el mapa B en los bins del mapa A (interpolación bilineal)");
    // Hidden until a comparison reports can_interpolate.
    interpolate_->setVisible(false);
    row->addStretch(1);
    summary_ = new QLabel("Carga dos mapas para ver diferencias");
    summary_->setObjectName("diff_summary");
    summary_->setStyleSheet(QString("QLabel { color: %1; background: %2; }")
                                .arg(COLORS.muted.qname(), COLORS.bg.qname()));
    summary_->setContentsMargins(8, 0, 8, 0);
    row->addWidget(summary_);

    auto* table_holder = new QWidget;
    auto* table_layout = new QVBoxLayout(table_holder);
    table_layout->setContentsMargins(8, 8, 8, 8);
    rows_ = new DifferenceModel(this);
    table_ = new QTableView;
    table_->setModel(rows_);
    table_->setObjectName("diff_table");
    table_->setStyleSheet(
        QString(
            "QTableView#diff_table { background: %1; color: %2; border: 0; gridline-color: %1; }")
            .arg(COLORS.panel.qname(), COLORS.silver.qname()));
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(26);
    // 170 px each to start; any extra width of the table is shared by the four.
    table_->horizontalHeader()->setDefaultSectionSize(170);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_layout->addWidget(table_);
    grid->addWidget(table_holder, 1, 0, 1, 2);
}

void CompareTab::set_map_b(const MapData& map) {
    // Copies the map into the shared object; the summary and the table stay as they are.
    map_b_ = map;
}

void CompareTab::duplicate_map() {
    // The copy gets its own name, and the signal comes last, when B and the summary are already in
    // place.
    map_b_ = map_a_.clone("Comparison Map");
    summary_->setText("Mapa A duplicado como mapa B");
    emit map_b_duplicated();
}

void CompareTab::load_map_b() {
    std::optional<ChosenMap> chosen = ask_map_file(dialogs_);
    // No map chosen: B, the summary and the status line stay untouched.
    if (!chosen) return;
    map_b_ = std::move(chosen->map);
    // The name is read from map_b_ because chosen->map has just been moved from.
    summary_->setText("Mapa B: " + QString::fromStdString(map_b_.name));
    // An empty status leaves the text already on the status line in place.
    if (!chosen->tune_status.isEmpty()) lines_.set_status_text(chosen->tune_status);
}

void CompareTab::compare_maps() {
    // Compares the maps as they stand; when their bins differ, the result decides whether the
    // interpolation button appears.
    show_comparison(compare_map_cells(map_a_, map_b_));
}

void CompareTab::compare_interpolated() {
    // B is read at A's bins and the result goes straight into the comparison; it is not stored in
    // map_b_.
    MapComparison comparison = compare_map_cells(map_a_, interpolate_at_bins(map_b_, map_a_));
    // Replaces the mismatch text before the summary is made. It begins with "B", not "los", so by
    // itself it does not turn the summary red.
    comparison.mismatch = "B interpolado en los ejes de A";
    show_comparison(std::move(comparison));
    // Must follow show_comparison, which sets the button's visibility from can_interpolate and
    // could show it again.
    interpolate_->setVisible(false);
}

void CompareTab::show_comparison(MapComparison comparison) {
    // Every comparison sets text, colour and button anew, so a red summary returns to muted after
    // a plain result. The colour depends on the wording: a mismatch beginning with "los" counts as
    // a warning, so changing that text where it is made changes the colour here.
    summary_->setText(QString::fromStdString(comparison_summary(comparison)));
    // A comparison that is not cell for cell is a warning, not a plain count.
    summary_->setStyleSheet(
        QString("QLabel { color: %1; background: %2; }")
            .arg((comparison.can_interpolate || comparison.mismatch.starts_with("los"))
                     ? COLORS.red.qname()
                     : COLORS.muted.qname(),
                 COLORS.bg.qname()));
    interpolate_->setVisible(comparison.can_interpolate);
    // Comes last because the comparison is moved into the model, and the lines above still read
    // it.
    rows_->set_comparison(std::move(comparison));
}

}  // namespace qz

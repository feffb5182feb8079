// The comparison tab: map B from a file or from map A, and the cells where the two differ.
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "widgets/palette.h"
#include "workspace/app.h"
#include "workspace/command_guard.h"
#include "workspace/difference_model.h"
#include "workspace/map_compare.h"

namespace qz {

// Lays out the tab as a grid of two rows: a button bar with a summary line above, and the table of
// differences below. The summary and the table's model are kept in members because load_map_b(),
// duplicate_map() and compare_maps() write to them later.
void App::_build_compare() {
    auto* grid = new QGridLayout(compare_tab);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 1, the table, takes the spare height; the bar in row 0 keeps its own.
    grid->setRowStretch(1, 1);

    // The grid has no margins or spacing, so this holder supplies the 8 px gap around the bar.
    auto* bar_holder = new QWidget;
    auto* bar_holder_layout = new QVBoxLayout(bar_holder);
    bar_holder_layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QFrame;
    bar->setObjectName("compare_bar");
    // The selector names the bar, so the rule does not reach the buttons and the label inside it.
    bar->setStyleSheet(
        QString("QFrame#compare_bar { background: %1; border: 0; }").arg(COLORS.bg.qname()));
    bar_holder_layout->addWidget(bar);
    grid->addWidget(bar_holder, 0, 0, 1, 2);

    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    load_b_btn = _command_button(row, "Cargar mapa B", "load_map_b", &App::load_map_b);
    compare_btn = _command_button(row, "Comparar diferencias", "compare_maps", &App::compare_maps);
    row->addStretch(1);
    diff_summary = new QLabel("Carga dos mapas para ver diferencias");
    diff_summary->setStyleSheet(QString("QLabel { color: %1; background: %2; }")
                                    .arg(COLORS.muted.qname(), COLORS.bg.qname()));
    diff_summary->setContentsMargins(8, 0, 8, 0);
    row->addWidget(diff_summary);

    auto* table_holder = new QWidget;
    auto* table_layout = new QVBoxLayout(table_holder);
    table_layout->setContentsMargins(8, 8, 8, 8);
    // A view does not own its model, so having the App as parent is what frees this one.
    diff_rows = new DifferenceModel(this);
    diff_tree = new QTableView;
    diff_tree->setModel(diff_rows);
    diff_tree->setObjectName("diff_tree");
    diff_tree->setStyleSheet(
        QString(
            "QTableView#diff_tree { background: %1; color: %2; border: 0; gridline-color: %1; }")
            .arg(COLORS.panel.qname(), COLORS.silver.qname()));
    diff_tree->verticalHeader()->setVisible(false);
    diff_tree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    diff_tree->verticalHeader()->setDefaultSectionSize(26);
    // 170 px each to start; any extra width of the table is shared by the four.
    diff_tree->horizontalHeader()->setDefaultSectionSize(170);
    diff_tree->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // With both bars hidden the table still scrolls by wheel and keys.
    diff_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    diff_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    diff_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    diff_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    diff_tree->setShowGrid(false);
    diff_tree->setWordWrap(false);
    table_layout->addWidget(diff_tree);
    grid->addWidget(table_holder, 1, 0, 1, 2);
}

// Replaces whatever map B held with a copy of map A under a name of its own, and brings the
// comparison tab to the front. The cells are compared in compare_maps(), not here.
void App::duplicate_map() {
    map_b = map_a.clone("Comparison Map");
    diff_summary->setText("Mapa A duplicado como mapa B");
    notebook->setCurrentWidget(compare_tab);
}

void App::load_map_b() {
    QString tune_status;
    std::optional<MapData> map = _ask_map_file(tune_status);
    // With no map returned, map B, the summary and the status line stay as they were.
    if (!map) return;
    map_b = std::move(*map);
    diff_summary->setText("Mapa B: " + QString::fromStdString(map_b.name));
    // Only _ask_map_file() can have filled tune_status; while it is empty the status line keeps
    // its text.
    if (!tune_status.isEmpty()) status_var->set(tune_status);
}

void App::compare_maps() {
    MapComparison comparison = compare_map_cells(map_a, map_b);
    // The summary is made before the cells are moved into the model; in the other order it would
    // describe a comparison whose cells are already gone.
    diff_summary->setText(QString::fromStdString(comparison_summary(comparison)));
    diff_rows->set_cells(std::move(comparison.cells));
}

}  // namespace qz

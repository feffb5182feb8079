/*
 * Builds the page of one curve: a graph with movable points beside an editable table, both fed
 * from the same tune. The curve is first reduced to the lines with numeric values, and graph and
 * table share that reduced copy, so a line has the same number in both. A moved point or a typed
 * cell is written through context.edit(), and the binding registered with the table rewrites both
 * views from the tune's current values.
 */
#include "workspace/tune/tune_curve_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "text/qt/qt_text.h"

namespace qz {

namespace {

// `curve` with only the lines whose values the tune holds, each with its own line label.
CurveDefinition shown_lines(const TuneModel& tune, const CurveDefinition& curve) {
    CurveDefinition shown = curve;
    // Both lists are rebuilt in step, so label i belongs to line i, with an empty label where the
    // definition gives none. Lines a, b, c with labels "A", "B" and no values for b become a, c
    // with "A" and "".
    shown.y_bins.clear();
    shown.line_labels.clear();
    for (const std::string& y_bins : curve.y_bins) {
        const TuneValue* y = tune.find(y_bins);
        if (!y || !y->is_numeric()) continue;
        // A constant named twice takes the label of its first place.
        const auto at = std::find(curve.y_bins.begin(), curve.y_bins.end(), y_bins);
        const std::size_t i = std::size_t(at - curve.y_bins.begin());
        shown.y_bins.push_back(y_bins);
        shown.line_labels.push_back(i < curve.line_labels.size() ? curve.line_labels[i]
                                                                 : std::string());
    }
    return shown;
}

// The table beside the graph: the bins, then one column of values per line, all editable.
QTableWidget* curve_table(TunePageContext& context, const CurveDefinition& shown, QWidget* page,
                          CurveGraph* graph) {
    const TuneModel& tune = *context.tune;
    const std::vector<std::string>& lines = shown.y_bins;
    // The shortest constant sets the number of rows, so each row exists in every column: 10 bins
    // with lines of 10 and 8 values give 8 rows. The bins and lines must be in the tune, which
    // tune_curve_page() checks before calling.
    std::size_t count = tune.find(shown.x_bins)->cells.size();
    for (const std::string& name : lines) count = std::min(count, tune.find(name)->cells.size());
    auto* table = new QTableWidget(static_cast<int>(count), int(lines.size()) + 1, page);
    table->setObjectName("tune_curve_table");
    QStringList headers{to_qstring(shown.x_label.empty() ? shown.x_bins : shown.x_label)};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& label = shown.line_labels[i];
        // A line's own label heads its column only when several lines need telling apart. A single
        // line takes the y axis label, and the constant's name stands in when the chosen text is
        // empty.
        std::string header = lines.size() > 1 && !label.empty() ? label : shown.y_label;
        headers << to_qstring(header.empty() ? lines[i] : header);
    }
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Maps table columns to constants: column 0 is the bins and column i + 1 is line i.
    std::vector<std::string> columns{shown.x_bins};
    columns.insert(columns.end(), lines.begin(), lines.end());
    QObject::connect(table, &QTableWidget::itemChanged, context.owner,
                     [&context, columns](QTableWidgetItem* item) {
                         // The binding's setText() emits itemChanged as well; without this test a
                         // refresh would be written back to the tune as an edit.
                         if (context.refreshing) return;
                         const auto number = typed_number(item->text());
                         // Text that is not a number never reaches the tune; it only sets the
                         // message and calls after_change().
                         if (!number) {
                             context.error->setText("«" + item->text() + "» no es un número");
                             context.after_change();
                             return;
                         }
                         const std::string& name = columns[std::size_t(item->column())];
                         context.edit([&] {
                             context.tune->set_number(name, std::size_t(item->row()), *number);
                         });
                     });
    // The captured copies outlive this function, while the tune is looked up afresh on each run.
    // It relies on the constants still being there with at least `count` cells. The first run
    // creates the items and later runs only change their text.
    context.bindings.push_back(
        {[&context, table, graph, shown, columns, count] {
             const TuneModel& now = *context.tune;
             for (std::size_t column = 0; column < columns.size(); ++column) {
                 const TuneValue* v = now.find(columns[column]);
                 for (std::size_t r = 0; r < count; ++r) {
                     const QString text = to_qstring(now.shown_cell(*v, r));
                     if (QTableWidgetItem* item = table->item(int(r), int(column)))
                         item->setText(text);
                     else
                         table->setItem(int(r), int(column), new QTableWidgetItem(text));
                 }
             }
             graph->set_plot(tune_curve_plot(now, shown));
         },
         nullptr,
         {},
         {}});
    // The binding has not filled the cells yet, so the columns are sized by their headings. The
    // total is capped: 354 pixels stay 354, 554 become 480 and the table can scroll.
    int width = table->verticalHeader()->width() + 24;
    table->resizeColumnsToContents();
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    table->setMinimumWidth(std::min(width, 480));
    return table;
}

}  // namespace

CurvePlot tune_curve_plot(const TuneModel& tune, const CurveDefinition& curve) {
    CurvePlot plot;
    if (const TuneValue* x = tune.find(curve.x_bins); x && x->is_numeric()) plot.bins = x->numbers;
    // A line without numeric values still gets an entry, so line numbers in the plot match
    // positions in y_bins, which the point_moved handler relies on.
    for (std::size_t i = 0; i < curve.y_bins.size(); ++i) {
        CurveLine& line = plot.lines.emplace_back();
        line.name = i < curve.line_labels.size() && !curve.line_labels[i].empty()
                        ? curve.line_labels[i]
                        : curve.y_bins[i];
        if (const TuneValue* y = tune.find(curve.y_bins[i]); y && y->is_numeric())
            line.values = y->numbers;
    }
    // The ranges are evaluated against the tune on each call, so limits that depend on constants
    // follow their changes.
    plot.x_low = tune.evaluate(curve.x_axis.low);
    plot.x_high = tune.evaluate(curve.x_axis.high);
    plot.y_low = tune.evaluate(curve.y_axis.low);
    plot.y_high = tune.evaluate(curve.y_axis.high);
    plot.divisions = curve.y_axis.divisions.value_or(5);
    plot.x_label = curve.x_label;
    plot.y_label = curve.y_label;
    return plot;
}

QWidget* tune_curve_page(TunePageContext& context, const CurveDefinition& curve) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(to_qstring(curve.title.empty() ? curve.name : curve.title), page));
    const TuneValue* x = context.tune->find(curve.x_bins);
    const CurveDefinition shown = shown_lines(*context.tune, curve);
    // Has to come before the table is built, since curve_table() uses the bins and lines without
    // testing them.
    if (!x || !x->is_numeric() || shown.y_bins.empty()) {
        layout->addWidget(new QLabel("La curva no tiene sus valores en el tune", page));
        return page;
    }
    auto* row = new QHBoxLayout;
    auto* graph = new CurveGraph(page);
    graph->setObjectName("tune_curve_graph");
    graph->setMinimumSize(360, 240);
    graph->set_plot(tune_curve_plot(*context.tune, shown));
    QObject::connect(
        graph, &CurveGraph::point_moved, context.owner,
        [&context, lines = shown.y_bins](std::size_t line, std::size_t index, double value) {
            context.edit([&] { context.tune->set_number(lines[line], index, value); });
        });
    row->addWidget(graph, 1);
    row->addWidget(curve_table(context, shown, page, graph));
    layout->addLayout(row, 1);
    return page;
}

}  // namespace qz

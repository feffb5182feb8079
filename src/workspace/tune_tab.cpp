/*
 * Shows a tune as a searchable tree, a page of editors and a list of changes, and turns what the
 * tuner types, picks or drags into changes of the model. Opening an entry builds a new page and
 * fills bindings_ with closures that copy model values into its widgets, and with the conditions
 * that enable or show them. Editor signals go through edit(), which changes the model and then
 * calls after_change() to run those bindings and rebuild the change list. While that happens
 * refreshing_ is set, so that text written by the code is not taken for typing. The closures hold
 * plain pointers to widgets of the current page, so bindings_ has to be emptied before another
 * page is built.
 */
#include "workspace/tune_tab.h"

#include "widgets/palette.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

QString qt(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A number typed by the tuner: the point or the comma as the decimal mark.
std::optional<double> typed_number(const QString& text) {
    std::string value = text.trimmed().toStdString();
    // "12,5" is parsed as "12.5". A comma is a decimal mark and never a thousands separator, so
    // "1,250" reaches the parser as "1.250".
    std::replace(value.begin(), value.end(), ',', '.');
    return text::parse_decimal(value);
}

// The range shown beside a field, empty unless the definition matches the value. The limits are
// evaluated against the tune, so either may have no result: that side then shows a dash, and with
// neither there is no text at all.
std::string limits_text(const TuneModel& tune, const TuneValue& value) {
    if (!value.definition || value.match != DefinitionMatch::matches) return {};
    const auto low = tune.evaluate(value.definition->low);
    const auto high = tune.evaluate(value.definition->high);
    if (!low && !high) return {};
    return (low ? text::shortest(*low) : std::string("—")) + " … " +
           (high ? text::shortest(*high) : std::string("—"));
}

// The curve as a line of points; a point dragged up or down changes its value when released.
class CurveGraph : public QWidget {
public:
    // Holds names rather than pointers to values and looks them up in the tune at each paint, so a
    // repaint is enough to show an edit. The tune is kept by reference and must outlive any
    // painting or dragging here.
    CurveGraph(const TuneModel& tune, std::string x_bins, std::string y_bins,
               std::function<void(std::size_t, double)> moved, QWidget* parent)
        : QWidget(parent),
          tune_(tune),
          x_bins_(std::move(x_bins)),
          y_bins_(std::move(y_bins)),
          moved_(std::move(moved)) {
        setMinimumSize(320, 200);
        setObjectName("tune_curve_graph");
    }

    std::optional<std::size_t> dragged() const { return dragged_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor("#11161A"));
        const auto points = point_positions();
        painter.setPen(QPen(QColor("#26343C"), 1));
        painter.drawRect(plot_rect());
        painter.setPen(QPen(QColor("#00A8FF"), 2));
        // Starting at 1 draws no segment for an empty curve or a single point.
        for (std::size_t i = 1; i < points.size(); ++i) painter.drawLine(points[i - 1], points[i]);
        painter.setBrush(QColor("#F7B955"));
        for (const QPointF& point : points) painter.drawEllipse(point, 4, 4);
    }

    void mousePressEvent(QMouseEvent* event) override {
        const auto points = point_positions();
        // A point is caught within 8 pixels, twice the radius it is drawn with. The loop runs to
        // the end, so where points overlap the last one is taken. A press elsewhere leaves
        // dragged_ empty, and the move and release that follow do nothing.
        for (std::size_t i = 0; i < points.size(); ++i)
            if (QLineF(points[i], event->position()).length() < 8) dragged_ = i;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragged_) return;
        // Only the height is followed, since a drag changes the value and not its bin. The model
        // stays untouched until the release, so a whole drag makes one edit.
        drag_y_ = event->position().y();
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!dragged_) return;
        const std::size_t index = *dragged_;
        // Ended before moved_ is called, so that the repaint caused by the edit draws the point
        // from the model and no longer from the pointer. The index is copied first because reset()
        // empties dragged_.
        dragged_.reset();
        const auto [low, high] = y_range();
        const QRectF plot = plot_rect();
        // Screen y grows downwards, so the fraction is measured from the bottom edge. In a widget
        // 200 high the plot runs from 12 to 188: a release at 56 gives (188 - 56) / 176 = 0.75,
        // which on a range of 0 to 200 is 150. The clamp below keeps a release outside the plot
        // within the range.
        const double fraction = (plot.bottom() - event->position().y()) / plot.height();
        moved_(index, low + std::clamp(fraction, 0.0, 1.0) * (high - low));
    }

private:
    QRectF plot_rect() const { return QRectF(rect()).adjusted(12, 12, -12, -12); }

    // The vertical scale shared by drawing and dragging; both must use it, or a point would land
    // on another value than the one it was dropped at. Without numeric values it is 0 to 1.
    std::pair<double, double> y_range() const {
        const TuneValue* y = tune_.find(y_bins_);
        double low = 0, high = 1;
        if (y && y->is_numeric() && !y->numbers.empty()) {
            low = *std::min_element(y->numbers.begin(), y->numbers.end());
            high = *std::max_element(y->numbers.begin(), y->numbers.end());
            if (y->definition) {
                // The limits only widen the range of the values: 20 to 90 with limits 0 to 255 is
                // drawn on 0 to 255, and a value beyond its limit still fits in the plot. A limit
                // that cannot be evaluated changes nothing.
                low = std::min(low, tune_.evaluate(y->definition->low).value_or(low));
                high = std::max(high, tune_.evaluate(y->definition->high).value_or(high));
            }
        }
        // A flat curve without wider limits, say 50 everywhere, gets 50 to 51, so that
        // point_positions() does not divide by zero.
        if (high <= low) high = low + 1;
        return {low, high};
    }

    // Widget coordinates of each point, in the order of the bins. Empty when either array is
    // absent, not numeric or has no values, so nothing is drawn and nothing can be caught.
    std::vector<QPointF> point_positions() const {
        const TuneValue* x = tune_.find(x_bins_);
        const TuneValue* y = tune_.find(y_bins_);
        std::vector<QPointF> points;
        if (!x || !y || !x->is_numeric() || !y->is_numeric()) return points;
        // When the arrays differ in length, only the pairs that both have are used, for the scale
        // as well as for the points.
        const std::size_t count = std::min(x->numbers.size(), y->numbers.size());
        if (count == 0) return points;
        double x_low = *std::min_element(x->numbers.begin(), x->numbers.begin() + count);
        double x_high = *std::max_element(x->numbers.begin(), x->numbers.begin() + count);
        // Equal bins would make the width zero; with a width of 1 their points all sit at the left
        // edge.
        if (x_high <= x_low) x_high = x_low + 1;
        const auto [y_low, y_high] = y_range();
        const QRectF plot = plot_rect();
        for (std::size_t i = 0; i < count; ++i) {
            const double px =
                plot.left() + (x->numbers[i] - x_low) / (x_high - x_low) * plot.width();
            double py = plot.bottom() - (y->numbers[i] - y_low) / (y_high - y_low) * plot.height();
            // The point being dragged follows the pointer within the plot while its neighbours
            // keep their model heights. With no drag the optional is empty and equals no index.
            if (dragged_ == i) py = std::clamp(drag_y_, plot.top(), plot.bottom());
            points.emplace_back(px, py);
        }
        return points;
    }

    const TuneModel& tune_;
    std::string x_bins_;
    std::string y_bins_;
    std::function<void(std::size_t, double)> moved_;
    std::optional<std::size_t> dragged_;
    double drag_y_ = 0;
};

}  // namespace

// The frame of the tab is built once and owned through Qt parents; only the page inside area_ is
// replaced later, by show_page(). The tab starts without a tune, so every slot connected here has
// to cope with tune_ being null.
TuneTab::TuneTab(QWidget* parent) : QWidget(parent) {
    setObjectName("tune_tab");
    auto* layout = new QHBoxLayout(this);
    auto* splitter = new QSplitter(this);
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    search_ = new QLineEdit(left);
    search_->setObjectName("tune_search");
    search_->setPlaceholderText("Buscar constante, tabla, curva o diálogo…");
    connect(search_, &QLineEdit::textChanged, this, &TuneTab::search);
    tree_ = new QTreeWidget(left);
    tree_->setObjectName("tune_tree");
    tree_->setHeaderHidden(true);
    // Activation covers the keyboard and the click signal covers the mouse. Where the platform
    // activates on a click both arrive, and the page is simply built twice. Headings carry no name
    // in UserRole, and open_item() ignores an empty one.
    connect(tree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { open_item(item->data(0, Qt::UserRole).toString()); });
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { open_item(item->data(0, Qt::UserRole).toString()); });
    left_layout->addWidget(search_);
    left_layout->addWidget(tree_, 1);

    auto* middle = new QWidget(splitter);
    auto* middle_layout = new QVBoxLayout(middle);
    auto* buttons = new QHBoxLayout;
    auto* undo_button = new QPushButton("Deshacer", middle);
    undo_button->setObjectName("tune_undo");
    auto* redo_button = new QPushButton("Rehacer", middle);
    redo_button->setObjectName("tune_redo");
    connect(undo_button, &QPushButton::clicked, this, &TuneTab::undo);
    connect(redo_button, &QPushButton::clicked, this, &TuneTab::redo);
    buttons->addWidget(undo_button);
    buttons->addWidget(redo_button);
    buttons->addStretch(1);
    error_ = new QLabel(middle);
    error_->setObjectName("tune_error");
    error_->setStyleSheet("color: #FF2020;");
    error_->setWordWrap(true);
    area_ = new QScrollArea(middle);
    area_->setObjectName("tune_page");
    area_->setWidgetResizable(true);
    middle_layout->addLayout(buttons);
    middle_layout->addWidget(error_);
    middle_layout->addWidget(area_, 1);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    auto* changes_title = new QLabel("Cambios", right);
    changes_title->setObjectName("tune_changes_title");
    right_layout->addWidget(changes_title);
    changes_ = new QListWidget(right);
    changes_->setObjectName("tune_changes");
    // The name is copied out of the item before open_item() runs, because that call rebuilds this
    // list and deletes the item that was clicked.
    connect(changes_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { open_item(item->data(Qt::UserRole).toString()); });
    right_layout->addWidget(changes_, 1);
    splitter->setStretchFactor(1, 1);

    // The window's dark panels around the forms; each part gets its own small sheet so the whole
    // page is not polished again on every change.
    const QString panel = COLORS.panel.qname();
    const QString text = COLORS.white.qname();
    const QString lists =
        QString("QTreeWidget, QListWidget { background: %1; color: %2; border: 1px solid %3; }")
            .arg(panel, text, COLORS.panel2.qname());
    tree_->setStyleSheet(lists);
    changes_->setStyleSheet(lists);
    changes_title->setStyleSheet(QString("color: %1; font-weight: bold;").arg(text));
    // The selectors depend on the object name "tune_page" given to the scroll area above; the two
    // must change together. The middle rule reaches through the viewport to the page itself, so
    // that it takes the panel colour too.
    area_->setStyleSheet(QString("QScrollArea#tune_page { background: %1; border: 1px solid %2; }"
                                 " QScrollArea#tune_page > QWidget > QWidget { background: %1; }"
                                 " QLabel, QCheckBox, QGroupBox { color: %3; }")
                             .arg(panel, COLORS.panel2.qname(), text));
}

// Defined here, where TuneModel is a complete type, which the unique_ptr needs in order to delete
// the model.
TuneTab::~TuneTab() = default;

// Takes over the tune; a null one leaves the tab empty. The bindings go before the page because
// they point into it, and the tree is built after both members are set because menu conditions are
// evaluated against the new tune. tune_changed is not emitted here.
void TuneTab::set_tune(std::unique_ptr<TuneModel> tune, std::optional<TuneDefinition> definition) {
    tune_ = std::move(tune);
    definition_ = std::move(definition);
    bindings_.clear();
    show_page(nullptr);
    build_tree();
    refresh_changes();
}

void TuneTab::build_tree() {
    tree_->clear();
    if (!tune_) return;
    if (definition_) {
        for (const Menu& menu : definition_->menus) {
            if (menu.dialog != "main") continue;
            auto* top = new QTreeWidgetItem(tree_, {qt(menu.title)});
            for (const MenuItem& item : menu.items) add_menu_item(top, item);
        }
    }
    // Every value is listed here whatever the menus hold, so a constant that no menu leads to, or
    // a tune without a definition, can still be opened.
    auto* all = new QTreeWidgetItem(tree_, {"Todas las constantes"});
    for (const TuneValue& value : tune_->values()) {
        auto* item = new QTreeWidgetItem(all, {qt(value.name)});
        item->setData(0, Qt::UserRole, qt(value.name));
    }
    tree_->expandToDepth(0);
}

// Adds an entry and, through recursion, its submenus. The target goes into UserRole, where clicks
// and the search read it; the label is only for show and falls back to the target when empty.
void TuneTab::add_menu_item(QTreeWidgetItem* parent, const MenuItem& item) {
    if (item.kind == MenuItem::Kind::separator) return;
    auto* node = new QTreeWidgetItem(parent, {qt(item.label.empty() ? item.target : item.label)});
    node->setData(0, Qt::UserRole, qt(item.target));
    if (!item.conditions.enable.empty()) {
        // The condition is read once, as the tree is built. Only a result of zero disables the
        // entry: a condition that cannot be evaluated leaves it usable.
        const auto enabled = tune_->evaluate(std::string_view(item.conditions.enable));
        if (enabled && *enabled == 0) node->setDisabled(true);
    }
    for (const MenuItem& child : item.children) add_menu_item(node, child);
}

void TuneTab::search(const QString& text) {
    // Lets the search be started from code as well as from typing. Setting the box emits
    // textChanged, which calls this method again with the same text; the comparison ends the loop
    // there.
    if (search_->text() != text) search_->setText(text);
    const QString wanted = text.trimmed();
    std::function<bool(QTreeWidgetItem*)> filter = [&](QTreeWidgetItem* item) {
        bool any = false;
        // The recursive call stands before "|| any" so that it runs for each child. The other way
        // round, the first match would stop the filter and leave later siblings with an outdated
        // hidden state.
        for (int i = 0; i < item->childCount(); ++i) any = filter(item->child(i)) || any;
        const bool match =
            wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive) ||
            item->data(0, Qt::UserRole).toString().contains(wanted, Qt::CaseInsensitive);
        // An entry stays visible while anything below it matches, or the match could not be
        // reached. Children of a matching entry are still judged on their own.
        item->setHidden(!(match || any));
        if (any && !wanted.isEmpty()) item->setExpanded(true);
        return match || any;
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) filter(tree_->topLevelItem(i));
}

// Looks the name up as a dialog, then a table, then a curve, and last as a single constant; a name
// used for several opens as the first of these. False when there is no tune or nothing has that
// name.
bool TuneTab::open_item(const QString& name) {
    if (!tune_ || name.isEmpty()) return false;
    const std::string key = name.toStdString();
    // Emptied before the builders below run, since they append the bindings of the new page.
    bindings_.clear();
    error_->clear();
    QWidget* page = nullptr;
    if (definition_) {
        if (const DialogDefinition* dialog = definition_->find_dialog(key))
            page = dialog_page(*dialog, 0);
        else if (const TableEditorEntry* table = definition_->find_table(key))
            page = table_page(*table);
        else if (const CurveDefinition* curve = definition_->find_curve(key))
            page = curve_page(*curve);
    }
    if (!page && tune_->find(key)) {
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(value_field(key, name));
        layout->addStretch(1);
    }
    if (!page) return false;
    page->setObjectName("tune_page_" + name);
    show_page(page);
    // The builders leave the editors blank. This first pass writes the values and applies the
    // conditions, with refreshing_ set so that filling a grid does not count as editing it.
    after_change();
    return true;
}

// Taking the old page out first keeps setWidget() from deleting it on the spot. deleteLater()
// waits for the event loop, so a handler of one of its widgets that is still running can finish.
// Null leaves the area empty.
void TuneTab::show_page(QWidget* page) {
    QWidget* old = area_->takeWidget();
    if (old) old->deleteLater();
    if (page) area_->setWidget(page);
}

// Stacks the items of a dialog in their order. An item that resolves to nothing, such as a field
// the tune does not have, is left out without a message.
QWidget* TuneTab::dialog_page(const DialogDefinition& dialog, int depth) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    if (!dialog.title.empty()) {
        auto* title = new QLabel(qt(dialog.title), box);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        layout->addWidget(title);
    }
    for (const DialogItem& item : dialog.items) {
        QWidget* widget = nullptr;
        switch (item.kind) {
            case DialogItem::Kind::field:
                if (tune_->find(item.target)) widget = value_field(item.target, qt(item.label));
                break;
            case DialogItem::Kind::label: {
                QString text = qt(item.label);
                // A leading # is a mark and not part of the text: "#Aviso" is shown as "Aviso".
                if (text.startsWith('#')) text = text.mid(1);
                widget = new QLabel(text, box);
                break;
            }
            case DialogItem::Kind::panel:
                // Panels nest dialogs, tables and curves; a loop of panels stops at a few levels.
                if (depth < 6) {
                    // Depth counts from 0 at the page itself, so dialogs nest down to depth 6;
                    // panels inside that last one are left out.
                    if (const DialogDefinition* inner = definition_->find_dialog(item.target))
                        widget = dialog_page(*inner, depth + 1);
                    else if (const TableEditorEntry* table = definition_->find_table(item.target))
                        widget = table_page(*table);
                    else if (const CurveDefinition* curve = definition_->find_curve(item.target))
                        widget = curve_page(*curve);
                }
                break;
            case DialogItem::Kind::other:
                break;
        }
        if (!widget) continue;
        layout->addWidget(widget);
        // A binding with conditions but no refresh closure, as the editors inside have their own.
        // The conditions are evaluated again after each change, so one field can enable or hide
        // another on the same page.
        if (!item.conditions.enable.empty() || !item.conditions.visible.empty())
            bindings_.push_back({nullptr, widget, item.conditions.enable, item.conditions.visible});
    }
    layout->addStretch(1);
    return box;
}

// One captioned row: a grid for an array, otherwise a combo or a text field followed by units and
// limits. The name must exist in the tune, because the pointer is used unchecked; callers look it
// up first.
QWidget* TuneTab::value_field(const std::string& name, const QString& label) {
    const TuneValue* value = tune_->find(name);
    auto* row = new QWidget;
    row->setObjectName("tune_field_" + qt(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label.isEmpty() ? qt(name) : label, row);
    caption->setMinimumWidth(180);
    layout->addWidget(caption);
    if (value->kind == TuneValueKind::array) {
        auto* column = new QVBoxLayout;
        column->addWidget(grid(name));
        layout->addLayout(column, 1);
        return row;
    }
    QWidget* editor = nullptr;
    // The choices come from the definition, so an option without one is edited as plain text.
    if (value->kind == TuneValueKind::option && value->definition) {
        auto* combo = new QComboBox(row);
        combo->setObjectName("tune_option_" + qt(name));
        // activated is emitted only when the user picks an entry, so refilling the combo cannot
        // start an edit and no refreshing_ check is needed. The choice is passed on as text
        // because skipped options shift the positions.
        connect(combo, &QComboBox::activated, this, [this, combo, name](int) {
            const std::string text = combo->currentText().toStdString();
            edit([&] { tune_->set_option(name, text); });
        });
        bindings_.push_back({[this, combo, name] {
                                 const TuneValue* v = tune_->find(name);
                                 combo->clear();
                                 for (const std::string& option : v->definition->options)
                                     if (option != "INVALID") combo->addItem(qt(option));
                                 // The current value is always offered, even when it is not among
                                 // the options shown. With options Off, INVALID, On and a cell of
                                 // INVALID, the list reads Off, On, INVALID.
                                 if (combo->findText(qt(v->cells[0])) < 0)
                                     combo->addItem(qt(v->cells[0]));
                                 combo->setCurrentText(qt(v->cells[0]));
                             },
                             nullptr,
                             {},
                             {}});
        editor = combo;
    } else {
        auto* line = new QLineEdit(row);
        line->setObjectName("tune_value_" + qt(name));
        line->setEnabled(value->editable);
        connect(line, &QLineEdit::editingFinished, this, [this, line, name] {
            if (refreshing_) return;
            const TuneValue* v = tune_->find(name);
            // editingFinished also comes when the field merely loses the focus; unchanged text
            // must not become an edit.
            if (line->text() == qt(v->cells[0])) return;
            if (v->is_numeric()) {
                const auto number = typed_number(line->text());
                if (!number) {
                    error_->setText("«" + line->text() + "» no es un número");
                    line->setText(qt(v->cells[0]));
                    return;
                }
                edit([&] { tune_->set_number(name, 0, *number); });
            } else {
                const std::string text = line->text().toStdString();
                edit([&] { tune_->set_string(name, text); });
            }
        });
        // Looks the value up again by name at each refresh. After an edit the field therefore
        // shows the cell as the model writes it, whatever was typed.
        bindings_.push_back({[this, line, name] { line->setText(qt(tune_->find(name)->cells[0])); },
                             nullptr,
                             {},
                             {}});
        editor = line;
    }
    layout->addWidget(editor, 1);
    // Units come first, then limits, then a remark when the definition is unknown or does not
    // match: "rpm" with limits 0 and 8000 reads "rpm  [0 … 8000]".
    std::string note = value->units.value_or("");
    const std::string limits = limits_text(*tune_, *value);
    if (!limits.empty()) note += (note.empty() ? "" : "  ") + std::string("[") + limits + "]";
    if (value->match == DefinitionMatch::unknown) note += std::string("  ") + TUNE_UNKNOWN_TEXT;
    if (value->match == DefinitionMatch::mismatch) note += std::string("  ") + TUNE_MISMATCH_TEXT;
    layout->addWidget(new QLabel(qt(note), row));
    return row;
}

// An editable grid of one array, left blank until its binding runs. It has no parent yet; the
// layout the caller adds it to gives it one.
QWidget* TuneTab::grid(const std::string& name) {
    const TuneValue* value = tune_->find(name);
    auto* table = new QTableWidget(value->rows, value->cols);
    table->setObjectName("tune_grid_" + qt(name));
    table->setEnabled(value->editable);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(table, &QTableWidget::itemChanged, this, [this, table, name](QTableWidgetItem* item) {
        // itemChanged is also emitted when the code writes a cell. Without this check each refresh
        // would start an edit, which would start another refresh.
        if (refreshing_) return;
        const TuneValue* v = tune_->find(name);
        // Cells are stored row by row: in a grid of 16 columns, row 2 and column 3, counted from
        // 0, is cell 2 * 16 + 3 = 35.
        const std::size_t index =
            std::size_t(item->row()) * std::size_t(v->cols) + std::size_t(item->column());
        const auto number = typed_number(item->text());
        if (!number) {
            error_->setText("«" + item->text() + "» no es un número");
            // Refills the grid from the model, which puts the old number back in the cell.
            // after_change() leaves error_ alone, so the message stays.
            after_change();
            return;
        }
        edit([&] { tune_->set_number(name, index, *number); });
        (void)table;
    });
    bindings_.push_back(
        {[this, table, name] {
             const TuneValue* v = tune_->find(name);
             for (int r = 0; r < v->rows; ++r)
                 for (int c = 0; c < v->cols; ++c) {
                     const QString text =
                         qt(v->cells[std::size_t(r) * std::size_t(v->cols) + std::size_t(c)]);
                     // Items are created on the first refresh and reused afterwards.
                     if (QTableWidgetItem* item = table->item(r, c))
                         item->setText(text);
                     else
                         table->setItem(r, c, new QTableWidgetItem(text));
                 }
         },
         nullptr,
         {},
         {}});
    return table;
}

// The axes are placed above the grid of values. Each of the three arrays is looked up on its own,
// so one that the tune lacks is skipped and the others still show.
QWidget* TuneTab::table_page(const TableEditorEntry& table) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(qt(table.title.empty() ? table.table_id : table.title), page));
    for (const auto& [bins, label] :
         {std::pair{table.x_bins, "Eje X"}, std::pair{table.y_bins, "Eje Y"}})
        if (tune_->find(bins))
            layout->addWidget(value_field(bins, QString(label) + " · " + qt(bins)));
    if (tune_->find(table.z_bins)) layout->addWidget(grid(table.z_bins), 1);
    return page;
}

QWidget* TuneTab::curve_page(const CurveDefinition& curve) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(qt(curve.title.empty() ? curve.name : curve.title), page));
    // Only the first series of the curve is drawn and edited.
    const std::string y_bins = curve.y_bins.empty() ? std::string() : curve.y_bins.front();
    const TuneValue* x = tune_->find(curve.x_bins);
    const TuneValue* y = tune_->find(y_bins);
    if (!x || !y || !x->is_numeric() || !y->is_numeric()) {
        layout->addWidget(new QLabel("La curva no tiene sus valores en el tune", page));
        return page;
    }
    auto* row = new QHBoxLayout;
    auto* graph = new CurveGraph(
        *tune_, curve.x_bins, y_bins,
        [this, y_bins](std::size_t index, double value) {
            edit([&] { tune_->set_number(y_bins, index, value); });
        },
        page);
    row->addWidget(graph, 1);
    // The two-column table: bins and values, both editable.
    const std::size_t count = std::min(x->cells.size(), y->cells.size());
    auto* table = new QTableWidget(static_cast<int>(count), 2, page);
    table->setObjectName("tune_curve_table");
    table->setHorizontalHeaderLabels({qt(curve.x_label.empty() ? curve.x_bins : curve.x_label),
                                      qt(curve.y_label.empty() ? y_bins : curve.y_label)});
    const std::string x_bins = curve.x_bins;
    connect(table, &QTableWidget::itemChanged, this,
            [this, x_bins, y_bins](QTableWidgetItem* item) {
                if (refreshing_) return;
                const auto number = typed_number(item->text());
                if (!number) {
                    error_->setText("«" + item->text() + "» no es un número");
                    after_change();
                    return;
                }
                // The column picks the array and the row is the index in it, so both columns share
                // one handler.
                const std::string& name = item->column() == 0 ? x_bins : y_bins;
                edit([&] { tune_->set_number(name, std::size_t(item->row()), *number); });
            });
    bindings_.push_back({[this, table, graph, x_bins, y_bins, count] {
                             for (int column = 0; column < 2; ++column) {
                                 const TuneValue* v = tune_->find(column == 0 ? x_bins : y_bins);
                                 for (std::size_t r = 0; r < count; ++r) {
                                     const QString text = qt(v->cells[r]);
                                     if (QTableWidgetItem* item = table->item(int(r), column))
                                         item->setText(text);
                                     else
                                         table->setItem(int(r), column, new QTableWidgetItem(text));
                                 }
                             }
                             // The graph reads the tune when it paints, so asking for a repaint is
                             // enough to follow an edit in the table, an undo or a finished drag.
                             graph->update();
                         },
                         nullptr,
                         {},
                         {}});
    row->addWidget(table);
    layout->addLayout(row, 1);
    return page;
}

// Changes made in the editors pass through here. A DataError becomes the message in error_, while
// other exceptions go on to the caller. The widgets are refreshed in either case, so a refused
// entry gives way to what the model holds, and tune_changed is emitted last, when the tab already
// agrees with the model.
void TuneTab::edit(const std::function<void()>& change) {
    try {
        change();
        error_->clear();
    } catch (const DataError& error) {
        error_->setText(QString::fromUtf8(error.what()));
    }
    after_change();
    emit tune_changed();
}

// Brings the open page and the change list in line with the model. The refresh closures must not
// open a page or add bindings, since the loop is walking bindings_.
void TuneTab::after_change() {
    refreshing_ = true;
    for (const Binding& binding : bindings_) {
        if (binding.refresh) binding.refresh();
        if (!binding.widget) continue;
        if (!binding.visible.empty()) {
            const auto shown = tune_->evaluate(std::string_view(binding.visible));
            // Only a result of zero hides the widget, and the same goes for disabling it below. A
            // condition that cannot be evaluated leaves it visible and enabled, so the value can
            // still be reached.
            binding.widget->setVisible(!shown || *shown != 0);
        }
        if (!binding.enable.empty()) {
            const auto enabled = tune_->evaluate(std::string_view(binding.enable));
            binding.widget->setEnabled(!enabled || *enabled != 0);
        }
    }
    refreshing_ = false;
    refresh_changes();
}

void TuneTab::refresh_changes() {
    changes_->clear();
    if (!tune_) return;
    for (const std::string& name : tune_->changed()) {
        const TuneValue* value = tune_->find(name);
        // Relies on the model keeping the original cells of every name that changed() returns; the
        // pointer is not checked.
        const std::vector<std::string>& before = *tune_->original_cells(name);
        QString text;
        if (value->cells.size() == 1) {
            text = qt(name) + ": " + qt(before[0]) + " → " + qt(value->cells[0]);
        } else {
            int cells = 0;
            // Each comparison adds 0 or 1: 10, 20, 30 against 10, 25, 35 counts two and reads "2
            // celdas". The loop needs both arrays to have the same length.
            for (std::size_t i = 0; i < before.size(); ++i) cells += before[i] != value->cells[i];
            text = qt(name) + ": " + qt(text::integer(cells)) + (cells == 1 ? " celda" : " celdas");
        }
        auto* item = new QListWidgetItem(text, changes_);
        item->setData(Qt::UserRole, qt(name));
    }
}

// Does nothing when there is no tune or no step left, because the button stays enabled at all
// times. The undone step may belong to a constant that is not on the open page; then only the
// change list shows it.
void TuneTab::undo() {
    if (!tune_ || !tune_->can_undo()) return;
    tune_->undo();
    after_change();
    emit tune_changed();
}

// Keeps the order of undo(): the model first, then the widgets, then the signal.
void TuneTab::redo() {
    if (!tune_ || !tune_->can_redo()) return;
    tune_->redo();
    after_change();
    emit tune_changed();
}

}  // namespace qz

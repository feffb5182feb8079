/*
 * Turns the definition's dialogs into pages of editors tied to the tune. dialog_page() lays out a
 * dialog's items, item_widget() makes each one a field, a label or a panel, and a panel can lead
 * back to dialog_page() one level deeper or to a table or curve page. A value's kind decides
 * between option list, text line and grid. These editors write through context_.edit() and
 * register bindings that refill them from the tune, looking the constant up by name each time
 * instead of keeping a pointer to it.
 */
#include "workspace/tune/tune_form_page.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "definitions/standard_dialogs.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "workspace/tune/tune_curve_page.h"
#include "workspace/tune/tune_table_page.h"

namespace qz {

namespace {

std::string limits_text(const TuneModel& tune, const TuneValue& value) {
    // Limits are shown only for a value that matches its definition. A side that cannot be
    // evaluated becomes a dash, and with neither side there is no text at all.
    if (!value.definition || value.match != DefinitionMatch::matches) return {};
    const auto low = tune.evaluate(value.definition->low);
    const auto high = tune.evaluate(value.definition->high);
    if (!low && !high) return {};
    // At the value's own digits, as the field beside them.
    const std::optional<int> digits = tune.shown_digits(value);
    return (low ? tune_number_text(*low, digits) : std::string("—")) + " … " +
           (high ? tune_number_text(*high, digits) : std::string("—"));
}

// What is written after a field: its units, its limits, and whether the definition describes it
// and lets it be changed.
std::string field_note(const TuneModel& tune, const TuneValue& value) {
    // The parts are joined by two blanks, and the limits get none in front when there are no
    // units: units "ms" with limits "0 … 25" give "ms  [0 … 25]", without units "[0 … 25]".
    std::string note = value.units.value_or("");
    const std::string limits = limits_text(tune, value);
    if (!limits.empty()) note += (note.empty() ? "" : "  ") + std::string("[") + limits + "]";
    if (value.match == DefinitionMatch::unknown) note += std::string("  ") + TUNE_UNKNOWN_TEXT;
    if (value.match == DefinitionMatch::mismatch) note += std::string("  ") + TUNE_MISMATCH_TEXT;
    if (!value.locked.empty()) note += "  · solo lectura";
    return note;
}

QLabel* label_widget(const DialogItem& item, QWidget* box) {
    QString text = to_qstring(item.label);
    // A leading '#' marks a heading: "#Arranque" becomes "Arranque" in bold.
    if (!text.startsWith('#')) return new QLabel(text, box);
    auto* heading = new QLabel(text.mid(1), box);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

}  // namespace

const DialogDefinition* TuneForms::find_dialog(const std::string& name) {
    const TuneDefinition* definition = context_.definition;
    if (!definition) return nullptr;
    // The definition's own dialog wins over a standard one of the same name.
    if (const DialogDefinition* dialog = definition->find_dialog(name)) return dialog;
    if (!is_standard_name(name)) return nullptr;
    const auto known = standard_.find(name);
    if (known != standard_.end()) return &known->second;
    // A standard dialog is built on first use and kept in standard_, because the caller receives a
    // pointer and a local result would be gone by then. A name that yields no dialog is not
    // remembered, so it is tried again next time.
    std::optional<DialogDefinition> built = standard_dialog(name, *definition);
    if (!built) return nullptr;
    return &standard_.emplace(name, std::move(*built)).first->second;
}

QWidget* TuneForms::dialog_page(const DialogDefinition& dialog, int depth) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    if (!dialog.title.empty()) {
        auto* title = new QLabel(to_qstring(dialog.title), box);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        layout->addWidget(title);
    }
    // Panels laid side by side ("xAxis", or West · Center · East of a border layout) share one
    // row; everything else goes down the page in the definition's order.
    QHBoxLayout* row = nullptr;
    const bool across = dialog.layout == "xAxis";
    // The fuel calculator is offered only in these two dialogs, not wherever reqFuel appears.
    const bool standard = dialog.name == "std_injection" || dialog.name == "std_constants";
    for (const DialogItem& item : dialog.items) {
        QWidget* widget = item_widget(item, standard, depth, box);
        // An item that shows nothing takes no place in the layout and registers no conditions.
        if (!widget) continue;
        // Only panels go side by side; fields and labels take the full width even in an "xAxis"
        // dialog.
        const bool beside = item.kind == DialogItem::Kind::panel &&
                            (across || item.position == "West" || item.position == "East" ||
                             item.position == "Center");
        if (beside) {
            if (!row) {
                row = new QHBoxLayout;
                layout->addLayout(row);
            }
            row->addWidget(widget, 1, Qt::AlignTop);
        } else {
            layout->addWidget(widget);
            // A full-width item closes the row, so West, field, East give two rows with the field
            // between them. In an "xAxis" dialog the row stays open: panel, field, panel put both
            // panels in one row and the field below it.
            if (!across) row = nullptr;
        }
        // This binding has no refill function, only the widget and its two expressions, since the
        // editors inside register their own refills.
        if (!item.conditions.enable.empty() || !item.conditions.visible.empty())
            context_.bindings.push_back(
                {nullptr, widget, item.conditions.enable, item.conditions.visible});
    }
    // Takes up the spare height, so the items stay together at the top.
    layout->addStretch(1);
    return box;
}

// The widget of one item of a dialog; nullptr for one that shows nothing.
QWidget* TuneForms::item_widget(const DialogItem& item, bool standard, int depth, QWidget* box) {
    switch (item.kind) {
        case DialogItem::Kind::field: {
            // A field whose constant is not in the tune is left out. value_field() depends on this
            // test, as it uses the constant without checking it.
            if (!context_.tune->find(item.target)) return nullptr;
            QWidget* field = value_field(item.target, to_qstring(item.label));
            if (standard && item.target == "reqFuel") add_required_fuel_calculator(field);
            return field;
        }
        case DialogItem::Kind::label:
            return label_widget(item, box);
        case DialogItem::Kind::panel: {
            // Panels nest dialogs, tables and curves; a loop of panels stops at a few levels.
            if (depth >= 6) return nullptr;
            QWidget* widget = panel(item.target, depth, box);
            widget->setProperty("tune_panel", to_qstring(item.target));
            return widget;
        }
        case DialogItem::Kind::other:
            break;
    }
    return nullptr;
}

// The first match decides: dialog, table, curve, then standard live panel. Only a dialog raises
// the depth. From a page at depth 0, dialogs at depths 1 to 6 are built, and the panels inside the
// sixth are dropped, which ends a dialog that contains itself.
QWidget* TuneForms::panel(const std::string& target, int depth, QWidget* box) {
    if (const DialogDefinition* inner = find_dialog(target)) return dialog_page(*inner, depth + 1);
    if (const TableEditorEntry* table = context_.definition->find_table(target))
        return tables_.page(*table);
    if (const CurveDefinition* curve = context_.definition->find_curve(target))
        return tune_curve_page(context_, *curve);
    if (is_standard_realtime(target))
        return new QLabel("Los valores en vivo están en la pestaña PANEL EN VIVO", box);
    // Said, never silently left out.
    auto* missing =
        new QLabel("Panel «" + to_qstring(target) + "»: la definición no lo describe", box);
    missing->setObjectName("tune_missing_panel");
    return missing;
}

void TuneForms::add_required_fuel_calculator(QWidget* field) {
    auto* button = new QPushButton("Calcular…", field);
    button->setObjectName("tune_req_fuel_calculator");
    button->setToolTip(
        "Calcula el combustible requerido con la cilindrada, los cilindros, el caudal de los "
        "inyectores y el AFR objetivo");
    // Joins the row layout that value_field() gave the field, so the button stands after the note,
    // or after the grid if the value is an array.
    field->layout()->addWidget(button);
    // The handler captures this object, which must therefore live as long as the button can be
    // pressed.
    QObject::connect(button, &QPushButton::clicked, context_.owner,
                     [this] { show_required_fuel_calculator(); });
}

void TuneForms::show_required_fuel_calculator() {
    QWidget* owner = context_.owner;
    TuneModel& tune = *context_.tune;
    // Keeps one calculator at a time: an open one is found by its object name and replaced,
    // starting again from the tune's present values.
    if (auto* old = owner->findChild<QDialog*>("tune_req_fuel_dialog")) delete old;
    auto* dialog = new QDialog(owner);
    dialog->setObjectName("tune_req_fuel_dialog");
    dialog->setWindowTitle("Combustible requerido");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(dialog);
    const auto spin = [dialog](const char* name, double low, double high, double value,
                               int decimals, const QString& suffix) {
        auto* box = new QDoubleSpinBox(dialog);
        box->setObjectName(name);
        // Range and decimals must come before the value, because a QDoubleSpinBox fits a new value
        // to both. With Qt's default maximum of 99.99, a displacement of 2000 would be cut to
        // 99.99.
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    // Started from the tune's own cylinders and stoichiometric ratio when it has them.
    double cylinders = 4;
    // Held between 1 and 16, the range of the field below; without a usable value the count stays
    // at 4.
    if (const auto n = tune.evaluate(std::string_view("nCylinders")))
        cylinders = std::clamp(*n, 1.0, 16.0);
    // An option holds its count as text, so "6" is parsed to 6. This runs second and wins over the
    // evaluated number; text that does not parse leaves the earlier value.
    if (const TuneValue* n = tune.find("nCylinders"); n && !n->is_numeric())
        if (const auto parsed = text::parse_decimal(n->cells[0]))
            cylinders = std::clamp(*parsed, 1.0, 16.0);
    double afr = 14.7;
    // The field below limits the ratio to 5 to 25 and rounds it to one decimal, so 14.68 starts as
    // 14.7.
    if (const TuneValue* stoich = tune.find("stoich"); stoich && stoich->is_numeric())
        afr = stoich->numbers[0];
    auto* displacement = spin("tune_req_fuel_displacement", 50, 20000, 2000, 0, " cm³");
    auto* count = spin("tune_req_fuel_cylinders", 1, 16, cylinders, 0, "");
    auto* flow = spin("tune_req_fuel_flow", 10, 5000, 440, 0, " cm³/min");
    auto* target = spin("tune_req_fuel_afr", 5, 25, afr, 1, "");
    form->addRow("Cilindrada", displacement);
    form->addRow("Cilindros", count);
    form->addRow("Caudal de cada inyector", flow);
    form->addRow("AFR objetivo", target);
    auto* result = new QLabel(dialog);
    result->setObjectName("tune_req_fuel_result");
    form->addRow("Combustible requerido", result);
    auto* apply = new QPushButton("Aplicar", dialog);
    apply->setObjectName("tune_req_fuel_apply");
    form->addRow(apply);
    // Used for both the display and the button, so they calculate from the same fields. The widget
    // pointers are copied into the lambda because it runs long after this function has returned.
    const auto computed = [=] {
        return required_fuel_ms(displacement->value(), int(count->value()), flow->value(),
                                target->value());
    };
    const auto update = [=, this] {
        const auto ms = computed();
        // The constant is looked up only for its number of digits. The result is a dash when the
        // calculation gives nothing or the tune has no reqFuel.
        const TuneValue* value = context_.tune->find("reqFuel");
        result->setText(
            ms && value
                ? to_qstring(tune_number_text(*ms, context_.tune->shown_digits(*value)) + " ms")
                : QString("—"));
    };
    for (QDoubleSpinBox* box : {displacement, count, flow, target})
        QObject::connect(box, &QDoubleSpinBox::valueChanged, dialog, update);
    // Shows the result of the starting values, before any field changes.
    update();
    QObject::connect(apply, &QPushButton::clicked, dialog, [this, computed, dialog] {
        // Calculated again from the fields, not read from the label, so the digits shown do not
        // shorten the number passed to the tune.
        const auto ms = computed();
        if (!ms) return;
        // The window closes only when edit() reports success; otherwise it stays open with its
        // figures.
        if (context_.edit([&] { context_.tune->set_number("reqFuel", 0, *ms); })) dialog->close();
    });
    dialog->show();
}

// `name` must be a constant of the tune. The row holds caption, editor and note, except for an
// array, where the grid replaces both editor and note.
QWidget* TuneForms::value_field(const std::string& name, const QString& label) {
    const TuneValue* value = context_.tune->find(name);
    auto* row = new QWidget;
    row->setObjectName("tune_field_" + to_qstring(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label.isEmpty() ? to_qstring(name) : label, row);
    caption->setMinimumWidth(180);
    layout->addWidget(caption);
    if (value->kind == TuneValueKind::array) {
        auto* column = new QVBoxLayout;
        column->addWidget(grid(name));
        layout->addLayout(column, 1);
        return row;
    }
    // An option without a definition has no list of choices to offer, so it gets a text line.
    QWidget* editor = value->kind == TuneValueKind::option && value->definition
                          ? option_editor(name, row)
                          : line_editor(name, row);
    // Room for a value and an option text at any window size; the page scrolls sideways instead.
    editor->setMinimumWidth(140);
    layout->addWidget(editor, 1);
    // The note is written once, when the page is built; no binding rewrites it.
    layout->addWidget(new QLabel(to_qstring(field_note(*context_.tune, *value)), row));
    return row;
}

QWidget* TuneForms::option_editor(const std::string& name, QWidget* row) {
    auto* combo = new QComboBox(row);
    combo->setObjectName("tune_option_" + to_qstring(name));
    combo->setEnabled(context_.tune->find(name)->can_edit());
    // activated is emitted for a choice by the user, not when the binding refills the list, so no
    // refreshing test is needed. The text is passed on instead of the position because "INVALID"
    // entries are skipped: with options "A", "INVALID", "B", the combo box has B at 1 and the
    // definition at 2.
    QObject::connect(combo, &QComboBox::activated, context_.owner, [this, combo, name](int) {
        const std::string text = combo->currentText().toStdString();
        context_.edit([&] { context_.tune->set_option(name, text); });
    });
    context_.bindings.push_back({[this, combo, name] {
                                     const TuneValue* v = context_.tune->find(name);
                                     combo->clear();
                                     for (const std::string& option : v->definition->options)
                                         if (option != "INVALID")
                                             combo->addItem(to_qstring(option));
                                     // A current value outside the offered options, "INVALID"
                                     // included, is added at the end. Otherwise setCurrentText()
                                     // would find no match and the box would show another option
                                     // as if it were set.
                                     if (combo->findText(to_qstring(v->cells[0])) < 0)
                                         combo->addItem(to_qstring(v->cells[0]));
                                     combo->setCurrentText(to_qstring(v->cells[0]));
                                 },
                                 nullptr,
                                 {},
                                 {}});
    return combo;
}

QWidget* TuneForms::line_editor(const std::string& name, QWidget* row) {
    auto* line = new QLineEdit(row);
    line->setObjectName("tune_value_" + to_qstring(name));
    line->setEnabled(context_.tune->find(name)->can_edit());
    // The signal can come from Enter and again when the field loses focus.
    QObject::connect(line, &QLineEdit::editingFinished, context_.owner, [this, line, name] {
        if (context_.refreshing) return;
        TuneModel& tune = *context_.tune;
        const TuneValue* v = tune.find(name);
        // Leaving the field unchanged must not write anything. The text may have fewer digits than
        // the stored number: if 1.234 is shown as 1.2, writing it back would lose the rest.
        if (line->text() == to_qstring(tune.shown_cell(*v, 0))) return;
        if (v->is_numeric()) {
            const auto number = typed_number(line->text());
            if (!number) {
                context_.error->setText("«" + line->text() + "» no es un número");
                // Puts the tune's value back in place of the unreadable text; the message stays to
                // explain why.
                line->setText(to_qstring(tune.shown_cell(*v, 0)));
                return;
            }
            context_.edit([&] { tune.set_number(name, 0, *number); });
        } else {
            // A value that is not numeric is stored as typed, without any parsing.
            const std::string text = line->text().toStdString();
            context_.edit([&] { tune.set_string(name, text); });
        }
    });
    context_.bindings.push_back({[this, line, name] {
                                     const TuneValue* v = context_.tune->find(name);
                                     line->setText(to_qstring(context_.tune->shown_cell(*v, 0)));
                                 },
                                 nullptr,
                                 {},
                                 {}});
    return line;
}

QWidget* TuneForms::grid(const std::string& name) {
    const TuneValue* value = context_.tune->find(name);
    // Made without a parent; the layout that value_field() adds it to gives it one.
    auto* table = new QTableWidget(value->rows, value->cols);
    table->setObjectName("tune_grid_" + to_qstring(name));
    table->setEnabled(value->can_edit());
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QObject::connect(
        table, &QTableWidget::itemChanged, context_.owner, [this, name](QTableWidgetItem* item) {
            // Refilling the cells emits itemChanged too, and those changes are not edits.
            if (context_.refreshing) return;
            const TuneValue* v = context_.tune->find(name);
            // Cells are numbered row by row: with 8 columns, row 2 and column 3 give 2 × 8 + 3 =
            // 19. The binding below uses the same formula, and the two must agree.
            const std::size_t index =
                std::size_t(item->row()) * std::size_t(v->cols) + std::size_t(item->column());
            const auto number = typed_number(item->text());
            // The tune is left as it was; only the message is set and after_change() called.
            if (!number) {
                context_.error->setText("«" + item->text() + "» no es un número");
                context_.after_change();
                return;
            }
            context_.edit([&] { context_.tune->set_number(name, index, *number); });
        });
    context_.bindings.push_back(
        {[this, table, name] {
             const TuneValue* v = context_.tune->find(name);
             for (int r = 0; r < v->rows; ++r)
                 for (int c = 0; c < v->cols; ++c) {
                     const QString text = to_qstring(context_.tune->shown_cell(
                         *v, std::size_t(r) * std::size_t(v->cols) + std::size_t(c)));
                     // The first run creates the items; later runs change only their text.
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

}  // namespace qz

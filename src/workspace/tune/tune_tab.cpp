/*
 * Runs the tab around one open tune: a tree of menus and values, the page in front, and the list
 * of changed values. A name picked in the tree or the list goes through open_item, which drops the
 * last page's bindings, builds the new page and fills it. An edit on a page comes back through the
 * shared context to edit; undo and redo join it in after_change, where page, tree and list are
 * read again from the model. The context points at the tune and definition held here, so set_tune
 * replaces those pointers and the page together.
 */
#include "workspace/tune/tune_tab.h"

#include "text/qt/qt_text.h"
#include "widgets/palette.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "definitions/standard_dialogs.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "workspace/tune/tune_curve_page.h"

namespace qz {

TuneTab::TuneTab(QWidget* parent) : QWidget(parent) {
    setObjectName("tune_tab");
    // The pages reach the tab through this context, so its callbacks are in place before a page
    // can be built.
    pages_.owner = this;
    pages_.edit = [this](const std::function<void()>& change) { return edit(change); };
    pages_.after_change = [this] { after_change(); };
    auto* layout = new QHBoxLayout(this);
    auto* splitter = new QSplitter(this);
    layout->addWidget(splitter);
    // A widget made with the splitter as its parent joins it in the order of these calls: the tree
    // is 0, the page 1 and the changes 2. The stretch factor below therefore gives spare width to
    // the page.
    tree_side(splitter);
    page_side(splitter);
    changes_side(splitter);
    splitter->setStretchFactor(1, 1);
}

QWidget* TuneTab::tree_side(QWidget* parent) {
    auto* left = new QWidget(parent);
    auto* left_layout = new QVBoxLayout(left);
    search_ = new QLineEdit(left);
    search_->setObjectName("tune_search");
    search_->setPlaceholderText("Buscar constante, tabla, curva o diálogo…");
    connect(search_, &QLineEdit::textChanged, this, &TuneTab::search);
    tree_ = new QTreeWidget(left);
    tree_->setObjectName("tune_tree");
    tree_->setHeaderHidden(true);
    // Activation serves the keyboard and the next connection the mouse. An item without a name,
    // such as a menu title, gives an empty string, which open_item turns down.
    connect(tree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { open_item(item->data(0, Qt::UserRole).toString()); });
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { open_item(item->data(0, Qt::UserRole).toString()); });
    left_layout->addWidget(search_);
    left_layout->addWidget(tree_, 1);
    return left;
}

QWidget* TuneTab::page_side(QWidget* parent) {
    auto* middle = new QWidget(parent);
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
    source_ = new QLabel(middle);
    source_->setObjectName("tune_source");
    source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttons->addWidget(source_);
    commands_ = buttons;
    error_ = new QLabel(middle);
    error_->setObjectName("tune_error");
    error_->setStyleSheet("color: #FF2020;");
    error_->setWordWrap(true);
    pages_.error = error_;
    warning_ = new QLabel(middle);
    warning_->setObjectName("tune_definition_warning");
    warning_->setWordWrap(true);
    warning_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warning_->setStyleSheet(
        QString("background: %1; color: #000000; padding: 6px;").arg(COLORS.amber.qname()));
    warning_->hide();
    area_ = new QScrollArea(middle);
    area_->setObjectName("tune_page");
    area_->setWidgetResizable(true);
    middle_layout->addLayout(buttons);
    middle_layout->addWidget(warning_);
    middle_layout->addWidget(error_);
    middle_layout->addWidget(area_, 1);
    return middle;
}

QWidget* TuneTab::changes_side(QWidget* parent) {
    auto* right = new QWidget(parent);
    auto* right_layout = new QVBoxLayout(right);
    auto* changes_title = new QLabel("Cambios", right);
    changes_title->setObjectName("tune_changes_title");
    right_layout->addWidget(changes_title);
    changes_ = new QListWidget(right);
    changes_->setObjectName("tune_changes");
    connect(changes_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { open_item(item->data(Qt::UserRole).toString()); });
    right_layout->addWidget(changes_, 1);
    // This styles the tree and the page area as well, so changes_side has to run after tree_side
    // and page_side have made them.
    set_style_sheets(changes_title);
    return right;
}

void TuneTab::set_style_sheets(QLabel* changes_title) {
    // The window's dark panels around the forms; each part gets its own small sheet so the whole
    // page is not polished again on every change.
    const QString panel = COLORS.panel.qname();
    const QString text = COLORS.white.qname();
    const QString lists =
        QString(
            "QTreeWidget, QListWidget { background: %1; color: %2; border: 1px solid %3; }"
            " QTreeWidget::item:disabled { color: %4; font-style: italic; }")
            .arg(panel, text, COLORS.panel2.qname(), COLORS.muted.qname());
    tree_->setStyleSheet(lists);
    changes_->setStyleSheet(lists);
    changes_title->setStyleSheet(QString("color: %1; font-weight: bold;").arg(text));
    // The two child steps lead from the scroll area through its viewport to the page, which would
    // otherwise keep its own background.
    area_->setStyleSheet(QString("QScrollArea#tune_page { background: %1; border: 1px solid %2; }"
                                 " QScrollArea#tune_page > QWidget > QWidget { background: %1; }"
                                 " QLabel, QCheckBox, QGroupBox { color: %3; }")
                             .arg(panel, COLORS.panel2.qname(), text));
}

TuneTab::~TuneTab() = default;

void TuneTab::set_source_name(const QString& name) {
    source_->setText(name);
}

void TuneTab::add_command(QAction* action) {
    auto* button = new QToolButton(this);
    button->setObjectName(action->objectName() + "_button");
    // The action supplies the button's text and enabled state, and a click triggers it.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // After Deshacer and Rehacer and the commands added before it.
    commands_->insertWidget(2 + added_commands_++, button);
}

void TuneTab::set_definition_warning(const QString& text) {
    warning_->setText(text);
    warning_->setVisible(!text.isEmpty());
}

// Takes ownership of both and points the context at them before anything is rebuilt. The old
// bindings read the former tune, so they are cleared before anything can run them. A null tune
// leaves the page, the tree and the list empty.
void TuneTab::set_tune(std::unique_ptr<TuneModel> tune, std::optional<TuneDefinition> definition) {
    tune_ = std::move(tune);
    definition_ = std::move(definition);
    pages_.tune = tune_.get();
    pages_.definition = definition_ ? &*definition_ : nullptr;
    forms_.forget_standard_dialogs();
    // A warning belongs to one definition, so a caller that has one for the new definition sets it
    // after this call.
    set_definition_warning({});
    pages_.bindings.clear();
    tables_.clear();
    show_page(nullptr);
    build_tree();
    refresh_changes();
}

namespace {

// Qt::UserRole itself holds the name an item opens; these keep beside it what
// refresh_menu_conditions reads.
constexpr int ENABLE_ROLE = Qt::UserRole + 1;
constexpr int VISIBLE_ROLE = Qt::UserRole + 2;
constexpr int REASON_ROLE = Qt::UserRole + 3;  // why an entry can never open, when it cannot

// An empty condition is not stored; its role then reads back as an empty string, which
// refresh_menu_conditions skips.
void keep_conditions(QTreeWidgetItem* item, const Conditions& conditions) {
    if (!conditions.enable.empty()) item->setData(0, ENABLE_ROLE, to_qstring(conditions.enable));
    if (!conditions.visible.empty()) item->setData(0, VISIBLE_ROLE, to_qstring(conditions.visible));
}

}  // namespace

void TuneTab::build_tree() {
    tree_->clear();
    if (!tune_) return;
    if (definition_) {
        for (const Menu& menu : definition_->menus) {
            if (menu.dialog != "main") continue;
            auto* top = new QTreeWidgetItem(tree_, {to_qstring(menu.title)});
            keep_conditions(top, menu.conditions);
            for (const MenuItem& item : menu.items) add_menu_item(top, item);
        }
    }
    auto* all = new QTreeWidgetItem(tree_, {"Todas las constantes"});
    for (const TuneValue& value : tune_->values()) {
        auto* item = new QTreeWidgetItem(all, {to_qstring(value.name)});
        item->setData(0, Qt::UserRole, to_qstring(value.name));
    }
    // New items start out enabled, so the conditions are worked out once the tree is complete,
    // without waiting for an edit.
    refresh_menu_conditions();
    // Depth 0 opens just the top level: the menus show their entries, and nested groups stay
    // closed.
    tree_->expandToDepth(0);
}

void TuneTab::add_menu_item(QTreeWidgetItem* parent, const MenuItem& item) {
    if (item.kind == MenuItem::Kind::separator) return;
    auto* node =
        new QTreeWidgetItem(parent, {to_qstring(item.label.empty() ? item.target : item.label)});
    node->setData(0, Qt::UserRole, to_qstring(item.target));
    keep_conditions(node, item.conditions);
    // Only the entry kind is tested, so a node of another kind is not greyed for having no page,
    // which would grey its children too.
    if (item.kind == MenuItem::Kind::entry && !opens(item.target))
        node->setData(
            0, REASON_ROLE,
            is_standard_name(item.target)
                ? "Diálogo estándar «" + to_qstring(item.target) + "»: este programa no lo ofrece"
                : "«" + to_qstring(item.target) + "»: la definición no lo describe");
    for (const MenuItem& child : item.children) add_menu_item(node, child);
}

void TuneTab::refresh_menu_conditions() {
    if (!tune_) return;
    // An entry whose condition does not hold now is greyed, the condition in its hover note; one
    // that cannot be worked out over this tune stays usable.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        QStringList unmet;
        // A visible condition that fails greys the item just as an enable one does; hiding items
        // is left to search.
        for (const int role : {ENABLE_ROLE, VISIBLE_ROLE}) {
            const QString condition = item->data(0, role).toString();
            if (condition.isEmpty()) continue;
            const auto holds = tune_->evaluate(std::string_view(condition.toStdString()));
            if (holds && *holds == 0) unmet << condition.trimmed();
        }
        const QString reason = item->data(0, REASON_ROLE).toString();
        item->setDisabled(!unmet.isEmpty() || !reason.isEmpty());
        QString note = reason;
        // If the conditions "a > 1" and "b" both give 0, the note lists them as «a > 1» ni «b»; a
        // lasting reason follows after the dot.
        if (!unmet.isEmpty())
            note = "Inactivo: no se cumple «" + unmet.join("» ni «") + "»" +
                   (reason.isEmpty() ? QString() : " · " + reason);
        item->setToolTip(0, note);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) walk(tree_->topLevelItem(i));
}

void TuneTab::search(const QString& text) {
    // A call from outside puts its text into the box, which calls this again through textChanged;
    // there the texts are equal and the comparison ends the loop.
    if (search_->text() != text) search_->setText(text);
    const QString wanted = text.trimmed();
    std::function<bool(QTreeWidgetItem*)> filter = [&](QTreeWidgetItem* item) {
        bool any = false;
        // The call to filter stands first in the "or", so every child gets its hidden state even
        // after one has matched.
        for (int i = 0; i < item->childCount(); ++i) any = filter(item->child(i)) || any;
        const bool match =
            wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive) ||
            item->data(0, Qt::UserRole).toString().contains(wanted, Qt::CaseInsensitive);
        // An item stays for its own match or for one below it, but its match does not keep its
        // children: "fuel" shows a menu Fuel and hides its entry Lag.
        item->setHidden(!(match || any));
        // Emptying the box shows every item again but leaves the branches opened here expanded.
        if (any && !wanted.isEmpty()) item->setExpanded(true);
        return match || any;
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) filter(tree_->topLevelItem(i));
}

bool TuneTab::open_item(const QString& name) {
    if (!tune_ || name.isEmpty()) return false;
    const std::string key = name.toStdString();
    // Cleared before page_of and not after it, so that what the new page registers while it is
    // built is kept.
    pages_.bindings.clear();
    tables_.clear();
    error_->clear();
    // This name has no page here: the signal asks for the live panel, and the name counts as
    // opened. The opens method accepts it too, so its menu entry is not marked as one that cannot
    // open.
    if (definition_ && is_standard_realtime(key)) {
        emit live_panel_requested();
        return true;
    }
    QWidget* page = page_of(key, name);
    if (!page) return false;
    page->setObjectName("tune_page_" + name);
    show_page(page);
    // The first run of the new bindings fills the widgets and applies their conditions.
    after_change();
    return true;
}

// The first match wins, in the order dialog, table, curve, value: a dialog that shares its name
// with a value is opened in place of that value's field.
QWidget* TuneTab::page_of(const std::string& name, const QString& label) {
    if (definition_) {
        if (const DialogDefinition* dialog = forms_.find_dialog(name))
            return forms_.dialog_page(*dialog);
        if (const TableEditorEntry* table = definition_->find_table(name))
            return tables_.page(*table);
        if (const CurveDefinition* curve = definition_->find_curve(name))
            return tune_curve_page(pages_, *curve);
    }
    if (!tune_->find(name)) return nullptr;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(forms_.value_field(name, label));
    layout->addStretch(1);
    return page;
}

void TuneTab::show_page(QWidget* page) {
    // Left to itself, setWidget would delete the old page at once. With deleteLater it goes from
    // the event loop, so a page can be replaced from a signal of one of its own widgets.
    if (QWidget* old = area_->takeWidget()) {
        // Kept as the tab's own until it goes, so it never outlives the tab it reads.
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    // The scroll area owns the page from here on; with null it stays empty.
    if (page) area_->setWidget(page);
}

// Has to accept the names that open_item can open from a menu: a new kind of page added to page_of
// but not here would leave its entries greyed. It is called while the menus are built, which takes
// a definition.
bool TuneTab::opens(const std::string& name) {
    if (!definition_) return false;
    return forms_.find_dialog(name) || definition_->find_table(name) ||
           definition_->find_curve(name) || is_standard_realtime(name) || tune_->find(name);
}

void TuneTab::show_operating_point(const SampleBuffer::Snapshot& snapshot,
                                   const std::string& source) {
    tables_.show_operating_point(snapshot, source);
}

MapTableView* TuneTab::table_view() const {
    return tables_.front_view();
}

bool TuneTab::edit_table_bin(Qt::Orientation axis, int index, const QString& typed) {
    if (!tune_) return false;
    return tables_.edit_bin(axis, index, typed);
}

bool TuneTab::edit(const std::function<void()>& change) {
    bool done = true;
    try {
        change();
        error_->clear();
    } catch (const DataError& error) {
        error_->setText(QString::fromUtf8(error.what()));
        done = false;
    }
    // Runs after a refusal too: the bindings read the tune again, so a field goes back from the
    // refused text to the value the tune holds.
    after_change();
    emit tune_changed();
    return done;
}

// Does not emit tune_changed: edit, undo and redo do so themselves, while open_item only changes
// the page.
void TuneTab::after_change() {
    pages_.refresh_bindings();
    refresh_menu_conditions();
    refresh_changes();
}

void TuneTab::refresh_changes() {
    changes_->clear();
    if (!tune_) return;
    for (const std::string& name : tune_->changed()) {
        // The names come from changed(), so the code counts on both lookups finding them.
        const TuneValue* value = tune_->find(name);
        const std::vector<std::string>& before = *tune_->original_cells(name);
        QString text;
        if (value->cells.size() == 1) {
            text = to_qstring(name) + ": " + to_qstring(tune_->shown_text(*value, before[0])) +
                   " → " + to_qstring(tune_->shown_cell(*value, 0));
        } else {
            int cells = 0;
            // Each comparison adds 0 or 1, over two lists taken to be equally long: 10, 20, 30
            // against 10, 25, 31 gives 2, shown as "2 celdas".
            for (std::size_t i = 0; i < before.size(); ++i) cells += before[i] != value->cells[i];
            text = to_qstring(name) + ": " + to_qstring(text::integer(cells)) +
                   (cells == 1 ? " celda" : " celdas");
        }
        auto* item = new QListWidgetItem(text, changes_);
        item->setData(Qt::UserRole, to_qstring(name));
    }
}

void TuneTab::undo() {
    // With nothing to undo, the page is not refreshed and the window hears nothing.
    if (!tune_ || !tune_->can_undo()) return;
    tune_->undo();
    after_change();
    emit tune_changed();
}

void TuneTab::redo() {
    if (!tune_ || !tune_->can_redo()) return;
    // The model moves first, so the refresh and the slots on tune_changed read the restored
    // values.
    tune_->redo();
    after_change();
    emit tune_changed();
}

}  // namespace qz

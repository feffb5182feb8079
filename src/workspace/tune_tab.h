#pragma once
// The TUNE tab: the whole tune, browsed by the definition's menus. A tree of the menus (and of
// every value of the tune, also without a definition) with a search box; the chosen dialog opens
// as a form (numbers with units and limits, options as drop-down lists, fields greyed out or
// hidden by their conditions, panels in the definition's order), a table as a grid with its
// bins, a curve as a graph whose points can be dragged beside its two-column table. The
// "Cambios" list shows every value changed since the tune was opened; a click opens it.
// Every edit goes through the tune model: checked, rounded, and one step of its history.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "definitions/tune_definition.h"
#include "maps/tune/tune_model.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qz {

class TuneTab : public QWidget {
    Q_OBJECT
public:
    explicit TuneTab(QWidget* parent = nullptr);
    ~TuneTab() override;

    // The tune to show, with the definition it was read against (already applied), if any.
    void set_tune(std::unique_ptr<TuneModel> tune, std::optional<TuneDefinition> definition);
    TuneModel* tune() const { return tune_.get(); }

    // Opens a dialog, table editor, curve or single value by its name; false when unknown.
    bool open_item(const QString& name);
    // The search box's text: the tree keeps what matches by name or title.
    void search(const QString& text);

public slots:
    void undo();
    void redo();

signals:
    // After every accepted edit, undo or redo.
    void tune_changed();

private:
    struct Binding {
        std::function<void()> refresh;  // reads the model into the widget
        QWidget* widget = nullptr;
        std::string enable;
        std::string visible;
    };

    void build_tree();
    void add_menu_item(QTreeWidgetItem* parent, const MenuItem& item);
    void show_page(QWidget* page);
    QWidget* dialog_page(const DialogDefinition& dialog, int depth);
    QWidget* value_field(const std::string& name, const QString& label);
    QWidget* grid(const std::string& name);
    QWidget* table_page(const TableEditorEntry& table);
    QWidget* curve_page(const CurveDefinition& curve);
    void edit(const std::function<void()>& change);
    void after_change();
    void refresh_changes();

    std::unique_ptr<TuneModel> tune_;
    std::optional<TuneDefinition> definition_;
    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QScrollArea* area_ = nullptr;
    QLabel* error_ = nullptr;
    QListWidget* changes_ = nullptr;
    std::vector<Binding> bindings_;
    bool refreshing_ = false;
};

}  // namespace qz

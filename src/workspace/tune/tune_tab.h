#pragma once
// The TUNE tab: the whole tune, browsed by the definition's menus. A tree of the menus (and of
// every value of the tune, also without a definition) with a search box; the chosen dialog opens
// as a form (numbers with units and limits, options as drop-down lists, fields greyed out or
// hidden by their conditions, panels in the definition's order), a table in the "Tabla" view on
// its bins (a double-click on a bin edits it), a curve as a graph of all its lines on their
// scales, whose points can be dragged, beside the table of bins and values. The
// "Cambios" list shows every value changed since the tune was opened; a click opens it.
// Every edit goes through the tune model: checked, rounded, and one step of its history.
// The tab keeps the tree, the search, the changes list and the history; the pages are built by
// TuneForms (tune_form_page.h), TuneTablePages (tune_table_page.h) and tune_curve_page
// (tune_curve_page.h), which share the page in front through TunePageContext.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "definitions/tune_definition.h"
#include "maps/tune/tune_model.h"
#include "telemetry/sample_buffer.h"
#include "workspace/tune/tune_form_page.h"
#include "workspace/tune/tune_page_context.h"
#include "workspace/tune/tune_table_page.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace qz {

class MapTableView;

class TuneTab : public QWidget {
    Q_OBJECT
public:
    explicit TuneTab(QWidget* parent = nullptr);
    ~TuneTab() override;

    // The tune to show, with the definition it was read against (already applied), if any.
    void set_tune(std::unique_ptr<TuneModel> tune, std::optional<TuneDefinition> definition);
    TuneModel* tune() const { return tune_.get(); }
    // A lasting strip above the page (a definition of another firmware version); empty: none.
    void set_definition_warning(const QString& text);
    // What the open tune is called (its file, or where it was read from), beside the commands.
    void set_source_name(const QString& name);
    // A command shown as a button beside "Deshacer" and "Rehacer" ("Leer de la ECU").
    void add_command(QAction* action);

    // Opens a dialog, table editor, curve or single value by its name; false when unknown.
    bool open_item(const QString& name);
    // The search box's text: the tree keeps what matches by name or title.
    void search(const QString& text);

    // The "Tabla" view of the first table on the page in front; nullptr when it shows none.
    MapTableView* table_view() const;
    // Edits a bin of that table as typed: a column bin (its xBins) for Qt::Horizontal, a row bin
    // (its yBins) for Qt::Vertical, checked and rounded as every edit. False, with the reason
    // shown, when refused or when no table is in front.
    bool edit_table_bin(Qt::Orientation axis, int index, const QString& typed);

    // Where the engine runs on the open tables, from the newest sample's values of each table's
    // axis channels, read by name under `source` (the loaded definition's samples); no new
    // sample, or one without those channels, shows none.
    void show_operating_point(const SampleBuffer::Snapshot& snapshot, const std::string& source);

public slots:
    void undo();
    void redo();

signals:
    // After every accepted edit, undo or redo.
    void tune_changed();
    // A menu entry stands for the live panel ("std_realtime").
    void live_panel_requested();

private:
    QWidget* tree_side(QWidget* parent);
    QWidget* page_side(QWidget* parent);
    QWidget* changes_side(QWidget* parent);
    void set_style_sheets(QLabel* changes_title);
    void build_tree();
    void add_menu_item(QTreeWidgetItem* parent, const MenuItem& item);
    // Greys the menu entries whose conditions do not hold over the tune as it is now.
    void refresh_menu_conditions();
    // The page of the dialog, table, curve or value of that name; nullptr when unknown.
    QWidget* page_of(const std::string& name, const QString& label);
    void show_page(QWidget* page);
    // A menu entry of that target opens something.
    bool opens(const std::string& name);
    bool edit(const std::function<void()>& change);
    void after_change();
    void refresh_changes();

    std::unique_ptr<TuneModel> tune_;
    std::optional<TuneDefinition> definition_;
    TunePageContext pages_;  // what the page in front shares with the tab
    TuneTablePages tables_{pages_};
    TuneForms forms_{pages_, tables_};
    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QScrollArea* area_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* warning_ = nullptr;
    QHBoxLayout* commands_ = nullptr;  // Deshacer, Rehacer, the added commands, the source name
    int added_commands_ = 0;
    QLabel* source_ = nullptr;
    QListWidget* changes_ = nullptr;
};

}  // namespace qz

#pragma once
// The TUNE tab: the whole tune, browsed by the definition's menus. A tree of the menus (and of
// every value of the tune, also without a definition) with a search box; the chosen dialog opens
// as a form (numbers with units and limits, options as drop-down lists, fields greyed out or
// hidden by their conditions, panels in the definition's order), a table in the "Tabla" view on
// its bins (a double-click on a bin edits it), a curve as a graph of all its lines on their
// scales, whose points can be dragged, beside the table of bins and values. The
// "Cambios" list shows every value changed since the tune was opened; a click opens it.
// Every edit goes through the tune model: checked, rounded, and one step of its history.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "definitions/tune_definition.h"
#include "maps/map_data.h"
#include "maps/tune/tune_model.h"
#include "telemetry/sample_buffer.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qz {

class MapTableView;
class TableSurfaceView;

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
    struct Binding {
        std::function<void()> refresh;  // reads the model into the widget
        QWidget* widget = nullptr;
        std::string enable;
        std::string visible;
    };

    void build_tree();
    void add_menu_item(QTreeWidgetItem* parent, const MenuItem& item);
    // Greys the menu entries whose conditions do not hold over the tune as it is now.
    void refresh_menu_conditions();
    void show_page(QWidget* page);
    QWidget* dialog_page(const DialogDefinition& dialog, int depth);
    // The definition's dialog of that name, or the standard one we build for it.
    const DialogDefinition* find_dialog(const std::string& name);
    // A menu entry of that target opens something.
    bool opens(const std::string& name);
    void add_required_fuel_calculator(QWidget* field);
    void show_required_fuel_calculator();
    QWidget* value_field(const std::string& name, const QString& label);
    QWidget* grid(const std::string& name);
    QWidget* table_page(const TableEditorEntry& table);
    QWidget* curve_page(const CurveDefinition& curve);
    void table_edited(MapTableView* view, const std::string& name, const MapData& map);
    void sync_table(MapTableView* view, const TableEditorEntry& entry);
    void open_bin_editor(MapTableView* view, Qt::Orientation axis, int section);
    bool edit(const std::function<void()>& change);
    void after_change();
    void refresh_changes();

    std::unique_ptr<TuneModel> tune_;
    std::optional<TuneDefinition> definition_;
    std::map<std::string, DialogDefinition, std::less<>> standard_;  // built when first opened
    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QScrollArea* area_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* warning_ = nullptr;
    QHBoxLayout* commands_ = nullptr;  // Deshacer, Rehacer, the added commands, the source name
    int added_commands_ = 0;
    QLabel* source_ = nullptr;
    QListWidget* changes_ = nullptr;
    std::vector<Binding> bindings_;
    struct TableBinding {
        MapTableView* view = nullptr;
        TableEditorEntry entry;
        TableSurfaceView* surface = nullptr;
    };
    std::vector<TableBinding> tables_;  // the Tabla views on the page, in page order
    bool refreshing_ = false;
    bool in_view_edit_ = false;      // inside a change the Tabla view itself made
    std::uint64_t point_total_ = 0;  // the sample count when the operating point last moved
};

}  // namespace qz

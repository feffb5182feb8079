#pragma once
// The TUNE tab's table pages: a table in the "Tabla" view on its bins (a double-click on a bin
// edits it in place), beside the same table as a surface, both following every change of the
// tune; while samples arrive, both mark where the engine runs. Each change the view makes is one
// step of the tune's history. Keeps the views of the tables on the page in front, in page order.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/tune_definition.h"
#include "maps/map_data.h"
#include "telemetry/sample_buffer.h"
#include "workspace/tune/tune_page_context.h"

class QWidget;

namespace qz {

class MapTableView;
class TableSurfaceView;

class TuneTablePages {
public:
    explicit TuneTablePages(TunePageContext& context) : context_(context) {}

    // The page of `table`; its view joins the tables on the page in front.
    QWidget* page(const TableEditorEntry& table);
    // The page in front is going: its tables are forgotten.
    void clear() { tables_.clear(); }

    // The "Tabla" view of the first table on the page in front; nullptr when it shows none.
    MapTableView* front_view() const;
    // Edits a bin of the first table as typed (TuneTab::edit_table_bin).
    bool edit_bin(Qt::Orientation axis, int index, const QString& typed);
    // Where the engine runs on the tables (TuneTab::show_operating_point).
    void show_operating_point(const SampleBuffer::Snapshot& snapshot, const std::string& source);

private:
    struct TableBinding {
        MapTableView* view = nullptr;
        TableEditorEntry entry;
        TableSurfaceView* surface = nullptr;
    };

    MapTableView* new_view(QWidget* page, const TableEditorEntry& table, const MapData& map);
    void bind(MapTableView* view, const TableEditorEntry& table);
    void table_edited(const std::string& name, const MapData& map);
    void sync_table(MapTableView* view, const TableEditorEntry& entry);
    void open_bin_editor(MapTableView* view, Qt::Orientation axis, int section);

    TunePageContext& context_;
    std::vector<TableBinding> tables_;  // the Tabla views on the page, in page order
    bool in_view_edit_ = false;         // inside a change the Tabla view itself made
    std::uint64_t point_total_ = 0;     // the sample count when the operating point last moved
};

}  // namespace qz

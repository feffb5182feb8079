#pragma once
// The map editor tab: map A in the surface view, the side panel with the map commands and the view
// choice, the hover line over the surface, and opening and saving map A.

#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "definitions/table_editor.h"
#include "maps/map_data.h"
#include "telemetry/sample_buffer.h"
#include "widgets/map_table_model.h"
#include "workspace/common/map_file_chooser.h"

class QAction;
class QLabel;
class QPushButton;
class QRadioButton;
class QSettings;
class QStackedWidget;

namespace qz {

class Dialogs;
class StatusLines;
class MapTableView;
class SurfaceCanvas;

enum class MapView { surface_3d, curves_2d, table };

class MapEditorTab : public QWidget {
    Q_OBJECT
public:
    // `map_a` is the window's map A: this tab reads and replaces it.
    MapEditorTab(MapData& map_a, StatusLines& lines, Dialogs& dialogs, QWidget* parent = nullptr);
    // The table's undo stack empties itself as it goes: by then this tab hears nothing more.
    ~MapEditorTab() override;

    MapView view() const { return view_; }
    const SurfaceCanvas& surface() const { return *surface_; }
    // Map A has edits not saved yet.
    bool modified() const;
    // Before map A is replaced or the window closes: true when its edits may go (saved, or the
    // user chose to discard them), false when the user cancelled.
    bool confirm_discard();
    // Undo, redo, copy and paste of the Tabla view, in the window's Editar menu: one undo history
    // and one selection, whichever way reached. Their keys act while the table has the focus, so
    // text fields keep their own.
    void add_edit_actions(QMenu& edit) const;
    // Cells of map A the user locked in the Tabla view: automatic corrections leave them alone.
    const std::set<CellIndex>& locked_cells() const;
    // The chosen view, kept between runs; an unknown value leaves the 3D view.
    void save(QSettings& settings) const;
    void restore(const QSettings& settings);

public slots:
    // Map A becomes `map`, shown at once.
    void set_map(const MapData& map);
    void open_map();
    // Opens a named file as map A, as "Abrir mapa…" does after its dialog.
    void open_map_file(const QString& file);
    void save_map();
    // "Guardar tune como…": a copy of the tune map A came from, with this table's edited numbers.
    void save_tune_copy();
    void set_view(MapView view);
    // The [TableEditor] entries of the loaded definition, for the next tune opened.
    // The loaded definition's table editors and signature (empty: none loaded).
    void set_table_editors(std::vector<TableEditorEntry> editors, std::string signature = {});
    // Where the engine runs on map A, from the newest sample, while samples keep arriving.
    void show_operating_point(const SampleBuffer::Snapshot& snapshot);
    // Pointer motion over the surface, in pixels from its top-left corner.
    void hover_at(double x, double y);
    // Writes cells of map A as one undoable change (an accepted VE proposal); locked cells stay.
    void write_cells(const QString& name, const std::vector<std::pair<CellIndex, double>>& cells);

signals:
    // "Duplicar mapa": map A copied as map B, done by the comparison tab.
    void duplicate_requested();
    // "Analizar VE…": the window opens the analysis of map A.
    void analysis_requested();
    // A map was opened from `file`: the window brings this tab to the front and remembers it.
    void map_opened(const QString& file);
    // Map A now came from an XML tune (its copy can be saved) or not.
    void tune_available(bool available);
    // Map A gained or lost unsaved edits.
    void modified_changed(bool modified);

private:
    void show_map();
    void show_name();
    void take_map(ChosenMap chosen, const QString& file);
    // Reads `file` and makes it map A; the question about unsaved edits is already answered.
    void read_and_take(const QString& file);
    // Takes back status texts that no longer hold for map A ("· sin ejes", an undone proposal).
    void drop_stale_status();

    MapData& map_a_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    MapView view_ = MapView::surface_3d;
    SurfaceCanvas* surface_ = nullptr;
    MapTableView* table_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* definition_warning_ = nullptr;  // the tune's firmware version differs
    QRadioButton* view_3d_ = nullptr;
    QRadioButton* view_2d_ = nullptr;
    QRadioButton* view_table_ = nullptr;
    QPushButton* save_tune_ = nullptr;
    std::optional<TuneOrigin> tune_;
    std::vector<TableEditorEntry> editors_;
    std::string definition_signature_;
    std::uint64_t point_total_ = 0;  // running total of the sample the operating point shows
};

}  // namespace qz

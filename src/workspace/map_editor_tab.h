#pragma once
// The map editor tab: map A in the surface view, the side panel with the map commands and the view
// choice, the hover line over the surface, and opening and saving map A.

#include <QWidget>

#include "maps/map_data.h"

class QLabel;
class QRadioButton;

namespace qz {

class Dialogs;
class StatusLines;
class SurfaceCanvas;

enum class MapView { surface_3d, curves_2d };

class MapEditorTab : public QWidget {
    Q_OBJECT
public:
    // `map_a` is the window's map A: this tab reads and replaces it.
    MapEditorTab(MapData& map_a, StatusLines& lines, Dialogs& dialogs, QWidget* parent = nullptr);

    MapView view() const { return view_; }
    const SurfaceCanvas& surface() const { return *surface_; }

public slots:
    // Map A becomes `map`, shown at once.
    void set_map(const MapData& map);
    void open_map();
    // Opens a named file as map A, as "Abrir mapa…" does after its dialog.
    void open_map_file(const QString& file);
    void save_map();
    void set_view(MapView view);
    // Pointer motion over the surface, in pixels from its top-left corner.
    void hover_at(double x, double y);

signals:
    // "Duplicar mapa": map A copied as map B, done by the comparison tab.
    void duplicate_requested();
    // A map was opened from `file`: the window brings this tab to the front and remembers it.
    void map_opened(const QString& file);

private:
    void show_map();
    void take_map(struct ChosenMap chosen, const QString& file);

    MapData& map_a_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    MapView view_ = MapView::surface_3d;
    SurfaceCanvas* surface_ = nullptr;
    QLabel* name_ = nullptr;
    QRadioButton* view_3d_ = nullptr;
    QRadioButton* view_2d_ = nullptr;
};

}  // namespace qz

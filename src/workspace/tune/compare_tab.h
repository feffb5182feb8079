#pragma once
// The comparison tab: map B from a file or from map A, and the cells where the two differ.

#include <QWidget>

#include "maps/map_compare.h"
#include "maps/map_data.h"

class QLabel;
class QPushButton;
class QTableView;

namespace qz {

class DifferenceModel;
class Dialogs;
class StatusLines;

class CompareTab : public QWidget {
    Q_OBJECT
public:
    // The window's two maps: this tab reads map A and reads and replaces map B.
    CompareTab(const MapData& map_a, MapData& map_b, StatusLines& lines, Dialogs& dialogs,
               QWidget* parent = nullptr);

public slots:
    void set_map_b(const MapData& map);
    // Map B becomes a copy of map A.
    void duplicate_map();
    void load_map_b();
    void compare_maps();
    // Compares map A with map B read at A's bins (when their axes differ).
    void compare_interpolated();

signals:
    // Map B was duplicated: the window brings this tab to the front.
    void map_b_duplicated();

private:
    const MapData& map_a_;
    MapData& map_b_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    void show_comparison(MapComparison comparison);

    QLabel* summary_ = nullptr;
    QPushButton* interpolate_ = nullptr;
    QTableView* table_ = nullptr;
    DifferenceModel* rows_ = nullptr;
};

}  // namespace qz

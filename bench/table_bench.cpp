/*
 * Times two operations on square tables made by one helper: a bilinear fill of every cell and an
 * offscreen paint of the grid widget. The table, and for the paint also the view and the image,
 * are prepared before the timed loop and reused by each pass, so their setup stays out of the
 * measured time. The paint case needs an application object that already exists.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "maps/map_data.h"
#include "maps/operating_point.h"
#include "maps/table_operations.h"
#include "widgets/map_grid_view.h"
#include "widgets/map_table_view.h"

namespace {

qz::MapData table_with_axes(int n) {
    qz::MapData map("VE", n, n);
    qz::MapAxis rpm{"RPM", "rpm", {}};
    qz::MapAxis load{"MAP", "kPa", {}};
    for (int i = 0; i < n; ++i) {
        rpm.values.push_back(500.0 + 250.0 * i);
        load.values.push_back(20.0 + 6.0 * i);
    }
    map.col_axis = rpm;
    map.row_axis = load;
    return map;
}

// A bilinear fill of the whole table between its four corners.
void BM_TableInterpolate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    qz::MapData map = table_with_axes(n);
    // The far corner is inclusive: with n = 256 it is cell 255, 255.
    const qz::CellRect all{0, 0, n - 1, n - 1};
    for (auto _ : state) {
        auto refusal = qz::interpolate_cells(map, all, qz::InterpolationDirection::both);
        benchmark::DoNotOptimize(refusal);
        benchmark::DoNotOptimize(map.values[1].data());
    }
}
BENCHMARK(BM_TableInterpolate)->Arg(256)->Unit(benchmark::kMillisecond);

// One paint of the Tabla grid with every cell on view, the operating point and its trail
// included, into an offscreen image.
void BM_TableViewPaint(benchmark::State& state) {
    if (!QCoreApplication::instance()) {
        state.SkipWithError("needs the QApplication of bench_main");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const qz::MapData map = table_with_axes(n);
    auto view = std::make_unique<qz::MapTableView>();
    view->set_map(map);
    view->resize(60 + n * 56, 90 + n * 22);
    // The points run from 800 rpm and 30 kPa to 4100 rpm and 85 kPa. The axes for n = 32 span 500
    // to 8250 and 20 to 206, so each point lies inside them, which the dereference relies on.
    for (int i = 0; i < 12; ++i)
        view->set_operating_point(*qz::locate_operating_point(map, 800.0 + 300.0 * i, 30.0 + 5 * i),
                                  i * 0.25);
    qz::MapGridView* grid = view->grid();
    view->show();
    QApplication::processEvents();
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        grid->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TableViewPaint)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

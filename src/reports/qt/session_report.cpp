/*
 * Lays out a recorded session as page scenes and turns them into a PDF. session_report_input()
 * gathers the data, session_report_pages() runs the section builders in order,
 * session_report_pdf() paints the pages and write_session_report() stores them. The builders share
 * one PageFlow: each draws at its y, moves y down by what it used, and asks need() for room before
 * a row. Footers come last because they state the total number of pages. The input keeps pointers
 * to the maps, so these must live until the pages are built.
 */
#include "reports/qt/session_report.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <QPainter>

#include "maps/map_compare.h"
#include "platform/atomic_file.h"
#include "reports/csv_export.h"
#include "reports/pdf_summary.h"
#include "reports/qt/pdf_pages.h"
#include "reports/session_stats.h"
#include "telemetry/channels.h"
#include "telemetry/sample_channels.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/surface_canvas.h"
#include "widgets/time_bands.h"

namespace qz {

namespace {

constexpr double LEFT = 40.0;
constexpr double RIGHT = REPORT_PAGE_WIDTH - 40.0;
constexpr double TOP = 50.0;      // where a page's content starts, below the running head
// The footer's rule is drawn at FOOTER_Y - 10 = 806, so content ending at 790 keeps 16 points
// clear of it.
constexpr double BOTTOM = 790.0;  // where it must end, above the footer
constexpr double FOOTER_Y = 816.0;
constexpr double ROW = 16.0;       // table rows
constexpr double LIST_ROW = 14.0;  // the comparison's list

// Far larger maps or lists would only make a report nobody reads; they are cut with a note.
constexpr int MOST_MAP_ROWS = 64;
constexpr int MOST_MAP_COLS = 64;
// A wider map is split into blocks of columns set one below the other: 40 columns become blocks of
// 16, 16 and 8.
constexpr int MAP_BLOCK_COLS = 16;
constexpr std::size_t MOST_LISTED_CELLS = 1000;

const Color INK = COLORS.bg;
const Color LIGHT_ROW = COLORS.white;

Font font(double points, bool bold = false) {
    return Font{"Arial", points, bold};
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// At most `most` characters, the last one "…" when cut, so that a long name stays on its line.
std::string elided(const std::string& text, int most) {
    // Cutting a QString rather than the UTF-8 bytes keeps an accented letter from being split in
    // the middle. The length is counted in UTF-16 units.
    const QString wide = QString::fromStdString(text);
    if (wide.size() <= most) return text;
    // The ellipsis takes the last place: with `most` = 8, a text of 10 characters keeps its first
    // 7.
    return utf8(wide.left(most - 1)) + "…";
}

// Text made only of blanks counts as empty; other text loses the blanks at its ends.
std::string or_dash(const QString& text, const char* when_empty = "—") {
    return text.trimmed().isEmpty() ? std::string(when_empty) : utf8(text.trimmed());
}

PolygonItem rectangle(double x0, double y0, double x1, double y1, std::optional<Color> fill,
                      std::optional<Color> outline = std::nullopt) {
    return PolygonItem{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill, outline, 0.5};
}

// `scene` moved by (dx, dy): a builder draws from its own origin, a page places it.
Scene translated(Scene scene, double dx, double dy) {
    const auto move_point = [&](Point& p) {
        p.x += dx;
        p.y += dy;
    };
    const auto move_box = [&](Box& b) {
        b.x0 += dx;
        b.x1 += dx;
        b.y0 += dy;
        b.y1 += dy;
    };
    for (SceneItem& item : scene.items)
        std::visit(
            [&](auto& it) {
                using Item = std::decay_t<decltype(it)>;
                // Lines and polygons move point by point, a text by its anchor point, and the
                // remaining item types by their box. A new item type without a `box` member will
                // not compile until it gets a branch here.
                if constexpr (std::is_same_v<Item, LineItem> || std::is_same_v<Item, PolygonItem>)
                    std::for_each(it.points.begin(), it.points.end(), move_point);
                else if constexpr (std::is_same_v<Item, TextItem>)
                    move_point(it.at);
                else
                    move_box(it.box);
            },
            item);
    return scene;
}

// Pages filled from the top down; a block that does not fit on the current page starts the next.
class PageFlow {
public:
    // One page exists from the start, so page() has something to return before new_page() is
    // called.
    PageFlow() { pages_.emplace_back(); }

    // The reference lasts only until the next new_page(), which may move the vector's contents.
    // Fetch it again after need() or heading(), since both can add a page.
    Scene& page() { return pages_.back(); }
    std::size_t page_index() const { return pages_.size() - 1; }
    // The next free height on the current page, growing downwards. Builders read and move it
    // directly; text() and page() leave it as it is.
    double y = TOP;

    void new_page() {
        pages_.emplace_back();
        y = TOP;
    }
    // Starts a new page unless `height` more fits on this one.
    bool need(double height) {
        // Ending exactly at BOTTOM still fits: a 16-point row at y = 774 stays, one at 775 goes to
        // a new page. The result tells a table that it must repeat its heading row.
        if (y + height <= BOTTOM) return false;
        new_page();
        return true;
    }
    void text(double x, double at_y, std::string content, Color color, Font f,
              Anchor anchor = Anchor::west) {
        page().add(TextItem{{x, at_y}, std::move(content), color, anchor, f});
    }
    void heading(const std::string& title) {
        // The heading itself uses 8 + 30 = 38 points; asking for 60 leaves 22 below it, so that it
        // does not stand alone at the foot of a page.
        need(60.0);
        y += 8.0;
        text(LEFT, y + 8.0, title, INK, font(13, true));
        page().add(LineItem{{{LEFT, y + 20.0}, {RIGHT, y + 20.0}}, COLORS.blue, 1.0});
        y += 30.0;
    }

    // This empties the flow: page() and page_index() must not be used afterwards.
    std::vector<Scene> take() { return std::move(pages_); }

private:
    std::vector<Scene> pages_;
};

// Draws the dark band, the thin blue one under it and the two title texts at fixed positions. It
// sets y to 96 instead of adding to it, so it has to run first, on a fresh page.
void title_block(PageFlow& flow, const SessionReportInput& input) {
    Scene& page = flow.page();
    page.add(rectangle(0, 0, REPORT_PAGE_WIDTH, 78, COLORS.panel));
    page.add(rectangle(0, 78, REPORT_PAGE_WIDTH, 81, COLORS.blue));
    flow.text(LEFT, 32, "Informe de sesión", COLORS.white, font(20, true));
    flow.text(LEFT, 58, elided(or_dash(input.program), 70), COLORS.blue, font(10, true));
    flow.y = 96.0;
}

void header_rows(PageFlow& flow, const SessionReportInput& input) {
    const SessionTimes times = session_times(input.samples);
    const SampleSource& source = input.source;
    std::vector<std::pair<const char*, std::string>> rows = {
        {"Programa", or_dash(input.program)},
        {"Exportado", or_dash(input.exported_at)},
    };
    if (source.kind == SampleSource::Kind::replay) {
        // A replay's times are the log's: the report says where they come from, not a port.
        const std::vector<std::string> notes = replay_source_notes(source);
        // at() throws when there are fewer than two notes, so replay_source_notes() has to give
        // both for a replay.
        rows.push_back({"Fuente", notes.at(0)});
        rows.push_back({"Grabación", notes.at(1)});
    } else {
        // A live source brings its own profile and port, and these win over the ones in the input.
        // Any other kind that is not a replay falls back to the input's values.
        const bool own = source.kind == SampleSource::Kind::live;
        rows.push_back({"Perfil", own ? or_dash(QString::fromStdString(source.profile))
                                      : or_dash(input.profile)});
        rows.push_back({"Puerto", own ? or_dash(QString::fromStdString(source.port), "Sin puerto")
                                      : or_dash(input.port, "Sin puerto")});
    }
    // Without any sample times the start, end and duration show a dash, while the sample count is
    // still printed, as 0 for an empty session.
    rows.insert(rows.end(),
                {
                    {"Definición", or_dash(input.signature, "Sin definición cargada")},
                    {"Inicio", times.any ? local_date_time_text(times.start) : "—"},
                    {"Fin", times.any ? local_date_time_text(times.end) : "—"},
                    {"Duración", times.any ? duration_text(times.duration()) : "—"},
                    {"Muestras", text::integer(static_cast<std::int64_t>(input.samples.size()))},
                });
    flow.heading("Sesión");
    for (const auto& [label, value] : rows) {
        flow.text(LEFT, flow.y + ROW / 2, label, COLORS.muted, font(9));
        flow.text(LEFT + 100, flow.y + ROW / 2, elided(value, 80), INK, font(9));
        flow.y += ROW;
    }
}

struct ChannelRow {
    std::string title;
    std::string description;
    std::string unit;
    ChannelStats stats;
    std::optional<int> decimals;  // the channel's resolution, when its source states it
};

// Column centres of the three numbers, and where the texts start.
constexpr double COL_TITLE = LEFT + 4;
constexpr double COL_DESCRIPTION = LEFT + 62;
constexpr double COL_UNIT = LEFT + 228;
constexpr double COL_NUMBERS[] = {LEFT + 312, LEFT + 397, LEFT + 482};

void channel_heading_row(PageFlow& flow) {
    flow.page().add(rectangle(LEFT, flow.y, RIGHT, flow.y + ROW, COLORS.panel));
    const double mid = flow.y + ROW / 2;
    flow.text(COL_TITLE, mid, "Canal", COLORS.white, font(8, true));
    flow.text(COL_DESCRIPTION, mid, "Descripción", COLORS.white, font(8, true));
    flow.text(COL_UNIT, mid, "Unidad", COLORS.white, font(8, true));
    const char* names[] = {"Mínimo", "Media", "Máximo"};
    for (int k = 0; k < 3; ++k)
        flow.text(COL_NUMBERS[k], mid, names[k], COLORS.white, font(8, true), Anchor::center);
    flow.y += ROW;
}

void channel_section(PageFlow& flow, const SessionReportInput& input) {
    std::vector<ChannelRow> rows;
    const auto stats = channel_stats(input.samples);
    // The newest sample is only asked for each channel's decimals; it is null for an empty
    // session, and the rows then have none stated.
    const Sample* newest = input.samples.empty() ? nullptr : &input.samples.back();
    // The statistics are looked up by channel id, not by position in the table, so the table's
    // order decides only the order of the rows.
    for (const ChannelInfo& info : channel_table())
        rows.push_back({std::string(info.title), std::string(info.description),
                        std::string(info.unit), stats[static_cast<std::size_t>(info.id)],
                        newest ? standard_decimals(*newest, info.id) : std::nullopt});
    // Index k stands for both the channel's name and its value within the samples, so
    // `extra_channels` must keep the order in which the samples store their values.
    for (std::size_t k = 0; k < input.extra_channels.size(); ++k)
        rows.push_back({elided(utf8(input.extra_channels[k].title), 12), "Canal de la definición",
                        elided(utf8(input.extra_channels[k].unit), 8),
                        extra_channel_stats(input.samples, k), input.extra_channels[k].decimals});

    flow.heading("Canales");
    flow.text(LEFT, flow.y + 5, "Sobre las muestras que entregaron cada canal; «—»: nunca llegó.",
              COLORS.muted, font(8));
    flow.y += 16;
    channel_heading_row(flow);
    bool shaded = false;
    for (const ChannelRow& row : rows) {
        // Room is checked before the row's background is drawn, so background and texts land on
        // the same page.
        if (flow.need(ROW)) channel_heading_row(flow);
        if (shaded) flow.page().add(rectangle(LEFT, flow.y, RIGHT, flow.y + ROW, LIGHT_ROW));
        // The shading flips per row and is not reset by a page break, so the stripes carry on
        // below a repeated heading.
        shaded = !shaded;
        const double mid = flow.y + ROW / 2;
        flow.text(COL_TITLE, mid, row.title, INK, font(8, true));
        flow.text(COL_DESCRIPTION, mid, elided(row.description, 34), INK, font(8));
        flow.text(COL_UNIT, mid, row.unit, INK, font(8));
        // One resolution for the row: the finer of the lowest and highest as read, at most
        // three decimals, so a float's widening ("72.289154") never reaches the page.
        const bool any = row.stats.count > 0;
        // Stated decimals win. Otherwise, if the lowest reading uses one decimal and the highest
        // two, the minimum, mean and maximum are all written with two.
        const int decimals = row.decimals.value_or(
            std::max(text::decimals_used(row.stats.min, 3), text::decimals_used(row.stats.max, 3)));
        const std::string numbers[] = {any ? text::fixed(row.stats.min, decimals) : "—",
                                       any ? text::fixed(row.stats.mean, decimals) : "—",
                                       any ? text::fixed(row.stats.max, decimals) : "—"};
        for (int k = 0; k < 3; ++k)
            flow.text(COL_NUMBERS[k], mid, numbers[k], any ? INK : COLORS.muted, font(8),
                      Anchor::center);
        flow.y += ROW;
    }
    flow.page().add(LineItem{{{LEFT, flow.y}, {RIGHT, flow.y}}, COLORS.silver, 1.0});
}

// A fixed box, so that session_report_graph_area() can report it without laying out a page. It
// starts at 50 + 64 = 114, below the heading, which leaves y at 88, and the note drawn just under
// that.
constexpr Box GRAPH_AREA{LEFT, TOP + 64, RIGHT, BOTTOM};

void graph_page(PageFlow& flow, const SessionReportInput& input) {
    // The graph has a page to itself because GRAPH_AREA assumes a heading that starts at TOP.
    flow.new_page();
    flow.heading("Gráficas");
    flow.text(LEFT, flow.y + 5,
              "Cada banda va de la lectura más baja a la más alta de su canal en la sesión.",
              COLORS.muted, font(8));
    const std::vector<TimeBand> bands = standard_time_bands();
    // The graph is built at the size of the area but from its own origin; translated() then moves
    // it into place.
    const Scene graph = time_bands_scene(input.samples, bands, GRAPH_AREA.x1 - GRAPH_AREA.x0,
                                         GRAPH_AREA.y1 - GRAPH_AREA.y0);
    // The loop keeps the whole temporary scene alive through its `items` member, so the items can
    // be moved out one by one.
    for (SceneItem& item : translated(graph, GRAPH_AREA.x0, GRAPH_AREA.y0).items)
        flow.page().items.push_back(std::move(item));
    // y now equals BOTTOM, so any further need() with a positive height starts a new page.
    flow.y = GRAPH_AREA.y1;
}

std::string axis_title(const ReportAxis& axis) {
    std::string title = axis.name;
    // Both parts give "name (units)", units without a name stand alone, and an axis with neither
    // gives an empty title.
    if (!axis.units.empty()) title += title.empty() ? axis.units : " (" + axis.units + ")";
    return elided(title, 40);
}

// The label of bin `index` on an axis, or "{prefix}{index + 1}" without one.
std::string bin_label(const std::optional<ReportAxis>& axis, int index, const char* prefix) {
    if (axis && static_cast<std::size_t>(index) < axis->values.size())
        return text::shortest(axis->values[static_cast<std::size_t>(index)]);
    return prefix + text::integer(index + 1);
}

void map_table(PageFlow& flow, const SessionReportInput& input) {
    // The pointer is not checked here; session_report_pages() calls this only when map A is set.
    const MapData& map = *input.map_a;
    flow.new_page();
    flow.heading("Mapa A · " + elided(map.name, 60));
    // The declared size and the stored values may disagree, and the smaller counts: 16 declared
    // rows with 12 stored give 12. The columns follow the longest stored row, up to the declared
    // number, so shorter rows are possible.
    const int rows = std::max(0, std::min<int>(map.rows, static_cast<int>(map.values.size())));
    int cols = 0;
    for (int r = 0; r < rows; ++r)
        cols = std::max(cols, static_cast<int>(map.values[static_cast<std::size_t>(r)].size()));
    cols = std::min(cols, std::max(0, map.cols));
    if (rows == 0 || cols == 0) {
        flow.text(LEFT, flow.y + 6, "El mapa no tiene celdas.", COLORS.muted, font(9));
        flow.y += 20;
        return;
    }
    const SurfaceRange range = surface_range(map);
    const auto range_value = [&](double v) { return range.any ? text::fixed(v, 1) : "—"; };
    flow.text(LEFT, flow.y + 6,
              text::integer(map.rows) + " × " + text::integer(map.cols) + " celdas · MIN " +
                  range_value(range.low) + "   MAX " + range_value(range.high),
              INK, font(9));
    flow.y += 14;
    // The color rule of the surface view, as a key.
    constexpr int KEY_STEPS = 20;
    const double key_width = 8.0;
    flow.text(LEFT, flow.y + 6, range_value(range.low), COLORS.muted, font(7));
    for (int k = 0; k < KEY_STEPS; ++k) {
        // Dividing by KEY_STEPS - 1 makes the first swatch exactly the lowest value and the last
        // exactly the highest: from 10 to 29 the 20 swatches stand for 10, 11 and so on up to 29.
        const double v = range.low + (range.high - range.low) * k / (KEY_STEPS - 1);
        const double x = LEFT + 30 + k * key_width;
        flow.page().add(rectangle(x, flow.y + 2, x + key_width, flow.y + 10,
                                  surface_color(v, range.low, range.high)));
    }
    flow.text(LEFT + 36 + KEY_STEPS * key_width, flow.y + 6, range_value(range.high), COLORS.muted,
              font(7));
    flow.y += 16;

    const int shown_rows = std::min(rows, MOST_MAP_ROWS);
    const int shown_cols = std::min(cols, MOST_MAP_COLS);
    const double label_width = 44.0;
    for (int first_col = 0; first_col < shown_cols; first_col += MAP_BLOCK_COLS) {
        const int block_cols = std::min(MAP_BLOCK_COLS, shown_cols - first_col);
        // The width is always a sixteenth of the room, even in a last block with fewer columns, so
        // cells are equally wide in all blocks.
        const double cell_width = (RIGHT - LEFT - label_width) / MAP_BLOCK_COLS;
        // Cell texts in the largest whole point size that fits the widest of them.
        std::size_t widest = 1;
        // Only this block's cells are measured, so blocks can end up with different text sizes.
        // Starting `widest` at 1 keeps the division below from dividing by zero.
        for (int r = 0; r < shown_rows; ++r)
            for (int c = first_col; c < first_col + block_cols; ++c) {
                const auto& row = map.values[static_cast<std::size_t>(r)];
                if (static_cast<std::size_t>(c) < row.size())
                    widest = std::max(widest, text::fixed(row[std::size_t(c)], 2).size());
            }
        // The formula allows 0.56 of the point size per character. In a cell 29 points wide, 6
        // characters give 26 / 3.36 = 7.7, so size 7, and 8 characters give 26 / 4.48 = 5.8, so
        // size 5. The result is held between 4 and 7.
        const double cell_points = std::clamp(
            std::floor((cell_width - 3.0) / (0.56 * static_cast<double>(widest))), 4.0, 7.0);
        // Draws the axis titles and the column labels at the current y, and is called again after
        // each page break inside the block. It takes 14 points, or 25 when either axis is known.
        const auto column_heading = [&] {
            if (input.col_axis)
                flow.text(LEFT + label_width, flow.y + 5, axis_title(*input.col_axis) + " →",
                          COLORS.muted, font(7));
            if (input.row_axis)
                flow.text(LEFT, flow.y + 5, axis_title(*input.row_axis) + " ↓", COLORS.muted,
                          font(7));
            if (input.col_axis || input.row_axis) flow.y += 11;
            for (int c = 0; c < block_cols; ++c)
                flow.text(LEFT + label_width + (c + 0.5) * cell_width, flow.y + 7,
                          bin_label(input.col_axis, first_col + c, "C"), INK, font(6, true),
                          Anchor::center);
            flow.y += 14;
        };
        // At most 25 points of heading and a 16-point row make 41, so a block's heading always has
        // its first row on the same page.
        flow.need(60);
        column_heading();
        for (int r = 0; r < shown_rows; ++r) {
            if (flow.need(ROW)) column_heading();
            const auto& row = map.values[static_cast<std::size_t>(r)];
            flow.text(LEFT, flow.y + ROW / 2, bin_label(input.row_axis, r, "R"), INK,
                      font(6, true));
            for (int c = first_col; c < first_col + block_cols; ++c) {
                // c counts columns of the whole map, so the block's first column is taken off to
                // find the place on the page.
                const double x = LEFT + label_width + (c - first_col) * cell_width;
                // A row shorter than the others leaves its last cells blank.
                if (static_cast<std::size_t>(c) >= row.size()) continue;
                const double v = row[static_cast<std::size_t>(c)];
                // The colors use the range of the whole map rather than the block's, so the same
                // value looks the same on every page and agrees with the key.
                flow.page().add(rectangle(x, flow.y, x + cell_width, flow.y + ROW,
                                          surface_color(v, range.low, range.high), COLORS.white));
                flow.text(x + cell_width / 2, flow.y + ROW / 2, text::fixed(v, 2), INK,
                          font(cell_points), Anchor::center);
            }
            flow.y += ROW;
        }
        flow.y += 10;
    }
    // The comparison is with the rows and columns that hold values: a full map of 80 × 20 gets the
    // note "64 × 20", while one of 64 × 64 gets none.
    if (shown_rows < rows || shown_cols < cols) {
        flow.need(ROW);
        flow.text(LEFT, flow.y + 6,
                  "Se muestran las primeras " + text::integer(shown_rows) + " × " +
                      text::integer(shown_cols) + " celdas.",
                  COLORS.muted, font(8));
        flow.y += ROW;
    }
}

// Centres of the four columns. The heading and the rows both loop over exactly four, so a new
// column needs a change in each.
constexpr double LIST_COLUMNS[] = {LEFT + 50, LEFT + 170, LEFT + 290, LEFT + 410};

void list_heading_row(PageFlow& flow) {
    flow.page().add(rectangle(LEFT, flow.y, RIGHT, flow.y + LIST_ROW, COLORS.panel));
    const char* names[] = {"Celda", "Mapa A", "Mapa B", "B − A"};
    for (int k = 0; k < 4; ++k)
        flow.text(LIST_COLUMNS[k], flow.y + LIST_ROW / 2, names[k], COLORS.white, font(8, true),
                  Anchor::center);
    flow.y += LIST_ROW;
}

void comparison_list(PageFlow& flow, const SessionReportInput& input) {
    // Both maps must be set, which session_report_pages() checks before calling. The list has no
    // page of its own and follows the map table when its heading fits.
    const MapComparison comparison = compare_map_cells(*input.map_a, *input.map_b);
    flow.heading("Mapa B · " + elided(input.map_b->name, 60));
    if (comparison.cells.empty()) {
        flow.text(LEFT, flow.y + 6, "Sin diferencias con el mapa A.", INK, font(9));
        flow.y += 20;
        return;
    }
    flow.text(LEFT, flow.y + 6, comparison_summary(comparison), INK, font(9));
    flow.y += 18;
    list_heading_row(flow);
    // With 1250 differing cells, 1000 are listed and the closing note counts the other 250. The
    // summary line above is made from the whole comparison.
    const std::size_t listed = std::min(comparison.cells.size(), MOST_LISTED_CELLS);
    for (std::size_t k = 0; k < listed; ++k) {
        if (flow.need(LIST_ROW)) list_heading_row(flow);
        // The stripes follow the cell's position in the list, so a page break does not shift them.
        if (k % 2 == 1)
            flow.page().add(rectangle(LEFT, flow.y, RIGHT, flow.y + LIST_ROW, LIGHT_ROW));
        const auto texts = difference_row_texts(comparison.cells[k], comparison);
        for (int c = 0; c < 4; ++c)
            flow.text(LIST_COLUMNS[c], flow.y + LIST_ROW / 2, texts[std::size_t(c)], INK, font(8),
                      Anchor::center);
        flow.y += LIST_ROW;
    }
    if (listed < comparison.cells.size()) {
        flow.need(LIST_ROW);
        flow.text(LEFT, flow.y + 8,
                  "… y " +
                      text::integer(static_cast<std::int64_t>(comparison.cells.size() - listed)) +
                      " celdas más.",
                  COLORS.muted, font(8));
        flow.y += LIST_ROW;
    }
}

// The running head of later pages and every page's footer with its number.
void frame_pages(std::vector<Scene>& pages, const SessionReportInput& input) {
    // The total is taken once from the finished list, so no page may be added after this function
    // has run.
    const std::string total = text::integer(static_cast<std::int64_t>(pages.size()));
    const std::string footer =
        elided(or_dash(input.program), 40) + " · Informe de sesión · " + or_dash(input.exported_at);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        Scene& page = pages[k];
        // The first page has its title block where the running head would go.
        if (k > 0)
            page.add(TextItem{
                {LEFT, 28}, "Informe de sesión", COLORS.muted, Anchor::west, font(8, true)});
        page.add(LineItem{{{LEFT, FOOTER_Y - 10}, {RIGHT, FOOTER_Y - 10}}, COLORS.silver, 0.5});
        page.add(TextItem{{LEFT, FOOTER_Y}, footer, COLORS.muted, Anchor::west, font(7)});
        page.add(
            TextItem{{RIGHT - 30, FOOTER_Y},
                     "Página " + text::integer(static_cast<std::int64_t>(k + 1)) + " de " + total,
                     INK,
                     Anchor::center,
                     font(8)});
    }
}

}  // namespace

Box session_report_graph_area() {
    return GRAPH_AREA;
}

SessionReportPages session_report_pages(const SessionReportInput& input) {
    PageFlow flow;
    title_block(flow, input);
    header_rows(flow, input);
    channel_section(flow, input);
    graph_page(flow, input);
    // Read straight after graph_page(), while the graph's page is still the last one; the map
    // sections may add more pages.
    const std::size_t graphs = flow.page_index();
    // Map B is shown only as a comparison with map A, so without map A it is left out as well.
    if (input.map_a) {
        map_table(flow, input);
        if (input.map_b) comparison_list(flow, input);
    }
    // The pages move out of the flow here, and only then are they framed, when their number is
    // final.
    SessionReportPages out{flow.take(), graphs};
    frame_pages(out.pages, input);
    return out;
}

QByteArray session_report_pdf(const SessionReportInput& input) {
    return pdf_of_pages(session_report_pages(input).pages,
                        {QStringLiteral("Informe de sesión"), input.program,
                         "No se pudo preparar el PDF del informe."});
}

void write_session_report(const std::filesystem::path& path, const SessionReportInput& input) {
    // Painting finishes before the file is touched, so a failure there writes nothing.
    const QByteArray bytes = session_report_pdf(input);
    write_file_atomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

namespace {

std::optional<ReportAxis> report_axis(const std::optional<MapAxis>& axis) {
    // A missing axis stays missing, and bin_label() then numbers the bins "R1", "C1" and so on.
    if (!axis) return std::nullopt;
    return ReportAxis{axis->name, axis->units, axis->values};
}

}  // namespace

// Takes over the samples but only points at the two maps, which the caller must keep alive for as
// long as the input is used. `channels` may be null and is read only during this call.
SessionReportInput session_report_input(const QString& program, std::vector<Sample> samples,
                                        const MapData& map_a, const MapData& map_b,
                                        const OutputChannelDefinition* channels) {
    SessionReportInput input;
    input.program = program;
    // The export time is fixed here, so the header and all footers show the same minute even if
    // the pages are built later.
    input.exported_at = QString::fromStdString(local_minute_text(std::time(nullptr)));
    input.samples = std::move(samples);
    input.map_a = &map_a;
    input.row_axis = report_axis(map_a.row_axis);
    input.col_axis = report_axis(map_a.col_axis);
    input.map_b = &map_b;
    // The session's values are named by the session itself: the definition loaded now may be
    // another one, or none, and lends only its units to the names it shares.
    const SampleChannels* named = nullptr;
    // The last sample alone decides which names the session has; earlier samples are not looked
    // at.
    if (!input.samples.empty() && input.samples.back().channels &&
        !input.samples.back().channels->names().empty())
        named = input.samples.back().channels.get();
    if (named) {
        // Every name is added, in order and without skipping, so that position i here is still
        // value i in the statistics.
        for (std::size_t i = 0; i < named->names().size(); ++i) {
            const std::string& name = named->names()[i];
            std::string unit;
            // The unit stays empty when no definition is loaded or it does not know the name.
            if (channels)
                if (const auto at = channels->index_of(name))
                    unit = channels->channels()[*at].units;
            input.extra_channels.push_back(
                {QString::fromStdString(name), QString::fromStdString(unit), named->decimals(i)});
        }
    } else if (channels && (input.samples.empty() || !input.samples.back().channels)) {
        // Reached only when there are no samples or the last one has no channel data. Channel data
        // with an empty list of names adds no rows at all. The empty last field states no
        // decimals, so channel_section() works them out from the readings.
        for (const OutputChannel& channel : channels->channels())
            input.extra_channels.push_back(
                {QString::fromStdString(channel.name), QString::fromStdString(channel.units), {}});
    }
    return input;
}

}  // namespace qz

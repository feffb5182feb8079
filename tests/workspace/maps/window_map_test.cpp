/*
 * Exercises the map editor as a user meets it: opening, viewing, hovering, saving, importing
 * tables from XML tunes and comparing two maps. The scripted dialogs hold a queue of answers for
 * each kind of question. An answer must be queued before the action that asks for it, and a
 * question with an empty queue counts as cancelled. Most tests start from the built-in "Base Map"
 * and then check map A, its name label, the status line and the current tab together. For a
 * refused or cancelled open, the point is that all of these stay as they were.
 */
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "maps/map_files.h"
#include "maps/tune/tune_import.h"
#include "support/temp_dir.h"
#include "widgets/map_grid_view.h"
#include "widgets/map_table_view.h"
#include "widgets/surface_canvas.h"
#include "widgets/tooltip.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

// The sample tunes are read in place. Tests that write to a file do so on a copy or a new file in
// a temporary directory.
const std::filesystem::path TUNES = std::filesystem::path(QZ_TEST_DATA_DIR) / "tunes";
// The fixed end of the hover line, so that the checks compare the whole text and spell out just
// the cell and its value.
const char* const HOVER_TAIL =
    " · Ajuste: cambia poco, compara AFR/MAP y guarda una copia antes de escribir";

// For handing a path to the scripted dialogs and the window, which take Qt strings.
QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The scripted dialogs, also noting how the table chooser was asked.
class ChooserDialogs : public test::FakeDialogs {
public:
    struct Asked {
        QString title;
        int selected;
    };
    // Grows with each question during a test and is not emptied between opens.
    std::vector<Asked> asked;

    std::optional<int> choose(const QString& title, const QStringList& items,
                              int selected) override {
        // Noted before the answer is looked up, so a cancelled question is recorded as well. The
        // items are not kept here because the base class records them in choices.
        asked.push_back({title, selected});
        return FakeDialogs::choose(title, items, selected);
    }
};

// Naming the dialog class here gives dialogs that type, so the tests can read asked without a
// cast.
class MapTabTest : public test::WindowTestWith<ChooserDialogs> {
protected:
    // Leave out the table when no chooser is expected. If one came up all the same, it would find
    // no answer and be cancelled, leaving map A unchanged.
    void open(const std::filesystem::path& path, std::optional<int> table = std::nullopt) {
        dialogs->open_answers.push_back(q(path));
        if (table) dialogs->choose_answers.push_back(table);
        map_editor()->open_map();
    }
    void move_pointer(QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
        // The first button argument is NoButton because a move is not caused by a button; those
        // held down go in buttons. A widget gets moves from outside its area while a button is
        // held, which is how the drags below are made.
        QMouseEvent event(QEvent::MouseMove, at, surface()->mapToGlobal(at), Qt::NoButton, buttons,
                          Qt::NoModifier);
        // sendEvent() returns after the event has been handled, so the hover line can be read on
        // the next line of a test.
        QApplication::sendEvent(surface(), &event);
    }
};

TEST_F(MapTabTest, StartsWithMapAIn3D) {
    EXPECT_EQ(label("map_name_label")->text(), "Base Map");
    ASSERT_TRUE(surface()->map_data());
    // The canvas and the window must agree from the start, without anything having been opened.
    EXPECT_EQ(surface()->map_data()->values, window->map_a().values);
    EXPECT_EQ(surface()->mode(), "3d");
    EXPECT_TRUE(widget<QRadioButton>("view_3d_radio")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("view_2d_radio")->isChecked());
    EXPECT_EQ(label("map_format_label")->text(), "MSQ compatible / BIN QZMB");
    // The tooltip is a child of the label it explains, so it is found from there and not by a name
    // of its own.
    const auto* note = label("map_format_label")->findChild<Tooltip*>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              "Pasa el ratón sobre la superficie para ver fila, columna, valor y una nota de "
              "ajuste.");
    EXPECT_EQ(button("open_map_button")->text(), "Abrir .MSQ / .BIN");
    EXPECT_EQ(button("save_map_button")->text(), "Guardar mapa");
    EXPECT_EQ(button("duplicate_map_button")->text(), "Duplicar mapa");

    // The start-up map shows its cells in the Tabla view, as an opened one does.
    widget<QRadioButton>("view_table_radio")->setChecked(true);
    const auto* table = widget<MapTableView>("map_table_view");
    EXPECT_EQ(table->map().values, window->map_a().values);
    const QAbstractItemModel* cells = table->grid()->model();
    ASSERT_EQ(cells->rowCount(), 16);
    ASSERT_EQ(cells->columnCount(), 16);
    // The last of the 16 × 16 cells has text, so the table is filled to its far corner and not
    // merely given the right size.
    EXPECT_FALSE(cells->index(15, 15).data().toString().isEmpty());
    EXPECT_EQ(label("map_name_label")->text(), "Base Map");  // still clean
}

TEST_F(MapTabTest, PointerMotionWritesTheHoverLine) {
    // A fixed size makes the pointer positions below mean known cells.
    surface()->resize(640, 480);
    const QString first = hover();
    move_pointer({320, 240});
    // The middle of the view is half of sixteen cells, index 8, and the line counts from 1: R9/C9.
    EXPECT_EQ(hover(), QString("Celda R9/C9 · valor 60.40") + HOVER_TAIL);
    // A position outside is held at the nearest edge: left of the view near the top gives the
    // first cell, and beyond the lower right corner gives the last.
    move_pointer({-5, 10}, Qt::LeftButton);  // dragged out of the view
    EXPECT_EQ(hover(), QString("Celda R1/C1 · valor 35.00") + HOVER_TAIL);
    move_pointer({700, 500}, Qt::LeftButton);
    EXPECT_EQ(hover(), QString("Celda R16/C16 · valor 92.00") + HOVER_TAIL);
    EXPECT_NE(hover(), first);

    // A map of two rows without columns leaves the line as it was.
    map_editor()->set_map(MapData("vacío", 2, 0));
    // There is no cell to name in such a map, so the pointer must neither change the text nor read
    // a value.
    move_pointer({10, 10});
    EXPECT_EQ(hover(), QString("Celda R16/C16 · valor 92.00") + HOVER_TAIL);
}

TEST_F(MapTabTest, ViewChoiceRedrawsAndLastsAcrossOpens) {
    test::TempDir dir;
    // A second map to open, so that a view kept from before can be told from one set afresh by the
    // open.
    save_map(MapData("Curvas", 3, 4), dir.file("curvas.msq"));
    widget<QRadioButton>("view_2d_radio")->setChecked(true);
    EXPECT_EQ(map_editor()->view(), MapView::curves_2d);
    EXPECT_EQ(surface()->mode(), "2d");
    open(dir.file("curvas.msq"));
    // Opening replaces the map but not the chosen view; without that rule the editor would fall
    // back to 3D here.
    EXPECT_EQ(surface()->mode(), "2d");
    EXPECT_EQ(surface()->map_data()->name, "Curvas");

    widget<QRadioButton>("view_3d_radio")->setChecked(true);
    EXPECT_EQ(map_editor()->view(), MapView::surface_3d);
    EXPECT_EQ(surface()->mode(), "3d");
    EXPECT_EQ(surface()->map_data()->name, "Curvas");
    // Setting the choice in code moves the radio buttons too.
    map_editor()->set_view(MapView::curves_2d);
    // The buttons follow the editor and not just the other way round, so the choice on screen
    // cannot differ from the view that is drawn.
    EXPECT_TRUE(widget<QRadioButton>("view_2d_radio")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("view_3d_radio")->isChecked());
}

TEST_F(MapTabTest, OpenReplacesMapANameAndTab) {
    test::TempDir dir;
    // Valid JSON with no name in it, which is why the map is called "Imported Map" below.
    test::write_file_bytes(dir.file("sin nombre.msq"), R"({"values": [[1, 2.5], [3, 4]]})");
    // The binary format does not carry the name, so the one given here is lost and the file's own
    // name, "Mi mapa", is used on opening.
    save_map(MapData("ignored in binary", 2, 3), dir.file("Mi mapa.bin"));
    const QString status_before = status();

    // No answer is queued, so the dialog is cancelled. The request is still recorded, which lets
    // the offered file types be checked.
    button("open_map_button")->click();  // cancelled
    ASSERT_EQ(dialogs->open_types.size(), 1u);
    EXPECT_EQ(dialogs->open_types[0][0].label, "Mapas MSQ/BIN");
    // Both spellings are listed because name patterns can be matched with regard to case.
    EXPECT_EQ(dialogs->open_types[0][0].pattern, "*.msq *.MSQ *.bin *.BIN");
    EXPECT_EQ(dialogs->open_types[0][1].label, "Todos");
    EXPECT_EQ(dialogs->open_types[0][1].pattern, "*.*");
    EXPECT_EQ(window->map_a().name, "Base Map");
    EXPECT_EQ(current_tab(), "PANEL EN VIVO");

    open(dir.file("sin nombre.msq"));
    EXPECT_EQ(window->map_a().name, "Imported Map");
    EXPECT_EQ(label("map_name_label")->text(), "Imported Map");
    EXPECT_EQ(surface()->map_data()->values, window->map_a().values);
    EXPECT_EQ(current_tab(), "EDITOR DE MAPAS");

    // Moves away from the editor first; otherwise the switch back to it by the open could not be
    // seen.
    tabs()->setCurrentWidget(log());
    open(dir.file("Mi mapa.bin"));
    EXPECT_EQ(label("map_name_label")->text(), "Mi mapa");
    EXPECT_EQ(window->map_a().rows, 2);
    EXPECT_EQ(window->map_a().cols, 3);
    EXPECT_EQ(current_tab(), "EDITOR DE MAPAS");
    // Our own formats leave the status line alone.
    EXPECT_EQ(status(), status_before);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(MapTabTest, UnreadableFileKeepsTheOldMap) {
    test::TempDir dir;
    // The same map as in the test above, but with its closing brace missing.
    test::write_file_bytes(dir.file("roto.msq"), R"({"values": [[1, 2.5], [3, 4]])");
    // A failed open must not bring the editor forward, so the test waits on another tab and finds
    // itself still there at the end.
    tabs()->setCurrentWidget(log());
    open(dir.file("roto.msq"));
    open(dir.file("no existe.msq"));
    // A damaged file and one that does not exist are reported alike, one box for each attempt.
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    for (const auto& box : dialogs->boxes) {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "Mapa no válido");
        EXPECT_FALSE(box.text.isEmpty());
    }
    EXPECT_EQ(window->map_a().name, "Base Map");
    EXPECT_EQ(label("map_name_label")->text(), "Base Map");
    EXPECT_EQ(surface()->map_data()->name, "Base Map");
    EXPECT_EQ(current_tab(), "REGISTRO Y ANÁLISIS");
}

// A definition or a log chosen as a map is named for what it is, with where it opens.
TEST_F(MapTabTest, DefinitionsAndLogsAreNotMaps) {
    const std::filesystem::path data(QZ_TEST_DATA_DIR);
    const struct {
        std::filesystem::path file;
        QString says;
    } cases[] = {
        {data / "definitions" / "speedy_little.ini", "es una definición de ECU, no un mapa"},
        {data / "logs" / "own_export.csv", "es un registro, no un mapa"},
    };
    for (const auto& c : cases) {
        // The cases share one window, so the boxes are emptied to let each case count from zero.
        dialogs->boxes.clear();
        open(c.file);
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].title, "Mapa no válido");
        EXPECT_TRUE(dialogs->boxes[0].text.contains(c.says))
            << dialogs->boxes[0].text.toStdString();
        // Checked within the loop, since either file could have replaced the map.
        EXPECT_EQ(window->map_a().name, "Base Map");
    }
}

TEST_F(MapTabTest, SaveWritesTheFormatOfTheExtension) {
    test::TempDir dir;
    // These values have exact binary forms, so after saving and reading back they can be compared
    // with plain equality.
    map_editor()->set_map(MapData("Guardado", 2, 2, {{1.5, 2.0}, {3.0, 4.25}}));
    const QString shown_name = label("map_name_label")->text();
    // Cancelled again: the suggested extension and the two formats on offer can be checked without
    // writing anything.
    button("save_map_button")->click();  // cancelled
    ASSERT_EQ(dialogs->save_requests.size(), 1u);
    EXPECT_EQ(dialogs->save_requests[0].first, ".msq");
    const auto& types = dialogs->save_requests[0].second;
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].label, "QZ Motor MSQ");
    EXPECT_EQ(types[0].pattern, "*.msq");
    EXPECT_EQ(types[1].label, "QZ Motor BIN");
    EXPECT_EQ(types[1].pattern, "*.bin");

    // The extension chooses the format whatever its case: ".BIN" gives the binary one, recognised
    // by its first four bytes.
    dialogs->save_answers.push_back(q(dir.file("copia.BIN")));
    map_editor()->save_map();
    EXPECT_EQ(status(), "MAPA GUARDADO · copia.BIN");
    EXPECT_EQ(test::read_file_bytes(dir.file("copia.BIN")).substr(0, 4), "QZMB");

    // A name without an extension becomes an .msq file, and the status line shows the name really
    // written.
    dialogs->save_answers.push_back(q(dir.file("sin extension")));
    map_editor()->save_map();
    EXPECT_EQ(status(), "MAPA GUARDADO · sin extension.msq");
    const MapData back = load_map(dir.file("sin extension.msq"));
    EXPECT_EQ(back.name, "Guardado");
    EXPECT_EQ(back.values, window->map_a().values);
    // Saving changes neither the name label nor the tab.
    EXPECT_EQ(label("map_name_label")->text(), shown_name);
    EXPECT_EQ(current_tab(), "PANEL EN VIVO");
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(MapTabTest, RefusedSavesShowABoxAndKeepTheStatus) {
    test::TempDir dir;
    const QString status_before = status();
    const std::filesystem::path tune = dir.file("mi_tune.msq");
    // The save is aimed at a copy of a real tune, and its bytes are kept to show that the refusal
    // left it untouched.
    std::filesystem::copy_file(TUNES / "base_tune.msq", tune);
    const std::string tune_bytes = test::read_file_bytes(tune);

    // Two answers for the two saves below, taken in this order: a folder that does not exist, then
    // the tune.
    dialogs->save_answers.push_back(q(dir.file("no/such/folder/mapa.msq")));
    dialogs->save_answers.push_back(q(tune));
    map_editor()->save_map();
    map_editor()->save_map();
    // A cell that single precision cannot hold: the binary format refuses the map.
    map_editor()->set_map(MapData("ancho", 1, 2, {{1.0, 1e300}}));
    // Single precision ends near 3.4e38, far below 1e300, though the value is an ordinary one in
    // double precision.
    dialogs->save_answers.push_back(q(dir.file("ancho.bin")));
    map_editor()->save_map();

    ASSERT_EQ(dialogs->boxes.size(), 3u);
    for (const auto& box : dialogs->boxes) {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "No se pudo guardar");
        EXPECT_FALSE(box.text.isEmpty());
    }
    // The second box belongs to the tune. It has its own message, since the path could be written
    // but the file would lose everything but one table.
    EXPECT_EQ(dialogs->boxes[1].text, TUNE_OVERWRITE_REFUSED_MESSAGE);
    EXPECT_EQ(test::read_file_bytes(tune), tune_bytes);
    // The refusal leaves no half-written file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ancho.bin")));
    EXPECT_EQ(status(), status_before);

    // Our own JSON map may be replaced.
    save_map(MapData("vieja"), dir.file("propio.msq"));
    dialogs->save_answers.push_back(q(dir.file("propio.msq")));
    // The same map that the binary format refused is written here, because JSON can hold 1e300.
    map_editor()->save_map();
    EXPECT_EQ(load_map(dir.file("propio.msq")).name, "ancho");
}

TEST_F(MapTabTest, SidePanelKeepsItsWidth) {
    // The layout settles real widths once the window is shown; before that the panel's width would
    // mean nothing.
    window->show();
    for (const char* name :
         {"Corto", "Un nombre de mapa muy largo que ocupa varias líneas en el panel"}) {
        label("map_name_label")->setText(name);
        // Lets the layout react to the new text before the width is read.
        QApplication::processEvents();
        EXPECT_EQ(widget<QWidget>("map_panel")->width(), 240) << name;
    }
}

// Tables of XML tune files.

TEST_F(MapTabTest, TuneTableChosenIntoMapA) {
    tabs()->setCurrentWidget(widget<QWidget>("manual_tab"));
    open(TUNES / "base_tune.msq", 1);
    ASSERT_EQ(dialogs->choices.size(), 1u);
    // Each entry gives the name, rows by columns and the unit. The one-column entries are the axes
    // and curves of the tune, which can be opened as maps too.
    EXPECT_EQ(dialogs->choices[0],
              QStringList({"veTable · 16×16 %", "afrTable · 12×12 AFR", "rpmBins · 16×1 RPM",
                           "mapBins · 16×1 kPa", "cltBins · 6×1 °C"}));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].title, "Elige la tabla del tune");
    // The chooser suggested veTable; the scripted answer took the second entry all the same.
    EXPECT_EQ(dialogs->asked[0].selected, 0);

    EXPECT_EQ(window->map_a().name, "base_tune · afrTable");
    EXPECT_EQ(window->map_a().rows, 12);
    EXPECT_EQ(window->map_a().cols, 12);
    // A cell from the first row and one from the last corner, so swapped rows and columns or a
    // shifted table would show.
    EXPECT_EQ(window->map_a().values[0][1], 15.4);
    EXPECT_EQ(window->map_a().values[11][11], 12.2);
    EXPECT_EQ(label("map_name_label")->text(), "base_tune · afrTable");
    EXPECT_EQ(status(), "TUNE IMPORTADO · QZ-Test 2024.1 · afrTable");
    EXPECT_EQ(surface()->map_data()->values, window->map_a().values);
    EXPECT_EQ(current_tab(), "EDITOR DE MAPAS");
    EXPECT_TRUE(dialogs->boxes.empty());

    // Cancelling the chooser changes nothing.
    const QString status_before = status();
    tabs()->setCurrentWidget(log());
    // The file is chosen but no table is, so the cancel falls between the two questions, after the
    // tune has been read.
    dialogs->open_answers.push_back(q(TUNES / "base_tune.msq"));
    map_editor()->open_map();
    EXPECT_EQ(dialogs->choices.size(), 2u);
    EXPECT_EQ(window->map_a().name, "base_tune · afrTable");
    EXPECT_EQ(status(), status_before);
    EXPECT_EQ(current_tab(), "REGISTRO Y ANÁLISIS");
    EXPECT_TRUE(dialogs->boxes.empty());
}

// The chooser lists tables, then curves, with the fuel (VE) table preselected; a tune opened
// under another firmware's definition warns, naming both signatures.
TEST_F(MapTabTest, ChooserGroupsAndSignatureWarning) {
    const std::filesystem::path definitions =
        std::filesystem::path(QZ_TEST_DATA_DIR) / "definitions";
    // The first definition carries the tune's own signature, the second that of another firmware.
    const struct {
        const char* definition;
        bool warned;
    } cases[] = {{"table_editor.ini", false}, {"speedy_little.ini", true}};
    for (const auto& c : cases) {
        // Loaded before the tune, because the two signatures are compared when the tune is opened.
        ASSERT_TRUE(window->load_definition_file(q(definitions / c.definition)));
        dialogs->boxes.clear();
        dialogs->choices.clear();
        dialogs->choice_groups.clear();
        dialogs->choice_selected.clear();
        open(TUNES / "base_tune.msq", 0);
        ASSERT_EQ(dialogs->choice_groups.size(), 1u);
        // The groups run parallel to the entries: two tables and three one-column curves.
        EXPECT_EQ(dialogs->choice_groups[0],
                  QStringList({"Tablas", "Tablas", "Curvas", "Curvas", "Curvas"}));
        EXPECT_EQ(dialogs->choice_selected[0], 0) << c.definition;  // veTable, whatever its title
        // Checked for both cases before they part: the warning about another firmware does not
        // stop the import.
        EXPECT_EQ(window->map_a().name, "base_tune · veTable");
        if (!c.warned) {
            EXPECT_TRUE(dialogs->boxes.empty()) << c.definition;
            continue;
        }
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].title, "Firma distinta");
        EXPECT_TRUE(dialogs->boxes[0].text.contains("«QZ-Test 2024.1»"));
        EXPECT_TRUE(dialogs->boxes[0].text.contains("«speedy 2026.04»"));
    }
}

// A definition of another version of the tune's firmware gives the tables their titles only at the
// tuner's word, and then a strip naming both versions stays over the map.
TEST_F(MapTabTest, AnotherFirmwareVersionAsksAndLeavesAStrip) {
    test::TempDir dir;
    const std::filesystem::path definitions =
        std::filesystem::path(QZ_TEST_DATA_DIR) / "definitions";
    std::string ini = test::read_file_bytes(definitions / "table_editor.ini");
    // Changes the last digit of the signature alone; 16 is the length of the quoted text with its
    // quotes. If the text were not found, replace() would throw and the test would fail instead of
    // passing on an unchanged definition.
    ini.replace(ini.find("\"QZ-Test 2024.1\""), 16, "\"QZ-Test 2024.2\"");
    test::write_file_bytes(dir.file("nearby.ini"), ini);
    ASSERT_TRUE(window->load_definition_file(q(dir.file("nearby.ini"))));
    auto* strip = widget<QLabel>("map_definition_warning");
    // Refused first and accepted second, so the strip is seen hidden after an import before it is
    // seen shown.
    for (const bool accepted : {false, true}) {
        dialogs->confirm_answers.push_back(accepted);
        open(TUNES / "base_tune.msq", 0);
        // isHidden() asks about the strip itself. isVisible() would be false in both cases, as
        // this test never shows the window.
        EXPECT_EQ(strip->isHidden(), !accepted);
    }
    // Asked at both opens: the first refusal is not remembered.
    ASSERT_EQ(dialogs->confirm_questions.size(), 2u);
    EXPECT_TRUE(dialogs->confirm_questions[0].startsWith("Usar esta definición de todos modos"));
    EXPECT_TRUE(strip->text().contains("«QZ-Test 2024.1»"));
    EXPECT_TRUE(strip->text().contains("«QZ-Test 2024.2»"));
    EXPECT_TRUE(dialogs->boxes.empty());
}

// "Guardar" on unsaved edits of a tune's table writes a tune copy, and the question comes once.
TEST_F(MapTabTest, SavingBeforeAnotherOpenWritesTheTuneCopyAskedOnce) {
    test::TempDir dir;
    open(TUNES / "base_tune.msq", 1);
    widget<MapTableView>("map_table_view")->select({0, 0, 0, 0});
    // Adds 1 to the one selected cell, which is what makes the map count as modified.
    ASSERT_TRUE(widget<MapTableView>("map_table_view")->add_to_selection(1));
    // Four answers for one open_map() call: save the edits, where to, which file to open next and
    // which table of it. Each kind has its own queue, so the order of these lines does not matter.
    dialogs->unsaved_answers.push_back(UnsavedAnswer::save);
    dialogs->save_answers.push_back(q(dir.file("copia.msq")));
    dialogs->open_answers.push_back(q(TUNES / "base_tune.msq"));
    dialogs->choose_answers.push_back(0);
    map_editor()->open_map();
    // Choosing the file and then the table are two steps, yet the question about the edits belongs
    // to the whole open and comes once.
    EXPECT_EQ(dialogs->unsaved_questions.size(), 1u);
    ASSERT_FALSE(dialogs->save_requests.empty());
    EXPECT_EQ(dialogs->save_requests.back().first, ".msq");
    // An .msq file may hold JSON or XML. Edits of a tune's table must stay a tune, so the copy is
    // checked by its content.
    EXPECT_TRUE(is_xml_tune_file(dir.file("copia.msq")));
    EXPECT_EQ(window->map_a().name, "base_tune · veTable");

    // "Descartar" is asked once too, though the edits stay until the new map replaces them.
    widget<MapTableView>("map_table_view")->select({0, 0, 0, 0});
    ASSERT_TRUE(widget<MapTableView>("map_table_view")->add_to_selection(1));
    // The answered question from the first part is dropped so that the count below starts from
    // zero.
    dialogs->unsaved_questions.clear();
    dialogs->unsaved_answers.push_back(UnsavedAnswer::discard);
    dialogs->open_answers.push_back(q(TUNES / "base_tune.msq"));
    dialogs->choose_answers.push_back(1);
    map_editor()->open_map();
    EXPECT_EQ(dialogs->unsaved_questions.size(), 1u);
    EXPECT_EQ(window->map_a().name, "base_tune · afrTable");
}

TEST_F(MapTabTest, TuneWithOneTableNeedsNoChoice) {
    test::TempDir dir;
    // Any extension: the content makes it a tune.
    const auto file = dir.file("solo.bin");
    // The blank line and the spaces before the first tag are deliberate: recognising a tune must
    // look past them. There is no signature in the text, which the status line reports as "firma
    // no declarada".
    test::write_file_bytes(file,
                           "\n  <msq><page><constant name=\"idleTarget\" rows=\"1\" cols=\"3\">"
                           "800 850 900</constant></page></msq>");
    open(file);
    // With a single table there is nothing to ask, so it is taken directly.
    EXPECT_TRUE(dialogs->choices.empty());
    EXPECT_EQ(window->map_a().name, "solo · idleTarget");
    EXPECT_EQ(window->map_a().values, (std::vector<std::vector<double>>{{800, 850, 900}}));
    EXPECT_EQ(status(), "TUNE IMPORTADO · firma no declarada · idleTarget");
}

TEST_F(MapTabTest, TuneFilesThatGiveNoMap) {
    struct Case {
        const char* file;
        // Compared as a beginning, because the XML message goes on with details of the error.
        QString starts;
    };
    const Case cases[] = {
        {"broken.msq", "El tune no es un XML válido: "},
        {"no_tables.msq", TUNE_NO_TABLES_MESSAGE},
        {"missing_cell.msq", TUNE_NO_TABLES_MESSAGE},
    };
    const QString status_before = status();
    for (const Case& c : cases) {
        dialogs->boxes.clear();
        // No table is queued: none of these files may get as far as the chooser, which is checked
        // after the loop.
        open(TUNES / c.file);
        ASSERT_EQ(dialogs->boxes.size(), 1u) << c.file;
        EXPECT_EQ(dialogs->boxes[0].title, "Mapa no válido") << c.file;
        EXPECT_TRUE(dialogs->boxes[0].text.startsWith(c.starts))
            << dialogs->boxes[0].text.toStdString();
    }
    dialogs->boxes.clear();
    open(TUNES / "broken.msq");
    // The message must lead the user to the damaged line. The column is left open in the check.
    EXPECT_TRUE(dialogs->boxes[0].text.contains("en la línea 7, columna "))
        << dialogs->boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs->choices.empty());
    EXPECT_EQ(window->map_a().name, "Base Map");
    EXPECT_EQ(status(), status_before);
}

TEST_F(MapTabTest, JsonMapNamedLikeATuneIsStillJson) {
    // The map's name contains "<msq>", so looking for that tag anywhere in the file would take
    // this JSON map for a tune.
    open(TUNES / "json_map.msq");
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(dialogs->choices.empty());
    EXPECT_EQ(window->map_a().name, "<msq> en el nombre");
    EXPECT_EQ(window->map_a().values,
              (std::vector<std::vector<double>>{{35.0, 38.3}, {37.2, 40.5}}));
}

TEST_F(MapTabTest, TwoTunesComparedCellByCell) {
    open(TUNES / "base_tune.msq", 0);
    dialogs->open_answers.push_back(q(TUNES / "changed_tune.msq"));
    // Map B goes through the same file dialog and table chooser as map A, so it needs both answers
    // as well.
    dialogs->choose_answers.push_back(0);
    compare()->load_map_b();
    EXPECT_EQ(window->map_b().name, "changed_tune · veTable");
    EXPECT_EQ(label("diff_summary")->text(), "Mapa B: changed_tune · veTable");
    EXPECT_EQ(status(), "TUNE IMPORTADO · QZ-Test 2024.1 · veTable");

    compare()->compare_maps();
    const QAbstractItemModel* model = widget<QTableView>("diff_table")->model();
    std::vector<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        // Four columns: the cell, map A's value, map B's value and the difference.
        for (int c = 0; c < 4; ++c) row << model->index(r, c).data().toString();
        rows.push_back(row);
    }
    // The difference is B minus A: 31.50 − 30.00 is +1.50 and 99.90 − 105.00 is −5.10. The whole
    // list is compared, so the equal cells of the 16 × 16 tables must not appear.
    EXPECT_EQ(rows, (std::vector<QStringList>{{"R1 / C1", "30.00", "31.50", "+1.50"},
                                              {"R6 / C8", "58.00", "72.00", "+14.00"},
                                              {"R16 / C16", "105.00", "99.90", "-5.10"}}));
    // The largest change is the one at R6 / C8, 72.00 − 58.00.
    EXPECT_EQ(label("diff_summary")->text(), "3 celdas diferentes · máximo 14.00");

    // A broken tune as map B keeps the one loaded.
    dialogs->open_answers.push_back(q(TUNES / "broken.msq"));
    compare()->load_map_b();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Mapa no válido");
    // The file is read completely before map B is replaced, so a failure leaves the earlier one
    // ready for comparison.
    EXPECT_EQ(window->map_b().name, "changed_tune · veTable");
}

}  // namespace
}  // namespace qz

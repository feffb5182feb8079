// The TUNE tab inside the window: a whole tune opened with the loaded definition, edited, saved
// whole with a restore point, and compared.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <algorithm>
#include <set>

#include "maps/tune/tune_store.h"
#include "support/temp_dir.h"
#include "telemetry/sample_channels.h"
#include "text/number_format.h"
#include "widgets/map_grid_view.h"
#include "widgets/map_table_view.h"
#include "widgets/palette.h"
#include "widgets/tool_strip.h"
#include "workspace/app/qt_translation.h"
#include "workspace/common/window_fixture.h"
#include "workspace/session/definition_state.h"
#include "workspace/tune/tune_tab.h"

namespace qz {
namespace {

const std::filesystem::path DATA = std::filesystem::path(QZ_TEST_DATA_DIR);

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class TuneWindowTest : public test::WindowTest {
protected:
    void SetUp() override {
        test::WindowTest::SetUp();
        std::filesystem::copy_file(DATA / "tunes" / "whole_tune.msq", tune_file);
    }

    QAction* action(const QString& text) const {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == text) return a;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    TuneTab* tune_tab() const { return widget<TuneTab>("tune_tab"); }
    TuneModel& tune() const { return *tune_tab()->tune(); }

    // Loads the little definition and opens the tune through Archivo.
    void open_with_definition() {
        ASSERT_TRUE(window->load_definition_file(q(DATA / "definitions" / "tune_little.ini")));
        dialogs->open_answers.push_back(q(tune_file));
        action("Abrir tune…")->trigger();
        ASSERT_NE(tune_tab()->tune(), nullptr);
    }

    test::TempDir dir;
    std::filesystem::path tune_file = dir.file("motor.msq");
};

TEST_F(TuneWindowTest, AWholeTuneIsEditedSavedWithARestorePointAndComparedWithIt) {
    open_with_definition();
    EXPECT_EQ(current_tab(), "TUNE");
    EXPECT_TRUE(tune().has_definition());
    ASSERT_NE(tune().find("veTable")->definition, std::nullopt);

    // Two tables, a curve and a setting.
    tune().set_number("veTable", 5, 48);
    tune().set_number("injAng", 0, 360);
    tune().set_number("wueRates", 1, 140);
    tune().set_number("hardRevLimit", 0, 7200);
    const std::set<std::string> edited = {"veTable", "injAng", "wueRates", "hardRevLimit"};

    // Saved over the file it came from: the file as it was becomes a restore point; the note
    // describes the version saved now and stays with it.
    dialogs->save_answers.push_back(q(tune_file));
    dialogs->text_answers.push_back("más avance");
    action("Guardar tune completo como…")->trigger();
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes.front().text.toStdString();
    ASSERT_EQ(dialogs->text_questions.size(), 1u);
    const std::vector<RestorePoint> points = list_restore_points(tune_file);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].note, "");
    EXPECT_EQ(current_note(tune_file), "más avance");
    TuneModel saved = TuneModel::read_file(tune_file);
    EXPECT_EQ(saved.find("veTable")->numbers[5], 48);
    EXPECT_EQ(saved.find("hardRevLimit")->numbers[0], 7200);

    action("Puntos de restauración…")->trigger();
    auto* list = widget<QTableWidget>("restore_points_table");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text().toStdString(), points[0].date);
    EXPECT_EQ(list->item(0, 1)->text(), "—");
    std::set<std::string> listed;
    for (const QString& name : list->item(0, 2)->text().split(", "))
        listed.insert(name.toStdString());
    EXPECT_EQ(listed, edited);

    widget<QPushButton>("restore_point_compare")->click();
    auto* comparison = widget<QTreeWidget>("tune_comparison");
    ASSERT_NE(comparison, nullptr);
    const struct {
        const char* name;
        QString change;   // old → new of a single value
        QString cells;    // cells changed of a table or curve
        QString largest;  // largest difference
    } expected[] = {
        {"hardRevLimit", "7000 → 7200", "", "200.0"},
        {"wueRates", "", "1", "10.0"},
        {"injAng", "", "1", "5.0"},
        {"veTable", "", "1", "3.0"},
    };
    ASSERT_EQ(comparison->topLevelItemCount(), 4);  // nothing only in one of them
    for (const auto& e : expected) {
        const QList<QTreeWidgetItem*> found = comparison->findItems(e.name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << e.name;
        EXPECT_EQ(found[0]->text(1), e.change) << e.name;
        EXPECT_EQ(found[0]->text(2), e.cells) << e.name;
        EXPECT_EQ(found[0]->text(3), e.largest) << e.name;
    }
    const QTreeWidgetItem* ve = comparison->findItems("veTable", Qt::MatchExactly).front();
    ASSERT_EQ(ve->childCount(), 1);
    EXPECT_EQ(ve->child(0)->text(0), "fila 2, columna 2");
    EXPECT_EQ(ve->child(0)->text(1), "45.0 → 48.0");
    // Beside the list, the largest table that differs as a heat map of B − A.
    auto* heat = widget<QTableWidget>("tune_comparison_heat_map");
    ASSERT_EQ(heat->rowCount(), 4);
    ASSERT_EQ(heat->columnCount(), 4);
    EXPECT_EQ(heat->item(1, 1)->text(), "+3.0");
    EXPECT_EQ(heat->item(1, 1)->background().color(), COLORS.red.qcolor());
    EXPECT_EQ(heat->item(0, 0)->text(), "");

    // Opening the restore point brings back the tune as it was.
    widget<QPushButton>("restore_point_open")->click();
    EXPECT_EQ(tune().find("veTable")->numbers[5], 45);
    EXPECT_TRUE(tune().has_definition());
    EXPECT_TRUE(dialogs->boxes.empty());
}

// The tune opened against the loaded definition gives the live channels that read its constants.
TEST_F(TuneWindowTest, TheOpenTuneFeedsTheChannelsThatReadItsConstants) {
    open_with_definition();
    const auto* state = window->findChild<DefinitionState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->channels_from_tune());
    std::vector<double> values;
    state->output_channels()->decode(std::vector<std::uint8_t>{0xB8, 0x0B, 147, 0}, 0.0, values);
    EXPECT_EQ(values[*state->output_channels()->index_of("lambda1")], 1.0);  // 14.7 / 14.7
    EXPECT_EQ(values[*state->output_channels()->index_of("revMargin")], 4000);
}

TEST_F(TuneWindowTest, TwoTunesSideBySideShowWhatOnlyOneHolds) {
    dialogs->open_answers.push_back(q(DATA / "tunes" / "base_tune.msq"));
    dialogs->open_answers.push_back(q(tune_file));
    action("Comparar tunes…")->trigger();
    auto* comparison = widget<QTreeWidget>("tune_comparison");
    ASSERT_NE(comparison, nullptr);
    const QList<QTreeWidgetItem*> only_a =
        comparison->findItems("Solo en base_tune.msq", Qt::MatchExactly);
    const QList<QTreeWidgetItem*> only_b =
        comparison->findItems("Solo en motor.msq", Qt::MatchExactly);
    ASSERT_EQ(only_b.size(), 1);
    EXPECT_GT(only_b[0]->childCount(), 0);
    std::vector<QString> names;
    for (int i = 0; i < only_b[0]->childCount(); ++i) names.push_back(only_b[0]->child(i)->text(0));
    EXPECT_NE(std::find(names.begin(), names.end(), "injAng"), names.end());
    EXPECT_EQ(only_a.size(), 1);
    // The same value in both is no difference.
    EXPECT_TRUE(comparison->findItems("reqFuel", Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(TuneWindowTest, ADefinitionOfAnotherFirmwareIsNamedAndLeftOut) {
    std::string other = test::read_file_bytes(DATA / "definitions" / "tune_little.ini");
    other.replace(other.find("\"qz tune 1.0\""), 13, "\"otra 2.0\"");
    test::write_file_bytes(dir.file("otra.ini"), other);
    ASSERT_TRUE(window->load_definition_file(q(dir.file("otra.ini"))));
    dialogs->open_answers.push_back(q(tune_file));
    action("Abrir tune…")->trigger();
    ASSERT_NE(tune_tab()->tune(), nullptr);
    EXPECT_FALSE(tune().has_definition());
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_TRUE(dialogs->boxes[0].text.contains("«qz tune 1.0»"));
    EXPECT_TRUE(dialogs->boxes[0].text.contains("«otra 2.0»"));
}

// A definition's signature with a trailing blank is the tune's own; another version of the same
// firmware is used once the tuner says so, with a lasting strip naming both versions and the
// values left read-only; declined, the tune opens without it.
TEST_F(TuneWindowTest, AnotherVersionOfTheFirmwareIsUsedAtTheTunersWord) {
    const std::string ini = test::read_file_bytes(DATA / "definitions" / "tune_little.ini");
    const auto variant = [&](const std::string& signature, const char* file) {
        std::string bytes = ini;
        bytes.replace(bytes.find("\"qz tune 1.0\""), 13, "\"" + signature + "\"");
        test::write_file_bytes(dir.file(file), bytes);
        return q(dir.file(file));
    };
    auto* strip = widget<QLabel>("tune_definition_warning");

    ASSERT_TRUE(window->load_definition_file(variant("qz tune 1.0 ", "padded.ini")));
    dialogs->open_answers.push_back(q(tune_file));
    action("Abrir tune…")->trigger();
    EXPECT_TRUE(tune().has_definition());
    EXPECT_TRUE(dialogs->confirm_questions.empty());
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(strip->isHidden());

    ASSERT_TRUE(window->load_definition_file(variant("qz tune 1.1", "nearby.ini")));
    for (const bool accepted : {false, true}) {
        dialogs->confirm_questions.clear();
        dialogs->confirm_answers.push_back(accepted);
        dialogs->open_answers.push_back(q(tune_file));
        action("Abrir tune…")->trigger();
        ASSERT_EQ(dialogs->confirm_questions.size(), 1u);
        EXPECT_TRUE(
            dialogs->confirm_questions[0].startsWith("Usar esta definición de todos modos"));
        EXPECT_EQ(tune().has_definition(), accepted);
        EXPECT_EQ(strip->isHidden(), !accepted);
    }
    EXPECT_TRUE(strip->text().contains("«qz tune 1.0»"));
    EXPECT_TRUE(strip->text().contains("«qz tune 1.1»"));
    EXPECT_TRUE(strip->text().contains("oldTrim"));
    EXPECT_TRUE(strip->text().contains("aliasText"));
    EXPECT_TRUE(dialogs->boxes.empty());
    // The unmatched value is shown greyed; a matched one edits.
    ASSERT_TRUE(tune_tab()->open_item("oldTrim"));
    EXPECT_FALSE(widget<QLineEdit>("tune_value_oldTrim")->isEnabled());
    ASSERT_TRUE(tune_tab()->open_item("reqFuel"));
    EXPECT_TRUE(widget<QLineEdit>("tune_value_reqFuel")->isEnabled());
    // The strip stays while the tune does.
    tabs()->setCurrentIndex(0);
    tabs()->setCurrentWidget(tune_tab());
    EXPECT_FALSE(strip->isHidden());
}

// A damaged tune is described in our words, with Qt's Spanish translation loaded as the program
// loads it: where the file ends too soon or holds a character that cannot be.
TEST_F(TuneWindowTest, DamagedTunesAreDescribedInOurWords) {
    QTranslator* spanish = install_qt_spanish(*QCoreApplication::instance());
    const struct {
        std::string bytes;
        const char* says;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<msq>\n<page>\n<constant name=\"a\">1</constant>\n",
         "el archivo se corta en la línea 5"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<msq>\n<a>\xFF\xFE</a></msq>",
         "carácter no válido en la línea 3"},
    };
    for (const auto& c : cases) {
        test::write_file_bytes(tune_file, c.bytes);
        dialogs->boxes.clear();
        dialogs->open_answers.push_back(q(tune_file));
        action("Abrir tune…")->trigger();
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_TRUE(dialogs->boxes[0].text.contains(QString::fromUtf8(c.says)))
            << dialogs->boxes[0].text.toStdString();
    }
    if (spanish) QCoreApplication::removeTranslator(spanish);
    delete spanish;
}

// Every number shows at its value's digits from the moment the tune opens; leaving a field as it
// shows changes nothing, and saving the untouched tune writes the same bytes.
TEST_F(TuneWindowTest, NumbersShowAtTheirDigitsAndUntouchedValuesStayAsWritten) {
    const std::string before = test::read_file_bytes(tune_file);
    open_with_definition();
    const struct {
        const char* name;
        const char* shown;
    } fields[] = {{"injOpen", "1.000"}, {"hardRevLimit", "7000"}, {"reqFuel", "8.5"}};
    for (const auto& f : fields) {
        ASSERT_TRUE(tune_tab()->open_item(f.name));
        auto* line = widget<QLineEdit>(("tune_value_" + std::string(f.name)).c_str());
        ASSERT_NE(line, nullptr) << f.name;
        EXPECT_EQ(line->text(), f.shown) << f.name;
        emit line->editingFinished();
    }
    ASSERT_TRUE(tune_tab()->open_item("wueRates"));
    auto* grid = widget<QTableWidget>("tune_grid_wueRates");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->item(0, 0)->text(), "180");
    EXPECT_FALSE(tune().modified());
    dialogs->save_answers.push_back(q(tune_file));
    dialogs->text_answers.push_back("");
    action("Guardar tune completo como…")->trigger();
    EXPECT_EQ(test::read_file_bytes(tune_file), before);
}

// The note is asked only when a restore point is made, and it goes with the version it describes:
// a save to a new file asks nothing; the next save over it keeps that version with its note.
TEST_F(TuneWindowTest, ANoteGoesWithTheVersionItDescribes) {
    open_with_definition();
    const std::filesystem::path copy = dir.file("copia.msq");
    tune().set_number("veTable", 5, 48);
    dialogs->save_answers.push_back(q(copy));
    action("Guardar tune completo como…")->trigger();
    EXPECT_TRUE(dialogs->text_questions.empty());
    EXPECT_TRUE(list_restore_points(copy).empty());

    tune().set_number("veTable", 5, 50);
    dialogs->save_answers.push_back(q(copy));
    dialogs->text_answers.push_back("ve a 50");
    action("Guardar tune completo como…")->trigger();
    tune().set_number("veTable", 5, 52);
    dialogs->save_answers.push_back(q(copy));
    dialogs->text_answers.push_back("ve a 52");
    action("Guardar tune completo como…")->trigger();
    ASSERT_EQ(dialogs->text_questions.size(), 2u);
    const std::vector<RestorePoint> points = list_restore_points(copy);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].note, "");  // the version of 48 had none
    EXPECT_EQ(points[1].note, "ve a 50");
    EXPECT_EQ(TuneModel::read_file(points[1].file).find("veTable")->numbers[5], 50);
    EXPECT_EQ(current_note(copy), "ve a 52");
}

// Tables are compared on their bins: rows and columns named by bin values with their units; when
// B's bins differ it is read at A's bins and the heat map says "Ejes distintos".
TEST_F(TuneWindowTest, ComparisonsGoByBins) {
    ASSERT_TRUE(window->load_definition_file(q(DATA / "definitions" / "tune_little.ini")));
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string moved = replaced(
        replaced(test::read_file_bytes(tune_file), "     30.0\n     60.0\n     90.0\n     100.0",
                 "     20.0\n     40.0\n     60.0\n     80.0"),
        "     30.0 35.0", "     38.0 35.0");
    test::write_file_bytes(dir.file("movido.msq"), moved);
    for (const bool same_bins : {true, false}) {
        dialogs->open_answers.push_back(q(tune_file));
        dialogs->open_answers.push_back(q(same_bins ? tune_file : dir.file("movido.msq")));
        if (same_bins) {
            // The same tune with one cell changed: no word about the axes.
            test::write_file_bytes(
                dir.file("uno.msq"),
                replaced(test::read_file_bytes(tune_file), "     30.0 35.0", "     38.0 35.0"));
            dialogs->open_answers.back() = q(dir.file("uno.msq"));
        }
        action("Comparar tunes…")->trigger();
        auto* heat = widget<QTableWidget>("tune_comparison_heat_map");
        ASSERT_NE(heat, nullptr);
        ASSERT_EQ(heat->columnCount(), 4);
        EXPECT_EQ(heat->horizontalHeaderItem(0)->text(), "800 RPM");
        EXPECT_EQ(heat->verticalHeaderItem(3)->text(), "100 kPa");
        auto* axes = widget<QLabel>("tune_comparison_axes");
        EXPECT_EQ(axes->isHidden(), same_bins);
        if (!same_bins) {
            EXPECT_TRUE(axes->text().startsWith("Ejes distintos"));
            // B's 75.55 sits at 80 kPa; read at A's 100 kPa row it is held at its edge.
            EXPECT_EQ(heat->item(3, 3)->text(), "");
            EXPECT_NE(heat->item(1, 0)->text(), "");
        } else {
            EXPECT_EQ(heat->item(0, 0)->text(), "+8.0");
        }
    }
}

TEST_F(TuneWindowTest, UndoAndRedoKeysReachTheTuneWhileItsTabIsInFront) {
    open_with_definition();
    tune().set_number("veTable", 5, 48);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    tabs()->setCurrentWidget(tune_tab());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tune().find("veTable")->numbers[5], 45);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(tune().find("veTable")->numbers[5], 48);
    // Elsewhere the keys leave the tune alone.
    tabs()->setCurrentIndex(0);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tune().find("veTable")->numbers[5], 48);
}

// The little tune with a 16 × 16 VE table on 16 rpm and 16 kPa bins, as full-size tables are.
void write_wide_tune(const std::filesystem::path& ini, const std::filesystem::path& msq) {
    std::string definition = test::read_file_bytes(DATA / "definitions" / "tune_little.ini");
    const auto swap = [](std::string& text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    swap(definition, "pageSize       = 64, 96", "pageSize       = 64, 320");
    swap(definition, "U08,   0, [4x4]", "U08,   0, [16x16]");
    swap(definition, "U08,  16, [4],   \"RPM\"", "U08, 256, [16],  \"RPM\"");
    swap(definition, "U08,  20, [4],   \"kPa\"", "U08, 272, [16],  \"kPa\"");
    swap(definition, "U08,  24, \"ms\"", "U08, 288, \"ms\"");
    test::write_file_bytes(ini, definition);

    std::string tune = test::read_file_bytes(DATA / "tunes" / "whole_tune.msq");
    const std::size_t from = tune.find("  <constant cols=\"4\" digits=\"1\" name=\"veTable\"");
    const std::size_t to = tune.find("</page>", from);
    ASSERT_NE(from, std::string::npos);
    std::string wide =
        "  <constant cols=\"16\" digits=\"0\" name=\"veTable\" rows=\"16\" units=\"%\">\n";
    for (int r = 0; r < 16; ++r) {
        wide += "    ";
        for (int c = 0; c < 16; ++c) wide += " " + text::integer(100 + r + c);
        wide += "\n";
    }
    wide +=
        "  </constant>\n  <constant cols=\"1\" digits=\"0\" name=\"rpmBins\" rows=\"16\" "
        "units=\"RPM\">\n";
    for (int i = 0; i < 16; ++i) wide += "     " + text::integer(500 + 500 * i) + "\n";
    wide +=
        "  </constant>\n  <constant cols=\"1\" digits=\"0\" name=\"mapBins\" rows=\"16\" "
        "units=\"kPa\">\n";
    for (int i = 0; i < 16; ++i) wide += "     " + text::integer(20 + 10 * i) + "\n";
    wide += "  </constant>\n";
    tune.replace(from, to - from, wide);
    test::write_file_bytes(msq, tune);
}

// On a 1366 × 768 laptop screen a full-size table keeps every toolbar action within reach (in
// the row or in its "⋯" menu) and its grid scrolls to the last column and row, all inside the
// page the tab shows.
TEST_F(TuneWindowTest, AFullSizeTableIsWithinReachOnALaptopScreen) {
    ASSERT_NO_FATAL_FAILURE(write_wide_tune(dir.file("ancho.ini"), dir.file("ancho.msq")));
    ASSERT_TRUE(window->load_definition_file(q(dir.file("ancho.ini"))));
    dialogs->open_answers.push_back(q(dir.file("ancho.msq")));
    action("Abrir tune…")->trigger();
    ASSERT_NE(tune_tab()->tune(), nullptr);
    window->resize(1366, 768);
    window->show();
    ASSERT_TRUE(tune_tab()->open_item("veTable1Tbl"));
    QCoreApplication::processEvents();
    MapTableView* table = tune_tab()->table_view();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->map().cols, 16);

    // What the page shows of the window: nothing beyond it is within reach.
    auto* page = widget<QScrollArea>("tune_page");
    const QRect shown(page->viewport()->mapTo(window.get(), QPoint(0, 0)),
                      page->viewport()->size());
    const auto on_screen = [&](const QWidget* w) {
        return w->isVisible() &&
               shown.contains(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()));
    };
    ToolStrip* strip = table->toolbar();
    const QList<QAction*> overflowed = strip->overflow_actions();
    int checked = 0;
    for (const char* name :
         {"table_set", "table_add", "table_subtract", "table_scale", "table_interpolate_horizontal",
          "table_interpolate_vertical", "table_interpolate_both", "table_smooth", "table_copy",
          "table_paste", "table_lock"}) {
        QAction* a = table->action(name);
        ASSERT_NE(a, nullptr) << name;
        if (overflowed.contains(a)) {
            EXPECT_TRUE(on_screen(strip->overflow_button())) << name;
            EXPECT_FALSE(strip->button_for(a)->isVisible()) << name;
        } else {
            EXPECT_TRUE(on_screen(strip->button_for(a))) << name;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 11);
    // The tune keeps its own history: the view's undo and redo are in neither place.
    for (const char* name : {"table_undo", "table_redo"}) {
        EXPECT_FALSE(overflowed.contains(table->action(name))) << name;
        EXPECT_FALSE(strip->button_for(table->action(name))->isVisible()) << name;
    }
    MapGridView* grid = table->grid();
    EXPECT_TRUE(on_screen(grid));
    EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0);
    grid->scrollTo(grid->model()->index(15, 15));
    QCoreApplication::processEvents();
    const QRect last = grid->visualRect(grid->model()->index(15, 15));
    EXPECT_TRUE(grid->viewport()->rect().contains(last))
        << last.x() << "," << last.y() << " in " << grid->viewport()->width() << "×"
        << grid->viewport()->height();
}

// Run by hand (--gtest_also_run_disabled_tests): a full-size table in the TUNE tab at 1920 × 1080
// and 1366 × 768, its "⋯" menu open on the smaller one, written as PNGs into QZ_SHOT_DIR (or the
// current folder).
TEST_F(TuneWindowTest, DISABLED_ScreenshotsOfAFullSizeTable) {
    const char* env = std::getenv("QZ_SHOT_DIR");
    const QString shots = env ? env : ".";
    ASSERT_NO_FATAL_FAILURE(write_wide_tune(dir.file("ancho.ini"), dir.file("ancho.msq")));
    ASSERT_TRUE(window->load_definition_file(q(dir.file("ancho.ini"))));
    dialogs->open_answers.push_back(q(dir.file("ancho.msq")));
    action("Abrir tune…")->trigger();
    ASSERT_NE(tune_tab()->tune(), nullptr);
    window->show();
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        window->resize(size);
        ASSERT_TRUE(tune_tab()->open_item("veTable1Tbl"));
        // The engine at 3300 rpm and 95 kPa.
        Sample live;
        live.valid = true;
        live.extra = std::make_shared<const std::vector<double>>(std::vector<double>{3300, 95});
        live.channels = std::make_shared<const SampleChannels>(
            "en vivo", std::vector<std::string>{"rpm", "map"},
            std::vector<std::optional<int>>{0, 0}, std::array<std::optional<int>, CHANNEL_COUNT>{});
        SampleBuffer::Snapshot snapshot;
        snapshot.recent = {live};
        snapshot.count = 1;
        snapshot.total = std::uint64_t(size.width());
        tune_tab()->show_operating_point(snapshot, "en vivo");
        QCoreApplication::processEvents();
        const QString suffix = "-" + QString::number(size.width()) + ".png";
        ASSERT_TRUE(window->grab().save(shots + "/tune-wide-table" + suffix));
        ToolStrip* strip = tune_tab()->table_view()->toolbar();
        if (strip->overflow_button()->isVisible()) {
            QMenu* menu = strip->overflow_button()->menu();
            menu->popup(strip->overflow_button()->mapToGlobal(
                QPoint(0, strip->overflow_button()->height())));
            QCoreApplication::processEvents();
            ASSERT_TRUE(menu->grab().save(shots + "/tune-wide-menu" + suffix));
            menu->hide();
        }
    }
}

// Run by hand (--gtest_also_run_disabled_tests): the TUNE tab over a tune of the MegaSquirt 2
// shape under a definition of a nearby version, at 1920 × 1080 and 1366 × 768: the warning
// strip, the standard engine constants, panels side by side, greyed menu entries, and a
// comparison whose bins differ; written as PNGs into QZ_SHOT_DIR (or the current folder).
TEST_F(TuneWindowTest, DISABLED_ScreenshotsOfTrustedTunes) {
    const char* env = std::getenv("QZ_SHOT_DIR");
    const QString shots = env ? env : ".";
    std::string ini = test::read_file_bytes(DATA / "definitions" / "ms2_menus.ini");
    ini.replace(ini.find("comms342h2"), 10, "comms342h3");
    test::write_file_bytes(dir.file("ms2.ini"), ini);
    std::filesystem::copy_file(DATA / "tunes" / "ms2_menus.msq", dir.file("coche.msq"));
    ASSERT_TRUE(window->load_definition_file(q(dir.file("ms2.ini"))));
    dialogs->confirm_answers.push_back(true);
    dialogs->open_answers.push_back(q(dir.file("coche.msq")));
    action("Abrir tune…")->trigger();
    ASSERT_NE(tune_tab()->tune(), nullptr);
    window->show();
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        window->resize(size);
        const QString suffix = "-" + QString::number(size.width()) + ".png";
        for (const char* item : {"std_constants", "sequential", "std_warmup"}) {
            EXPECT_TRUE(tune_tab()->open_item(item)) << item;
            QCoreApplication::processEvents();
            ASSERT_TRUE(window->grab().save(shots + "/trust-" + item + suffix));
        }
    }
    // Two tunes whose VE bins differ.
    ASSERT_TRUE(window->load_definition_file(q(DATA / "definitions" / "tune_little.ini")));
    std::string moved = test::read_file_bytes(tune_file);
    const std::string bins = "     30.0\n     60.0\n     90.0\n     100.0";
    moved.replace(moved.find(bins), bins.size(), "     20.0\n     40.0\n     60.0\n     80.0");
    moved.replace(moved.find("     30.0 35.0"), 14, "     38.0 35.0");
    test::write_file_bytes(dir.file("movido.msq"), moved);
    dialogs->open_answers.push_back(q(tune_file));
    dialogs->open_answers.push_back(q(dir.file("movido.msq")));
    action("Comparar tunes…")->trigger();
    auto* comparison = window->findChild<QDialog*>("tune_comparison_dialog");
    ASSERT_NE(comparison, nullptr);
    for (const QSize size : {QSize(1200, 640), QSize(1000, 600)}) {
        comparison->resize(size);
        QCoreApplication::processEvents();
        ASSERT_TRUE(comparison->grab().save(shots + "/trust-comparison-" +
                                            QString::number(size.width()) + ".png"));
    }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Run by hand (--gtest_also_run_disabled_tests): the TUNE tab at 1920 × 1080 showing its tree
// with a dialog, then a curve, written as PNGs into QZ_SHOT_DIR (or the current folder).
TEST_F(TuneWindowTest, DISABLED_ScreenshotsOfTheTuneTab) {
    const char* env = std::getenv("QZ_SHOT_DIR");
    const QString shots = env ? env : ".";
    open_with_definition();
    window->resize(1920, 1080);
    window->show();
    tune().set_number("wueRates", 1, 140);
    const struct {
        const char* item;
        const char* file;
    } pages[] = {{"engine_constants", "tune-dialog.png"},
                 {"warmup_curve", "tune-curve.png"},
                 {"cranking_curve", "tune-curve-lines.png"},
                 {"veTable1Tbl", "tune-table.png"}};
    for (const auto& page : pages) {
        EXPECT_TRUE(tune_tab()->open_item(page.item)) << page.item;
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->grab().save(shots + "/" + page.file));
    }
    // The tune against its edited self: the heat map of the VE table.
    tune().set_numbers("veTable", {{0, 33}, {5, 41}, {10, 61.5}, {15, 70}});
    const std::filesystem::path edited = dir.file("editado.msq");
    test::write_file_bytes(edited, tune().write());
    dialogs->open_answers.push_back(q(DATA / "tunes" / "whole_tune.msq"));
    dialogs->open_answers.push_back(q(edited));
    action("Comparar tunes…")->trigger();
    auto* comparison = window->findChild<QDialog*>("tune_comparison_dialog");
    ASSERT_NE(comparison, nullptr);
    comparison->resize(1200, 640);
    QCoreApplication::processEvents();
    ASSERT_TRUE(comparison->grab().save(shots + "/tune-comparison.png"));
}

}  // namespace
}  // namespace qz

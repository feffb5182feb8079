// Every word of the window can be read: each tab (the dashboard editor and the map's views too)
// and each dialog, walked widget by widget, has no text under 3:1 against what is drawn under it.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>

#include "support/temp_dir.h"
#include "widgets/dashboard_view.h"
#include "widgets/fuel_analysis_dialog.h"
#include "widgets/palette.h"
#include "workspace/common/choice_dialog.h"
#include "workspace/common/contrast_check.h"
#include "workspace/common/fields_dialog.h"
#include "workspace/common/window_fixture.h"
#include "workspace/dashboards/dashboards_tab.h"
#include "workspace/diagnosis/diagnosis_tab.h"
#include "workspace/logs/log_options_dialog.h"
#include "workspace/tune/tune_tab.h"

namespace qz::test {
namespace {

// The measure itself: the palette's own pairs as they are meant to be read.
TEST(ContrastRatio, MatchesTheWcagFiguresOfThePalettesPairs) {
    struct Case {
        Color text, background;
        double low, high;
    } cases[] = {
        {COLORS.muted, COLORS.panel2, 3.8, 4.2},  // the dimmest pair in use: passes
        {COLORS.silver, COLORS.panel, 10.5, 11.5},
        {COLORS.white, COLORS.bg, 18.0, 19.5},
        {{0, 0, 0}, COLORS.panel, 1.0, 1.2},  // the platform's black on a panel: unreadable
    };
    for (const Case& c : cases) {
        const double ratio = contrast_ratio(c.text.qcolor(), c.background.qcolor());
        EXPECT_GE(ratio, c.low) << c.text.qname().toStdString();
        EXPECT_LE(ratio, c.high) << c.text.qname().toStdString();
    }
    EXPECT_NEAR(contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
}

// A black label on the dark page is found; the same label in a palette color is not.
TEST(ContrastRatio, TheWalkFindsADarkLabelOnADarkPage) {
    QWidget page;
    page.setStyleSheet("QWidget { background: #11161A; }");
    page.resize(200, 60);
    auto* label = new QLabel("Tablero:", &page);
    label->setObjectName("probe");
    label->setStyleSheet("QLabel { color: #000000; }");
    label->setGeometry(10, 10, 120, 30);
    page.show();
    const std::vector<FaintText> faint = faint_texts(page);
    ASSERT_EQ(faint.size(), 1u);
    EXPECT_NE(faint[0].where.find("probe"), std::string::npos);
    EXPECT_EQ(faint[0].background, QColor("#11161A"));
    label->setStyleSheet("QLabel { color: #71808A; }");
    EXPECT_TRUE(faint_texts(page).empty()) << describe(faint_texts(page));
}

class ContrastWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->resize(1366, 768);
        window->show();
    }
    void expect_readable(QWidget& top, const std::string& where) {
        const std::vector<FaintText> faint = faint_texts(top);
        EXPECT_TRUE(faint.empty()) << where << ":\n" << describe(faint);
    }
};

TEST_F(ContrastWindowTest, EveryTabAndItsEditorsCanBeRead) {
    for (int i = 0; i < tabs()->count(); ++i) {
        tabs()->setCurrentIndex(i);
        expect_readable(*window, tabs()->tabText(i).toStdString());
    }

    tabs()->setCurrentWidget(map_editor());
    for (const char* view : {"view_2d_radio", "view_table_radio"}) {
        widget<QRadioButton>(view)->setChecked(true);
        expect_readable(*window, view);
    }

    // The dashboard editor: its palette, buttons and the property form of each kind of widget.
    auto* dashboards = widget<DashboardsTab>("dashboards_tab");
    tabs()->setCurrentWidget(dashboards);
    widget<QCheckBox>("dashboard_edit")->setChecked(true);
    auto* view = widget<DashboardView>("dashboard_view");
    const int count = static_cast<int>(dashboards->current_dashboard().widgets.size());
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        view->set_selected(i);
        expect_readable(*window, "dashboard widget " + std::to_string(i));
    }
}

// What opens later: a tune with its definition on the TUNE tab, a log in its review tab, the
// diagnosis of a car.
TEST_F(ContrastWindowTest, OpenedTunesLogsAndDiagnosesCanBeRead) {
    const std::filesystem::path data(QZ_TEST_DATA_DIR);
    TempDir dir;
    std::filesystem::copy_file(data / "tunes" / "whole_tune.msq", dir.file("motor.msq"));
    ASSERT_TRUE(window->load_definition_file(
        QString::fromStdString((data / "definitions" / "tune_little.ini").string())));
    dialogs->open_answers.push_back(QString::fromStdString(dir.file("motor.msq").string()));
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "Abrir tune…") a->trigger();
    ASSERT_EQ(current_tab(), "TUNE");
    expect_readable(*window, "TUNE");

    // Saved over itself with a change: a restore point, its list and its comparison window.
    auto* tune = widget<TuneTab>("tune_tab")->tune();
    ASSERT_NE(tune, nullptr);
    tune->set_number("hardRevLimit", 0, 7200);
    dialogs->save_answers.push_back(QString::fromStdString(dir.file("motor.msq").string()));
    dialogs->text_answers.push_back("más avance");
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "Guardar tune completo como…") a->trigger();
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == "Puntos de restauración…") a->trigger();
    auto* points = window->findChild<QDialog*>("restore_points_dialog");
    ASSERT_NE(points, nullptr) << (dialogs->boxes.empty() ? ""
                                                          : dialogs->boxes[0].text.toStdString());
    points->show();
    expect_readable(*points, "restore points");
    widget<QPushButton>("restore_point_compare")->click();
    auto* comparison = window->findChild<QDialog*>("tune_comparison_dialog");
    ASSERT_NE(comparison, nullptr);
    comparison->show();
    expect_readable(*comparison, "tune comparison");

    const int before = tabs()->count();
    window->open_files({QString::fromStdString((data / "logs" / "own_export.csv").string())});
    ASSERT_TRUE(wait_until([&] { return tabs()->count() > before; }, 5000));
    tabs()->setCurrentIndex(tabs()->count() - 1);
    expect_readable(*window, "log review");

    obd::Diagnosis d;
    d.vin = "VSSZZZ6JZ9R123456";
    d.mil = true;
    d.ecus = {"7E8"};
    d.codes = {{"P0171", obd::CodeKind::Stored, "7E8"}};
    auto* diagnosis = widget<DiagnosisTab>("diagnosis_tab");
    diagnosis->show_diagnosis(d);
    tabs()->setCurrentWidget(diagnosis);
    expect_readable(*window, "DIAGNÓSTICO");
}

TEST_F(ContrastWindowTest, EveryDialogCanBeRead) {
    {
        ChoiceDialog choice("Elige una tabla", {"veTable", "afrTable", "sparkTable"},
                            {"Tablas", "Tablas", "Tablas"}, 1, window.get());
        choice.show();
        expect_readable(choice, "ChoiceDialog");
    }
    {
        LogRecorderSettings settings;
        LogOptionsDialog options(settings, {{"Banco", {"rpm", "map"}}}, {"rpm", "map", "afr"},
                                 *dialogs, window.get());
        options.show();
        expect_readable(options, "LogOptionsDialog");
    }
    {
        FieldsDialog fields("Exportar diagnóstico", {"Cliente", "Matrícula", "Kilometraje"},
                            {"Ana López", "", ""}, window.get());
        fields.show();
        expect_readable(fields, "FieldsDialog");
    }
    {
        // Qt's own file dialog, as the window opens it where the platform has none of its own.
        QFileDialog files(window.get(), QString(), QString(), "PDF de diagnóstico (*.pdf)");
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        files.selectFile("diagnostico-VSSZZZ6JZ9R123456-2026-12-18.pdf");
        files.resize(800, 480);
        files.show();
        expect_readable(files, "QFileDialog");
    }
    {
        QMessageBox box(QMessageBox::Critical, "Error al exportar",
                        "No se pudo escribir el archivo.", QMessageBox::Ok, window.get());
        box.show();
        expect_readable(box, "QMessageBox");
    }
    {
        MapData ve("VE", 2, 2, {{50, 50}, {50, 50}});
        ve.col_axis = MapAxis{"RPM", "rpm", {1000, 2000}};
        ve.row_axis = MapAxis{"MAP", "kPa", {30, 90}};
        map_editor()->set_map(ve);
        button("analyze_ve_button")->click();
        auto* analysis = window->findChild<FuelAnalysisDialog*>("fuel_analysis_dialog");
        ASSERT_NE(analysis, nullptr);
        analysis->show();
        expect_readable(*analysis, "FuelAnalysisDialog");
        delete analysis;
    }
}

// Run by hand under a display (--gtest_also_run_disabled_tests, through xvfb-run): the dashboard
// editor, the start-up map's Tabla view and the export form as PNGs in QZ_SHOT_DIR, at
// QZ_SHOT_SIZE ("1920x1080", else 1366 × 768).
TEST_F(ContrastWindowTest, DISABLED_ShotsOfTheEditorsAndTheExportForm) {
    const QString folder = qEnvironmentVariable("QZ_SHOT_DIR", ".");
    const QStringList size = qEnvironmentVariable("QZ_SHOT_SIZE", "1366x768").split('x');
    ASSERT_EQ(size.size(), 2);
    window->resize(size[0].toInt(), size[1].toInt());
    const auto save = [&](QWidget& w, const QString& name) {
        wait_until([] { return false; }, 400);
        ASSERT_TRUE(w.grab().save(folder + "/" + name + "_" + size.join('x') + ".png"))
            << name.toStdString();
    };
    tabs()->setCurrentWidget(widget<DashboardsTab>("dashboards_tab"));
    widget<QCheckBox>("dashboard_edit")->setChecked(true);
    widget<DashboardView>("dashboard_view")->set_selected(0);
    save(*window, "dashboard_editor");
    tabs()->setCurrentWidget(map_editor());
    widget<QRadioButton>("view_table_radio")->setChecked(true);
    save(*window, "default_map_table");
    FieldsDialog fields(
        "Exportar diagnóstico",
        {"Cliente", "Matrícula", "Kilometraje", "Nombre del taller", "Dirección del taller"},
        {"Ana López", "1234 BCD", "123456", "", ""}, window.get());
    fields.show();
    save(fields, "export_form");
}

}  // namespace
}  // namespace qz::test

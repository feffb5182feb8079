// The tune the ECU holds, read through the window's definition link: on connection and on
// demand, opened in the TUNE tab, compared with an open tune, lending its constants to the
// channels, and forgotten with its connection.
#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTableView>
#include <chrono>
#include <filesystem>
#include <string>

#include "definitions/tune_constants.h"
#include "definitions/tune_pages.h"
#include "maps/tune/ecu_tune.h"
#include "support/temp_dir.h"
#include "telemetry/transport/sim_process.h"
#include "workspace/common/window_fixture.h"
#include "workspace/tune/ecu_tune_reading.h"
#include "workspace/tune/tune_tab.h"
#include "workspace/tune/tune_workbench.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

const std::string DEFINITION = QZ_TEST_DATA_DIR "/tune_pages/ms3_pages.ini";

class EcuTuneWindowTest : public test::WindowTest {
protected:
    void SetUp() override {
        test::WindowTest::SetUp();
        reading = window->findChild<EcuTuneReading*>();
        ASSERT_NE(reading, nullptr);
    }

    QAction* action(const char* name) const { return widget<QAction>(name); }
    TuneTab* tune_tab() const { return widget<TuneTab>("tune_tab"); }

    // CANALES's value for the row named `name`; "?" when no row has that name.
    QString channel_value(const QString& name) const {
        const QAbstractItemModel* model = widget<QTableView>("channel_table")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 1).data().toString();
        return "?";
    }

    // The simulator answering as `definition`'s ECU (the MS3-shaped one), connected through it.
    void connect_to_simulator(const std::string& definition = DEFINITION) {
        sim = std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--definition", definition, "--pty"});
        const std::string port = sim->first_line(5000ms);
        ASSERT_FALSE(port.empty()) << sim->err_text();
        ASSERT_TRUE(window->load_definition_file(QString::fromStdString(definition)));
        choose_protocol(QString::fromUtf8(DEFINITION_PROFILE.data(), DEFINITION_PROFILE.size()));
        choose_port(QString::fromStdString(port));
        toggle_and_settle();
        ASSERT_TRUE(session().connected()) << status().toStdString();
    }
    bool read_done() const { return !session().reading_tune() && reading->ecu_tune(); }

    EcuTuneReading* reading = nullptr;
    std::unique_ptr<test::SimProcess> sim;
    test::TempDir dir;
};

TEST_F(EcuTuneWindowTest, TheTuneIsReadOnConnectionAndFeedsTheChannelsThatNeedItsConstants) {
    connect_to_simulator();
    ASSERT_TRUE(test::wait_until([&] { return read_done(); }, 10000)) << status().toStdString();
    EXPECT_TRUE(dialogs->boxes.empty());
    // Opened as a document of its own, without taking the tuner away from the live panel.
    ASSERT_NE(tune_tab()->tune(), nullptr);
    EXPECT_EQ(tune_tab()->tune()->signature(), reading->ecu_tune()->signature());
    const QString title = widget<QLabel>("tune_source")->text();
    EXPECT_TRUE(title.startsWith("ECU · MS3 Format 0524.05 · leído ")) << title.toStdString();
    EXPECT_EQ(reading->ecu_tune_title(), title);
    EXPECT_TRUE(status().startsWith("TUNE LEÍDO DE LA ECU · ECU · ")) << status().toStdString();
    EXPECT_TRUE(window->findChild<TuneWorkbench*>()->current_file().isEmpty());
    // The channel that divides by the tune's rev limit now has a value.
    EXPECT_TRUE(test::wait_until(
        [&] {
            tick();
            const QString shown = channel_value("revShare");
            return shown != "—" && shown != "?";
        },
        5000))
        << channel_value("revShare").toStdString();
    toggle_and_settle();
    EXPECT_EQ(reading->ecu_tune(), nullptr);  // it belonged to that connection
    EXPECT_NE(tune_tab()->tune(), nullptr);   // the document read from it stays
}

// Each family's tune comes out as the simulator holds it: its fixed pattern, constant by constant.
TEST_F(EcuTuneWindowTest, EachFamilysTuneIsReadExactly) {
    for (const char* family : {"speeduino_pages.ini", "ms2_pages.ini", "ms3_pages.ini"}) {
        SCOPED_TRACE(family);
        const std::string definition = std::string(QZ_TEST_DATA_DIR "/tune_pages/") + family;
        connect_to_simulator(definition);
        ASSERT_TRUE(test::wait_until([&] { return read_done(); }, 10000)) << status().toStdString();
        const PreprocessedDefinition read =
            preprocess_definition(read_definition_bytes(definition));
        const TunePageLayout layout = read_tune_page_layout(read);
        std::vector<std::string> pages;
        for (std::size_t p = 0; p < layout.pages.size(); ++p) {
            std::string bytes(layout.pages[p].size, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = filler_byte(p, i);
            pages.push_back(std::move(bytes));
        }
        const TuneModel expected =
            TuneModel::parse(ecu_tune_xml(read_constants(read), layout, pages,
                                          *reading->ecu_tune()->signature(), "2026-12-18T14:05:00")
                                 .xml);
        const TuneModel& got = *reading->ecu_tune();
        ASSERT_EQ(got.values().size(), expected.values().size());
        for (std::size_t i = 0; i < got.values().size(); ++i)
            EXPECT_EQ(got.values()[i].cells, expected.values()[i].cells) << got.values()[i].name;
        toggle_and_settle();
        sim.reset();
    }
}

TEST_F(EcuTuneWindowTest, AnOpenTuneIsComparedWithWhatTheEcuHolds) {
    reading->set_read_on_connect(false);
    connect_to_simulator();
    test::wait_until([] { return false; }, 300);
    EXPECT_EQ(reading->ecu_tune(), nullptr);  // the setting is off

    action("tune_read_ecu_action")->trigger();
    ASSERT_TRUE(test::wait_until([&] { return read_done(); }, 10000)) << status().toStdString();
    EXPECT_EQ(current_tab(), "TUNE");  // asked for: shown
    // The same tune saved to a file and opened again agrees with the ECU.
    auto* workbench = window->findChild<TuneWorkbench*>();
    const auto file = dir.file("coche.msq");
    ASSERT_TRUE(workbench->save_tune_to(QString::fromStdString(file.string())));
    ASSERT_TRUE(workbench->open_tune_file(QString::fromStdString(file.string())));
    action("tune_compare_ecu_action")->trigger();
    EXPECT_EQ(status(), "El archivo coincide con la ECU");

    tune_tab()->tune()->set_number("revLimit", 0, 6500);
    action("tune_compare_ecu_action")->trigger();
    EXPECT_EQ(status(), "1 diferencia con la ECU");
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();

    // Without a connection there is no ECU to read: said, nothing else happens.
    toggle_and_settle();
    action("tune_compare_ecu_action")->trigger();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Sin ECU");
}

TEST_F(EcuTuneWindowTest, TheSettingIsKeptBetweenRuns) {
    QSettings settings(QString::fromStdString(dir.file("qz.ini").string()), QSettings::IniFormat);
    EXPECT_TRUE(reading->read_on_connect());  // on by default
    action("tune_read_on_connect_action")->setChecked(false);
    EXPECT_FALSE(reading->read_on_connect());
    reading->save(settings);
    reading->set_read_on_connect(true);
    reading->restore(settings);
    EXPECT_FALSE(reading->read_on_connect());
    EXPECT_FALSE(action("tune_read_on_connect_action")->isChecked());
}

// Run by hand under a display (--gtest_also_run_disabled_tests, through xvfb-run): the read's
// progress window, the ECU's tune in the TUNE tab, CANALES with the channel that needed the
// tune's constant, and "Comparar con la ECU", as PNGs into QZ_SHOT_DIR at QZ_SHOT_SIZE.
TEST_F(EcuTuneWindowTest, DISABLED_Screenshots) {
    const QString folder = QString::fromLocal8Bit(qgetenv("QZ_SHOT_DIR"));
    const QStringList size = QString::fromLocal8Bit(qgetenv("QZ_SHOT_SIZE")).split('x');
    const auto shot = [&](QWidget& widget, const QString& name) {
        QCoreApplication::processEvents();
        const QString file = (folder.isEmpty() ? QString(".") : folder) + "/" + name;
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    };
    window->resize(size.size() == 2 ? size[0].toInt() : 1366,
                   size.size() == 2 ? size[1].toInt() : 768);
    window->show();
    bool progress_shot = false;
    QObject::connect(&session(), &TelemetrySession::tune_read_progress, window.get(),
                     [&](const TuneReadProgress& progress) {
                         auto* dialog = window->findChild<QWidget*>("tune_read_progress");
                         if (progress_shot || progress.bytes == 0 || !dialog) return;
                         progress_shot = true;
                         shot(*dialog, "ecu-tune-progress.png");
                     });
    connect_to_simulator();
    ASSERT_TRUE(test::wait_until([&] { return read_done(); }, 10000));
    test::wait_until([] { return false; }, 600);
    tabs()->setCurrentWidget(widget<QWidget>("channels_tab"));
    test::wait_until([] { return false; }, 900);
    shot(*window, "ecu-tune-channels.png");
    tabs()->setCurrentWidget(tune_tab());
    tune_tab()->open_item("revLimit");
    shot(*window, "ecu-tune-tab.png");
    auto* workbench = window->findChild<TuneWorkbench*>();
    const auto file = dir.file("coche.msq");
    ASSERT_TRUE(workbench->save_tune_to(QString::fromStdString(file.string())));
    ASSERT_TRUE(workbench->open_tune_file(QString::fromStdString(file.string())));
    tune_tab()->tune()->set_number("revLimit", 0, 6500);
    action("tune_compare_ecu_action")->trigger();
    shot(*window, "ecu-tune-compare-status.png");
    if (auto* comparison = window->findChild<QWidget*>("tune_comparison_dialog"))
        shot(*comparison, "ecu-tune-compare.png");
    toggle_and_settle();
}

}  // namespace
}  // namespace qz

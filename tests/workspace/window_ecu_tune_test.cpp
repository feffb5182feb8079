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

#include "support/temp_dir.h"
#include "telemetry/transport/sim_process.h"
#include "workspace/ecu_tune_reading.h"
#include "workspace/tune_tab.h"
#include "workspace/tune_workbench.h"
#include "workspace/window_fixture.h"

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

    // The MS3-shaped simulator, connected through its definition.
    void connect_to_simulator() {
        sim = std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--definition", DEFINITION, "--pty"});
        const std::string port = sim->first_line(5000ms);
        ASSERT_FALSE(port.empty()) << sim->err_text();
        ASSERT_TRUE(window->load_definition_file(QString::fromStdString(DEFINITION)));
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

}  // namespace
}  // namespace qz

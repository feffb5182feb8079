/*
 * Checks continuous logging, log review and replay by clicking the window's own controls and then
 * reading back the files, the status line and the session's sample buffer. The fixture points the
 * recorder at a folder inside a temporary directory, so whatever is recorded can be read again
 * from disk. Samples enter through receive(), and tick() has to follow before buttons, cards or
 * the status line are checked. Logs are loaded asynchronously, so opening one means waiting for a
 * new tab or for an error box. Three tests work without the window, on the loader, the stored
 * settings and the options dialog. The last test is disabled by default and saves pictures instead
 * of comparing values.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <filesystem>

#include "logs/log_file.h"
#include "logs/log_naming.h"
#include "logs/log_replay.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "text/local_time.h"
#include "text/number_format.h"
#include "text/qt/qt_path.h"
#include "widgets/channel_list_view.h"
#include "widgets/log_review_view.h"
#include "workspace/common/file_kind.h"
#include "workspace/common/window_fixture.h"
#include "workspace/logs/log_loader.h"
#include "workspace/logs/log_options_dialog.h"
#include "workspace/logs/log_review_tab.h"
#include "workspace/logs/log_settings.h"
#include "workspace/session/definition_state.h"

namespace qz {
namespace {

QString q(const std::filesystem::path& path) {
    return from_fs_path(path);
}

// Continuous logging, log review and replay as a user drives them from the window.
class LogWindowTest : public test::WindowTest {
protected:
    // The folder is named here but not created. The recording tests still find their files in it,
    // so starting a log has to make it.
    void SetUp() override {
        test::WindowTest::SetUp();
        folder = dir.path() / "registros";
        LogRecorderSettings settings;
        settings.folder = folder;
        log()->set_recorder_settings(settings);
    }

    QAction* action(const char* name) const { return widget<QAction>(name); }

    // Opens `file` as a drop or the command line would, and waits for its review tab.
    LogReviewTab* open_log(const std::filesystem::path& file) {
        // The count is taken before opening because a review tab is recognised by the count going
        // up. A refused file adds no tab, so a message box ends the wait too. A box left from an
        // earlier step would end it at once, so callers start with none.
        const int before = tabs()->count();
        window->open_files({q(file)});
        if (!test::wait_until([&] { return tabs()->count() > before || !dialogs->boxes.empty(); },
                              5000))
            return nullptr;
        // The cast gives null when the current tab is not a review tab, so a refused file and a
        // timeout look the same to the caller: nullptr.
        return qobject_cast<LogReviewTab*>(tabs()->currentWidget());
    }

    // A short log: ten rows a tenth of a second apart, rpm rising by 100.
    std::filesystem::path short_log() const {
        // Row 3 reads "0.3,1300,50,10,3". The last row is at 0.9 s, which is the length of the log
        // that the replay tests count on. "Boost Duty" matches no standard channel and counts up
        // with the row, so its value tells which row was played. Each call writes the file again
        // and so renews its modification date.
        std::string text = "Time,rpm,map,tps,Boost Duty\r\n";
        for (int row = 0; row < 10; ++row)
            text += "0." + std::to_string(row) + "," + std::to_string(1000 + 100 * row) +
                    ",50,10," + std::to_string(row) + "\r\n";
        test::write_file_bytes(dir.file("tirada.csv"), text);
        return dir.file("tirada.csv");
    }

    test::TempDir dir;
    // Kept as a member so that a test which replaces the recorder's settings can name the same
    // folder again, and another can delete it in the middle of a log.
    std::filesystem::path folder;
};

TEST_F(LogWindowTest, RecordingWritesEverySampleThatArrivesToAReadableLog) {
    receive(reading(700, 30, 14.7));  // before the start: not logged
    tick();
    EXPECT_EQ(action("record_action")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // Started with the button and stopped further down with the menu action: both drive one
    // recording, and the text of both has to follow it.
    button("record_button")->click();
    EXPECT_EQ(button("record_button")->text(), "Detener registro");
    EXPECT_EQ(action("record_action")->text(), "Detener registro");
    ASSERT_TRUE(dialogs->boxes.empty());
    // The stamps are given explicitly, a tenth of a second apart, because the length of the
    // finished log is worked out from them below.
    for (int n = 0; n < 5; ++n) receive(reading(1000 + n, 40, 14.0, 1718000001.0 + 0.1 * n));
    tick();
    EXPECT_TRUE(status().startsWith("REGISTRANDO · registro_")) << status().toStdString();
    // The line ends with the elapsed time and the number of rows: five samples, still within the
    // first second.
    EXPECT_TRUE(status().endsWith(" · 00:00:00 · 5")) << status().toStdString();
    // Samples that arrive between two ticks, more than one snapshot carries, all reach the file.
    for (int n = 5; n < 300; ++n) receive(reading(1000 + n, 40, 14.0, 1718000001.0 + 0.1 * n));
    tick();
    action("record_action")->trigger();
    EXPECT_EQ(button("record_button")->text(), "Iniciar registro");
    EXPECT_TRUE(status().startsWith("REGISTRO GUARDADO · registro_")) << status().toStdString();

    const std::filesystem::path file = log()->recorder().file();
    EXPECT_EQ(file.parent_path(), folder);
    // Nothing waits between the stop and this read, so the stop itself must leave all the rows on
    // disk.
    const std::optional<LogData> read = read_log_file(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rows(), 300u);
    // The column is looked up by channel, so the test does not depend on the order in which the
    // recorder writes its columns.
    const auto rpm = read->channel_column(Channel::rpm);
    ASSERT_TRUE(rpm);
    // Row n must hold 1000 + n. The row count alone would miss one lost sample made up for by a
    // doubled one, or two that changed places.
    for (std::size_t row = 0; row < read->rows(); ++row)
        ASSERT_EQ(read->value(*rpm, row), 1000.0 + static_cast<double>(row)) << row;
    // 300 samples have 299 steps of 0.1 s between them, hence 29.9 and not 30.
    EXPECT_NEAR(read->duration(), 29.9, 1e-6);
    // Nothing more is written after the stop.
    receive(reading(5000, 40, 14.0));
    // The log is over, so neither this tick nor the sample before it may add a row: the count
    // below stays at 300.
    tick();
    EXPECT_EQ(read_log_file(file)->rows(), 300u);
}

TEST_F(LogWindowTest, ConditionsStartAndStopTheLogByThemselves) {
    LogRecorderSettings settings;
    settings.folder = folder;
    // Two halves of one rule: going over 3000 rpm starts a log, and half a second without the
    // condition ends it.
    settings.trigger.rpm_above = 3000;
    settings.trigger.stop_after = 0.5;
    log()->set_recorder_settings(settings);
    // All stamps are offsets from this one instant. The test never sleeps, so the half second has
    // to be measured on the samples' own times and not on the clock.
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Below the threshold: the condition is looked at, but no log starts.
    receive(reading(1000, 40, 14.0, now));
    tick();
    EXPECT_EQ(button("record_button")->text(), "Iniciar registro");
    receive(reading(3500, 90, 12.5, now + 0.1));
    receive(reading(3600, 90, 12.5, now + 0.2));
    tick();
    EXPECT_EQ(button("record_button")->text(), "Detener registro");
    EXPECT_TRUE(status().startsWith("REGISTRANDO · ")) << status().toStdString();
    // The condition fails first at +0.3 and still fails at +0.9. That makes 0.6 s, more than the
    // 0.5 s allowed, so the log closes on the next tick at the latest.
    receive(reading(1000, 40, 14.0, now + 0.3));
    receive(reading(1000, 40, 14.0, now + 0.9));
    tick();
    EXPECT_EQ(button("record_button")->text(), "Iniciar registro");
    EXPECT_TRUE(status().startsWith("REGISTRO GUARDADO · ")) << status().toStdString();
    EXPECT_EQ(action("record_action")->text(), "Iniciar registro");
    const std::optional<LogData> read = read_log_file(log()->recorder().file());
    ASSERT_TRUE(read);
    // The samples at 3500 and 3600 rpm must be there. Whether the slow ones received before the
    // stop are also written is left open, hence "at least".
    EXPECT_GE(read->rows(), 2u);
    // The sample that meets the condition is itself the first row; the one at 1000 rpm before it
    // is not in the log.
    EXPECT_EQ(read->value(*read->channel_column(Channel::rpm), 0), 3500.0);
}

// The worker tells its progress and hands the log over on the window's thread; a cancelled read
// hands nothing.
TEST(LogLoader, ReadsOnAWorkerWithProgressAndCanBeCancelled) {
    test::TempDir dir;
    std::string text = "Time,rpm\n";
    for (int row = 0; row < 200000; ++row) text += std::to_string(row) + ",1234.5\n";
    test::write_file_bytes(dir.file("largo.csv"), text);

    LogLoader loader(q(dir.file("largo.csv")));
    // The lambdas below are connected without a context object, so they run in the thread that
    // emits. These unguarded locals therefore count on the loader emitting on the test's own
    // thread.
    std::vector<int> progress;
    std::shared_ptr<const LogData> read;
    QObject::connect(&loader, &LogLoader::progress,
                     [&](int permille) { progress.push_back(permille); });
    QObject::connect(&loader, &LogLoader::loaded,
                     [&](std::shared_ptr<const LogData> log, const QString&) { read = log; });
    // Started after the connections are made, so that no early progress report can be missed.
    loader.start();
    ASSERT_TRUE(test::wait_until([&] { return read != nullptr; }, 10000));
    EXPECT_EQ(read->rows(), 200000u);
    // An empty list has no back(), so the test stops here if nothing was reported. Progress is in
    // thousandths: it ends at 1000 and may repeat a value but never fall.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1000);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    LogLoader cancelled(q(dir.file("largo.csv")));
    bool told = false, loaded = false;
    QObject::connect(&cancelled, &LogLoader::cancelled, [&] { told = true; });
    QObject::connect(&cancelled, &LogLoader::loaded, [&] { loaded = true; });
    // Cancelled before the start, which makes the outcome certain: a cancel sent during the read
    // would race with a worker about to finish. The request must therefore survive start().
    cancelled.cancel();
    cancelled.start();
    ASSERT_TRUE(test::wait_until([&] { return told; }, 10000));
    EXPECT_FALSE(loaded);
    // A loader dropped mid-read waits for its worker and delivers nothing.
    auto dropped = std::make_unique<LogLoader>(q(dir.file("largo.csv")));
    QObject::connect(dropped.get(), &LogLoader::loaded, [&] { loaded = true; });
    dropped->start();
    // Destroyed straight after its start, most likely with the worker still reading.
    dropped.reset();
    // Gives a delivery that was already queued its chance to arrive. Without this the check below
    // would pass merely because no event had been handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(loaded);
}

TEST(LogSettings, KeptAndReadBackAndForeignValuesIgnored) {
    test::TempDir dir;
    // An INI file in the temporary directory keeps the test away from the settings of whoever runs
    // it.
    QSettings settings(q(dir.file("qz.ini")), QSettings::IniFormat);
    // Nothing is stored yet, so these are the defaults: the log folder under the user's documents
    // and no condition that starts a log by itself.
    EXPECT_EQ(load_log_settings(settings).folder, documents_log_folder());
    EXPECT_FALSE(load_log_settings(settings).trigger.automatic());
    LogRecorderSettings kept;
    // A space and a letter outside ASCII, to see that the folder's name survives the INI file
    // unchanged.
    kept.folder = dir.file("registros ñ");
    kept.trigger.tps_above = 30;
    kept.trigger.stop_after = 8;
    kept.profile = {"Pista", {"rpm", "afr"}};
    // The set of profiles and the chosen one are stored by separate calls. The set includes
    // "Pista", the profile that is chosen below.
    save_log_profiles(settings, {{"Pista", {"rpm", "afr"}}, {"Banco", {"map"}}});
    save_log_settings(settings, kept);
    const LogRecorderSettings back = load_log_settings(settings);
    EXPECT_EQ(back.folder, kept.folder);
    EXPECT_EQ(back.trigger, kept.trigger);
    EXPECT_EQ(back.profile, kept.profile);
    // Text where a number belongs leaves the condition unset, rather than turning it into a
    // threshold of 0.
    settings.setValue("logs/start_rpm", "mucho");
    // A negative delay gives way to the default. The expected value comes from a
    // default-constructed struct, so changing that default does not break the test.
    settings.setValue("logs/stop_after", -3);
    // No saved profile has this name, so the choice falls back to the empty LogProfile, which
    // stands for all channels. The two saved profiles are untouched.
    settings.setValue("logs/profile", "Borrado");
    const LogRecorderSettings read = load_log_settings(settings);
    EXPECT_FALSE(read.trigger.rpm_above);
    EXPECT_EQ(read.trigger.stop_after, LogTriggerSettings{}.stop_after);
    EXPECT_EQ(read.profile, LogProfile{});
    EXPECT_EQ(load_log_profiles(settings).size(), 2u);
}

TEST(LogOptions, ChosenFolderConditionsAndASavedProfile) {
    test::FakeDialogs dialogs;
    LogRecorderSettings kept;
    kept.folder = "/registros";
    kept.trigger.rpm_above = 2500;
    // The list shows the channels in the order given here: rpm is item 0, map 1, afr 2 and EGT 1
    // is 3. The item numbers used below depend on it.
    LogOptionsDialog options(kept, {{"Banco", {"map"}}}, {"rpm", "map", "afr", "EGT 1"}, dialogs);
    auto* list = options.findChild<QListWidget*>("log_profile_channels");
    // Every channel ticked for "Todos los canales".
    for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    EXPECT_EQ(options.chosen().trigger, kept.trigger);
    // All channels ticked is expressed as the empty profile, not as a profile that lists the four
    // names.
    EXPECT_EQ(options.chosen().profile, LogProfile{});

    // The answer is queued first because the scripted dialog takes it during choose_folder().
    dialogs.folder_answers.push_back("/otra carpeta");
    options.choose_folder();
    options.findChild<QCheckBox*>("log_rpm_check")->setChecked(false);
    options.findChild<QCheckBox*>("log_tps_check")->setChecked(true);
    list->item(1)->setCheckState(Qt::Unchecked);  // map
    // The blanks around the name are dropped: the profile is saved as "Pista".
    options.findChild<QLineEdit*>("log_profile_name")->setText("  Pista ");
    options.save_profile();
    ASSERT_TRUE(dialogs.boxes.empty());
    const LogRecorderSettings chosen = options.chosen();
    EXPECT_EQ(chosen.folder, std::filesystem::path("/otra carpeta"));
    // Unticking the box removes the value altogether, though 2500 was loaded at the start.
    EXPECT_FALSE(chosen.trigger.rpm_above);
    // The settings passed in had no throttle condition, so 20 is the value the dialog itself
    // offers once the box is ticked.
    EXPECT_EQ(chosen.trigger.tps_above, 20.0);
    // The profile just saved is also the chosen one, and its channels keep the order of the list
    // with map left out.
    EXPECT_EQ(chosen.profile, (LogProfile{"Pista", {"rpm", "afr", "EGT 1"}}));
    EXPECT_EQ(options.profiles().size(), 2u);
    // Choosing a saved profile ticks its channels; a profile needs a name and a channel.
    options.findChild<QComboBox*>("log_profile_combo")->setCurrentText("Banco");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    options.findChild<QLineEdit*>("log_profile_name")->clear();
    // With the name cleared nothing is saved; a box explains why. It is the first box of the test,
    // since the earlier save raised none.
    options.save_profile();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Perfil sin nombre");

    // A saved profile can go; every channel is written again.
    auto* combo = options.findChild<QComboBox*>("log_profile_combo");
    combo->setCurrentText("Pista");
    options.remove_profile();
    EXPECT_EQ(options.profiles().count("Pista"), 0u);
    EXPECT_EQ(combo->findText("Pista"), -1);
    EXPECT_EQ(options.chosen().profile, LogProfile{});
    options.remove_profile();  // "Todos los canales" stays
    EXPECT_EQ(combo->count(), 2);
}

TEST_F(LogWindowTest, AFolderThatDisappearsStopsTheLogWithAMessage) {
    receive(reading(900, 30, 14.7));
    tick();
    button("record_button")->click();
    receive(reading(1000, 30, 14.7));
    tick();
    const std::filesystem::path file = log()->recorder().file();
    ASSERT_TRUE(std::filesystem::exists(file));
    // On POSIX systems a file that is still open can be deleted and written to without an error,
    // so a failing write alone would not reveal that the log is gone.
    std::filesystem::remove_all(folder);
    // Rows reach the disk once a second: the next write finds the folder gone.
    QThread::msleep(1100);
    receive(reading(1100, 30, 14.7));
    tick();
    // One box for the whole failure. The recording is over by then, which is why the later sample
    // and tick do not bring up a second one.
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Registro detenido");
    EXPECT_TRUE(dialogs->boxes[0].text.contains("ya no existen"))
        << dialogs->boxes[0].text.toStdString();
    EXPECT_EQ(button("record_button")->text(), "Iniciar registro");
    EXPECT_TRUE(status().startsWith("REGISTRO DETENIDO · registro_"));
    EXPECT_EQ(status_color(), COLORS.red);
    // The ticks go on quietly.
    receive(reading(1200, 30, 14.7));
    tick();
    EXPECT_EQ(dialogs->boxes.size(), 1u);

    // A folder that cannot be made refuses the start at once.
    test::write_file_bytes(dir.file("archivo"), "x");
    LogRecorderSettings settings;
    // "archivo" is an ordinary file, so no directory can be made below it, whatever rights the
    // user running the tests has.
    settings.folder = dir.file("archivo") / "sub";
    log()->set_recorder_settings(settings);
    button("record_button")->click();
    // There is no tick between the click and this check: the refusal comes from the start itself,
    // and the button never changes to "Detener registro".
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[1].title, "No se pudo registrar");
    EXPECT_EQ(button("record_button")->text(), "Iniciar registro");
}

TEST_F(LogWindowTest, ALogOpensInAClosableReviewTab) {
    EXPECT_EQ(file_kind(q(short_log())), FileKind::log);
    // Tabs count from 0 and a review tab is added at the end, so this number is also the index of
    // the first review tab.
    const int fixed_tabs = tabs()->count();
    LogReviewTab* review = open_log(short_log());
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(tabs()->tabText(tabs()->currentIndex()), "tirada.csv");
    ASSERT_TRUE(review->view()->log());
    EXPECT_EQ(review->view()->log()->rows(), 10u);
    EXPECT_FALSE(review->view()->state().channels.empty());
    // Only review tabs carry a close button.
    EXPECT_EQ(tabs()->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_NE(tabs()->tabBar()->tabButton(fixed_tabs, QTabBar::RightSide), nullptr);
    // The signal is emitted by hand because a fixed tab has no button to click. The handler must
    // still ignore it for such a tab, so the count stays one above the fixed ones.
    emit tabs()->tabCloseRequested(0);
    EXPECT_EQ(tabs()->count(), fixed_tabs + 1);
    emit tabs()->tabCloseRequested(fixed_tabs);
    EXPECT_EQ(tabs()->count(), fixed_tabs);

    // A file with no header of channel names: a Spanish box, no tab.
    test::write_file_bytes(dir.file("vacio.csv"), "");
    // The review tab was closed above, so a fixed tab is current and open_log() returns null once
    // the box appears.
    EXPECT_EQ(open_log(dir.file("vacio.csv")), nullptr);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Registro no válido");
    EXPECT_EQ(tabs()->count(), fixed_tabs);
}

TEST_F(LogWindowTest, ReplayFeedsTheRowsIntoTheLivePartsInOrderUntilAPortOpens) {
    receive(reading(6000, 90, 12.0));  // live data from before: gone when the replay starts
    tick();
    LogReviewTab* review = open_log(short_log());
    ASSERT_NE(review, nullptr);
    // At ten times the speed the 0.9 s log plays in about a tenth of a second, far inside the five
    // seconds allowed below.
    widget<QComboBox>("replay_speed")->setCurrentText("10×");
    button("replay_button")->click();
    ASSERT_TRUE(dialogs->boxes.empty());
    ASSERT_TRUE(window->replays().replaying());
    EXPECT_EQ(window->replays().replay()->speed(), 10.0);
    EXPECT_EQ(button("replay_button")->text(), "Pausa");
    EXPECT_EQ(status(), "REPRODUCIENDO · tirada.csv");
    EXPECT_EQ(status_color(), COLORS.amber);
    ASSERT_TRUE(test::wait_until([&] { return window->replays().replay()->finished(); }, 5000));
    const std::vector<Sample> replayed = session().samples().all();
    // Exactly the ten rows of the log: the sample at 6000 rpm received before the replay would
    // make eleven.
    ASSERT_EQ(replayed.size(), 10u);
    for (std::size_t row = 0; row < replayed.size(); ++row) {
        EXPECT_EQ(replayed[row].rpm, 1000.0 + 100.0 * static_cast<double>(row));
        if (row) {
            // Equal stamps are accepted here; going back in time is not.
            EXPECT_GE(replayed[row].timestamp, replayed[row - 1].timestamp);
        }
    }
    ASSERT_TRUE(replayed.back().extra);
    // Columns that match no standard channel travel in extra. "Boost Duty" is the only one, so it
    // has index 0, and the last row holds 9.
    EXPECT_EQ((*replayed.back().extra)[0], 9.0);  // "Boost Duty", no standard channel
    tick();
    // The last row: 1000 + 100 × 9.
    EXPECT_EQ(card_text("rpm"), "1900.0");
    // At the end the slider stands on its highest step, and the button offers to play again
    // instead of to pause.
    EXPECT_EQ(widget<QSlider>("replay_position")->value(), LogReviewTab::SLIDER_STEPS);
    EXPECT_EQ(button("replay_button")->text(), "Reproducir");
    // The end says so, the box too, and the last values show aged; playing again says it plays.
    EXPECT_EQ(status(), "REPRODUCCIÓN TERMINADA · tirada.csv");
    EXPECT_TRUE(quick().startsWith("Reproducción terminada: tirada.csv.")) << quick().toStdString();
    EXPECT_TRUE(widget<LivePanel>("live_panel")->values_aged());
    // The replay is at its end, so this click starts it anew. The status line must drop
    // "TERMINADA" again.
    button("replay_button")->click();
    window->replays().run();
    EXPECT_EQ(status(), "REPRODUCIENDO · tirada.csv");
    EXPECT_TRUE(quick().startsWith("Reproduciendo tirada.csv."));

    // Opening a port ends the replay; a replay cannot start while a port is open.
    test::PtyPair pty;
    // The slave side of a pseudo-terminal is opened by its path like a serial device, so no
    // hardware is needed.
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    ASSERT_TRUE(dialogs->boxes.empty());
    EXPECT_FALSE(window->replays().replaying());
    EXPECT_EQ(status(), "CONECTADO · " + QString::fromStdString(pty.slave_path()));
    button("replay_button")->click();
    // Refused with a box: the open connection keeps its place as the source of live data.
    EXPECT_FALSE(window->replays().replaying());
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Reproducción no disponible");
    // Closes the port again while pty still exists.
    toggle_and_settle();
}

// While a log plays, CANALES lists its columns: the one double-clicked there is the one graphed,
// not the definition's channel in the same row; when the replay stops, the definition's again.
TEST_F(LogWindowTest, AChannelChosenInCanalesWhileALogPlaysIsOneOfItsColumns) {
    const std::filesystem::path definition =
        std::filesystem::path(QZ_SOURCE_ASSET_DIR) / "definitions" / "speeduino.ini";
    // The definition brings its own list of channels, so row 0 means one thing before the replay
    // and another during it.
    ASSERT_TRUE(window->load_definition_file(q(definition)));
    const std::vector<std::string> definition_channels = window->definitions().channel_names();
    ASSERT_FALSE(definition_channels.empty());
    ASSERT_NE(open_log(short_log()), nullptr);
    button("replay_button")->click();
    ASSERT_TRUE(window->replays().replaying());
    auto* list = widget<ChannelListView>("channels_tab");
    // The log has five columns, but Time, rpm, map and tps are not counted here. "Boost Duty" is
    // the one that remains.
    ASSERT_EQ(list->channel_count(), 1);
    auto* live = widget<LivePanel>("live_panel");
    // Answers which graph gives way: index 1, the second one, which showed AFR until now.
    dialogs->choose_answers.push_back(1);
    emit list->channel_chosen(0);
    EXPECT_EQ(live->graph_keys()[1], "Boost Duty");
    EXPECT_EQ(status(), "GRÁFICO · Boost Duty en lugar de AFR");

    window->replays().stop();
    ASSERT_FALSE(window->replays().replaying());
    // Stopping is enough to bring the definition's channels back; it is not loaded again.
    ASSERT_EQ(list->channel_count(), int(definition_channels.size()));
    dialogs->choose_answers.push_back(2);
    emit list->channel_chosen(0);
    EXPECT_EQ(live->graph_keys()[2], definition_channels[0]);
}

// A replay is a source of its own: its samples keep the log's times at any speed (in the buffer,
// the log tab's time column and the CSV export, which names the log and when it was recorded);
// each replay, and then a connection, starts a new session, the old one kept until then.
TEST_F(LogWindowTest, EachReplayIsASessionOfItsOwnWithTheLogsTimes) {
    const std::filesystem::path first = short_log();
    // Read before the log is opened; the expected start of the recording is worked out from it
    // below.
    const double modified =
        static_cast<double>(QFileInfo(q(first)).lastModified().toMSecsSinceEpoch()) / 1000.0;
    LogReviewTab* review = open_log(first);
    ASSERT_NE(review, nullptr);
    widget<QComboBox>("replay_speed")->setCurrentText("2×");
    button("replay_button")->click();
    ASSERT_TRUE(dialogs->boxes.empty());
    // The replay has opened its session by the time the click returns. The sessions that follow
    // are counted from this number.
    const std::uint64_t first_session = session().samples().session().number;
    ASSERT_TRUE(test::wait_until([&] { return window->replays().replay()->finished(); }, 5000));
    tick();
    const SampleBuffer::Session played = session().samples().session();
    ASSERT_EQ(played.samples.size(), 10u);
    EXPECT_EQ(played.source.kind, SampleSource::Kind::replay);
    EXPECT_EQ(played.source.file, "tirada.csv");
    ASSERT_TRUE(played.source.recorded_start);
    EXPECT_TRUE(played.source.start_from_file_date);  // neither its name nor its rows tell
    // The file's date is taken as the moment of the last row. That row is at 0.9 s, so the
    // recording began 0.9 s earlier.
    EXPECT_NEAR(*played.source.recorded_start, modified - 0.9, 1e-3);
    // Row 4 is stamped start + 0.4 s, although at double speed it was played about 0.2 s after the
    // beginning.
    for (std::size_t row = 0; row < played.samples.size(); ++row)
        EXPECT_NEAR(played.samples[row].timestamp,
                    *played.source.recorded_start + 0.1 * static_cast<double>(row), 1e-6)
            << row;
    auto* table = widget<QTableWidget>("log_table");
    ASSERT_GT(table->rowCount(), 0);
    EXPECT_EQ(table->item(table->rowCount() - 1, 0)->text().toStdString(),
              text::local_clock_millis_text(played.samples.back().timestamp));

    dialogs->save_answers.push_back(q(dir.file("reproducido.csv")));
    button("export_csv_button")->click();
    const std::string exported = test::read_file_bytes(dir.file("reproducido.csv"));
    // The comment lines come before the data and name the source. The Spanish says "recorded
    // around", as the start was worked out from the file's date.
    EXPECT_TRUE(exported.starts_with("# Reproducción de tirada.csv\r\n# Grabado hacia el "))
        << exported.substr(0, 120);

    // A second replay, of a log named by when it was recorded: a new session, the first gone.
    std::string text = "Time,rpm\r\n";
    // The times run from 0.00 to 0.20 in steps of 0.05.
    for (int row = 0; row < 5; ++row)
        text += text::fixed(0.05 * row, 2) + "," + std::to_string(3000 + row) + "\r\n";
    const auto second = dir.file("registro_2026-12-17_04-35-12.csv");
    test::write_file_bytes(second, text);
    LogReviewTab* second_review = open_log(second);
    ASSERT_NE(second_review, nullptr);
    // Two review tabs are open now, each with a button of this name, so the search starts from the
    // second tab and not from the window.
    second_review->findChild<QPushButton*>("replay_button")->click();
    ASSERT_TRUE(test::wait_until([&] { return window->replays().replay()->finished(); }, 5000));
    tick();
    const SampleBuffer::Session again = session().samples().session();
    EXPECT_EQ(again.number, first_session + 1);
    ASSERT_EQ(again.samples.size(), 5u);
    EXPECT_EQ(again.samples.front().rpm, 3000.0);
    EXPECT_EQ(again.source.file, "registro_2026-12-17_04-35-12.csv");
    EXPECT_FALSE(again.source.start_from_file_date);
    // The date and time in the file's name win over its modification date, which is why the flag
    // above is false.
    EXPECT_EQ(again.source.recorded_start, time_in_file_name(second.filename().string()));
    EXPECT_NEAR(again.samples.back().timestamp - again.samples.front().timestamp, 0.2, 1e-6);
    EXPECT_EQ(table->rowCount(), 1) << "the first replay's rows went with its session";

    // A connection: the replay's session stays until the link's first sample replaces it.
    test::PtyPair pty;
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    ASSERT_TRUE(dialogs->boxes.empty());
    // Opening the port clears nothing: a connection that never delivers a sample leaves the replay
    // to be looked at.
    EXPECT_EQ(session().samples().session().samples.size(), 5u);
    receive(reading(800, 30, 14.7));
    const SampleBuffer::Session live = session().samples().session();
    // One number for the second replay and one for the live session: opening the port took none by
    // itself.
    EXPECT_EQ(live.number, first_session + 2);
    EXPECT_EQ(live.samples.size(), 1u);
    EXPECT_EQ(live.source.kind, SampleSource::Kind::live);
    EXPECT_EQ(live.source.port, pty.slave_path());
    toggle_and_settle();
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

QString shot_path(const char* name) {
    // Without the variable the pictures go to the current directory.
    const char* dir = std::getenv("QZ_SHOT_DIR");
    return QString(dir ? dir : ".") + "/" + name;
}

void settle(int ms) {
    // The condition never comes true, so this lasts the whole time while events are still handled.
    // A plain sleep would freeze the window and the replay.
    test::wait_until([] { return false; }, ms);
}

// Run by hand (--gtest_also_run_disabled_tests) on a real display: the whole window with the log
// named by QZ_LOG_FILE in its review tab (four channels, a cursor and a marker), then the live
// panel while that log replays, saved into QZ_SHOT_DIR.
TEST_F(LogWindowTest, DISABLED_Screenshots) {
    const char* file = std::getenv("QZ_LOG_FILE");
    // Stops the test before a null pointer is turned into a path.
    ASSERT_NE(file, nullptr);
    window->resize(1400, 880);
    settle(MainWindow::SPLASH_MS + 300);
    LogReviewTab* review = open_log(file);
    ASSERT_NE(review, nullptr);
    // A reference to the log that the view holds, so the review tab has to stay open while it is
    // used.
    const LogData& data = *review->view()->log();
    LogViewState state = review->view()->state();
    state.channels.clear();
    // A channel the log lacks is left out, so there may be fewer than four graphs.
    for (Channel channel : {Channel::rpm, Channel::map, Channel::afr, Channel::tps})
        if (const auto column = data.channel_column(channel)) state.channels.push_back(*column);
    // For a log running from 10 s to 60 s the cursor lands at 31 s and the marker at 45 s.
    state.cursor = data.start_time() + 0.42 * data.duration();
    state.markers = {data.start_time() + 0.7 * data.duration()};
    review->view()->set_state(state);
    settle(300);
    ASSERT_TRUE(window->grab().save(shot_path("log_review_window.png")));

    widget<QComboBox>("replay_speed")->setCurrentText("2×");
    button("replay_button")->click();
    ASSERT_TRUE(window->replays().replaying());
    // Four seconds at double speed are eight seconds of log, and the next picture comes about
    // fourteen seconds in. A shorter log would show a finished replay there.
    settle(4000);
    ASSERT_TRUE(window->grab().save(shot_path("replay_review.png")));
    tabs()->setCurrentIndex(0);
    settle(3000);
    ASSERT_TRUE(window->grab().save(shot_path("replay_live.png")));
    tabs()->setCurrentWidget(log());
    settle(500);
    ASSERT_TRUE(window->grab().save(shot_path("replay_log_tab.png")));

    LogRecorderSettings kept;
    kept.folder = "/home/taller/Documentos/QZ Motor Garage/registros";
    kept.trigger.rpm_above = 2500;
    // The dialog has the window as its parent but lives on the stack. It is destroyed when the
    // test body ends, before the fixture's window, so the window does not delete it as a child.
    LogOptionsDialog options(kept, {{"Pista", {"rpm", "map", "afr"}}},
                             {"rpm", "map", "tps", "clt", "afr", "battery"}, *dialogs,
                             window.get());
    options.show();
    settle(300);
    ASSERT_TRUE(options.grab().save(shot_path("log_options.png")));
}

}  // namespace
}  // namespace qz

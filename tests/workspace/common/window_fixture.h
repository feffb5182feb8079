#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <functional>
#include <memory>

#include "telemetry/channels.h"
#include "telemetry/sample_channels.h"
#include "widgets/round_gauge.h"
#include "widgets/surface_canvas.h"
#include "workspace/app/main_window.h"
#include "workspace/common/fake_dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/live/live_panel.h"
#include "workspace/logs/log_tab.h"
#include "workspace/maps/map_editor_tab.h"
#include "workspace/session/connection_bar.h"
#include "workspace/session/definition_state.h"
#include "workspace/session/replay_session.h"
#include "workspace/session/telemetry_session.h"
#include "workspace/tune/compare_tab.h"

namespace qz::test {

// Runs the event loop until `done` holds or `timeout_ms` passes.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A main window answering its dialogs from a script. Its parts are reached by object name, as a
// user finds them on screen; its ticks run only when a test asks.
template <class Answers>
class WindowTestWith : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<Answers>();
        dialogs = fake.get();
        window = std::make_unique<MainWindow>(std::move(fake));
    }
    void TearDown() override { window.reset(); }

    template <class T>
    T* widget(const char* name) const {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The shared lines.
    QString status() const { return window->lines().status(); }
    Color status_color() const { return window->lines().status_color(); }
    QString hover() const { return window->lines().hover(); }
    QString port_line() const { return window->lines().port_line(); }
    QString quick() const { return widget<QPlainTextEdit>("quick_status")->toPlainText(); }

    // The parts.
    QTabWidget* tabs() const { return widget<QTabWidget>("tabs"); }
    QString current_tab() const { return tabs()->tabText(tabs()->currentIndex()); }
    ConnectionBar* connection() const { return window->findChild<ConnectionBar*>(); }
    // "Conectar" (or "Desconectar"), then the event loop until the port opened or failed: the
    // port opens on the link's own thread.
    void toggle_and_settle() const {
        connection()->toggle_connection();
        wait_until([&] { return !window->session().opening(); }, 8000);
    }
    LogTab* log() const { return widget<LogTab>("log_tab"); }
    MapEditorTab* map_editor() const { return widget<MapEditorTab>("map_editor_tab"); }
    CompareTab* compare() const { return widget<CompareTab>("compare_tab"); }
    QTableWidget* log_table() const { return widget<QTableWidget>("log_table"); }
    QLabel* label(const char* name) const { return widget<QLabel>(name); }
    QPushButton* button(const char* name) const { return widget<QPushButton>(name); }
    RoundGauge* gauge(const char* name) const { return widget<RoundGauge>(name); }
    SurfaceCanvas* surface() const { return widget<SurfaceCanvas>("map_surface"); }

    // The live data.
    TelemetrySession& session() const { return window->session(); }
    void receive(const Sample& s) const { window->session().receive_sample(s); }
    void tick() const { window->session().run_tick(); }

    QString card_text(const std::string& field) const {
        const std::string name = "card_value_" + field;
        const QLabel* card = window->findChild<QLabel*>(QString::fromStdString(name));
        return card ? card->text() : QString("?");
    }

    // The port box holds exactly `port` (nothing for an empty name), chosen.
    void choose_port(const QString& port) const {
        auto* ports = widget<QComboBox>("port_combo");
        ports->clear();
        if (!port.isEmpty()) ports->addItem(port);
    }
    void choose_protocol(const QString& protocol) const {
        widget<QComboBox>("protocol_combo")->setCurrentText(protocol);
    }

    // `s` as a link with the loaded definition delivers it: its values named by that definition.
    Sample from_loaded_definition(Sample s) const {
        const DefinitionState& definition = window->definitions();
        if (definition.output_channels())
            s.channels =
                definition_sample_channels(definition.source_key(), *definition.output_channels(),
                                           definition.display_decimals());
        return s;
    }

    // A reading as a line profile delivers it.
    static Sample reading(double rpm, double map, double afr, double timestamp = 1718000000.5) {
        Sample s;
        s.rpm = rpm;
        s.map = map;
        s.tps = 12.5;
        s.clt = 85.0;
        s.afr = afr;
        s.battery = 13.8;
        s.valid = true;
        s.timestamp = timestamp;
        s.delivered = LINE_PROFILE_CHANNELS;
        return s;
    }

    Answers* dialogs = nullptr;
    std::unique_ptr<MainWindow> window;
};

using WindowTest = WindowTestWith<FakeDialogs>;

}  // namespace qz::test

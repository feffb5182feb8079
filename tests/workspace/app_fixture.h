#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <functional>
#include <memory>

#include "workspace/app.h"
#include "workspace/fake_dialogs.h"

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

// A main window answering its dialogs from a script. Its ticks run only when a test asks.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        app = std::make_unique<App>(std::move(fake));
    }
    void TearDown() override { app.reset(); }

    QString card_text(const std::string& field) const {
        for (const auto& [name, label] : app->metric_labels)
            if (name == field) return label->text();
        return "?";
    }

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
        return s;
    }

    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<App> app;
};

}  // namespace qz::test

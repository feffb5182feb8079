/*
 * Runs one file read on its own thread and turns its outcome into signals. The worker never emits
 * directly: progress and the final result are queued to this object, so the signals fire on its
 * thread.
 */
#include "workspace/logs/log_loader.h"

#include "text/errors.h"
#include "text/qt/qt_path.h"

namespace qz {

LogLoader::LogLoader(QString file, QObject* parent) : QObject(parent), file_(std::move(file)) {}

// The worker uses this object's members through `this`, so it must have ended before they are
// destroyed.
LogLoader::~LogLoader() {
    if (!worker_) return;
    cancel_ = true;
    worker_->wait();
    delete worker_;
}

// worker_ is never reset, so a loader reads its file once and later calls do nothing.
void LogLoader::start() {
    if (worker_) return;
    worker_ = QThread::create([this] {
        LogReadOptions options;
        options.cancel = &cancel_;
        options.progress = [this](std::uint64_t done, std::uint64_t total) {
            // 250 of 1000 bytes gives 250; a total of zero gives 0.
            const int permille = total ? static_cast<int>(done * 1000 / total) : 0;
            // Only a change crosses to the window's thread.
            if (last_permille_.exchange(permille) == permille) return;
            QMetaObject::invokeMethod(
                this, [this, permille] { emit progress(permille); }, Qt::QueuedConnection);
        };
        std::optional<LogData> log;
        QString error;
        try {
            log = read_log_file(to_fs_path(file_), options);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = "No se pudo leer el registro.";
        }
        // Queued to this object: dropped unread when the loader is gone first.
        if (!error.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this, error] { emit failed(file_, error); }, Qt::QueuedConnection);
        } else if (!log) {
            QMetaObject::invokeMethod(
                this, [this] { emit cancelled(file_); }, Qt::QueuedConnection);
        } else {
            // Shared, so the queued call and its receivers use one log without copying it.
            auto shared = std::make_shared<const LogData>(std::move(*log));
            QMetaObject::invokeMethod(
                this, [this, shared] { emit loaded(shared, file_); }, Qt::QueuedConnection);
        }
    });
    worker_->start();
}

}  // namespace qz

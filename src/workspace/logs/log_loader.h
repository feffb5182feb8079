#pragma once
// Reads one log file on a worker thread, so a long log never freezes the window: progress while
// it reads, then the log or a Spanish message, delivered on the thread that started it.

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

#include "logs/log_file.h"

namespace qz {

class LogLoader : public QObject {
    Q_OBJECT
public:
    explicit LogLoader(QString file, QObject* parent = nullptr);
    // Cancels a read still running and waits for the worker.
    ~LogLoader() override;

    void start();
    // The read stops soon after; `cancelled` follows.
    void cancel() { cancel_ = true; }
    const QString& file() const { return file_; }

signals:
    // Share of the file read, 0 to 1000.
    void progress(int permille);
    void loaded(std::shared_ptr<const LogData> log, const QString& file);
    void failed(const QString& file, const QString& message);
    void cancelled(const QString& file);

private:
    QString file_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> last_permille_{-1};
    QThread* worker_ = nullptr;
};

}  // namespace qz

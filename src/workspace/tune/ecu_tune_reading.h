#pragma once
// The tune the ECU holds, read out of it over the definition link: on connection (a setting, on
// by default) and on demand ("Leer de la ECU"), with a progress window that can cancel it. The
// result opens in the TUNE tab as a document of its own, lends its constants to the channels
// that need them while connected, and is what "Comparar con la ECU" holds an open tune against.
// It belongs to the connection that read it: closing or losing the link forgets it.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <memory>

#include "definitions/tune_constants.h"
#include "definitions/tune_pages.h"
#include "maps/tune/tune_model.h"
#include "telemetry/tune_read.h"

class QAction;
class QMenu;
class QSettings;
class QWidget;

namespace qz {

class DefinitionState;
class Dialogs;
class StatusLines;
class TelemetrySession;
class TuneTab;
class TuneWorkbench;

class EcuTuneReading : public QObject {
    Q_OBJECT
public:
    EcuTuneReading(TelemetrySession& session, DefinitionState& definition, TuneWorkbench& workbench,
                   TuneTab& tab, StatusLines& lines, Dialogs& dialogs, QWidget& window);

    // "Leer de la ECU", "Comparar con la ECU" and the setting "Leer el tune de la ECU al
    // conectar"; the first two also as buttons in the TUNE tab.
    void add_file_actions(QMenu& file);

    void read_from_ecu();
    void compare_with_ecu();

    bool read_on_connect() const { return read_on_connect_; }
    void set_read_on_connect(bool on);
    void save(QSettings& settings) const;
    void restore(const QSettings& settings);

    // The tune read in this connection, if any.
    const TuneModel* ecu_tune() const { return ecu_tune_.get(); }
    const QString& ecu_tune_title() const { return title_; }

signals:
    // A read asked for by the tuner opened its tune: the TUNE tab should come to the front.
    void show_tune_requested();

private:
    enum class Then { open, open_or_compare, compare };
    void start(Then then, bool asked);
    void progressed(const TuneReadProgress& progress);
    void finished(const TuneReadOutcome& outcome);
    void forget();
    void update_actions();

    TelemetrySession& session_;
    DefinitionState& definition_;
    TuneWorkbench& workbench_;
    TuneTab& tab_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QWidget& window_;

    QAction* read_action_ = nullptr;
    QAction* compare_action_ = nullptr;
    QAction* on_connect_action_ = nullptr;
    bool read_on_connect_ = true;

    // The read under way: what to do with it, whether the tuner asked for it, and how the
    // definition lays the pages out.
    Then then_ = Then::open;
    bool asked_ = false;
    std::shared_ptr<const TunePageLayout> layout_;
    ConstantTable constants_;
    QPointer<QProgressDialog> progress_;
    qint64 started_ms_ = 0;

    std::unique_ptr<TuneModel> ecu_tune_;
    QString title_;
};

}  // namespace qz

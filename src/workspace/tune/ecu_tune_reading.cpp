/*
 * Reads the tune out of the connected ECU through the session and hands it to the workbench, to be
 * opened or compared. A read begins on connection or by command: start() loads the page layout and
 * the constants from the definition file, requests the read and shows its window, and the
 * session's signals then drive progressed() and finished(). The purpose of the read stays in
 * members between request and outcome, so they describe one read at a time. finished() turns the
 * pages into tune XML and keeps the parsed model for later comparisons.
 */
#include "workspace/tune/ecu_tune_reading.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QProgressDialog>
#include <QSettings>
#include <QTime>

#include "definitions/ini_loader.h"
#include "definitions/ini_preprocessor.h"
#include "definitions/tune_definition.h"
#include "maps/tune/ecu_tune.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/qt/qt_path.h"
#include "text/qt/qt_text.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/session/definition_state.h"
#include "workspace/session/telemetry_session.h"
#include "workspace/tune/tune_tab.h"
#include "workspace/tune/tune_workbench.h"

namespace qz {

namespace {

constexpr const char* READ_ON_CONNECT_KEY = "tune/read_on_connect";

QString number(std::size_t value) {
    return to_qstring(text::integer(static_cast<std::int64_t>(value)));
}

// The signature as a title shows it: NULs and blanks at either end left out.
QString shown_signature(const std::string& signature) {
    // Every NUL goes before the trimming, so blanks in front of trailing NULs become the end of
    // the text and are cut too: "abc", a blank and two NULs give "abc".
    QString text = to_qstring(signature);
    text.remove(QChar(0));
    return text.trimmed();
}

}  // namespace

EcuTuneReading::EcuTuneReading(TelemetrySession& session, DefinitionState& definition,
                               TuneWorkbench& workbench, TuneTab& tab, StatusLines& lines,
                               Dialogs& dialogs, QWidget& window)
    : QObject(&window),
      session_(session),
      definition_(definition),
      workbench_(workbench),
      tab_(tab),
      lines_(lines),
      dialogs_(dialogs),
      window_(window) {
    connect(&session_, &TelemetrySession::opened, this, [this] {
        // Runs even when reading on connection is off, so a comparison cannot use the tune of an
        // earlier connection.
        forget();
        if (read_on_connect_ && session_.transport().definition_polling())
            guarded(dialogs_, [this] { start(Then::open_or_compare, false); });
    });
    // The same ECU again after a lost link: its tune is read again, as on a first connection.
    connect(&session_, &TelemetrySession::reconnected, this, [this] {
        if (read_on_connect_ && session_.transport().definition_polling())
            guarded(dialogs_, [this] { start(Then::open_or_compare, false); });
    });
    connect(&session_, &TelemetrySession::closed, this, [this] { forget(); });
    connect(&session_, &TelemetrySession::link_lost, this, [this] { forget(); });
    connect(&session_, &TelemetrySession::tune_read_progress, this, &EcuTuneReading::progressed);
    connect(&session_, &TelemetrySession::tune_read_done, this,
            [this](const TuneReadOutcome& o) { guarded(dialogs_, [this, &o] { finished(o); }); });
}

void EcuTuneReading::add_file_actions(QMenu& file) {
    read_action_ = file.addAction("Leer de la ECU", this,
                                  [this] { guarded(dialogs_, [this] { read_from_ecu(); }); });
    read_action_->setObjectName("tune_read_ecu_action");
    compare_action_ = file.addAction("Comparar con la ECU", this,
                                     [this] { guarded(dialogs_, [this] { compare_with_ecu(); }); });
    compare_action_->setObjectName("tune_compare_ecu_action");
    on_connect_action_ = file.addAction("Leer el tune de la ECU al conectar");
    on_connect_action_->setObjectName("tune_read_on_connect_action");
    on_connect_action_->setCheckable(true);
    // Set before toggled is connected, so building the menu does not call the setter.
    on_connect_action_->setChecked(read_on_connect_);
    connect(on_connect_action_, &QAction::toggled, this, &EcuTuneReading::set_read_on_connect);
    // The tab gets the same QAction objects as the menu, so update_actions() has one state to set
    // for both places.
    tab_.add_command(read_action_);
    tab_.add_command(compare_action_);
    update_actions();
}

void EcuTuneReading::set_read_on_connect(bool on) {
    read_on_connect_ = on;
    // The action is null until the menu is built. setChecked() emits toggled, which calls this
    // setter again; the second call finds the box already matching and ends there.
    if (on_connect_action_ && on_connect_action_->isChecked() != on)
        on_connect_action_->setChecked(on);
}

void EcuTuneReading::save(QSettings& settings) const {
    settings.setValue(READ_ON_CONNECT_KEY, read_on_connect_);
}

void EcuTuneReading::restore(const QSettings& settings) {
    set_read_on_connect(settings.value(READ_ON_CONNECT_KEY, true).toBool());
}

void EcuTuneReading::read_from_ecu() {
    start(Then::open, true);
}

void EcuTuneReading::compare_with_ecu() {
    if (!tab_.tune()) {
        dialogs_.show_info("Sin tune", "Abre un tune para compararlo con el de la ECU.");
        return;
    }
    // A tune already read in this connection is used without another read, so the comparison shows
    // the ECU as it was at the time given in the title.
    if (ecu_tune_) {
        workbench_.compare_with_ecu(*ecu_tune_, title_);
        return;
    }
    start(Then::compare, true);
}

// With `asked` true the tuner started the read and a refusal is explained in a dialog; with false,
// a read on connection, the same refusals stay silent. The purpose is stored only after the
// session has accepted the request.
void EcuTuneReading::start(Then then, bool asked) {
    if (session_.reading_tune()) return;
    if (!session_.transport().definition_polling()) {
        if (asked)
            dialogs_.show_info("Sin ECU", "Conecta con el perfil «" + to_qstring(DEFINITION_PROFILE) +
                                              "» y la definición de la ECU para leer su tune.");
        return;
    }
    try {
        // The definition as it is now on disk, read once for the layout and the constants.
        const PreprocessedDefinition read =
            preprocess_definition(read_definition_bytes(to_fs_path(definition_.file())));
        // Shared and const because the session receives the layout as well, while finished() needs
        // it again to interpret the pages.
        layout_ = std::make_shared<const TunePageLayout>(read_tune_page_layout(read));
        constants_ = read_constants(read);
    } catch (const Error& e) {
        // A definition that describes no pages still polls: on connection there is simply no
        // tune to read, and only a tuner who asked for one is told why.
        if (asked) dialogs_.show_error("No se puede leer el tune", to_qstring(e.what()));
        return;
    }
    if (!session_.request_tune_read(layout_)) return;
    then_ = then;
    asked_ = asked;
    started_ms_ = QDateTime::currentMSecsSinceEpoch();
    // Removes a window left by an earlier read; progress_ is a QPointer, so it is null if that
    // window is already gone, and deleting null does nothing.
    delete progress_;
    progress_ = new QProgressDialog(&window_);
    progress_->setObjectName("tune_read_progress");
    progress_->setWindowTitle("Leer de la ECU");
    progress_->setCancelButtonText("Cancelar");
    progress_->setRange(0, static_cast<int>(layout_->total_bytes()));
    // Shows the window without Qt's usual delay. With automatic close and reset off, reaching the
    // last byte leaves it in place until finished() removes it.
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, &session_, &TelemetrySession::cancel_tune_read);
    // Fills the label and the bar with page 1 and 0 bytes before the first progress signal
    // arrives.
    progressed({1, static_cast<int>(layout_->pages.size()), 0, layout_->total_bytes()});
    progress_->show();
    update_actions();
}

void EcuTuneReading::progressed(const TuneReadProgress& progress) {
    // Progress can arrive when no window exists, for instance after finished() has cleared the
    // pointer.
    if (!progress_) return;
    // Milliseconds since the request as seconds: 2500 ms give 2.5.
    const double seconds = double(QDateTime::currentMSecsSinceEpoch() - started_ms_) / 1000.0;
    progress_->setLabelText("Leyendo el tune de la ECU: página " + number(progress.page) + " de " +
                            number(progress.pages) + " · " + number(progress.bytes) + " de " +
                            number(progress.total) + " bytes · " + to_qstring(text::fixed(seconds, 1)) +
                            " s");
    progress_->setValue(static_cast<int>(progress.bytes));
}

void EcuTuneReading::finished(const TuneReadOutcome& outcome) {
    if (progress_) {
        // deleteLater() keeps the window alive until control is back in the event loop, which
        // matters if the outcome arrives during its own canceled signal.
        progress_->deleteLater();
        progress_ = nullptr;
    }
    update_actions();
    // Checked before ok(), so a cancelled read gets a status line and not an error dialog.
    if (outcome.cancelled) {
        lines_.set_status_text("Lectura del tune cancelada");
        return;
    }
    if (!outcome.ok()) {
        const QString why = to_qstring(outcome.error.value_or(std::string()));
        if (asked_)
            dialogs_.show_error("No se pudo leer el tune", why);
        else
            lines_.set_status_text("No se pudo leer el tune de la ECU: " + why);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const EcuTuneText xml = ecu_tune_xml(constants_, *layout_, outcome.pages, outcome.signature,
                                         now.toString(Qt::ISODate).toStdString());
    ecu_tune_ = std::make_unique<TuneModel>(TuneModel::parse(xml.xml));
    const std::optional<TuneDefinition> joined = workbench_.join_loaded_definition(*ecu_tune_);
    title_ =
        "ECU · " + shown_signature(outcome.signature) + " · leído " + now.time().toString("HH:mm");
    // What the ECU runs gives the channels their constants while it is connected.
    definition_.use_tune(ecu_tune_.get());
    // The tab is free when it has no tune or only an ECU tune nobody has changed. A read on
    // connection may take a free tab; otherwise it compares, so the tuner's own document is not
    // replaced. Then::open skips this test and Then::compare never opens. It must be worked out
    // before open_ecu_tune() changes what the tab holds.
    const bool open_tab_free = !tab_.tune() || workbench_.holds_unchanged_ecu_tune();
    if (then_ == Then::compare || (then_ == Then::open_or_compare && !open_tab_free)) {
        workbench_.compare_with_ecu(*ecu_tune_, title_);
        return;
    }
    // A false result leaves the status line alone and emits nothing. Only a read the tuner asked
    // for brings the tab to the front.
    if (workbench_.open_ecu_tune(*ecu_tune_, joined, title_)) {
        lines_.set_status_text("TUNE LEÍDO DE LA ECU · " + title_);
        if (asked_) emit show_tune_requested();
    }
}

void EcuTuneReading::forget() {
    // The ECU's tune belongs to its connection; a document opened from it stays in the tab.
    ecu_tune_.reset();
    title_.clear();
    update_actions();
}

void EcuTuneReading::update_actions() {
    // The session's signals can lead here before add_file_actions() has created the actions.
    if (!read_action_) return;
    const bool reading = session_.reading_tune();
    read_action_->setEnabled(!reading);
    compare_action_->setEnabled(!reading);
}

}  // namespace qz

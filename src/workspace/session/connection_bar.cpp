/*
 * Turns the user's choice of profile and port into calls on the telemetry session, and the
 * session's signals into texts on the shared lines and the connect button. Connecting is split in
 * two: connect_port() starts it and shows an amber status, and a later signal ends it in
 * show_opened() or show_open_failed(). What the second half needs is therefore kept in members:
 * the profile being opened and the status to go back to. A lost link runs through show_lost_link()
 * and show_reconnecting() to show_reconnected(), which rebuilds the same texts as a first
 * connection. The port line is kept without its dropped-answer counts, so that show_drops() can
 * add fresh ones on a tick.
 */
#include "workspace/session/connection_bar.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <iterator>

#include "telemetry/obd/allow_list.h"
#include "telemetry/protocols.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/obd_poller.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "widgets/palette.h"
#include "widgets/tooltip.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/window_settings.h"
#include "workspace/session/telemetry_session.h"

namespace qz {
// The session, the lines and the dialogs are held by reference and must outlive the bar.
ConnectionBar::ConnectionBar(TelemetrySession& session, StatusLines& lines, Dialogs& dialogs,
                             QWidget* parent)
    : QWidget(parent), session_(session), lines_(lines), dialogs_(dialogs) {
    auto* controls = new QHBoxLayout(this);
    controls->setContentsMargins(0, 0, 0, 0);
    // No default gap: the addSpacing() calls below set the distances one by one.
    controls->setSpacing(0);

    protocols_ = new QComboBox;
    protocols_->setObjectName("protocol_combo");
    for (const auto& entry : PROTOCOLS)
        protocols_->addItem(
            QString::fromUtf8(entry.key.data(), static_cast<int>(entry.key.size())));
    // Usable once a definition that declares its output channels is loaded; connecting without one
    // says so.
    protocols_->addItem(
        QString::fromUtf8(DEFINITION_PROFILE.data(), static_cast<int>(DEFINITION_PROFILE.size())));
    // Chosen before currentTextChanged is connected further down, so building the bar emits no
    // protocol_chosen.
    protocols_->setCurrentText(
        QString::fromUtf8(DEFAULT_PROTOCOL.data(), static_cast<int>(DEFAULT_PROTOCOL.size())));
    protocols_->setMinimumContentsLength(28);
    protocols_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ports_ = new QComboBox;
    ports_->setObjectName("port_combo");
    ports_->setMinimumContentsLength(18);
    // A device no enumeration lists (a pseudo-terminal, an rfcomm device) can be typed in; it goes
    // through the same checks as a listed one when connecting.
    ports_->setEditable(true);
    // Without this, pressing Enter on a typed path would add it to the list, which is meant to
    // hold just what refresh_ports() found.
    ports_->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the 18 characters set above, not the longest entry, so a new listing does
    // not shift the row.
    ports_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* refresh = new QPushButton("Actualizar");
    refresh->setObjectName("refresh_button");
    connect_button_ = new QPushButton("Conectar");
    connect_button_->setObjectName("connect_button");
    connect(refresh, &QPushButton::clicked, this,
            [this] { guarded(dialogs_, [this] { refresh_ports(); }); });
    connect(connect_button_, &QPushButton::clicked, this,
            [this] { guarded(dialogs_, [this] { toggle_connection(); }); });
    // Another port chosen by hand while the lost one is tried again: the user has moved on.
    connect(ports_, &QComboBox::activated, this, [this] {
        // Qt emits activated for a choice made by the user, not for setCurrentIndex(), so
        // refresh_ports() can refill the list without stopping the attempts.
        if (session_.reconnecting()) guarded(dialogs_, [this] { disconnect_port(); });
    });
    connect(&session_, &TelemetrySession::opened, this, &ConnectionBar::show_opened);
    connect(&session_, &TelemetrySession::open_failed, this, &ConnectionBar::show_open_failed);
    connect(&session_, &TelemetrySession::reconnect_note, this,
            &ConnectionBar::show_reconnect_note);
    connect(&session_, &TelemetrySession::tick_ran, this, &ConnectionBar::show_drops);
    connect(&session_, &TelemetrySession::link_lost, this, &ConnectionBar::show_lost_link);
    connect(&session_, &TelemetrySession::no_data, this, &ConnectionBar::show_no_data);
    connect(&session_, &TelemetrySession::data_resumed, this, &ConnectionBar::show_data_resumed);
    connect(&session_, &TelemetrySession::reconnecting_started, this,
            &ConnectionBar::show_reconnecting);
    connect(&session_, &TelemetrySession::reconnected, this, &ConnectionBar::show_reconnected);
    // Giving up ends in the same texts as a lost link, with "Conectar" back on the button.
    connect(&session_, &TelemetrySession::reconnect_gave_up, this, &ConnectionBar::show_lost_link);
    controls->addSpacing(5);
    controls->addWidget(protocols_);
    controls->addSpacing(10);
    controls->addWidget(ports_);
    controls->addSpacing(8);
    controls->addWidget(refresh);
    controls->addSpacing(6);
    controls->addWidget(connect_button_);
    controls->addSpacing(3);
    // Static, so the lambda below can use it without capturing it and after the constructor has
    // returned.
    static constexpr const char* PROFILE_NOTE =
        "Perfil de comunicación. Selecciona el firmware antes de conectar.";
    Tooltip* profile_note = Tooltip::attach(protocols_, PROFILE_NOTE);
    // The adapter profile says what it reads and that it changes nothing, in the list too.
    const int obd = protocols_->findText(to_qstring(OBD_PROFILE));
    protocols_->setItemData(obd, to_qstring(obd::PROFILE_NOTE), Qt::ToolTipRole);
    connect(protocols_, &QComboBox::currentTextChanged, this,
            [this, profile_note](const QString& chosen) {
                profile_note->set_text(chosen == to_qstring(OBD_PROFILE) ? std::string(obd::PROFILE_NOTE)
                                                                : PROFILE_NOTE);
                // Emitted for changes made by code too, such as choose_profile() or restore(), as
                // long as the text really changes.
                emit protocol_chosen(chosen);
            });
    Tooltip::attach(ports_,
                    "Puerto USB/Bluetooth real detectado, o la ruta de un dispositivo escrita a "
                    "mano (/dev/pts/N, /dev/rfcomm0). Sin ECU conectada no se muestran valores.");
    Tooltip::attach(refresh, "Vuelve a buscar puertos serie conectados.");
    Tooltip::attach(
        connect_button_,
        "Conecta en modo lectura. Las escrituras ECU están bloqueadas en esta versión.");
}

QString ConnectionBar::protocol() const {
    return protocols_->currentText();
}

// The edit field's text rather than a list entry, so a typed path counts; spaces around it are
// dropped.
QString ConnectionBar::port() const {
    return ports_->currentText().trimmed();
}

// An unknown or empty profile leaves the box as it is. A port that is not listed waits in
// wanted_port_: at start the list is empty, so a remembered "COM5" is kept there until
// refresh_ports() finds it.
void ConnectionBar::choose(const QString& protocol, const QString& port) {
    if (protocols_->findText(protocol) >= 0) protocols_->setCurrentText(protocol);
    if (ports_->findText(port) >= 0)
        ports_->setCurrentText(port);
    else
        wanted_port_ = port;
}

void ConnectionBar::choose_profile(const QString& protocol) {
    if (protocols_->findText(protocol) >= 0) protocols_->setCurrentText(protocol);
}

// The zero timer fires once control is back in the event loop. It is tied to this object, so
// nothing runs if the bar is destroyed first.
void ConnectionBar::refresh_ports_soon() {
    QTimer::singleShot(0, this, [this] {
        if (ports_->count() == 0) refresh_ports();
    });
}

void ConnectionBar::refresh_ports() {
    // Read before the list is cleared, since clearing an editable box empties its text as well. A
    // port waiting from choose() goes before the one shown.
    const QString chosen = wanted_port_.isEmpty() ? ports_->currentText() : wanted_port_;
    // The wish lasts for one listing: if the port is not found now, later refreshes follow what
    // the box shows.
    wanted_port_.clear();
    QStringList ports;
    for (const std::string& name : session_.available_ports())
        ports << QString::fromStdString(name);
    ports_->clear();
    ports_->addItems(ports);
    // With COM3 and COM7 listed and COM7 chosen, index 1 is set. A choice missing from the list
    // gives way to the first port, and an empty list leaves nothing selected.
    ports_->setCurrentIndex(ports.contains(chosen) ? ports.indexOf(chosen) : 0);
}

// Decided by the session's state, not by the button's text. An opening in progress counts as
// connected, so that "Cancelar" ends it instead of starting another.
void ConnectionBar::toggle_connection() {
    if (session_.connected() || session_.reconnecting() || session_.opening())
        disconnect_port();
    else
        connect_port();
}

// Returns at once: the port opens (and the ECU is asked who it is) on the link's own thread.
void ConnectionBar::connect_port() {
    const QString port = this->port();
    // Kept before anything changes, for show_open_failed() to give back.
    status_before_ = lines_.status();
    status_color_before_ = lines_.status_color();
    try {
        session_.connect_port(protocols_->currentText().toStdString(), port.toStdString());
    } catch (const ConnectionError& e) {
        // A refusal raised by the call itself: status and button have not been touched yet, so
        // there is nothing to restore. Failures found later, while opening, arrive through
        // show_open_failed().
        dialogs_.show_error("Conexión no disponible", QString::fromUtf8(e.what()));
        return;
    }
    // Noted now because the box can be changed while the port is opening; show_opened() must name
    // the profile that was really asked for.
    opening_protocol_ = protocols_->currentText();
    lines_.set_status("CONECTANDO · " + port, COLORS.amber);
    connect_button_->setText("Cancelar");
}

void ConnectionBar::show_opened(const QString& port) {
    // From here on this is the profile of the link, used again by show_reconnected().
    connected_protocol_ = opening_protocol_;
    show_connected(port, connected_protocol_);
}

void ConnectionBar::show_open_failed(const QString& port, const QString& reason) {
    lines_.set_status(status_before_, status_color_before_);
    connect_button_->setText("Conectar");
    // The reason stays in view after the box is closed (an adapter without a car, say).
    lines_.set_quick("No se pudo conectar con " + port + ".\n\n" + reason);
    dialogs_.show_error("Conexión no disponible", reason);
}

// Only the quick text changes: the search goes on, so the status and the "Desconectar" button stay
// as show_reconnecting() left them.
void ConnectionBar::show_reconnect_note(const QString& port, const QString& note) {
    lines_.set_quick("Reconectando con " + port + ".\n\n" + note +
                     ": no se le envía nada.\n\nSe sigue buscando el dispositivo de la "
                     "primera conexión.");
}

void ConnectionBar::show_connected(const QString& port, const QString& protocol) {
    lines_.set_status("CONECTADO · " + port, COLORS.green);
    connect_button_->setText("Desconectar");
    // The base line must be stored before show_drops() runs, since that method builds on it.
    port_line_ = connected_port_line(protocol);
    lines_.set_port_line(port_line_);
    show_drops();
    lines_.set_quick("Conectado a " + port + " con el perfil " + protocol +
                     ".\n\nSolo lectura: no se escribe nada en la ECU.\n\nLos valores que este "
                     "perfil no envía se muestran como «—».");
}

// Builds one of two forms. An adapter connection names the adapter, its speed and the car's
// protocol, with a general text for what is unknown. Other links, and an adapter connection with
// line_fallback set, get the profile's speed and the firmware's answer if there is one.
QString ConnectionBar::connected_port_line(const QString& protocol) const {
    const EcuTransport& link = session_.transport();
    if (link.obd_profile()) {
        // The adapter's own speed and the car's protocol, as this connection found them.
        const ObdLinkInfo info = link.obd_state().snapshot();
        if (!info.line_fallback) {
            const QString adapter =
                info.adapter.empty() ? QString("adaptador ELM327") : to_qstring(info.adapter);
            const QString car =
                info.protocol.empty() ? QString("protocolo desconocido") : to_qstring(info.protocol);
            // Zero or less means no speed was found for this connection, so the profile's own is
            // shown.
            const int baud = info.baud > 0 ? info.baud : link.protocol().baudrate();
            return protocol + " · " + adapter + "   |   " + to_qstring(text::integer(baud)) +
                   " baud   |   " + car;
        }
    }
    // What the firmware said it is, when this connection asked (definition profile); never an
    // earlier connection's answer.
    const std::string answer =
        link.definition_profile() ? signature_text(link.signature_answer()) : std::string();
    // An empty answer, which is also what profiles other than the definition one have here, gives
    // the general hardware text.
    return protocol + "   |   " + to_qstring(text::integer(link.protocol().baudrate())) + " baud   |   " +
           (answer.empty() ? QString("ECU: hardware real") : "versión: " + to_qstring(answer));
}

void ConnectionBar::show_drops() {
    // Empty until the first connection, so ticks before it leave the footer alone.
    if (port_line_.isEmpty()) return;
    // Counts of the link that is up; a closed or lost one's go with it.
    const std::string reasons =
        session_.connected() ? session_.transport().poll_stats().reasons_text() : std::string();
    // port_line_ itself never takes the counts; otherwise they would pile up from tick to tick.
    // Without reasons the line falls back to the plain one.
    const QString line =
        reasons.empty() ? port_line_
                        : port_line_ + "   |   descartados: " + QString::fromStdString(reasons);
    // Ticks with unchanged counters do not write the same text again.
    if (line != lines_.port_line()) lines_.set_port_line(line);
}

void ConnectionBar::show_no_data() {
    // All three are saved before the lines are overwritten below; show_data_resumed() puts them
    // back.
    status_with_data_ = lines_.status();
    status_color_with_data_ = lines_.status_color();
    quick_with_data_ = lines_.quick();
    const QString port = QString::fromStdString(session_.port());
    // Milliseconds rounded to the nearest second, and at least 1: 2600 gives 3, 1400 gives 1, and
    // 400 would give 0 but is shown as 1.
    const QString seconds = QString::fromStdString(
        text::integer(std::max<std::int64_t>(1, (session_.no_data_ms() + 500) / 1000)));
    // What the link is (an adapter's name and protocol, say) stays in the line.
    lines_.set_status(
        (status_with_data_.startsWith("CONECTADO") ? status_with_data_ : "CONECTADO · " + port) +
            " · sin datos",
        COLORS.amber);
    const EcuTransport& link = session_.transport();
    if (link.obd_profile()) {
        lines_.set_quick("Ningún parámetro válido en " + seconds +
                         " s: el vehículo responde, pero no contesta a los parámetros "
                         "pedidos.\n\n¿Está el contacto puesto? Algunos coches solo los dan "
                         "con el motor en marcha.");
        return;
    }
    QString text = "Ninguna línea válida en " + seconds + " s: ¿es el perfil correcto?";
    // A definition is loaded but another profile is in use, a likely cause of unreadable lines, so
    // the text names the profile to pick.
    if (link.definition() && !link.definition_profile()) {
        text += "\n\nHay una definición ECU cargada: para leer esa ECU elige el perfil «" +
                to_qstring(DEFINITION_PROFILE) + "» y vuelve a conectar.";
    }
    lines_.set_quick(text);
}

void ConnectionBar::show_data_resumed() {
    // An empty text means nothing was saved, and the line is left alone.
    if (!status_with_data_.isEmpty())
        lines_.set_status(status_with_data_, status_color_with_data_);
    if (!quick_with_data_.isEmpty()) lines_.set_quick(quick_with_data_);
    // Cleared once given back, so a second signal without a new no-data note changes nothing.
    status_with_data_.clear();
    quick_with_data_.clear();
}

// Relies on show_lost_link() having run before, as that is where lost_reason_ is filled.
void ConnectionBar::show_reconnecting(const QString& port) {
    lines_.set_status("RECONECTANDO · " + port, COLORS.amber);
    // "Desconectar" stops the attempts.
    connect_button_->setText("Desconectar");
    // The lost link's reason stays in view.
    lines_.set_quick("Reconectando con " + port + "…\n\n" + lost_reason_ +
                     "\n\nLos valores del panel son los últimos recibidos y se muestran "
                     "atenuados hasta que lleguen datos nuevos.\n\n«Desconectar» detiene los "
                     "intentos.");
}

void ConnectionBar::show_reconnected(const QString& port) {
    // Uses the profile the link was opened with, not the box, which may show another by now. The
    // port line is built anew from the link just found.
    show_connected(port, connected_protocol_);
}

// Serves three cases: closing a link, cancelling an opening and stopping the reconnection
// attempts. The texts are set after the session call, so they replace what a slot may have written
// during it.
void ConnectionBar::disconnect_port() {
    session_.disconnect_port();
    lines_.set_status("DESCONECTADO · modo seguro", COLORS.muted);
    connect_button_->setText("Conectar");
    lines_.set_quick(
        "Conexión cerrada.\n\nLos datos registrados permanecen disponibles para "
        "exportación.\n\nNo se generan datos sintéticos.");
}

void ConnectionBar::show_lost_link(const QString& port, const QString& reason) {
    lines_.set_status("CONEXIÓN PERDIDA · " + port, COLORS.red);
    // Kept for show_reconnecting(), which overwrites the quick text set below.
    lost_reason_ = reason;
    connect_button_->setText("Conectar");
    lines_.set_quick("Conexión perdida con " + port + ".\n\n" + reason +
                     "\n\nLos datos registrados permanecen disponibles para exportación.");
}

void ConnectionBar::choose_poll_rate() {
    QStringList items;
    int current = 0;
    for (int i = 0; i < int(std::size(POLL_RATES)); ++i) {
        items << QString::fromStdString(text::integer(std::int64_t(POLL_RATES[i]))) + " Hz";
        // Exact comparison works here because the offered rates are whole numbers that a double
        // holds exactly. A session rate of 20 preselects index 2; one that is not offered leaves
        // the first entry selected.
        if (POLL_RATES[i] == session_.poll_rate()) current = i;
    }
    const std::optional<int> chosen = dialogs_.choose(
        "Peticiones por segundo a la ECU (desde la próxima conexión)", items, current);
    // No answer, or an index outside the table, leaves the rate as it was; the index is used on
    // both POLL_RATES and items below.
    if (!chosen || *chosen < 0 || *chosen >= int(std::size(POLL_RATES))) return;
    session_.set_poll_rate(POLL_RATES[*chosen]);
    emit settings_changed();
    // The reminder is added only while connected, when the running link does not take up the new
    // rate.
    lines_.set_status_text("SONDEO · " + items[*chosen] +
                           (session_.connected() ? " desde la próxima conexión" : ""));
}

void ConnectionBar::save(QSettings& settings) const {
    settings.setValue(settings_key::PROTOCOL, protocol());
    settings.setValue(settings_key::PORT, port());
    settings.setValue(settings_key::AUTO_RECONNECT, session_.auto_reconnect());
    settings.setValue(settings_key::POLL_RATE, session_.poll_rate());
}

void ConnectionBar::restore(const QSettings& settings) {
    // Values missing from the settings come back as empty strings, which choose() passes over.
    choose(settings.value(settings_key::PROTOCOL).toString(),
           settings.value(settings_key::PORT).toString());
    session_.set_auto_reconnect(settings.value(settings_key::AUTO_RECONNECT, true).toBool());
    // The menu entry may not exist yet. Either order works: add_menu_actions() reads the session's
    // state when it creates the entry.
    if (reconnect_action_) reconnect_action_->setChecked(session_.auto_reconnect());
    const double rate = settings.value(settings_key::POLL_RATE, DEFAULT_POLL_RATE_HZ).toDouble();
    // A stored 30, or a text that is not a number and so reads as 0, is not in the table, and the
    // session keeps its present rate.
    if (std::find(std::begin(POLL_RATES), std::end(POLL_RATES), rate) != std::end(POLL_RATES))
        session_.set_poll_rate(rate);
}

void ConnectionBar::add_menu_actions(QMenu& menu) {
    auto add = [this, &menu](const QString& text, std::function<void()> command) {
        // The command is copied into the action's handler, since it runs long after this function
        // has returned.
        return menu.addAction(text, this, [this, command] { guarded(dialogs_, command); });
    };
    add("Actualizar puertos", [this] { refresh_ports(); })->setShortcut(QKeySequence(Qt::Key_F5));
    add("Conectar / Desconectar", [this] { toggle_connection(); });
    add("Frecuencia de sondeo (definición ECU)…", [this] { choose_poll_rate(); });
    reconnect_action_ = menu.addAction("Reconectar automáticamente");
    reconnect_action_->setObjectName("auto_reconnect_action");
    reconnect_action_->setCheckable(true);
    // Set before toggled is connected, so showing the present state does not send it back to the
    // session.
    reconnect_action_->setChecked(session_.auto_reconnect());
    connect(reconnect_action_, &QAction::toggled, &session_, &TelemetrySession::set_auto_reconnect);
}

}  // namespace qz

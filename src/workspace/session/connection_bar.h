#pragma once
// The header's controls row: profile and port choice, port search, connect and disconnect. It
// writes the connection's texts on the shared lines.

#include <QWidget>

#include "widgets/palette.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QSettings;

namespace qz {

class Dialogs;
class StatusLines;
class TelemetrySession;

class ConnectionBar : public QWidget {
    Q_OBJECT
public:
    ConnectionBar(TelemetrySession& session, StatusLines& lines, Dialogs& dialogs,
                  QWidget* parent = nullptr);

    QString protocol() const;
    QString port() const;
    // A remembered choice: the profile when it is known, the port when it is listed now or by the
    // next refresh_ports().
    void choose(const QString& protocol, const QString& port);
    // Another profile in the box (a definition was loaded); the port stays.
    void choose_profile(const QString& protocol);
    // The first listing, once the event loop runs: asking the system for its ports takes long
    // enough to be felt at start. Skipped when the list was filled meanwhile.
    void refresh_ports_soon();

    // The rates offered for the definition profile's realtime requests, in Hz.
    static constexpr double POLL_RATES[] = {5, 10, 20, 50, 100};

    // The profile, port, automatic reconnection and poll rate, kept between runs. What is read
    // back is checked first: a rate the menu does not offer is passed over.
    void save(QSettings& settings) const;
    void restore(const QSettings& settings);

    // The "Conexión" menu's commands: ports, connect, poll rate and automatic reconnection.
    void add_menu_actions(QMenu& menu);

signals:
    // A choice that is kept between runs changed outside a save (the poll rate).
    void settings_changed();
    // Another profile is chosen in the profile box.
    void protocol_chosen(const QString& protocol);

public slots:
    // Lists the ports again, keeping the chosen one when it is still there.
    void refresh_ports();
    void toggle_connection();

private:
    // Answers to the session's signals and ticks and to the poll-rate menu entry; the bar
    // connects them itself.

    // The reader ended on a read error; the session has closed the port.
    void show_lost_link(const QString& port, const QString& reason);
    void show_reconnecting(const QString& port);
    void show_reconnected(const QString& port);
    // "Frecuencia de sondeo (definición ECU)…": how often the definition profile polls the ECU,
    // from the next connection.
    void choose_poll_rate();
    // The port opened (and the ECU answered as its definition says): the link is up.
    void show_opened(const QString& port);
    void show_open_failed(const QString& port, const QString& reason);
    void show_reconnect_note(const QString& port, const QString& note);
    // Every tick: the footer's count of dropped answers follows the link's counters.
    void show_drops();
    // The link is up but gives nothing: says so with the likely reason, until data comes.
    void show_no_data();
    void show_data_resumed();

    QString wanted_port_;  // chosen before it was listed
    // The texts the no-data note replaced, given back when data comes.
    QString status_with_data_;
    Color status_color_with_data_ = COLORS.green;
    QString quick_with_data_;
    void connect_port();
    void disconnect_port();
    void show_connected(const QString& port, const QString& protocol);
    // The footer's line for the link now up: its profile, the speed it runs at and what the
    // device said it is, all of this connection.
    QString connected_port_line(const QString& protocol) const;

    TelemetrySession& session_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QComboBox* protocols_ = nullptr;
    QComboBox* ports_ = nullptr;
    QPushButton* connect_button_ = nullptr;
    QAction* reconnect_action_ = nullptr;
    QString connected_protocol_;  // the profile of the last successful connect
    QString opening_protocol_;    // the profile of the connect in progress
    QString status_before_;       // shown again when the connect in progress fails
    Color status_color_before_;
    QString port_line_;    // the footer's port line of the link, without the dropped answers
    QString lost_reason_;  // why the link was last lost
};

}  // namespace qz

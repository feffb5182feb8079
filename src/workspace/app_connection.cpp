// The controls row: profile and port choice, port search, connect and disconnect.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/palette.h"
#include "workspace/app.h"

namespace qz {

// Fills the port list again and keeps the chosen port if it is still there; otherwise the first
// one is taken, or an empty name when there are none. With COM3 chosen and COM4 and COM5 found,
// the choice becomes COM4.
void App::refresh_ports() {
    QStringList ports;
    for (const std::string& name : transport->available_ports())
        ports << QString::fromStdString(name);
    port_combo->clear();
    port_combo->addItems(ports);
    if (!ports.contains(port_var->get()))
        port_var->set(ports.isEmpty() ? QString() : ports.first());
    // findText() gives -1 for a name that is not in the list, which leaves the combo with nothing
    // selected.
    port_combo->setCurrentIndex(port_combo->findText(port_var->get()));
}

// One command serves both directions: the transport's own state decides which, not the text on the
// button.
void App::toggle_connection() {
    if (transport->connected()) {
        transport->disconnect();
        status_var->set("DESCONECTADO · modo seguro");
        connect_btn->setText("Conectar");
        _set_status_colour(COLORS.muted);
        _set_quick(
            "Conexión cerrada.\n\nLos datos registrados permanecen disponibles para "
            "exportación.\n\nNo se generan datos sintéticos.");
        return;
    }
    try {
        // The protocol is set before the port is opened. A ConnectionError from either call
        // returns before the status, the button and the footer are touched, so they keep showing
        // the state before the attempt.
        transport->set_protocol(protocol_var->get().toStdString());
        transport->connect(port_var->get().toStdString());
    } catch (const ConnectionError& e) {
        dialogs_->show_error("Conexión no disponible", QString::fromUtf8(e.what()));
        return;
    }
    status_var->set("CONECTADO · " + port_var->get());
    connect_btn->setText("Desconectar");
    _set_status_colour(COLORS.green);
    footer_var->set(protocol_var->get() + "   |   " +
                    QString::fromStdString(text::integer(transport->protocol().baudrate())) +
                    " baud   |   ECU: hardware real");
}

// A reader that ended on a read error is a lost link: close the port and say so, keep the samples.
void App::_show_lost_link() {
    // Port and reason are copied before disconnect(), so the message does not depend on what
    // closing does to them. With no failure recorded the reason is empty.
    const QString port = QString::fromStdString(transport->port());
    const QString reason = QString::fromStdString(transport->reader_failure().value_or(""));
    transport->disconnect();
    status_var->set("CONEXIÓN PERDIDA · " + port);
    _set_status_colour(COLORS.red);
    connect_btn->setText("Conectar");
    _set_quick("Conexión perdida con " + port + ".\n\n" + reason +
               "\n\nLos datos registrados permanecen disponibles para exportación.");
}

}  // namespace qz

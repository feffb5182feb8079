#pragma once
// Runs one UI command so that no exception ever reaches Qt's event loop. A command catches the
// error kinds it knows and shows its own box; anything that still escapes is shown in an
// "Error interno" box with its message, and the window keeps running.

#include <QPushButton>
#include <QString>
#include <exception>
#include <functional>

#include "workspace/common/dialogs.h"

namespace qz {

inline constexpr const char* INTERNAL_ERROR_TITLE = "Error interno";

// The message of the exception being handled, for the box.
inline QString current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

inline void guarded(Dialogs& dialogs, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        dialogs.show_error(INTERNAL_ERROR_TITLE, current_exception_text());
    }
}

// A push button named `name` whose click runs `command` as above.
inline QPushButton* command_button(const QString& text, const char* name, Dialogs& dialogs,
                                   std::function<void()> command) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, button,
                     [&dialogs, command = std::move(command)] { guarded(dialogs, command); });
    return button;
}

}  // namespace qz

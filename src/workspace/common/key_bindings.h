#pragma once
// The keys of the window's commands: the platform's own bindings first, with the key desktop
// programs use where a platform binds none.

#include <QKeySequence>
#include <QList>

namespace qz {

// The platform's keys for `command`; `fallback` when it binds none.
QList<QKeySequence> standard_keys(QKeySequence::StandardKey command, const QKeySequence& fallback);
// The platform's keys for `command`, with `also` added when they lack it (F11 for full screen,
// Ctrl+Y for redo).
QList<QKeySequence> standard_keys_and(QKeySequence::StandardKey command, const QKeySequence& also);

}  // namespace qz

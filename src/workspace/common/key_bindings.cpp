/*
 * Looks up the platform's keys for a command, then either fills an empty list with a fallback or
 * appends one extra key after them.
 */
#include "workspace/common/key_bindings.h"

namespace qz {

QList<QKeySequence> standard_keys(QKeySequence::StandardKey command, const QKeySequence& fallback) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (keys.isEmpty()) keys = {fallback};
    return keys;
}

QList<QKeySequence> standard_keys_and(QKeySequence::StandardKey command, const QKeySequence& also) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (!keys.contains(also)) keys << also;
    return keys;
}

}  // namespace qz

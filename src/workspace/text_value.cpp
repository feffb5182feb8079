/*
 * Ties widgets to a TextValue: each bind shows the current text first, then follows its changes,
 * and the entry and the combo box also write the user's input back.
 */
#include "workspace/text_value.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace qz {

void bind(QLabel* label, TextValue* value) {
    label->setText(value->get());
    QObject::connect(value, &TextValue::changed, label, &QLabel::setText);
}

void bind(QLineEdit* entry, TextValue* value) {
    entry->setText(value->get());
    QObject::connect(value, &TextValue::changed, entry, [entry](const QString& text) {
        // Typed text comes back through changed; setting it again would move the cursor.
        if (entry->text() != text) entry->setText(text);
    });
    // textEdited fires for typing only, not for setText, so no loop arises.
    QObject::connect(entry, &QLineEdit::textEdited, value, &TextValue::set);
}

void bind(QComboBox* combo, TextValue* value) {
    // findText gives -1 for an unknown text, which clears the selection.
    auto show = [combo](const QString& text) { combo->setCurrentIndex(combo->findText(text)); };
    show(value->get());
    QObject::connect(value, &TextValue::changed, combo, show);
    QObject::connect(combo, &QComboBox::activated, value,
                     [combo, value](int index) { value->set(combo->itemText(index)); });
}

}  // namespace qz

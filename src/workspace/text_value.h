#pragma once
// An observable text owned by the main window: bound widgets show its value at once, and a
// selection or entry widget bound to it writes the user's choice back.

#include <QObject>
#include <QString>

class QLabel;
class QComboBox;
class QLineEdit;

namespace qz {

class TextValue : public QObject {
    Q_OBJECT
public:
    explicit TextValue(const QString& initial = {}, QObject* parent = nullptr)
        : QObject(parent), value_(initial) {}

    const QString& get() const { return value_; }
    void set(const QString& value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value_);
    }

signals:
    void changed(const QString& value);

private:
    QString value_;
};

// The label shows the value.
void bind(QLabel* label, TextValue* value);
// The entry shows the value and writes what the user types into it.
void bind(QLineEdit* entry, TextValue* value);
// The read-only combo box selects the value and writes the user's choice into it. A value that is
// not among the items shows as an empty selection.
void bind(QComboBox* combo, TextValue* value);

}  // namespace qz

#pragma once
// A small form of one-line fields under their labels: the customer and the car before a
// diagnosis is exported, the workshop in the preferences.

#include <QDialog>
#include <QStringList>

#include <vector>

class QLineEdit;

namespace qz {

class FieldsDialog : public QDialog {
    Q_OBJECT
public:
    // One field per label, starting with the text of `values` at the same place (empty when
    // there is none).
    FieldsDialog(const QString& title, const QStringList& labels, const QStringList& values,
                 QWidget* parent = nullptr);

    // The texts as typed, in the order of the labels.
    QStringList values() const;

private:
    std::vector<QLineEdit*> fields_;
};

}  // namespace qz

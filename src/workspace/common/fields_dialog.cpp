/*
 * Builds a form with one line edit per label above translated accept and cancel buttons, and reads
 * the texts back from the same edits. The list of edits filled by the constructor fixes the order
 * that values() returns.
 */
#include "workspace/common/fields_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace qz {

FieldsDialog::FieldsDialog(const QString& title, const QStringList& labels,
                           const QStringList& values, QWidget* parent)
    : QDialog(parent) {
    setObjectName("fields_dialog");
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Labels set the count: with 3 labels and 2 values the third field starts empty, and
        // surplus values are ignored.
        auto* field = new QLineEdit(i < values.size() ? values[i] : QString());
        field->setObjectName(QString::fromStdString("field_" + std::to_string(i)));
        field->setMinimumWidth(320);
        form->addRow(labels[i], field);
        // Kept for reading only; the edits belong to the dialog through its layout.
        fields_.push_back(field);
    }
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Aceptar");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

QStringList FieldsDialog::values() const {
    QStringList texts;
    for (const QLineEdit* field : fields_) texts << field->text();
    return texts;
}

}  // namespace qz

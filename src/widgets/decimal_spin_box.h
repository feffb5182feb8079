#pragma once
// A number entry whose text never follows the process locale: it shows "14.7" under a Spanish
// locale too, and reads a typed comma as the decimal point.

#include <QDoubleSpinBox>

namespace qz {

class DecimalSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    DecimalSpinBox(double low, double high, int decimals, double step, double value,
                   QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

}  // namespace qz

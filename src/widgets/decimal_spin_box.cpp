#include "widgets/decimal_spin_box.h"

#include <optional>
#include <string>

#include "text/number_format.h"

namespace qz {

namespace {

std::optional<double> read(const QString& shown, const QString& prefix, const QString& suffix) {
    QString text = shown.trimmed();
    if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text::parse_decimal(text.toStdString());
}

}  // namespace

DecimalSpinBox::DecimalSpinBox(double low, double high, int decimals, double step, double value,
                               QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(decimals);
    setRange(low, high);
    setSingleStep(step);
    setValue(value);
    setKeyboardTracking(false);
}

QString DecimalSpinBox::textFromValue(double value) const {
    return QString::fromStdString(text::fixed(value, decimals()));
}

double DecimalSpinBox::valueFromText(const QString& text) const {
    return read(text, prefix(), suffix()).value_or(value());
}

QValidator::State DecimalSpinBox::validate(QString& text, int&) const {
    const std::optional<double> number = read(text, prefix(), suffix());
    if (!number) return QValidator::Intermediate;
    return *number >= minimum() && *number <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
}

}  // namespace qz

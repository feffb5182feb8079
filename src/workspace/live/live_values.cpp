/*
 * Reads the two typed entries, refuses inputs outside the accepted ranges before the horsepower
 * formula runs, and formats the result or its absence.
 */
#include "workspace/live/live_values.h"

#include "telemetry/power.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

std::optional<double> entry_number(const QString& text) {
    const std::string utf8 = text.toStdString();
    return text::parse_decimal(text::trim_unicode_space(utf8));
}

}  // namespace

std::optional<double> power_estimate_for(const Sample& s, const QString& displacement_text,
                                         const QString& ve_text) {
    if (!s.has(Channel::rpm) || !s.has(Channel::map) || !s.has(Channel::afr)) return std::nullopt;
    const auto displacement = entry_number(displacement_text);
    const auto ve_percent = entry_number(ve_text);
    if (!displacement || !ve_percent) return std::nullopt;
    // VE is typed as a percentage: "95" becomes 0.95, while "250" becomes 2.5 and gives no
    // estimate.
    const double ve = *ve_percent / 100;
    // The comparisons are negated so that a NaN is refused as well.
    if (!(*displacement > 0) || !(ve > 0 && ve <= 2)) return std::nullopt;
    return estimate_horsepower(s, *displacement, ve);
}

QString power_text(const std::optional<double>& estimate) {
    return estimate ? QString::fromStdString(text::fixed(*estimate, 0)) + " CV" : QString("— CV");
}

}  // namespace qz

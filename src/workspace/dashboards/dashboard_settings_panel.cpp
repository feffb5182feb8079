/*
 * Builds the form that edits one dashboard widget, fills it from a widget and turns its contents
 * back into one. The panel keeps no widget of its own: show_widget copies values into the fields,
 * and settings takes the base widget again from the caller and returns a changed copy. Comparing
 * the fields with that base is how it tells what the user altered, which decides where a newly
 * chosen channel may put its own defaults.
 */
#include "workspace/dashboards/dashboard_settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include "dashboards/dashboard_defaults.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "widgets/decimal_spin_box.h"

namespace qz {

namespace {

// A missing limit becomes an empty field, which band_limit turns back into no limit. The shortest
// number text keeps an untouched band comparable with the one it came from.
QString band_text(const std::optional<double>& limit) {
    return limit ? to_qstring(text::shortest(*limit)) : QString();
}

std::optional<double> band_limit(const QLineEdit* edit) {
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) return std::nullopt;
    // Before "::" the compiler looks up only namespaces and types, so the local string does not
    // hide the namespace of the same name.
    return text::parse_decimal(text);
}

}  // namespace

DashboardSettingsPanel::DashboardSettingsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("dashboard_settings");
    // The fields must exist before the rows are added; the form then makes this panel their
    // parent, which is what frees them.
    build_fields();
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow("Tipo", kind_);
    form->addRow("Canal", channel_);
    form->addRow("Título", title_);
    form->addRow("Unidades", units_);
    form->addRow("Mínimo", minimum_);
    form->addRow("Máximo", maximum_);
    form->addRow("Aviso bajo", warning_below_);
    form->addRow("Aviso alto", warning_above_);
    form->addRow("Peligro bajo", danger_below_);
    form->addRow("Peligro alto", danger_above_);
    form->addRow("Decimales", digits_);
    form->addRow("Condición", condition_);
    form->addRow("Texto encendido", on_text_);
    form->addRow("Texto apagado", off_text_);
    form->addRow("", alarm_);
    form->addRow("Canales (1–3)", graph_channels_);
    form->addRow("Ventana (s)", window_);
}

void DashboardSettingsPanel::build_fields() {
    kind_ = new QComboBox;
    // The kind's number travels as item data, so reading a choice back depends neither on the
    // label nor on its position in the list.
    for (WidgetKind kind : ALL_WIDGET_KINDS)
        kind_->addItem(to_qstring(std::string(widget_kind_label(kind))), static_cast<int>(kind));
    channel_ = new QComboBox;
    // Editable, so a channel that is not among those offered can still be typed and shown.
    channel_->setEditable(true);
    title_ = new QLineEdit;
    units_ = new QLineEdit;
    minimum_ = new DecimalSpinBox(-1e6, 1e6, 2, 1, 0);
    maximum_ = new DecimalSpinBox(-1e6, 1e6, 2, 1, 100);
    warning_below_ = new QLineEdit;
    warning_above_ = new QLineEdit;
    danger_below_ = new QLineEdit;
    danger_above_ = new QLineEdit;
    digits_ = new QSpinBox;
    digits_->setRange(0, MAX_DIGITS);
    condition_ = new QLineEdit;
    condition_->setPlaceholderText("clt > 100");
    on_text_ = new QLineEdit;
    off_text_ = new QLineEdit;
    alarm_ = new QCheckBox("Es una alarma");
    graph_channels_ = new QLineEdit;
    graph_channels_->setPlaceholderText("rpm, map, tps");
    window_ = new DecimalSpinBox(MIN_GRAPH_WINDOW_S, MAX_GRAPH_WINDOW_S, 0, 5, 30);
    channel_->setObjectName("dashboard_channel");
    title_->setObjectName("dashboard_title");
    units_->setObjectName("dashboard_units");
    minimum_->setObjectName("dashboard_minimum");
    maximum_->setObjectName("dashboard_maximum");
}

void DashboardSettingsPanel::show_widget(const DashboardWidget* widget,
                                         const std::vector<std::string>& channels) {
    channel_->clear();
    for (const std::string& key : channels) channel_->addItem(to_qstring(key));
    // The element type is spelled out because the fields are pointers to different classes, from
    // which no common type would be deduced.
    for (QWidget* field : std::initializer_list<QWidget*>{
             kind_, channel_, title_, units_, minimum_, maximum_, warning_below_, warning_above_,
             danger_below_, danger_above_, digits_, condition_, on_text_, off_text_, alarm_,
             graph_channels_, window_})
        field->setEnabled(widget != nullptr);
    if (!widget) return;
    const DashboardWidget& w = *widget;
    kind_->setCurrentIndex(kind_->findData(static_cast<int>(w.kind)));
    // On an editable box this sets the text itself, so a channel missing from the list still
    // appears.
    channel_->setCurrentText(to_qstring(w.channel));
    title_->setText(to_qstring(w.title));
    units_->setText(to_qstring(w.units));
    minimum_->setValue(w.minimum);
    maximum_->setValue(w.maximum);
    warning_below_->setText(band_text(w.warning.below));
    warning_above_->setText(band_text(w.warning.above));
    danger_below_->setText(band_text(w.danger.below));
    danger_above_->setText(band_text(w.danger.above));
    digits_->setValue(w.digits);
    condition_->setText(to_qstring(w.condition));
    on_text_->setText(to_qstring(w.on_text));
    off_text_->setText(to_qstring(w.off_text));
    alarm_->setChecked(w.alarm);
    QStringList names;
    for (const std::string& c : w.graph_channels) names << to_qstring(c);
    graph_channels_->setText(names.join(", "));
    window_->setValue(w.window_s);
}

DashboardWidget DashboardSettingsPanel::settings(
    const DashboardWidget& base, const std::vector<GaugeConfiguration>& gauges) const {
    // Starting from a copy keeps whatever the form has no field for as it was in base.
    DashboardWidget w = base;
    w.kind = static_cast<WidgetKind>(kind_->currentData().toInt());
    const std::string channel = channel_->currentText().trimmed().toStdString();
    // Compared after trimming, so added spaces are no change of channel. Emptying the field is not
    // a new channel either and brings no defaults.
    const bool new_channel = channel != base.channel && !channel.empty();
    w.channel = channel;
    w.title = title_->text().toStdString();
    w.units = units_->text().toStdString();
    w.minimum = minimum_->value();
    w.maximum = maximum_->value();
    w.warning = {band_limit(warning_below_), band_limit(warning_above_)};
    w.danger = {band_limit(danger_below_), band_limit(danger_above_)};
    w.digits = digits_->value();
    w.condition = condition_->text().trimmed().toStdString();
    w.on_text = on_text_->text().toStdString();
    w.off_text = off_text_->text().toStdString();
    w.alarm = alarm_->isChecked();
    w.graph_channels.clear();
    // Empty pieces are dropped both before and after trimming: "rpm, , map" gives rpm and map.
    for (const QString& part : graph_channels_->text().split(',', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) w.graph_channels.push_back(part.trimmed().toStdString());
    // A graph with no list of its own draws the widget's channel.
    if (w.kind == WidgetKind::graph && w.graph_channels.empty() && !w.channel.empty())
        w.graph_channels.push_back(w.channel);
    w.window_s = window_->value();
    // Last, because it compares the finished values in w with base to see which ones the user left
    // alone.
    if (new_channel) take_channel_defaults(w, base, gauges);
    return w;
}

// Builds the widget as the new channel would have it and copies over the parts the user did not
// set. If the old title was "RPM" and the field still says so, the new channel's title replaces
// it; a typed "Motor" stays.
void DashboardSettingsPanel::take_channel_defaults(
    DashboardWidget& w, const DashboardWidget& base,
    const std::vector<GaugeConfiguration>& gauges) const {
    // The new channel brings its scale, bands and names, but only where the user typed nothing:
    // a field left empty, or still as the old channel had it.
    DashboardWidget defaults = base;
    // The kind chosen now, not base's, so the defaults are worked out for the widget about to be
    // made.
    defaults.kind = w.kind;
    apply_channel_defaults(defaults, w.channel, gauges);
    if (w.title.empty() || w.title == base.title) w.title = defaults.title;
    if (w.units.empty() || w.units == base.units) w.units = defaults.units;
    // The scale is taken or kept as a pair. With an old scale of 0 to 8000 and a typed maximum of
    // 6000, both 0 and 6000 stay, so a typed end is not mixed with the new channel's other end.
    if (w.minimum == base.minimum && w.maximum == base.maximum) {
        w.minimum = defaults.minimum;
        w.maximum = defaults.maximum;
    }
    // A band also counts as a whole: changing its low or its high limit keeps both as typed.
    if (w.warning == base.warning) w.warning = defaults.warning;
    if (w.danger == base.danger) w.danger = defaults.danger;
    if (w.digits == base.digits) w.digits = defaults.digits;
    // Asks the field and not w, because settings has by now put the channel into an empty list and
    // w no longer shows that nothing was typed.
    if (w.kind == WidgetKind::graph && graph_channels_->text().trimmed().isEmpty())
        w.graph_channels = defaults.graph_channels;
}

}  // namespace qz

#pragma once
// The fields of the DASHBOARDS tab's side panel that configure the selected widget: kind,
// channel, title, units, scale, bands, digits, the lamp's condition and texts, the graph's
// channels and window. It shows a widget's settings and reads back what the user typed; the tab
// applies them ("Aplicar") as one undoable step.

#include <QWidget>
#include <string>
#include <vector>

#include "dashboards/dashboard.h"
#include "definitions/gauge_configurations.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace qz {

class DashboardSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DashboardSettingsPanel(QWidget* parent = nullptr);

    // `widget`'s settings in the fields, the channel offered from `channels`; without a widget
    // the fields are disabled (and keep what they showed).
    void show_widget(const DashboardWidget* widget, const std::vector<std::string>& channels);

    // `base` with the fields' settings. A channel changed from `base`'s brings its own scale,
    // bands and names (from `gauges`, else the channel table), but only where the user typed
    // nothing: a field left empty, or still as the old channel had it.
    DashboardWidget settings(const DashboardWidget& base,
                             const std::vector<GaugeConfiguration>& gauges) const;

private:
    void build_fields();
    void take_channel_defaults(DashboardWidget& w, const DashboardWidget& base,
                               const std::vector<GaugeConfiguration>& gauges) const;

    QComboBox* kind_ = nullptr;
    QComboBox* channel_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* units_ = nullptr;
    QDoubleSpinBox* minimum_ = nullptr;
    QDoubleSpinBox* maximum_ = nullptr;
    QLineEdit* warning_below_ = nullptr;
    QLineEdit* warning_above_ = nullptr;
    QLineEdit* danger_below_ = nullptr;
    QLineEdit* danger_above_ = nullptr;
    QSpinBox* digits_ = nullptr;
    QLineEdit* condition_ = nullptr;
    QLineEdit* on_text_ = nullptr;
    QLineEdit* off_text_ = nullptr;
    QCheckBox* alarm_ = nullptr;
    QLineEdit* graph_channels_ = nullptr;
    QDoubleSpinBox* window_ = nullptr;
};

}  // namespace qz

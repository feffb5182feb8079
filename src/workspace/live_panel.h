#pragma once
// The live tab: the two gauges, the nine value cards, the live graph, the power estimate and the
// quick-status box. It shows what each tick hands it and nothing else: a channel the source does
// not deliver reads "—", never a made-up zero.

#include <QWidget>
#include <array>
#include <optional>

#include "telemetry/channels.h"
#include "telemetry/sample_buffer.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qz {

class RoundGauge;
class SceneView;
class Tooltip;

class LivePanel : public QWidget {
    Q_OBJECT
public:
    explicit LivePanel(QWidget* parent = nullptr);

    // What the quick-status box says before anything happened.
    static QString first_quick_text();

    // The power box's two entries, as typed.
    QString displacement_text() const;
    QString ve_text() const;
    void set_power_entries(const QString& displacement, const QString& ve);

public slots:
    void show_snapshot(const SampleBuffer::Snapshot& snapshot);
    // Replaces the whole text of the quick-status box.
    void show_quick(const QString& text);

private:
    struct ValueCard {
        Channel channel;
        QLabel* value = nullptr;
        Tooltip* card_note = nullptr;
        Tooltip* value_note = nullptr;
        bool delivered = true;  // which note the card shows now
    };

    QWidget* build_gauges();
    QWidget* build_power_box();
    void show_card(ValueCard& card, const Sample& newest);
    void draw_graph(const std::vector<Sample>& recent);

    std::vector<ValueCard> cards_;
    RoundGauge* tacho_ = nullptr;
    RoundGauge* speedometer_ = nullptr;
    Tooltip* speedometer_note_ = nullptr;
    QLabel* rate_ = nullptr;
    SceneView* graph_ = nullptr;
    QLabel* power_ = nullptr;
    QLineEdit* displacement_ = nullptr;
    QLineEdit* ve_ = nullptr;
    QPlainTextEdit* quick_ = nullptr;
};

}  // namespace qz

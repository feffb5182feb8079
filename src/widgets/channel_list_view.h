#pragma once
// The "Canales" view: every output channel of the loaded definition, live, with its value and
// units, and a box that filters the list by name. Double-clicking a channel asks for it (to put
// it on the graph, say). It is told the names once per definition and the values once per tick;
// it knows nothing of the link.

#include <QWidget>

#include <string>
#include <vector>

#include "telemetry/channels.h"

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace qz {

class ChannelListModel;

class ChannelListView : public QWidget {
    Q_OBJECT

public:
    explicit ChannelListView(QWidget* parent = nullptr);

    // The channels in the definition's order; `units` may be shorter (missing ones are empty).
    // The values start unavailable.
    void set_channels(const std::vector<std::string>& names, const std::vector<std::string>& units);
    // One value per channel, in the same order; not-a-number shows "—". Extra values are ignored,
    // missing ones show "—".
    void set_values(const std::vector<double>& values);
    // The decimals each channel is shown with, in the same order ("127", "0.918"); a channel
    // without one shows its value's shortest form. set_channels() forgets them.
    void set_decimals(std::vector<int> decimals);

    // Where the listed channels' values come from (SampleChannels::source) and the name each row
    // is found by in a sample (none: the names listed); set_channels() forgets them.
    void set_source(std::string source, std::vector<std::string> keys = {});

    // One tick's newest sample: each listed channel shows the sample's value of that name, at
    // its resolution, when the sample comes from the listed channels' source, else "—"; a line
    // profile's sample (no named values) lists the standard channels it delivers instead, with
    // their values, until named values come again.
    void show_sample(const Sample& sample);
    // True while the list shows a line profile's standard channels.
    bool showing_standard() const { return standard_; }

    int channel_count() const;
    // The rows the filter lets through.
    int visible_count() const;

signals:
    // The channel's index in the definition's order.
    void channel_chosen(int index);

private:
    void choose_row(const QModelIndex& proxy_index);

    // The definition's channels, kept while a line profile's are shown.
    std::vector<std::string> names_;
    std::vector<std::string> units_;
    std::vector<int> decimals_;
    std::string source_;
    std::vector<std::string> keys_;
    bool standard_ = false;
    ChannelSet standard_shown_;
    ChannelListModel* model_;
    QSortFilterProxyModel* proxy_;
    QLineEdit* filter_;
    QTableView* table_;
};

}  // namespace qz

#pragma once
// The "Canales" view: every output channel of the loaded definition, live, with its value and
// units, and a box that filters the list by name. Double-clicking a channel asks for it (to put
// it on the graph, say). It is told the names once per definition and the values once per tick;
// it knows nothing of the link.

#include <QWidget>

#include <string>
#include <vector>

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

    int channel_count() const;
    // The rows the filter lets through.
    int visible_count() const;

signals:
    // The channel's index in the definition's order.
    void channel_chosen(int index);

private:
    void choose_row(const QModelIndex& proxy_index);

    ChannelListModel* model_;
    QSortFilterProxyModel* proxy_;
    QLineEdit* filter_;
    QTableView* table_;
};

}  // namespace qz

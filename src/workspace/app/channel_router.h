#pragma once
// The channels the views offer beyond the fixed ones: CANALES, the log's extra columns, the live
// panel's and the dashboards' choices. They are a replayed log's columns while it plays, else the
// adapter's parameters with the "ELM327" profile, else the loaded definition's output channels.

#include <QObject>
#include <string>
#include <vector>

#include "definitions/gauge_configurations.h"

namespace qz {

class ChannelListView;
class ConnectionBar;
class DashboardsTab;
class DefinitionState;
class Dialogs;
class LivePanel;
class LogReviews;
class LogTab;
class ReplaySession;
class StatusLines;
class TelemetrySession;

class ChannelRouter : public QObject {
    Q_OBJECT
public:
    // The views that show the channels, and where the channels come from. Follows the definition,
    // the profile box and the replays by itself; CANALES shows each tick's newest sample, and a
    // channel double-clicked there replaces a curve of the live graph.
    struct Views {
        ChannelListView& list;
        LogTab& log;
        DashboardsTab& dashboards;
        LivePanel& live;
    };
    struct Sources {
        TelemetrySession& session;
        const ReplaySession& replays;
        const LogReviews& reviews;
        const DefinitionState& definition;
        const ConnectionBar& connection;
    };
    ChannelRouter(Views views, Sources sources, Dialogs& dialogs, StatusLines& lines,
                  QObject* parent = nullptr);

    // A replayed log's columns, until show_link_channels().
    void show_replay_channels(const std::vector<std::string>& names,
                              const std::vector<std::string>& units);
    // The adapter's parameters or the definition's output channels, whichever the link reads.
    void show_link_channels();

private:
    // The profile box shows the "ELM327" profile: its parameters are the channels.
    bool obd_chosen() const;
    // `source`: where the channels' values come from (SampleChannels::source).
    void show(const std::string& source, const std::vector<std::string>& names,
              const std::vector<std::string>& units, std::vector<GaugeConfiguration> gauges,
              std::vector<int> decimals);
    void choose_graph_curve(int index);

    Views views_;
    Sources sources_;
    Dialogs& dialogs_;
    StatusLines& lines_;
    // The keys of the channels CANALES lists, in its rows' order.
    std::vector<std::string> shown_;
};

}  // namespace qz

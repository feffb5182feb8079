/*
 * Decides which set of channels the views offer and hands it to the channel list, the log, the
 * dashboards and the live panel together. A definition change, a newly chosen protocol, and a
 * replay that starts or stops all end in show(), which also records the names in shown_. A replay
 * takes precedence: while it plays, changes on the link side are not shown. A choice in the list
 * comes back as a row number and is looked up in shown_, so that vector has to keep the order of
 * the rows.
 */
#include "workspace/app/channel_router.h"

#include "telemetry/sample_channels.h"
#include "widgets/channel_list_view.h"
#include "workspace/app/obd_link_parts.h"
#include "workspace/common/command_guard.h"
#include "workspace/dashboards/dashboards_tab.h"
#include "workspace/live/live_panel.h"
#include "workspace/logs/log_reviews.h"
#include "workspace/logs/log_tab.h"
#include "workspace/session/connection_bar.h"
#include "workspace/session/definition_state.h"
#include "workspace/session/replay_session.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

ChannelRouter::ChannelRouter(Views views, Sources sources, Dialogs& dialogs, StatusLines& lines,
                             QObject* parent)
    : QObject(parent), views_(views), sources_(sources), dialogs_(dialogs), lines_(lines) {
    // A change ignored during a replay is not lost: when the replay stops, show_link_channels()
    // reads the profile and the definition afresh.
    const auto follow_link = [this] {
        if (!sources_.replays.replaying()) show_link_channels();
    };
    connect(&sources_.definition, &DefinitionState::changed, this, follow_link);
    connect(&sources_.definition, &DefinitionState::channels_changed, this, follow_link);
    connect(&sources_.connection, &ConnectionBar::protocol_chosen, this, follow_link);
    connect(&sources_.reviews, &LogReviews::replay_channels, this,
            &ChannelRouter::show_replay_channels);
    connect(&sources_.reviews, &LogReviews::replay_stopped, this,
            &ChannelRouter::show_link_channels);
    connect(&sources_.session, &TelemetrySession::ticked, &views_.list,
            [this](const SampleBuffer::Snapshot& snapshot) {
                // newest() gives null when there is no sample to show; the list then keeps what it
                // had.
                if (const Sample* newest = snapshot.newest()) views_.list.show_sample(*newest);
            });
    connect(&views_.list, &ChannelListView::channel_chosen, this,
            &ChannelRouter::choose_graph_curve);
}

void ChannelRouter::show_replay_channels(const std::vector<std::string>& names,
                                         const std::vector<std::string>& units) {
    const auto& channels = sources_.replays.channels();
    // Log columns come without gauges or decimals, so both go out empty, and the source is empty
    // too when the replay session holds no channel set.
    show(channels ? channels->source() : std::string(), names, units, {}, {});
}

void ChannelRouter::show_link_channels() {
    if (obd_chosen()) {
        const ObdLinkParts::Channels& obd = ObdLinkParts::channels();
        const std::string source(OBD_CHANNELS_SOURCE);
        // This call leaves the keys in shown_. The calls below change the list alone, so a chosen
        // row still resolves to a key and not to its title, provided titles and keys run in the
        // same order.
        show(source, obd.keys, obd.units, {}, obd.decimals);
        // CANALES names each parameter in words; the other views keep its key.
        views_.list.set_channels(obd.titles, obd.units);
        views_.list.set_decimals(obd.decimals);
        views_.list.set_source(source, obd.keys);
        return;
    }
    const DefinitionState& definition = sources_.definition;
    // Each channel at its resolution: its gauge's digits, else its scale's decimals.
    show(definition.source_key(), definition.channel_names(), definition.channel_units(),
         definition.gauges(), definition.display_decimals());
}

bool ChannelRouter::obd_chosen() const {
    return sources_.connection.protocol() ==
           QString::fromUtf8(OBD_PROFILE.data(), static_cast<qsizetype>(OBD_PROFILE.size()));
}

void ChannelRouter::show(const std::string& source, const std::vector<std::string>& names,
                         const std::vector<std::string>& units,
                         std::vector<GaugeConfiguration> gauges, std::vector<int> decimals) {
    shown_ = names;
    views_.list.set_channels(names, units);
    views_.list.set_decimals(decimals);
    views_.list.set_source(source);
    views_.log.set_extra_names(names);
    // The dashboards get copies because the live panel's call below moves gauges and decimals
    // away; swapping the two calls would hand the dashboards emptied vectors.
    views_.dashboards.set_definition_channels({names, units, gauges, decimals, source});
    views_.live.set_definition_channels(
        {names, units, std::move(gauges), std::move(decimals), source});
}

void ChannelRouter::choose_graph_curve(int index) {
    // The sign is tested before the cast, since -1 as size_t would be a huge number. With three
    // names, rows 0 to 2 pass.
    if (index < 0 || std::size_t(index) >= shown_.size()) return;
    // A copy, so that the name stays valid even if shown_ is replaced while the command runs.
    const std::string name = shown_[std::size_t(index)];
    guarded(dialogs_, [&] { views_.live.choose_graph_curve_for(name, dialogs_, lines_); });
}

}  // namespace qz

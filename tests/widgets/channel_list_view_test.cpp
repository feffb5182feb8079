#include "widgets/channel_list_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>

#include <cmath>
#include <memory>

#include "telemetry/sample_channels.h"

namespace qz {
namespace {

QString cell(QTableView* table, int row, int column) {
    return table->model()->index(row, column).data().toString();
}

std::shared_ptr<const SampleChannels> named(std::string source, std::vector<std::string> names,
                                            std::vector<std::optional<int>> decimals) {
    return std::make_shared<const SampleChannels>(std::move(source), std::move(names),
                                                  std::move(decimals),
                                                  std::array<std::optional<int>, CHANNEL_COUNT>{});
}

TEST(ChannelListView, ListsEveryChannelLiveFiltersAndChooses) {
    ChannelListView view;
    view.set_channels({"secl", "rpm", "rpmDOT", "coolant"}, {"s", "RPM", "rpm/s"});
    auto* table = view.findChild<QTableView*>("channel_table");
    auto* filter = view.findChild<QLineEdit*>("channel_filter");
    ASSERT_TRUE(table && filter);
    EXPECT_EQ(view.channel_count(), 4);
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), "Valor");
    EXPECT_EQ(cell(table, 1, 1), "—");  // no values yet
    EXPECT_EQ(cell(table, 3, 2), "");   // no units given

    view.set_values({12.0, 3250.0, std::nan(""), 88.5});
    EXPECT_EQ(cell(table, 0, 1), "12.0");
    EXPECT_EQ(cell(table, 1, 1), "3250.0");
    EXPECT_EQ(cell(table, 2, 1), "—");
    EXPECT_EQ(cell(table, 3, 1), "88.5");

    filter->setText("RPM");
    EXPECT_EQ(view.visible_count(), 2);
    EXPECT_EQ(cell(table, 1, 0), "rpmDOT");
    view.set_values({13.0, 3300.0, -120.0, 88.6});  // values keep flowing while filtered
    EXPECT_EQ(cell(table, 1, 1), "-120.0");

    std::vector<int> chosen;
    QObject::connect(&view, &ChannelListView::channel_chosen,
                     [&](int index) { chosen.push_back(index); });
    emit table->doubleClicked(table->model()->index(1, 0));
    EXPECT_EQ(chosen, std::vector<int>{2});  // the index in the definition's order

    filter->clear();
    EXPECT_EQ(view.visible_count(), 4);
    view.set_channels({"a"}, {});
    EXPECT_EQ(view.channel_count(), 1);
    EXPECT_EQ(cell(table, 0, 1), "—");
}

// With the channels' resolutions a value shows its own decimals: "127 s", not "127.0 s".
TEST(ChannelListView, ShowsEachChannelAtItsResolution) {
    ChannelListView view;
    view.set_channels({"secl", "flags", "lambda", "other"}, {"s", "bits", "", ""});
    view.set_decimals({0, 0, 3});
    view.set_values({127.0, 0.0, 0.918, 2.5});
    auto* table = view.findChild<QTableView*>("channel_table");
    EXPECT_EQ(cell(table, 0, 1), "127");
    EXPECT_EQ(cell(table, 1, 1), "0");
    EXPECT_EQ(cell(table, 2, 1), "0.918");
    EXPECT_EQ(cell(table, 3, 1), "2.5");  // none given: shortest form
}

// With a line profile there are no definition values: the list shows the channels the profile
// delivers, and goes back to the definition's when its values come again.
TEST(ChannelListView, LineProfileSamplesListTheirOwnChannels) {
    ChannelListView view;
    view.set_channels({"secl", "rpm"}, {"s", "RPM"});
    view.set_decimals({0, 0});
    view.set_source("ecu");
    auto* table = view.findChild<QTableView*>("channel_table");
    Sample line;
    line.rpm = 850;
    line.map = 40.5;
    line.delivered = ChannelSet{Channel::rpm, Channel::map};
    view.show_sample(line);
    EXPECT_TRUE(view.showing_standard());
    ASSERT_EQ(view.channel_count(), 2);
    EXPECT_EQ(cell(table, 0, 0), "rpm");
    EXPECT_EQ(cell(table, 0, 1), "850.0");
    EXPECT_EQ(cell(table, 1, 0), "map");
    EXPECT_EQ(cell(table, 1, 2), "kPa");

    Sample definition = line;
    definition.extra = std::make_shared<std::vector<double>>(std::vector<double>{12.0, 850.0});
    definition.channels = named("ecu", {"secl", "rpm"}, {0, 0});
    view.show_sample(definition);
    EXPECT_FALSE(view.showing_standard());
    EXPECT_EQ(cell(table, 0, 0), "secl");
    EXPECT_EQ(cell(table, 0, 1), "12");
}

// Each row shows the value of its own name, at the sample's resolution for it, and only from
// the source the rows belong to: after another definition is loaded or another profile chosen,
// the last session's values are never shown under the new names.
TEST(ChannelListView, ValuesAreFoundByNameAndSourceNeverByPosition) {
    ChannelListView view;
    view.set_channels({"DFCOOn", "boostCutFuel", "rpm", "coolant"}, {"", "", "rpm", "°C"});
    view.set_source("speeduino");
    auto* table = view.findChild<QTableView*>("channel_table");
    Sample s;
    s.rpm = 4250;
    s.delivered = ChannelSet{Channel::rpm};
    s.extra = std::make_shared<std::vector<double>>(std::vector<double>{4250, 14, 62.9937});
    s.channels = named("ms3", {"rpm", "advance", "coolant"}, {0, 1, 1});
    view.show_sample(s);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(cell(table, row, 1), "—") << row;

    s.channels = named("speeduino", {"coolant", "DFCOOn", "rpm"}, {1, 0, 0});
    view.show_sample(s);
    EXPECT_EQ(cell(table, 0, 1), "14");
    EXPECT_EQ(cell(table, 1, 1), "—");  // not in these samples
    EXPECT_EQ(cell(table, 2, 1), "63");
    EXPECT_EQ(cell(table, 3, 1), "4250.0");

    // The adapter's rows are titled in words and found by key.
    view.set_channels({"PID_44 · Lambda ordenada"}, {""});
    view.set_source("ELM327", {"PID_44"});
    s.channels = named("ms3", {"PID_44"}, {5});
    view.show_sample(s);
    EXPECT_EQ(cell(table, 0, 1), "—");
    s.channels = named("ELM327", {"rpm", "PID_44"}, {0, 3});
    view.show_sample(s);
    EXPECT_EQ(cell(table, 0, 1), "14.000");
}

}  // namespace
}  // namespace qz

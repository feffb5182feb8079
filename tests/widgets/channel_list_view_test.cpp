#include "widgets/channel_list_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>

#include <cmath>

namespace qz {
namespace {

QString cell(QTableView* table, int row, int column) {
    return table->model()->index(row, column).data().toString();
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

}  // namespace
}  // namespace qz

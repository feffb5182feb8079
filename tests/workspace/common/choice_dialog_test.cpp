#include "workspace/common/choice_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace qz {
namespace {

// A long list is usable: a size where titles show whole, headings over tables and curves, the
// preselected entry current, and a filter that narrows the list as the user types.
TEST(ChoiceDialog, FiltersGroupedEntriesAndKeepsAUsableSize) {
    QStringList items, groups;
    for (int i = 0; i < 60; ++i) {
        items << QString("Closed loop idle initial values %1 · 12×12").arg(i);
        groups << "Tablas";
    }
    items << "veTable1 · 16×16 %"
          << "Warmup enrichment · 10×1 %";
    groups << "Tablas"
           << "Curvas";
    ChoiceDialog dialog("Elige la tabla del tune", items, groups, 60);
    EXPECT_GE(dialog.width(), 560);
    EXPECT_GE(dialog.height(), 420);
    auto* list = dialog.findChild<QListWidget*>("choice_list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item(0)->text(), "Tablas");
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(list->item(list->count() - 2)->text(), "Curvas");
    EXPECT_EQ(dialog.chosen(), 60);
    EXPECT_EQ(dialog.visible_items(), 62);

    auto* filter = dialog.findChild<QLineEdit*>("choice_filter");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "WARMUP");
    EXPECT_EQ(dialog.visible_items(), 1);
    EXPECT_TRUE(list->item(0)->isHidden());  // "Tablas" has nothing left under it
    EXPECT_EQ(dialog.chosen(), 61);          // the choice follows the filter
    filter->clear();
    EXPECT_EQ(dialog.visible_items(), 62);
    EXPECT_FALSE(list->item(0)->isHidden());
}

}  // namespace
}  // namespace qz

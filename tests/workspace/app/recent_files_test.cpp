// The recent list: newest first, each file once, the newest eight; a file that is gone leaves
// it with a box.
#include "workspace/app/recent_files.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>

#include "support/temp_dir.h"
#include "workspace/common/fake_dialogs.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The entries show bare file names, while files() holds whole paths.
QStringList entries(const QMenu& menu) {
    QStringList names;
    for (QAction* action : menu.actions()) names << action->text();
    return names;
}

// After m1 to m10 the list holds m10 down to m3. Remembering m5 again moves it to the front and
// pushes nothing out, and the empty name is ignored. The settings file lives in the temporary
// folder, so the user's own list is not touched.
TEST(RecentFiles, NewestFirstEachOnceTheNewestEight) {
    test::TempDir dir;
    QSettings settings(q(dir.file("qz.ini")), QSettings::IniFormat);
    test::FakeDialogs dialogs;
    QMenu menu;
    RecentFiles recent(menu, &settings, dialogs);
    EXPECT_FALSE(menu.isEnabled());
    for (int i = 1; i <= 10; ++i) recent.remember(q(dir.file("m" + std::to_string(i) + ".msq")));
    recent.remember(q(dir.file("m5.msq")));
    recent.remember("");
    EXPECT_EQ(entries(menu), QStringList({"m5.msq", "m10.msq", "m9.msq", "m8.msq", "m7.msq",
                                          "m6.msq", "m4.msq", "m3.msq"}));
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_EQ(recent.files().front(), q(dir.file("m5.msq")));

    // The same list in the next run's menu.
    QMenu next_menu;
    // Shares only the settings with the first object, so its entries must come from what was
    // stored there.
    RecentFiles next(next_menu, &settings, dialogs);
    EXPECT_EQ(entries(next_menu), entries(menu));
}

TEST(RecentFiles, AChosenFileOpensAndAGoneOneLeaves) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("aqui.msq"), "{}");
    QSettings settings(q(dir.file("qz.ini")), QSettings::IniFormat);
    test::FakeDialogs dialogs;
    QMenu menu;
    RecentFiles recent(menu, &settings, dialogs);
    QSignalSpy open(&recent, &RecentFiles::open_requested);
    // This file is never written to disk. Being remembered first, it ends up as entry 1, below the
    // one that exists.
    recent.remember(q(dir.file("falta.msq")));
    recent.remember(q(dir.file("aqui.msq")));

    menu.actions()[0]->trigger();
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open[0][0].toString(), q(dir.file("aqui.msq")));

    // The missing file must not reach open_requested: the count stays at 1 from the earlier
    // choice, and a box appears instead.
    menu.actions()[1]->trigger();
    EXPECT_EQ(open.count(), 1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Archivo no encontrado");
    // The entry may go only after trigger() has returned, so the test waits for it rather than
    // looking once.
    ASSERT_TRUE(test::wait_until([&] { return menu.actions().size() == 1; }, 2000));
    EXPECT_EQ(entries(menu), QStringList({"aqui.msq"}));
}

// Null settings are allowed: the list then stays empty even for this run, and its menu stays
// disabled.
TEST(RecentFiles, WithoutSettingsNothingIsRemembered) {
    test::FakeDialogs dialogs;
    QMenu menu;
    RecentFiles recent(menu, nullptr, dialogs);
    recent.remember("/tmp/x.msq");
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_FALSE(menu.isEnabled());
}

}  // namespace
}  // namespace qz

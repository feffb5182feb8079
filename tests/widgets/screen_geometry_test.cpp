/*
 * Checks that the geometry text and the window size agree for one window, and that the size stays
 * within 1100–1600 by 720–1000.
 */
#include "widgets/screen_geometry.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace qz {
namespace {

TEST(ScreenGeometry, MeasuresTheWindowsScreen) {
    QWidget window;
    const std::string text = desktop_geometry(window);
    const WindowSize size = desktop_window_size(window);
    EXPECT_EQ(text, geometry_text(size));
    EXPECT_GE(size.width, 1100);
    EXPECT_LE(size.width, 1600);
    EXPECT_GE(size.height, 720);
    EXPECT_LE(size.height, 1000);
}

}  // namespace
}  // namespace qz

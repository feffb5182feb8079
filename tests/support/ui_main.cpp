#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "support/locale_setup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) app = std::make_unique<QApplication>(argc, argv);
    qz::test::adopt_environment_locale();
    return RUN_ALL_TESTS();
}

/*
 * Runs the linked tests with a QCoreApplication alive and the environment's locale adopted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/locale_setup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    qz::test::adopt_environment_locale();
    return RUN_ALL_TESTS();
}

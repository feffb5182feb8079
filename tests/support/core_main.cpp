/*
 * Runs the linked GoogleTest cases under the environment's locale.
 */
#include <gtest/gtest.h>

#include "support/locale_setup.h"

int main(int argc, char** argv) {
    qz::test::adopt_environment_locale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

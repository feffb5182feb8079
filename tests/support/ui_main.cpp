#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>
#include <memory>

#include "support/locale_setup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) app = std::make_unique<QApplication>(argc, argv);
#if defined(__SANITIZE_THREAD__)
    // Qt's global pool (the image scaling splits work across it) passes work between its own
    // threads under Qt's futex locks, which ThreadSanitizer cannot see in an uninstrumented Qt:
    // with one pool thread no two of Qt's own threads share that queue. Nothing of ours runs there.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
#endif
    qz::test::adopt_environment_locale();
    return RUN_ALL_TESTS();
}

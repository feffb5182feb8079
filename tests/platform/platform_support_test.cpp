/*
 * Compares the platform's support verdict, its label and the window size chosen for a screen with
 * fixed tables, and checks the detected platform against the running program itself.
 */
#include "platform/platform_support.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Platform, SupportAndLabel) {
    struct Case {
        RuntimePlatform platform;
        bool supported;
        const char* label;
    } const cases[] = {
        {{"Windows", "AMD64", 64}, true, "Windows x86_64 · 64 bits"},
        {{"Linux", "x86_64", 64}, true, "Linux x86_64 · 64 bits"},
        {{"Windows", "AMD64", 32}, false, "Windows AMD64 · 32 bits"},
        {{"Linux", "aarch64", 64}, false, "Linux aarch64 · 64 bits"},
        {{"Darwin", "arm64", 64}, false, "Darwin arm64 · 64 bits"},
        {{"", "", 64}, false, "  · 64 bits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.platform.supported(), c.supported) << c.label;
        EXPECT_EQ(c.platform.label(), c.label);
    }
}

TEST(Platform, DetectsThisProgram) {
    const RuntimePlatform platform = detect_runtime();
    // The pointer size gives the width of this program, so a 32-bit build on a 64-bit system
    // expects 32.
    EXPECT_EQ(platform.bits, sizeof(void*) == 8 ? 64 : 32);
    EXPECT_FALSE(platform.system.empty());
    EXPECT_FALSE(platform.machine.empty());
}

TEST(Platform, WindowSizeForScreen) {
    // The sizes fit 90 % of the width within 1100 to 1600 and 86 % of the height within 720 to
    // 1000, fractions dropped: 1920x1080 gives 1728, held to 1600, and 928.8, cut to 928.
    struct Case {
        int w, h;
        const char* size;
    } const cases[] = {
        {1920, 1080, "1600x928"}, {1366, 768, "1229x720"},   {1280, 800, "1152x720"},
        {1600, 900, "1440x774"},  {2560, 1440, "1600x1000"}, {1024, 768, "1100x720"},
        {800, 600, "1100x720"},
    };
    for (const auto& c : cases) EXPECT_EQ(geometry_text(desktop_geometry_for(c.w, c.h)), c.size);
}

}  // namespace
}  // namespace qz

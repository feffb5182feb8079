// The loaded definition as a part of its own: what a load hands the listeners, what a refused
// file leaves, and what is remembered between runs.
#include "workspace/definition_state.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <filesystem>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

const std::filesystem::path DEFINITIONS = std::filesystem::path(QZ_TEST_DATA_DIR) / "definitions";

TEST(DefinitionState, ALoadReplacesEverythingAndARefusalChangesNothing) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("solo.ini"), "[MegaTune]\nsignature = solo firma\n");
    test::write_file_bytes(dir.file("nada.ini"), "esto no es una definición\n");
    DefinitionState state;
    // The spy has to exist before the first load, since it counts just the signals sent after it
    // was made.
    QSignalSpy changed(&state, &DefinitionState::changed);

    state.load(q(DEFINITIONS / "speedy_little.ini"));
    ASSERT_EQ(changed.count(), 1);
    ASSERT_TRUE(state.definition());
    ASSERT_TRUE(state.output_channels());
    EXPECT_FALSE(state.channel_names().empty());
    // Names and units are parallel lists, matched by position, so their lengths have to agree.
    EXPECT_EQ(state.channel_names().size(), state.channel_units().size());

    // Identity only: no channels, no gauges, yet a definition.
    state.load(q(dir.file("solo.ini")));
    // The second load carries no channels, and none of the first file's are left over: a load
    // replaces, it does not merge.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(state.definition()->signature(), "solo firma");
    EXPECT_FALSE(state.output_channels());
    EXPECT_TRUE(state.channel_names().empty());
    EXPECT_TRUE(state.gauges().empty());
    EXPECT_EQ(state.file(), q(dir.file("solo.ini")));

    // nada.ini exists but is no definition, and falta.ini was never written. Both have to throw
    // before the state is touched: the signal count stays at 2, and the signature and file are
    // still those of the last good load.
    for (const auto& refused : {dir.file("nada.ini"), dir.file("falta.ini")}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(state.load(q(refused)), Error);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(state.definition()->signature(), "solo firma");
        EXPECT_EQ(state.file(), q(dir.file("solo.ini")));
    }
}

TEST(DefinitionState, TheFileComesBackAtTheNextStartUnlessItIsGone) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("motor.ini"), "[MegaTune]\nsignature = recordada\n");
    QSettings settings(q(dir.file("qz.ini")), QSettings::IniFormat);
    {
        // Saving with nothing loaded writes no path at all, so a later start has nothing to look
        // for.
        DefinitionState nothing_loaded;
        nothing_loaded.save(settings);
        EXPECT_FALSE(settings.contains("definition/path"));
        DefinitionState state;
        state.load(q(dir.file("motor.ini")));
        state.save(settings);
    }
    DefinitionState next;
    EXPECT_TRUE(next.restore(settings));
    ASSERT_TRUE(next.definition());
    EXPECT_EQ(next.definition()->signature(), "recordada");

    // The settings still hold the path while the file behind it changes, first to nothing, then to
    // text that is no definition. Where load throws, restore answers false and leaves the state
    // empty, so a spoiled file does not stop the start.
    for (const char* bytes : {"", "no es una definición\n"}) {
        test::write_file_bytes(dir.file("motor.ini"), bytes);
        DefinitionState later;
        EXPECT_FALSE(later.restore(settings)) << bytes;
        EXPECT_FALSE(later.definition());
    }
    // A remembered file that no longer exists is answered in the same way, without an exception.
    std::filesystem::remove(dir.file("motor.ini"));
    DefinitionState gone;
    EXPECT_FALSE(gone.restore(settings));
}

}  // namespace
}  // namespace qz

#include "platform/asset_locator.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// A prefix with the program in bin/, as a build folder or an install tree lays it out.
struct Tree {
    test::TempDir root;
    fs::path bin = root.path() / "bin";
    fs::path beside = bin / "assets";
    fs::path installed = (bin / installed_assets_from_program()).lexically_normal();

    Tree() { fs::create_directories(bin); }
};

TEST(AssetLocator, PicksTheFirstExistingFolder) {
    struct Case {
        const char* name;
        bool beside;
        bool installed;
        bool expect_installed;
    };
    for (const Case& c :
         {Case{"build folder", true, false, false}, Case{"installed", false, true, true},
          Case{"both: build folder wins", true, true, false}}) {
        SCOPED_TRACE(c.name);
        Tree tree;
        if (c.beside) fs::create_directories(tree.beside);
        if (c.installed) fs::create_directories(tree.installed);
        const fs::path found = find_asset_dir(tree.bin);
        const fs::path expected = fs::canonical(c.expect_installed ? tree.installed : tree.beside);
        EXPECT_EQ(found, expected);
        EXPECT_EQ(found, found.lexically_normal());  // no ".." left in what the splash loads
    }
}

TEST(AssetLocator, NothingThereGivesTheFolderBesideTheProgram) {
    Tree tree;
    EXPECT_EQ(find_asset_dir(tree.bin), tree.beside);
    // A plain file named like the folder is no asset folder.
    test::write_file_bytes(tree.beside, "not a folder");
    fs::create_directories(tree.installed);
    EXPECT_EQ(find_asset_dir(tree.bin), fs::canonical(tree.installed));
}

TEST(AssetLocator, ProgramReachedThroughALinkFindsTheRealInstall) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows needs a special right to make symbolic links";
#endif
    // A link to the real bin/ elsewhere: ".." must climb from the real folder, as the system does.
    Tree tree;
    fs::create_directories(tree.installed);
    test::TempDir elsewhere;
    const fs::path link = elsewhere.path() / "bin";
    fs::create_directory_symlink(tree.bin, link);
    EXPECT_EQ(find_asset_dir(link), fs::canonical(tree.installed));
}

}  // namespace
}  // namespace qz

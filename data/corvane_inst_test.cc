// corvane.inst: makes the user's GNUstep tree, keeps everything that
// exists, reports each step, and refuses to go past a file in the way.
#include "testkit/testkit.h"

#include <sys/stat.h>

#include <fstream>

namespace {

// Runs the script corvane.inst with sh in temporary homes and checks its exit status, its messages
// and the directories it leaves. The paths in kTree are relative to the root of the tree, the
// empty one being the root itself, and the tests join them to whichever root the environment
// selects. An empty GNUSTEP_USER_ROOT is passed where the default, GNUstep below HOME, is wanted.
const char *const kTree[] = {
    "", "/Defaults", "/Library", "/Library/Corvane", "/Library/Corvane/Pixmaps", "/Library/Icons"};

bool isDir(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

testkit::RunResult inst(const std::map<std::string, std::string> &env)
{
    return testkit::run({"sh", testkit::sourceDir() + "/scripts/corvane.inst"}, env);
}

TEST(CorvaneInst, CreatesTheTreeAndSaysSo)
{
    testkit::TempDir home;
    testkit::RunResult r = inst({{"HOME", home.path()}, {"GNUSTEP_USER_ROOT", ""}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *d : kTree) {
        std::string path = home.path() + "/GNUstep" + d;
        EXPECT_TRUE(isDir(path)) << path;
        EXPECT_NE(r.out.find("created " + path + "\n"), std::string::npos) << r.out;
    }
    // Six is the number of entries in kTree; a directory added there changes this text too.
    EXPECT_NE(r.out.find("6 directories created"), std::string::npos) << r.out;
}

TEST(CorvaneInst, KeepsWhatExists)
{
    testkit::TempDir home;
    // The file also implies that GNUstep and Defaults exist before the script runs, while Library
    // does not.
    std::string file = home.write("GNUstep/Defaults/Corvane", "{ IconSize = 48; }");
    testkit::RunResult r = inst({{"HOME", home.path()}, {"GNUSTEP_USER_ROOT", ""}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(home.read("GNUstep/Defaults/Corvane"), "{ IconSize = 48; }");
    EXPECT_NE(r.out.find(home.path() + "/GNUstep/Defaults exists, kept"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("created " + home.path() + "/GNUstep/Library/Icons"), std::string::npos);

    // A second run has nothing left to do.
    r = inst({{"HOME", home.path()}, {"GNUSTEP_USER_ROOT", ""}});
    EXPECT_EQ(r.status, 0);
    // The word must be absent from the whole output, so the closing message of an idle run may not
    // contain it either.
    EXPECT_EQ(r.out.find("created"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing to do"), std::string::npos) << r.out;
}

TEST(CorvaneInst, FollowsGNUstepUserRoot)
{
    // A leading ~ stands for HOME, so "~" alone puts the tree directly into the home directory.
    struct {
        std::string root; // GNUSTEP_USER_ROOT as set
        std::string made; // where the tree is expected, below HOME
    } const cases[] = {{"~/Other", "/Other"}, {"~", ""}, {"", "/GNUstep"}};
    for (const auto &c : cases) {
        testkit::TempDir home;
        testkit::RunResult r = inst({{"HOME", home.path()}, {"GNUSTEP_USER_ROOT", c.root}});
        ASSERT_EQ(r.status, 0) << c.root << r.err;
        for (const char *d : kTree)
            EXPECT_TRUE(isDir(home.path() + c.made + d)) << c.root << ": " << d;
    }
    testkit::TempDir elsewhere;
    // No HOME is passed here: an absolute root has to work without it.
    testkit::RunResult r = inst({{"GNUSTEP_USER_ROOT", elsewhere.path() + "/gs"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isDir(elsewhere.path() + "/gs/Library/Corvane/Pixmaps"));
}

TEST(CorvaneInst, AFileInTheWayStopsIt)
{
    testkit::TempDir home;
    home.write("GNUstep/Library", "not a directory");
    testkit::RunResult r = inst({{"HOME", home.path()}, {"GNUSTEP_USER_ROOT", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(home.path() + "/GNUstep/Library exists but is not a directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(home.read("GNUstep/Library"), "not a directory");
    // Defaults is made before Library is reached, and the failure does not remove it again.
    EXPECT_TRUE(isDir(home.path() + "/GNUstep/Defaults"));
}

TEST(CorvaneInst, UnknownArgumentsAreRefused)
{
    testkit::TempDir home;
    testkit::RunResult r = testkit::run(
        {"sh", testkit::sourceDir() + "/scripts/corvane.inst", "--force"}, {{"HOME", home.path()}});
    // Status 2 tells a wrong call from the 1 of a blocked path, and nothing may have been created
    // by then.
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(isDir(home.path() + "/GNUstep"));
}

} // namespace

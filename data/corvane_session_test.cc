// corvane-session, the program the session entry starts: corvane.inst runs
// first only when the user's GNUstep directory (or its Defaults) is
// missing, then corvane runs in the script's place with its arguments. The
// two are stand-ins on PATH that write down what they were given.
#include "testkit/testkit.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class CorvaneSession : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Each writes its name to "ran", so that the order shows; corvane
        // writes its arguments one a line and its parent process, and ends
        // with status 7.
        program("corvane", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + at("args") +
                               "\necho $PPID > " + at("parent") +
                               "\necho \"$CORVANE_XDG_AUTOSTART\" > " + at("autostart") +
                               "\necho corvane >> " + at("ran") + "\nexit 7\n");
        program("corvane.inst", "echo corvane.inst >> " + at("ran") + "\nexit " +
                                    std::to_string(instStatus) + "\n");
    }
    std::string at(const std::string &relative) const { return dir.path() + "/" + relative; }
    void program(const std::string &name, const std::string &body)
    {
        std::string path = dir.write("bin/" + name, "#!/bin/sh\n" + body);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    testkit::RunResult session(const std::vector<std::string> &args, const std::string &home,
                               const std::string &gnustepUserRoot = "")
    {
        std::vector<std::string> argv = {"sh", testkit::sourceDir() + "/scripts/corvane-session"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testkit::run(argv, {{"HOME", home},
                                   {"GNUSTEP_USER_ROOT", gnustepUserRoot},
                                   {"PATH", at("bin") + ":/usr/bin:/bin"}});
    }
    std::string ran() const
    {
        struct stat st;
        return stat((dir.path() + "/ran").c_str(), &st) == 0 ? dir.read("ran") : "";
    }

    testkit::TempDir dir, home;
    int instStatus = 0;
};

TEST_F(CorvaneSession, SetsTheUserUpOnlyWhenTheDirectoryIsMissing)
{
    struct {
        const char *what;
        std::vector<std::string> made; // directories below HOME
        std::string userRoot;          // GNUSTEP_USER_ROOT, "" for unset
        bool inst;                     // corvane.inst runs
    } const cases[] = {
        {"a new user", {}, "", true},
        {"a user set up", {"GNUstep/Defaults"}, "", false},
        {"a GNUstep directory without Defaults", {"GNUstep"}, "", true},
        {"another root, missing", {"GNUstep/Defaults"}, "~/Other", true},
        {"another root, set up", {"Other/Defaults"}, "~/Other", false},
        {"the home directory as the root", {"Defaults"}, "~", false},
        {"an absolute root, missing", {"GNUstep/Defaults"}, "/nonexistent/gs", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir user;
        for (const std::string &d : c.made)
            user.write(d + "/.keep", "");
        testkit::RunResult r = session({}, user.path(), c.userRoot);
        EXPECT_EQ(r.status, 7) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ran(), c.inst ? "corvane.inst\ncorvane\n" : "corvane\n");
        remove(at("ran").c_str());
    }
}

// corvane runs in the script's place (its parent is the one that started the
// session), with the arguments as they were given, and its exit status is
// the session's.
TEST_F(CorvaneSession, CorvaneTakesTheScriptsPlaceWithItsArguments)
{
    const std::vector<std::string> args = {"-display", ":5", "two words", "", "$HOME", "*", "-x"};
    testkit::RunResult r = session(args, home.path());
    EXPECT_EQ(r.status, 7) << r.err;
    std::string expected;
    for (const std::string &a : args)
        expected += a + "\n";
    EXPECT_EQ(dir.read("args"), expected);
    EXPECT_EQ(dir.read("parent"), std::to_string(getpid()) + "\n");
    // Corvane is asked to start the autostart folders' entries.
    EXPECT_EQ(dir.read("autostart"), "1\n");
}

// A failed set-up is reported, and corvane still starts to say why it
// cannot run.
TEST_F(CorvaneSession, AFailedSetUpStillStartsCorvane)
{
    instStatus = 1;
    SetUp();
    testkit::RunResult r = session({"-nodock"}, home.path());
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(ran(), "corvane.inst\ncorvane\n");
    EXPECT_EQ(r.err, "corvane-session: corvane.inst failed\n");
    EXPECT_EQ(dir.read("args"), "-nodock\n");
}

} // namespace

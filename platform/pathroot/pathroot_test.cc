// Path redirection: X11ROOT in front of every absolute path when it is set
// (nothing when it is empty); when it is unset, the install prefix of the
// build in front of the paths into the global tree and nothing in front of
// the others. Relative paths never move; the bounded form always terminates.
#include "testkit/testkit.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/pathroot/pathroot.h"

namespace {

using testkit::ScopedEnv;

// The prefix as the build gives it, without the separator it may end with.
std::string installPrefix()
{
    std::string prefix = CORVANE_INSTALL_PREFIX;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

// The global tree as an absolute path, "/XFree86/lib/X11" by default.
std::string globalTree()
{
    std::string tree = CORVANE_GLOBAL_DIR;
    while (!tree.empty() && tree.back() == '/')
        tree.pop_back();
    return tree[0] == '/' ? tree : "/" + tree;
}

TEST(PathRoot, X11RootElseTheInstallPrefixForTheGlobalTree)
{
    const std::string installed = installPrefix(), tree = globalTree();
    const std::string domains = tree + "/Corvane/Defaults/Corvane";
    struct {
        const char *root; // X11ROOT, null: unset
        std::string path, expected;
    } const cases[] = {
        // Unset: the global tree is where it was installed...
        {nullptr, domains, installed + domains},
        {nullptr, tree, installed + tree},
        {nullptr, tree + "/", installed + tree + "/"},
        {nullptr, "/" + tree, installed + "/" + tree},
        // ...and every other path stands.
        {nullptr, tree + "more/x", tree + "more/x"},
        {nullptr, tree.substr(0, tree.size() - 1), tree.substr(0, tree.size() - 1)},
        {nullptr, "/usr/include/X11/pixmaps", "/usr/include/X11/pixmaps"},
        {nullptr, "/home/someone/GNUstep", "/home/someone/GNUstep"},
        {nullptr, "relative" + tree, "relative" + tree},
        {nullptr, "", ""},
        // Empty: nothing moves.
        {"", domains, domains},
        {"", "/usr/x", "/usr/x"},
        // Set: every absolute path is below it.
        {"/opt/x11", domains, "/opt/x11" + domains},
        {"/opt/x11", "/usr/x", "/opt/x11/usr/x"},
        {"/opt/x11//", "/usr/x", "/opt/x11/usr/x"},
        {"/opt/x11", "relative/x", "relative/x"},
        {"C:\\x11\\", "\\usr\\x", "C:\\x11\\usr\\x"},
    };
    for (const auto &c : cases) {
        ScopedEnv root("X11ROOT", c.root);
        std::string what = std::string("X11ROOT=") + (c.root ? c.root : "(unset)") + " " + c.path;
        EXPECT_STREQ(x11RootPrefix(), c.root ? c.root : CORVANE_INSTALL_PREFIX) << what;
        char buf[512];
        EXPECT_EQ(std::string(x11RootPath(c.path.c_str(), buf, sizeof buf)), c.expected) << what;
        // The allocated form has room for the whole prefix.
        char *dup = x11RootPathDup(c.path.c_str());
        ASSERT_NE(dup, nullptr) << what;
        EXPECT_EQ(std::string(dup), c.expected) << what;
        free(dup);
    }
}

TEST(PathRoot, ShortBuffersAreCutAndTerminated)
{
    ScopedEnv root("X11ROOT", "/opt/x11");
    struct {
        unsigned long size;
        std::string expected;
    } const cases[] = {
        {1, ""}, {4, "/op"}, {9, "/opt/x11"}, {12, "/opt/x11/us"}, {64, "/opt/x11/usr/x"}};
    for (const auto &c : cases) {
        char buf[64];
        memset(buf, 'z', sizeof buf);
        EXPECT_EQ(std::string(x11RootPath("/usr/x", buf, c.size)), c.expected) << c.size;
    }
    // No room at all: the buffer is left as it is.
    char untouched = 'z';
    EXPECT_EQ(x11RootPath("/usr/x", &untouched, 0), &untouched);
    EXPECT_EQ(untouched, 'z');
}

} // namespace

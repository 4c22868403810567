// Paths: the home directory, expansion of "~" and variables, the redirection
// of absolute paths, and the search for a readable file.
#include "toolkit/util/wutil.h"

#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testkit::ScopedEnv;
using testkit::TempDir;

// Sets up an environment and sometimes a directory tree, calls the path functions of wutil, and
// compares the results as plain strings. Environment variables are the shared state, so the tests
// pin HOME, X11ROOT and their own CV_ names through ScopedEnv before the call under test. Expanded
// and found paths pass through take(), which frees them and turns null into "(null)", so a failed
// search can stand in a table beside real paths. The search tests also depend on the current
// directory, which their fixture moves into the tree and back again.
struct Freed {
    void operator()(char *p) const { free(p); }
};
using Owned = std::unique_ptr<char, Freed>;

// The returned string is built before the owner goes out of scope, so the text is copied before
// the block is freed. Null is tested first because a std::string cannot be built from it.
std::string take(char *p)
{
    Owned o(p);
    return p ? std::string(p) : std::string("(null)");
}

// Works out the expected fallback separately from the code under test, so the tests fit whichever
// account runs them. A missing entry and an empty directory field both give "/".
std::string passwdHome()
{
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : "/";
}

TEST(Homedir, ComesFromHomeWithForwardSlashes)
{
    ScopedEnv home("HOME", "\\home\\tester/x");
    char *h = wgethomedir();
    EXPECT_STREQ(h, "/home/tester/x");
    // With two char pointers EXPECT_EQ compares addresses, so an equal copy would fail here. For
    // the same reason the result is not passed to take(): it must not be freed.
    EXPECT_EQ(h, getenv("HOME")) << "the environment's own text, converted in place";
}

TEST(Homedir, WithoutHomeComesFromThePasswordEntry)
{
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(std::string(wgethomedir()), passwdHome());
}

struct ExpandCase {
    const char *path;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its path; without
// it the parameter would be shown as raw bytes.
void PrintTo(const ExpandCase &c, std::ostream *os)
{
    *os << '"' << c.path << '"';
}

class ExpandPath : public ::testing::TestWithParam<ExpandCase> {
  protected:
    ScopedEnv home{"HOME", "/home/tester"};
    ScopedEnv root{"X11ROOT", nullptr};
    ScopedEnv set{"CV_SET", "value"};
    // The value itself looks like two references. A second round of expansion would turn
    // "$CV_DOLLAR/b" into "value/value/b" and so be noticed.
    ScopedEnv dollar{"CV_DOLLAR", "$CV_SET/$(CV_SET)"};
    ScopedEnv unset{"CV_UNSET", nullptr};
};

TEST_P(ExpandPath, Relative)
{
    EXPECT_EQ(take(wexpandpath(GetParam().path)), GetParam().expected);
}

// A tilde counts only at the start: "a/~" stays as it is, while "~x/y" loses the tilde without
// gaining a home directory. An unset variable is put back as it was written, except that the
// unclosed "$(CV_UNSET" gains its ")".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandPath,
    ::testing::Values(ExpandCase{"~", "/home/tester"}, ExpandCase{"~/x", "/home/tester/x"},
                      ExpandCase{"~x/y", "x/y"}, ExpandCase{"a/~", "a/~"},
                      ExpandCase{"$(HOME)/a", "/home/tester/a"},
                      ExpandCase{"$HOME/a", "/home/tester/a"},
                      ExpandCase{"~/$CV_SET/x", "/home/tester/value/x"},
                      ExpandCase{"x$CV_SET", "xvalue"}, ExpandCase{"x$(CV_SET)y", "xvaluey"},
                      // Only "/" ends a plain name.
                      ExpandCase{"$CV_SET.bak/a", "$CV_SET.bak/a"},
                      ExpandCase{"$CV_UNSET/a", "$CV_UNSET/a"},
                      ExpandCase{"$(CV_UNSET)/a", "$(CV_UNSET)/a"},
                      // A missing ")" ends the name at the end of the path.
                      ExpandCase{"$(CV_SET", "value"}, ExpandCase{"$(CV_UNSET", "$(CV_UNSET)"},
                      ExpandCase{"a/$", "a/$"}, ExpandCase{"$/a", "$/a"},
                      ExpandCase{"$()/a", "$()/a"}, ExpandCase{"$", "$"},
                      // Values are not expanded again.
                      ExpandCase{"$CV_DOLLAR/b", "$CV_SET/$(CV_SET)/b"}, ExpandCase{"a\\b", "a\\b"},
                      ExpandCase{"", ""}));

TEST(ExpandWithoutHome, VariablesStayAndTildeUsesThePasswordEntry)
{
    // With HOME unset the two notations part: a variable reference has only the environment to
    // draw on and stays, while "~" still finds a directory.
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(take(wexpandpath("$(HOME)/a")), "$(HOME)/a");
    EXPECT_EQ(take(wexpandpath("$HOME/a")), "$HOME/a");
    std::string h = passwdHome();
    EXPECT_EQ(take(wexpandpath("~/a")), h + "/a");
}

struct AbsoluteCase {
    const char *root; // null: X11ROOT unset
    const char *path;
    const char *expected;
};

TEST(ExpandAbsolute, IsRedirectedAndNotExpanded)
{
    // HOME is set so that "~" and "$(HOME)" could be expanded if that were tried; the row which
    // keeps them literally shows that absolute paths skip that step.
    ScopedEnv home("HOME", "/home/tester");
    // The root is put in front with exactly one slash at the joint, so "/opt/x11" and "/opt/x11/"
    // both lead to "/opt/x11/usr/x". An empty root acts like an unset one, and backslashes become
    // slashes in both parts, even without a root.
    const AbsoluteCase cases[] = {
        {nullptr, "/usr/x", "/usr/x"},
        {"", "/usr/x", "/usr/x"},
        {"C:", "/usr/x", "C:/usr/x"},
        {"/opt/x11", "/usr/x", "/opt/x11/usr/x"},
        {"/opt/x11/", "/usr/x", "/opt/x11/usr/x"},
        {"/opt/x11", "/usr/$HOME/~/$(HOME)", "/opt/x11/usr/$HOME/~/$(HOME)"},
        {"C:\\x11", "\\usr\\x", "C:/x11/usr/x"},
        {nullptr, "\\usr\\x", "/usr/x"},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that each case gets its own X11ROOT, including the unset
        // one.
        ScopedEnv root("X11ROOT", c.root);
        EXPECT_EQ(take(wexpandpath(c.path)), c.expected)
            << "X11ROOT=" << (c.root ? c.root : "(unset)") << " path " << c.path;
    }
}

TEST(ExpandLimits, LongResultsAreCutAt1023Characters)
{
    std::string longValue(2000, 'v');
    ScopedEnv var("CV_LONG", longValue.c_str());
    ScopedEnv root("X11ROOT", nullptr);
    std::string longPath(1500, 'p');
    // The three rows overflow in different places: in plain text, in a variable's value, and in
    // the name of an unset variable that is copied back. Expected texts are given at more than
    // full length and cut to 1023 when compared.
    struct {
        std::string path, expectedPrefix;
    } cases[] = {
        {longPath, longPath},
        {"$CV_LONG/x", longValue},
        {"$(" + std::string(3000, 'N') + ")", "$(" + std::string(3000, 'N')},
    };
    for (const auto &c : cases) {
        std::string r = take(wexpandpath(c.path.c_str()));
        EXPECT_EQ(r.size(), 1023u);
        EXPECT_EQ(r, c.expectedPrefix.substr(0, 1023));
    }
    // Absolute paths are only redirected, so they keep their length.
    std::string abs = "/" + longPath;
    EXPECT_EQ(take(wexpandpath(abs.c_str())), abs);
}

// A tree of search directories with a few files, and the current directory
// moved into it for the duration of a test.
class FileSearch : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Saved before the move, because TearDown needs it to return.
        ASSERT_NE(getcwd(oldCwd, sizeof(oldCwd)), nullptr);
        // The name "both" exists in a, b and root, so the path that comes back tells which
        // directory was tried first. The "only" names exist in one place each and show whether the
        // search got that far.
        tree.write("a/both", "a");
        tree.write("b/both", "b");
        tree.write("b/onlyb", "b");
        tree.write("c/onlyc", "c");
        tree.write("here", "cwd");
        tree.write("sub/f", "cwd sub");
        tree.write("b/sub/f", "b sub");
        tree.write("C:/drive", "drive");
        tree.write("b/C:/drive", "b drive");
        tree.write("root/onlyroot", "root");
        tree.write("root/both", "root");
        // List elements such as "a" are relative, so they resolve only while the tree is the
        // current directory.
        ASSERT_EQ(chdir(tree.path().c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has left the tree by the time the
    // TempDir goes.
    void TearDown() override { EXPECT_EQ(chdir(oldCwd), 0); }
    std::string at(const std::string &rel) const { return tree.path() + "/" + rel; }
    // Directories are named relative to the tree: with X11ROOT set, absolute
    // ones would be redirected like every other absolute path.
    static std::string list(const std::vector<std::string> &dirs)
    {
        std::string s;
        // The separator goes before each element but the first, so empty elements survive: {"a",
        // "", "b"} gives "a;;b" and {"", "a"} gives ";a".
        for (size_t i = 0; i < dirs.size(); i++)
            s += (i ? ";" : "") + dirs[i];
        return s;
    }

    TempDir tree;
    char oldCwd[4096];
    // A home that does not exist makes sure that a file under "~" is not found by chance.
    ScopedEnv home{"HOME", "/nonexistent-home-for-test"};
    ScopedEnv root{"X11ROOT", nullptr};
    ScopedEnv sub{"CV_SUB", "sub"};
};

TEST_F(FileSearch, FindFileTriesTheListInOrderAndStops)
{
    // Replaces the fixture's unset X11ROOT for this test, which gives empty elements a directory
    // of their own to resolve to.
    ScopedEnv redirect("X11ROOT", at("root").c_str());
    // The file "here" lies in the current directory, which a given list does not include by
    // itself. In ";b" the search ends at the empty element, so b/onlyb is not reached although it
    // exists.
    struct {
        std::string paths;
        const char *file;
        std::string expected;
    } cases[] = {
        {list({"a", "b"}), "both", "a/both"},
        {list({"a", "b"}), "onlyb", "b/onlyb"},
        {list({"a", "b"}), "onlyc", "(null)"},
        {list({"a", "b"}), "here", "(null)"},
        // An empty element is the redirected root, and the search ends there.
        {"", "onlyroot", at("root") + "/onlyroot"},
        {list({"", "a"}), "both", at("root") + "/both"},
        {list({"", "b"}), "onlyb", "(null)"},
        {list({"a", "", "b"}), "onlyb", "(null)"},
        // A trailing ";" adds no element.
        {list({"a", "b"}) + ";", "onlyroot", "(null)"},
        // Elements are expanded too.
        {"$CV_SUB", "f", "sub/f"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take(wfindfile(c.paths.c_str(), c.file)), c.expected)
            << "paths \"" << c.paths << "\" file " << c.file;
}

TEST_F(FileSearch, AnchoredFilesAreNotSearched)
{
    ScopedEnv redirect("X11ROOT", at("root").c_str());
    std::string b = list({"b"});
    // Directory b has its own sub/f and C:/drive as decoys: a lookup along the list would answer
    // "b/sub/f" where "sub/f" is expected.
    struct {
        const char *paths;
        std::string file, expected;
    } cases[] = {
        // No list: the file as it stands, from the current directory.
        {nullptr, "here", "here"},
        {nullptr, "onlyb", "(null)"},
        // "$" is expanded directly instead of being looked for along the list.
        {b.c_str(), "$CV_SUB/f", "sub/f"},
        {b.c_str(), "C:/drive", "C:/drive"},
        // An absolute file is tried as written first, then redirected.
        {b.c_str(), at("a/both"), at("a/both")},
        {b.c_str(), "/onlyroot", at("root") + "/onlyroot"},
        {b.c_str(), "/missing", "(null)"},
        {b.c_str(), "~/anything", "(null)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take(wfindfile(c.paths, c.file.c_str())), c.expected) << c.file;
    EXPECT_EQ(wfindfile(b.c_str(), nullptr), nullptr);
}

TEST_F(FileSearch, FindFileInArraySearchesDollarFilesAndHasNoEmptyElementRule)
{
    ScopedEnv redirect("X11ROOT", at("root").c_str());
    // The array takes plain char pointers, so the elements are strings with writable storage,
    // which must outlive the calls.
    std::string a = "a", b = "b", empty;
    char *ab[] = {a.data(), b.data(), nullptr};
    char *emptyFirst[] = {empty.data(), b.data(), nullptr};
    char *none[] = {nullptr};
    // Here "$CV_SUB/f" is looked for along the array and found in b, as a has no sub directory. An
    // array without elements finds nothing, whereas a null array means the file as it stands.
    struct {
        char **array;
        std::string file, expected;
    } cases[] = {
        {ab, "both", a + "/both"},
        {ab, "onlyb", b + "/onlyb"},
        {ab, "onlyc", "(null)"},
        {ab, "$CV_SUB/f", b + "/sub/f"},
        {emptyFirst, "onlyroot", at("root") + "/onlyroot"},
        {emptyFirst, "onlyb", b + "/onlyb"},
        {none, "here", "(null)"},
        {nullptr, "here", "here"},
        {ab, "C:/drive", "C:/drive"},
        {ab, "/onlyroot", at("root") + "/onlyroot"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take(wfindfileinarray(c.array, c.file.c_str())), c.expected) << c.file;
    EXPECT_EQ(wfindfileinarray(ab, nullptr), nullptr);
}

TEST_F(FileSearch, UnreadableCandidatesAreSkipped)
{
    ASSERT_EQ(chmod(at("a/both").c_str(), 0), 0);
    // File modes do not stop the superuser, so the search runs as an
    // ordinary user in a child then.
    bool asRoot = geteuid() == 0;
    // The directories must be open to other users, or the child could not reach b/both after
    // giving up its identity.
    if (asRoot) {
        for (const char *d : {"", "/a", "/b"})
            ASSERT_EQ(chmod((tree.path() + d).c_str(), 0755), 0);
    }
    auto r = testkit::inChild([&] {
        // The group is changed first, since after setuid() the process would no longer have the
        // right to do it. Status 2 tells a failed change from a failed search. All this happens in
        // a child because the test process could not become root again.
        if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        char *found = wfindfile("a;b", "both");
        printf("%s", found ? found : "(null)");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "b/both");
}

} // namespace

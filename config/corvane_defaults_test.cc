// The corvane-defaults program, run as a user would run it, in a temporary
// home with a global tree of its own.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/plreader.h"
#include "platform/proplist/proplist.h"

namespace {

std::string tool()
{
    return testkit::binaryDir() + "/config/corvane-defaults";
}

testkit::RunResult runTool(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{tool()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(argv);
}

std::string warningLine(const std::string &text)
{
    return tool() + " warning: " + text;
}

std::string fatalLine(const std::string &text)
{
    return tool() + " fatal error: " + text;
}

// The user file read back strictly, as the window manager reads it.
::testing::AssertionResult userFileHolds(const std::string &path, const char *text)
{
    proplist_t got = wReadPropListFile(path.c_str());
    if (!got)
        return ::testing::AssertionFailure() << path << " does not read back";
    proplist_t want = PLGetProplistWithDescription(text);
    bool equal = want && PLIsEqual(got, want);
    char *desc = PLGetDescription(got);
    std::string d = desc;
    free(desc);
    PLRelease(got);
    if (want)
        PLRelease(want);
    if (equal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << d << ", expected " << text;
}

class ToolTest : public ::testing::Test {
  protected:
    testkit::TempHome home;
    testkit::TempDir dir;
};

TEST_F(ToolTest, CheckIsSilentForValidFilesAndRepeatsTheReader)
{
    std::string good = dir.write("good", "{FocusMode = sloppy;\n IconPath = (\"~/pixmaps\");}\n");
    testkit::RunResult r = runTool({"check", good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    std::string bad = dir.write("bad", "{FocusMode = sloppy;\n# comment\n}\n");
    r = runTool({"check", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              (std::vector<std::string>{warningLine(
                  "syntax error in " + bad +
                  ", line 2:missing dictionary entry key or unterminated dictionary")}));

    std::string empty = dir.write("empty", "\n");
    r = runTool({"check", empty});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{
                  warningLine("syntax error in " + empty + ": the file holds no value")});

    r = runTool({"check", dir.path() + "/absent"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not open domain file"), std::string::npos) << r.err;
}

std::string unknownKey(const std::string &file, const char *key, const char *nearest)
{
    return warningLine(file + ": no option reads the key \"" + key +
                       "\"; the nearest known key is \"" + nearest + "\"");
}

// For the Corvane domain, a key that no option reads is named with the
// nearest key of an option (letter case ignored), and the status says so.
TEST_F(ToolTest, CheckNamesKeysThatNoOptionReads)
{
    std::filesystem::create_directories(dir.path() + "/a");
    struct Case {
        const char *name;   // the file's name below the temporary directory
        const char *domain; // given after the file, or null
        const char *text;
        int status;
        std::function<std::vector<std::string>(const std::string &file)> warnings;
    };
    const std::vector<Case> cases = {
        {"a/Corvane", nullptr, "{OpaqeMove = NO; FocusMode = sloppy;}\n", 2,
         [](const std::string &f) {
             return std::vector<std::string>{unknownKey(f, "OpaqeMove", "OpaqueMove")};
         }},
        // keys of options match in any letter case; so does the nearest
        {"a/Corvane", nullptr,
         "{opaquemove = NO; WINDOWTITLEFNT = x; iconsise = 48; DisableDock = NO;}\n", 2,
         [](const std::string &f) {
             return std::vector<std::string>{unknownKey(f, "WINDOWTITLEFNT", "WindowTitleFont"),
                                             unknownKey(f, "iconsise", "IconSize")};
         }},
        {"a/Corvane", nullptr, "{FocusMode = sloppy; Workspace10Key = None;}\n", 0,
         [](const std::string &) { return std::vector<std::string>{}; }},
        // the domain given names it, whatever the file's name
        {"Corvane.new", "Corvane", "{OpaqueMov = YES;}\n", 2,
         [](const std::string &f) {
             return std::vector<std::string>{unknownKey(f, "OpaqueMov", "OpaqueMove")};
         }},
        // other domains have keys of their own
        {"a/KVWindowAttributes", nullptr, "{XTerm = {Icon = x.tiff;};}\n", 0,
         [](const std::string &) { return std::vector<std::string>{}; }},
        {"a/Corvane", "KVRootMenu", "{OpaqeMove = NO;}\n", 0,
         [](const std::string &) { return std::vector<std::string>{}; }},
        // what the window manager refuses as corrupted is no valid file
        {"a/Corvane", nullptr, "(OpaqueMove, NO)\n", 1,
         [](const std::string &f) {
             return std::vector<std::string>{
                 warningLine(f + " is no dictionary, as a file of domain Corvane must be")};
         }},
        {"x", "KVWindowAttributes", "(XTerm)\n", 1,
         [](const std::string &f) {
             return std::vector<std::string>{warningLine(
                 f + " is no dictionary, as a file of domain KVWindowAttributes must be")};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        std::string file = dir.write(c.name, c.text);
        std::vector<std::string> args{"check", file};
        if (c.domain)
            args.push_back(c.domain);
        testkit::RunResult r = runTool(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(testkit::splitLines(r.err), c.warnings(file));
    }

    // the statuses are documented
    testkit::RunResult help = runTool({"--help"});
    EXPECT_NE(help.out.find("Exit status: 0 on success; 1 when"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("2 when check finds keys"), std::string::npos) << help.out;
}

// Everything read is printed as whole lines, the last one too.
TEST_F(ToolTest, ReadEndsEveryLineWithANewline)
{
    for (const char *domain : {"Corvane", "KVRootMenu", "KVWindowAttributes"})
        std::filesystem::copy_file(testkit::sourceDir() + "/data/Defaults/" + domain,
                                   home.globalDefaults(domain));
    FILE *f = fopen(home.userDefaults("Corvane").c_str(), "w");
    fputs("{A = \"two\\nlines\"; B = {}; C = (); D = \"\";}", f);
    fclose(f);
    for (const std::vector<std::string> &args : {std::vector<std::string>{"read", "Corvane"},
                                                 {"read", "KVRootMenu"},
                                                 {"read", "KVWindowAttributes"},
                                                 {"read", "Corvane", "FTitleBack"},
                                                 {"read", "Corvane", "A"},
                                                 {"read", "Corvane", "B"},
                                                 {"read", "Corvane", "C"},
                                                 {"read", "Corvane", "D"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        testkit::RunResult r = runTool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    }

    // output that cannot be written is a failure
    testkit::RunResult r =
        testkit::run({"sh", "-c", "exec \"$0\" read Corvane FocusMode > /dev/full", tool()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not write to the standard output"), std::string::npos) << r.err;
}

TEST_F(ToolTest, ReadShowsTheMergedDomainOrOneKey)
{
    FILE *f = fopen(home.globalDefaults("Corvane").c_str(), "w");
    fputs("{FocusMode = auto; IconSize = 48; WorkspaceBack = (solid, \"#616161\");}", f);
    fclose(f);
    f = fopen(home.userDefaults("Corvane").c_str(), "w");
    fputs("{FocusMode = sloppy;}", f);
    fclose(f);

    testkit::RunResult r = runTool({"read", "Corvane"});
    EXPECT_EQ(r.status, 0) << r.err;
    proplist_t got = PLGetProplistWithDescription(r.out.c_str());
    proplist_t want = PLGetProplistWithDescription(
        "{FocusMode = sloppy; IconSize = 48; WorkspaceBack = (solid, \"#616161\");}");
    ASSERT_NE(got, nullptr) << r.out;
    EXPECT_TRUE(PLIsEqual(got, want)) << r.out;
    PLRelease(got);
    PLRelease(want);

    r = runTool({"read", "Corvane", "focusMODE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "sloppy\n");
    r = runTool({"read", "Corvane", "WorkspaceBack"});
    EXPECT_EQ(r.out, "(solid, \"#616161\")\n");

    r = runTool({"read", "Corvane", "NoSuchKey"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{fatalLine("key NoSuchKey is not set in domain Corvane")});

    // As the window manager sees it: a user Corvane file that is no
    // dictionary is refused and the global values stand.
    f = fopen(home.userDefaults("Corvane").c_str(), "w");
    fputs("(FocusMode, sloppy)", f);
    fclose(f);
    r = runTool({"read", "Corvane", "FocusMode"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "auto\n");
    EXPECT_EQ(testkit::splitLines(r.err), std::vector<std::string>{warningLine(
                                              "Domain Corvane (" + home.userDefaults("Corvane") +
                                              ") of defaults database is corrupted!")});

    r = runTool({"read", "KVRootMenu"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{fatalLine("domain KVRootMenu has no contents")});
}

TEST_F(ToolTest, WriteCreatesTheUserFileAndTakesPlainWords)
{
    std::filesystem::remove_all(home.home() + "/GNUstep");
    std::string user = home.userDefaults("Corvane");
    struct Step {
        const char *key, *value;
    } steps[] = {
        {"FocusMode", "sloppy"},
        {"IconPath", "~/pixmaps"},
        {"FTitleColor", "#616161"},
        {"WorkspaceBack", "(solid, \"#616161\")"},
        {"Balloon", "-*-helvetica-*"},
        {"Empty", ""},
        {"Spaced", "a //b"},
        {"focusmode", "auto"}, // replaces FocusMode: keys match in any case
    };
    for (const Step &s : steps) {
        testkit::RunResult r = runTool({"write", "Corvane", s.key, s.value});
        EXPECT_EQ(r.status, 0) << s.key << ": " << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(userFileHolds(user,
                              "{FocusMode = auto; IconPath = \"~/pixmaps\"; "
                              "FTitleColor = \"#616161\"; WorkspaceBack = (solid, \"#616161\"); "
                              "Balloon = \"-*-helvetica-*\"; Empty = \"\"; Spaced = \"a //b\";}"));

    // Window names keep their case.
    EXPECT_EQ(runTool({"write", "KVWindowAttributes", "XTerm", "{Icon = a.tiff;}"}).status, 0);
    EXPECT_EQ(runTool({"write", "KVWindowAttributes", "xterm", "{Icon = b.tiff;}"}).status, 0);
    EXPECT_TRUE(userFileHolds(home.userDefaults("KVWindowAttributes"),
                              "{XTerm = {Icon = a.tiff;}; xterm = {Icon = b.tiff;};}"));
}

TEST_F(ToolTest, WriteRefusesBadValuesAndBadFiles)
{
    std::string user = home.userDefaults("Corvane");
    EXPECT_EQ(runTool({"write", "Corvane", "FocusMode", "sloppy"}).status, 0);

    testkit::RunResult r = runTool({"write", "Corvane", "WorkspaceBack", "(solid, gray"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        testkit::splitLines(r.err),
        (std::vector<std::string>{warningLine("syntax error in VALUE, line 1:unterminated array"),
                                  fatalLine("the value (solid, gray is no valid property list")}));
    r = runTool({"write", "Corvane", "Data", "<0a0b>"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(userFileHolds(user, "{FocusMode = sloppy;}"));

    for (const char *text : {"{FocusMode = sloppy}", "(a, b)"}) {
        FILE *f = fopen(user.c_str(), "w");
        fputs(text, f);
        fclose(f);
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"write", "Corvane", "IconSize", "48"},
              std::vector<std::string>{"delete", "Corvane", "FocusMode"}}) {
            r = runTool(args);
            EXPECT_EQ(r.status, 1) << text;
            EXPECT_NE(r.err.find("left unchanged"), std::string::npos) << r.err;
            std::ifstream in(user);
            std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(now, text);
        }
    }
    // Nothing but white space holds nothing to lose.
    FILE *f = fopen(user.c_str(), "w");
    fputs("\n", f);
    fclose(f);
    EXPECT_EQ(runTool({"write", "Corvane", "IconSize", "48"}).status, 0);
    EXPECT_TRUE(userFileHolds(user, "{IconSize = 48;}"));
}

TEST_F(ToolTest, WriteReportsAFileInTheWayOfTheDefaultsDirectory)
{
    std::filesystem::remove_all(home.home() + "/GNUstep");
    FILE *f = fopen((home.home() + "/GNUstep").c_str(), "w"); // a file in the way
    fclose(f);
    testkit::RunResult r = runTool({"write", "Corvane", "IconSize", "48"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{tool() + " error: could not read domain file " +
                                       home.home() + "/GNUstep/Defaults/Corvane: Not a directory"});
}

TEST_F(ToolTest, DeleteRemovesOneKey)
{
    std::string user = home.userDefaults("Corvane");
    EXPECT_EQ(runTool({"write", "Corvane", "FocusMode", "sloppy"}).status, 0);
    EXPECT_EQ(runTool({"write", "Corvane", "IconSize", "48"}).status, 0);
    testkit::RunResult r = runTool({"delete", "Corvane", "iconsize"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(userFileHolds(user, "{FocusMode = sloppy;}"));

    r = runTool({"delete", "Corvane", "IconSize"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{
                  fatalLine("key IconSize is not set in the user's domain Corvane")});
    r = runTool({"delete", "KVRootMenu", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(home.userDefaults("KVRootMenu")));
}

TEST_F(ToolTest, BadArgumentsAndDomainNames)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                                 {"read"},
                                                 {"write", "Corvane", "k"},
                                                 {"delete", "Corvane"},
                                                 {"check"},
                                                 {"frobnicate", "x"},
                                                 {"read", "Corvane", "a", "b"}}) {
        testkit::RunResult r = runTool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("Usage: " + tool() + " COMMAND", 0), 0u) << r.err;
    }
    testkit::RunResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage:", 0), 0u);

    for (const char *name : {"../Corvane", "a/b", "..", ".", "", "x..y"}) {
        testkit::RunResult r = runTool({"write", name, "k", "v"});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(testkit::splitLines(r.err),
                  std::vector<std::string>{fatalLine(std::string(name) +
                                                     " is no domain name: a domain is a plain "
                                                     "name without / or ..")});
    }
    EXPECT_FALSE(std::filesystem::exists(home.home() + "/GNUstep/Corvane"));
}

} // namespace

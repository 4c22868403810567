// The corvane-defaults program, run as a user would run it, in a temporary
// home with a global tree of its own.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/plreader.h"
#include "platform/proplist/proplist.h"

namespace {

// This path serves twice: it is the program that is started, and it is the prefix that the
// expected diagnostics carry. warningLine and fatalLine build on it, so the tests compare whole
// lines without cutting off a program name.
std::string tool()
{
    return testkit::binaryDir() + "/config/corvane-defaults";
}

// Puts the program's path in front of args and starts it without a shell, so quotes, blanks and
// parentheses in an argument reach the tool as written. A test that expects the tool might block
// passes a shorter limit than the default 20 seconds.
testkit::RunResult runTool(const std::vector<std::string> &args, int timeoutMs = 20000)
{
    std::vector<std::string> argv{tool()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(argv, {}, "", timeoutMs);
}

// The names in a directory, sorted.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives names in no particular order; sorting lets callers compare the
    // result with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives one complete expected line without its newline, ready to compare with an element of
// splitLines. Comparing the entire vector of lines also proves that nothing else was printed.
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
    // Both lists are owned here and released before either result is returned. An unreadable file
    // ends the check early, before there is anything to release.
    proplist_t got = wReadPropListFile(path.c_str());
    if (!got)
        return ::testing::AssertionFailure() << path << " does not read back";
    proplist_t want = PLGetProplistWithDescription(text);
    // A text that does not parse gives a null want, which counts as unequal; a typing error in a
    // test's expectation thus fails the test. Parsed values are compared, so blanks and line
    // breaks in the file do not matter.
    bool equal = want && PLIsEqual(got, want);
    char *desc = PLGetDescription(got);
    // The description is copied so that the C string can be freed at once and the text still used
    // in the failure message below.
    std::string d = desc;
    free(desc);
    PLRelease(got);
    if (want)
        PLRelease(want);
    if (equal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << d << ", expected " << text;
}

// GoogleTest builds a new fixture object for each test, so the tests do not depend on their order.
// Files in home stand for the user and global defaults, while dir holds files that are named on
// the command line or linked to.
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

    // A file with nothing but a newline is an error for check, although write accepts such a user
    // file as an empty start.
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

// Builds the expected warning from the path as passed to the tool, the key as spelled in the file
// and the option's own spelling. For iconsise and IconSize the line ends in: no option reads the
// key "iconsise"; the nearest known key is "IconSize".
std::string unknownKey(const std::string &file, const char *key, const char *nearest)
{
    return warningLine(file + ": no option reads the key \"" + key +
                       "\"; the nearest known key is \"" + nearest + "\"");
}

// For the Corvane domain, a key that no option reads is named with the
// nearest key of an option (letter case ignored), and the status says so.
TEST_F(ToolTest, CheckNamesKeysThatNoOptionReads)
{
    // The subdirectory allows files named exactly Corvane or KVWindowAttributes: with no domain
    // argument, the last part of the path decides which domain's rules apply.
    std::filesystem::create_directories(dir.path() + "/a");
    struct Case {
        const char *name;   // the file's name below the temporary directory
        const char *domain; // given after the file, or null
        const char *text;
        int status;
        // A function rather than a fixed list, because the messages contain the full path, known
        // only once the loop has written the file.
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
             // Of the four keys only two are reported: opaquemove differs from its option in
             // letter case alone, and DisableDock is known. Ignoring case, WINDOWTITLEFNT lacks
             // one letter of WindowTitleFont and iconsise has one wrong letter. The order of the
             // warnings is checked too.
             return std::vector<std::string>{unknownKey(f, "WINDOWTITLEFNT", "WindowTitleFont"),
                                             unknownKey(f, "iconsise", "IconSize")};
         }},
        {"a/Corvane", nullptr, "{FocusMode = sloppy; Workspace10Key = None;}\n", 0,
         [](const std::string &) { return std::vector<std::string>{}; }},
        // the domain given names it, whatever the file's name
        {"Corvane.new", "Corvane", "{OpaqueMov = YES;}\n", 2,
         [](const std::string &f) {
             // The name Corvane.new would not select the domain; the extra argument does, and the
             // status is 2 as for a file named Corvane.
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
             // The array parses, so the reader has no complaint; it is the wrong type for the
             // domain. That gives status 1, an invalid file, and not 2, which stands for a valid
             // file with unknown keys.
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
        // Several cases share the name a/Corvane, so each run checks the text written just before
        // it.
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
    // These fragments are matched literally; rewording the status section of the help text means
    // changing them as well.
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
    // The doubled backslash puts the two characters \n into the file, so the value of A contains a
    // real newline once read. It must be escaped again on output to keep to one line. B, C and D
    // are the empty values, which must still print a line.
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
        // The first newline must also be the last character. For "sloppy\n" the size is 7 and the
        // newline is at index 6, which is 7 - 1; a newline further forward would give a smaller
        // index.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    }

    // output that cannot be written is a failure
    testkit::RunResult r =
        testkit::run({"sh", "-c", "exec \"$0\" read Corvane FocusMode > /dev/full", tool()});
    // Each write to /dev/full fails for lack of space. The tool's path is passed to the shell as
    // $0, and exec replaces the shell, so the status seen here is the tool's own.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not write to the standard output"), std::string::npos) << r.err;
}

TEST_F(ToolTest, ReadShowsTheMergedDomainOrOneKey)
{
    FILE *f = fopen(home.globalDefaults("Corvane").c_str(), "w");
    // Of these three keys the user file overrides only FocusMode, so the merged result must take
    // auto from nowhere and still show the other two.
    fputs("{FocusMode = auto; IconSize = 48; WorkspaceBack = (solid, \"#616161\");}", f);
    fclose(f);
    f = fopen(home.userDefaults("Corvane").c_str(), "w");
    fputs("{FocusMode = sloppy;}", f);
    fclose(f);

    testkit::RunResult r = runTool({"read", "Corvane"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The output is parsed back and compared as a value, so the test does not fix the order in
    // which the keys are printed.
    proplist_t got = PLGetProplistWithDescription(r.out.c_str());
    proplist_t want = PLGetProplistWithDescription(
        "{FocusMode = sloppy; IconSize = 48; WorkspaceBack = (solid, \"#616161\");}");
    ASSERT_NE(got, nullptr) << r.out;
    EXPECT_TRUE(PLIsEqual(got, want)) << r.out;
    PLRelease(got);
    PLRelease(want);

    // The lookup ignores letter case: focusMODE finds the FocusMode of the user file, which wins
    // over the global auto.
    r = runTool({"read", "Corvane", "focusMODE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "sloppy\n");
    r = runTool({"read", "Corvane", "WorkspaceBack"});
    // A single value is printed in property list syntax, so the string starting with # keeps its
    // quotes.
    EXPECT_EQ(r.out, "(solid, \"#616161\")\n");

    r = runTool({"read", "Corvane", "NoSuchKey"});
    EXPECT_EQ(r.status, 1);
    // Nothing goes to the standard output for a missing key; a script that captures it gets an
    // empty text and has to look at the status.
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
    // The same wording as the warning in wDefaultsInitDomain, where a user file of the wrong type
    // is dropped before the global contents are taken. The bad file costs a warning but not the
    // status.
    EXPECT_EQ(testkit::splitLines(r.err), std::vector<std::string>{warningLine(
                                              "Domain Corvane (" + home.userDefaults("Corvane") +
                                              ") of defaults database is corrupted!")});

    // Neither a user nor a global file exists for this domain. A missing file draws no warning of
    // its own, so the fatal line stands alone.
    r = runTool({"read", "KVRootMenu"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{fatalLine("domain KVRootMenu has no contents")});
}

TEST_F(ToolTest, WriteCreatesTheUserFileAndTakesPlainWords)
{
    // With the whole tree gone, the first write has to create GNUstep and Defaults before it can
    // save.
    std::filesystem::remove_all(home.home() + "/GNUstep");
    std::string user = home.userDefaults("Corvane");
    // The steps build on each other: each is a run of its own on the file left by the one before.
    // Words such as ~/pixmaps or #616161 are stored as strings without the caller quoting them,
    // whereas a value opening with a parenthesis is parsed as an array.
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
    // Eight steps leave seven keys, since the last one changed the value of the first instead of
    // adding a second spelling.
    EXPECT_TRUE(userFileHolds(user,
                              "{FocusMode = auto; IconPath = \"~/pixmaps\"; "
                              "FTitleColor = \"#616161\"; WorkspaceBack = (solid, \"#616161\"); "
                              "Balloon = \"-*-helvetica-*\"; Empty = \"\"; Spaced = \"a //b\";}"));

    // Window names keep their case.
    EXPECT_EQ(runTool({"write", "KVWindowAttributes", "XTerm", "{Icon = a.tiff;}"}).status, 0);
    // A second key, not a replacement as with focusmode above: this domain is compared exactly,
    // and the two window names must both survive.
    EXPECT_EQ(runTool({"write", "KVWindowAttributes", "xterm", "{Icon = b.tiff;}"}).status, 0);
    EXPECT_TRUE(userFileHolds(home.userDefaults("KVWindowAttributes"),
                              "{XTerm = {Icon = a.tiff;}; xterm = {Icon = b.tiff;};}"));
}

TEST_F(ToolTest, WriteRefusesBadValuesAndBadFiles)
{
    std::string user = home.userDefaults("Corvane");
    EXPECT_EQ(runTool({"write", "Corvane", "FocusMode", "sloppy"}).status, 0);

    // A value that opens an array is not taken as a plain word when it fails to parse. The reader
    // reports the syntax error, calling its source VALUE, and the tool then adds its own fatal
    // line.
    testkit::RunResult r = runTool({"write", "Corvane", "WorkspaceBack", "(solid, gray"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        testkit::splitLines(r.err),
        (std::vector<std::string>{warningLine("syntax error in VALUE, line 1:unterminated array"),
                                  fatalLine("the value (solid, gray is no valid property list")}));
    r = runTool({"write", "Corvane", "Data", "<0a0b>"});
    EXPECT_EQ(r.status, 1);
    // Holds after both refusals: the file has just the key written at the start.
    EXPECT_TRUE(userFileHolds(user, "{FocusMode = sloppy;}"));

    // Two ways for a user file to be unusable: the first lacks the semicolon and does not parse,
    // the second parses but is an array. Either way write and delete must refuse, since saving
    // would discard what the user has there.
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
            // The raw bytes are compared because userFileHolds cannot read the first text back,
            // and because unchanged means the same bytes, not just the same value.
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
    // The last words are the system's message for ENOTDIR: a directory cannot be made below a
    // regular file. One line is expected, so the tool stops there without further complaints about
    // the lock or the save.
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{tool() + " error: could not create directory " +
                                       home.home() + "/GNUstep/Defaults: Not a directory"});
}

// Whatever the user file leads to, only a regular file is read and replaced:
// a FIFO would hold the tool for ever, and saving over a device would put a
// plain file in its place. Nothing here is linked to a real device: the
// refusal is seen on a FIFO, a directory and a link to nothing.
TEST_F(ToolTest, WriteAndDeleteTouchOnlyARegularFile)
{
    std::string user = home.userDefaults("Corvane");
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.write("folder/inside", "keep");
    std::string folder = dir.path() + "/folder";
    struct Case {
        const char *what;
        // An ASSERT inside a lambda leaves only the lambda, not the test. If the entry could not
        // be made, the lstat after the call fails and ends the test.
        std::function<void()> make; // puts it in the user file's place
        std::string message;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(user.c_str(), 0600), 0); },
         fatalLine(user + " is no regular file; it is left unchanged")},
        {"a directory", [&] { ASSERT_EQ(mkdir(user.c_str(), 0700), 0); },
         fatalLine(user + " is no regular file; it is left unchanged")},
        {"a link to a FIFO", [&] { ASSERT_EQ(symlink(fifo.c_str(), user.c_str()), 0); },
         fatalLine(user + " leads to no regular file; it is left unchanged")},
        {"a link to a directory", [&] { ASSERT_EQ(symlink(folder.c_str(), user.c_str()), 0); },
         fatalLine(user + " leads to no regular file; it is left unchanged")},
        {"a link to nothing",
         [&] { ASSERT_EQ(symlink((dir.path() + "/missing").c_str(), user.c_str()), 0); },
         fatalLine(user + " is a symbolic link to no file; it is left unchanged")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a symbolic link itself and not its target, so the shared FIFO and
        // folder remain for the next cases.
        std::filesystem::remove_all(user);
        c.make();
        struct stat before;
        // lstat looks at the entry itself; stat would follow the links and miss one being replaced
        // by a plain file.
        ASSERT_EQ(lstat(user.c_str(), &before), 0);
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"write", "Corvane", "IconSize", "48"},
              std::vector<std::string>{"delete", "Corvane", "IconSize"}}) {
            // Opening a FIFO for reading blocks until a writer comes. A tool that did so would be
            // caught by this limit of 5 seconds and reported as timed out.
            testkit::RunResult r = runTool(args, 5000);
            EXPECT_FALSE(r.timedOut) << args[0];
            EXPECT_EQ(r.status, 1) << args[0];
            EXPECT_EQ(testkit::splitLines(r.err), std::vector<std::string>{c.message}) << args[0];
            struct stat after;
            ASSERT_EQ(lstat(user.c_str(), &after), 0);
            // Saving by renaming a new file into place would leave another inode under the name,
            // even if the mode happened to match.
            EXPECT_EQ(after.st_ino, before.st_ino) << args[0] << ": replaced";
            EXPECT_EQ(after.st_mode, before.st_mode) << args[0];
        }
        struct stat st;
        // The targets of the links are checked as well: a refusal must spare them, not just the
        // links.
        EXPECT_EQ(stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(dir.read("folder/inside"), "keep");
    }
    // No temporary file is left beside the refused ones; only the lock.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"fifo", "folder"}));
    // Corvane is the dangling link of the last case. The lock file, named after the domain file
    // with .lock added, stays behind after the runs.
    EXPECT_EQ(entries(home.home() + "/GNUstep/Defaults"),
              (std::vector<std::string>{"Corvane", "Corvane.lock"}));
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

// A user file that is a link to a regular file elsewhere stays a link, and
// the file it leads to is replaced in its own directory.
TEST_F(ToolTest, WriteThroughALinkReplacesTheFileItLeadsTo)
{
    std::string user = home.userDefaults("Corvane");
    std::string real = dir.write("dotfiles/Corvane", "{FocusMode = sloppy;}\n");
    // The mode is set explicitly so that the check at the end can tell whether the replacement
    // file took it over.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), user.c_str()), 0);
    testkit::RunResult r = runTool({"write", "Corvane", "IconSize", "48"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Together the two runs turn FocusMode alone into IconSize alone, which shows that both
    // commands worked through the link.
    r = runTool({"delete", "Corvane", "focusmode"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(user.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(user).string(), real);
    EXPECT_TRUE(userFileHolds(real, "{IconSize = 48;}"));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, here 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Neither a temporary file nor a lock remains beside the real file.
    EXPECT_EQ(entries(dir.path() + "/dotfiles"), std::vector<std::string>{"Corvane"});
}

// Writers of one domain take turns: three loops writing 150 keys each at the
// same time leave all 450 in the file.
TEST_F(ToolTest, ConcurrentWritersLoseNoChange)
{
    const int kWriters = 3, kKeys = 150;
    // Each of the three background subshells writes its 150 keys one after another, a new process
    // per key, so the processes compete for the same file. A failed write is echoed to the
    // standard output.
    std::string script =
        "for w in $(seq 1 " + std::to_string(kWriters) + "); do (for i in $(seq 1 " +
        std::to_string(kKeys) +
        "); do \"$0\" write Corvane \"Key$w-$i\" \"v$w-$i\" || echo \"failed $w-$i\"; "
        "done) & done; wait";
    // The limit is four minutes because the script starts the tool 450 times.
    testkit::RunResult r = testkit::run({"sh", "-c", script, tool()}, {}, "", 240000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    // This is where a failed write shows: a plain wait returns 0 whatever the background loops
    // did, so the status alone would not tell.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    proplist_t got = wReadPropListFile(home.userDefaults("Corvane").c_str());
    ASSERT_TRUE(got);
    std::vector<std::string> missing;
    for (int w = 1; w <= kWriters; w++) {
        for (int i = 1; i <= kKeys; i++) {
            std::string tag = std::to_string(w) + "-" + std::to_string(i);
            proplist_t key = PLMakeString(("Key" + tag).c_str());
            // For w = 2 and i = 17 the key Key2-17 must hold v2-17. The key made for the lookup is
            // released here; the value still belongs to got and is not.
            proplist_t value = PLGetDictionaryEntry(got, key);
            PLRelease(key);
            if (!value || !PLIsString(value) || PLGetString(value) != "v" + tag)
                missing.push_back(tag);
        }
    }
    proplist_t keys = PLGetAllDictionaryKeys(got);
    // The count must be exactly 3 * 150 = 450, so stray or doubled keys fail as well as lost ones.
    EXPECT_EQ(PLGetNumberOfElements(keys), unsigned(kWriters * kKeys));
    PLRelease(keys);
    EXPECT_EQ(missing.size(), 0u) << "lost, among others, " << (missing.empty() ? "" : missing[0]);
    PLRelease(got);
}

TEST_F(ToolTest, DeleteRemovesOneKey)
{
    std::string user = home.userDefaults("Corvane");
    EXPECT_EQ(runTool({"write", "Corvane", "FocusMode", "sloppy"}).status, 0);
    EXPECT_EQ(runTool({"write", "Corvane", "IconSize", "48"}).status, 0);
    testkit::RunResult r = runTool({"delete", "Corvane", "iconsize"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(userFileHolds(user, "{FocusMode = sloppy;}"));

    // Deleting a key a second time is an error, not a silent success.
    r = runTool({"delete", "Corvane", "IconSize"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testkit::splitLines(r.err),
              std::vector<std::string>{
                  fatalLine("key IconSize is not set in the user's domain Corvane")});
    r = runTool({"delete", "KVRootMenu", "x"});
    EXPECT_EQ(r.status, 1);
    // A delete that finds nothing must not leave a new, empty domain file behind.
    EXPECT_FALSE(std::filesystem::exists(home.userDefaults("KVRootMenu")));
}

TEST_F(ToolTest, BadArgumentsAndDomainNames)
{
    // No command, too few arguments, an unknown command and one argument too many all end in the
    // usage text on the error output with status 1.
    for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                                 {"read"},
                                                 {"write", "Corvane", "k"},
                                                 {"delete", "Corvane"},
                                                 {"check"},
                                                 {"frobnicate", "x"},
                                                 {"read", "Corvane", "a", "b"}}) {
        testkit::RunResult r = runTool(args);
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match only at the start, so this tests a prefix. Asked for
        // with --help, the usage goes to the standard output with status 0 instead.
        EXPECT_EQ(r.err.rfind("Usage: " + tool() + " COMMAND", 0), 0u) << r.err;
    }
    testkit::RunResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage:", 0), 0u);

    // The name becomes part of a path, so it must not lead out of the Defaults directory. The rule
    // is broad: x..y is refused for its two dots although it has no slash.
    for (const char *name : {"../Corvane", "a/b", "..", ".", "", "x..y"}) {
        testkit::RunResult r = runTool({"write", name, "k", "v"});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(testkit::splitLines(r.err),
                  std::vector<std::string>{fatalLine(std::string(name) +
                                                     " is no domain name: a domain is a plain "
                                                     "name without / or ..")});
    }
    // This is where ../Corvane would have landed, one level above Defaults.
    EXPECT_FALSE(std::filesystem::exists(home.home() + "/GNUstep/Corvane"));
}

} // namespace

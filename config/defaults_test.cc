// The defaults database: file places, the merge of global and user files, and
// the periodic check that takes edited user files in.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/plreader.h"
#include "platform/pathroot/pathroot.h"
#include "platform/proplist/proplist.h"
#include "toolkit/util/wutil.h"

namespace {

// The name that wsetprogramname gives the library and that warning() puts into the expected lines.
// Exact comparisons of captured output hold only while both take it from here.
const char *const kProgram = "cfgtest";

// Builds the full line a warning is expected to print: warning("x") gives "cfgtest warning: x".
// There is no newline, since captured output is compared line by line.
std::string warning(const std::string &text)
{
    return std::string(kProgram) + " warning: " + text;
}

// Sets access and modification time to a whole second with zero nanoseconds, so a test fixes which
// file is newer without sleeping. A failed ASSERT leaves only this helper; the calling test goes
// on.
void setMtime(const std::string &path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The caller owns the result and releases it with PLRelease. holds() allows for null, in case the
// text does not parse.
proplist_t parse(const char *text)
{
    return PLGetProplistWithDescription(text);
}

// True when pl equals the property list written as text.
::testing::AssertionResult holds(proplist_t pl, const char *text)
{
    // Missing contents are a failure of their own, so null never reaches PLIsEqual or
    // PLGetDescription.
    if (!pl)
        return ::testing::AssertionFailure() << "no contents, expected " << text;
    proplist_t want = parse(text);
    // An expectation that does not parse leaves want null and equal false, so a typing error in a
    // test's text fails instead of passing unseen. Keys are compared under whatever string hook is
    // installed at the time.
    bool equal = want && PLIsEqual(pl, want);
    char *got = PLGetDescription(pl);
    std::string gotText = got ? got : "?";
    free(got);
    if (want)
        PLRelease(want);
    if (equal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "contents " << gotText << ", expected " << text;
}

// Gives an empty string when there are no contents or no file name, so a comparison with a real
// path fails instead of crashing. The name is read from the list and not released here.
std::string filenameOf(proplist_t pl)
{
    proplist_t f = pl ? PLGetFilename(pl) : nullptr;
    return f ? PLGetString(f) : "";
}

// The framework builds a new fixture object for each test, and with it a new TempHome that
// supplies the user and global paths. The write helpers put a file at one of these places with a
// chosen modification time and return its path for use in expected warnings.
class DefaultsTest : public ::testing::Test {
  protected:
    void SetUp() override { wsetprogramname(kProgram); }
    std::string writeUser(const std::string &domain, const std::string &text, time_t mtime)
    {
        std::string path = home.userDefaults(domain);
        writeFile(path, text, mtime);
        return path;
    }
    std::string writeGlobal(const std::string &domain, const std::string &text, time_t mtime)
    {
        std::string path = home.globalDefaults(domain);
        writeFile(path, text, mtime);
        return path;
    }
    static void writeFile(const std::string &path, const std::string &text, time_t mtime)
    {
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        fputs(text.c_str(), f);
        fclose(f);
        // Must come after fclose: the buffered text may reach the file only at the close, and that
        // write would move the modification time to the present.
        setMtime(path, mtime);
    }
    testkit::TempHome home;
};

// A plain global, because the first-load hook takes no argument through which a counter could be
// passed.
int firstLoadCalls = 0;
void countFirstLoad()
{
    firstLoadCalls++;
}

// Kept first: the hook runs at the first load of the process only.
TEST_F(DefaultsTest, FirstLoadPreparesOptionsAndIgnoresKeyCase)
{
    // The hook has to be in place before any domain is loaded; set after the first load it would
    // not be called.
    wDefaultsSetFirstLoadHook(countFirstLoad);
    writeUser("Corvane", "{FocusMode = sloppy;}", 1000);
    DefaultsDomain *a = wDefaultsInitDomain("Corvane", 1);
    DefaultsDomain *b = wDefaultsInitDomain("KVRootMenu", 0);
    // Two loads have been made by now, of different domains, and the hook ran for the first one
    // only.
    EXPECT_EQ(firstLoadCalls, 1);
    // Written in another letter case than in the file. The lookup succeeds because the first load
    // installed wDefaultsStringEqual as the library's string comparison.
    proplist_t key = PLMakeString("FOCUSmode");
    proplist_t value = PLGetDictionaryEntry(a->dictionary, key);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(PLGetString(value), "sloppy");
    PLRelease(key);
    wDefaultsDestroyDomain(a);
    wDefaultsDestroyDomain(b);
    wDefaultsSetFirstLoadHook(nullptr);
}

TEST(DefaultsStringEqual, IgnoresAsciiCaseOnly)
{
    EXPECT_TRUE(wDefaultsStringEqual("FocusMode", "focusmode"));
    EXPECT_TRUE(wDefaultsStringEqual("", ""));
    // A prefix is not a match, tried with the shorter text on either side so that stopping at the
    // end of just one of them would be noticed.
    EXPECT_FALSE(wDefaultsStringEqual("abc", "abcd"));
    EXPECT_FALSE(wDefaultsStringEqual("abcd", "abc"));
    // 0xc9 and 0xe9 differ only by the case bit 0x20, as ASCII letters do, but lie outside ASCII
    // and so must stay different. The t between them also ends the first hex escape, since it is
    // no hex digit.
    EXPECT_FALSE(wDefaultsStringEqual("\xc9t\xc9", "\xe9t\xe9"));
    EXPECT_FALSE(wDefaultsStringEqual("[", "{")); // 0x5b and 0x7b differ by the case bit
}

TEST_F(DefaultsTest, Paths)
{
    char *user = wDefaultsUserPath("Corvane");
    EXPECT_EQ(std::string(user), home.home() + "/GNUstep/Defaults/Corvane");
    free(user);
    char *dir = wDefaultsUserDirectory();
    EXPECT_EQ(std::string(dir), home.home() + "/GNUstep/Defaults");
    free(dir);
    char *global = wDefaultsGlobalPath("KVRootMenu");
    EXPECT_EQ(std::string(global), home.x11root() + "/XFree86/lib/X11/Corvane/Defaults/KVRootMenu");
    free(global);
    {
        // The tilde is expanded to the home directory, and /Defaults/Corvane is added below it.
        // The inner block limits the changed variable to this one case.
        testkit::ScopedEnv root("GNUSTEP_USER_ROOT", "~/gs");
        char *p = wDefaultsUserPath("Corvane");
        EXPECT_EQ(std::string(p), home.home() + "/gs/Defaults/Corvane");
        free(p);
    }
    {
        testkit::ScopedEnv root("GNUSTEP_USER_ROOT", "");
        char *p = wDefaultsUserRoot();
        EXPECT_EQ(std::string(p), home.home() + "/GNUstep");
        free(p);
    }
    // Without X11ROOT the global tree is where it was installed.
    for (const char *x11root : {static_cast<const char *>(nullptr), ""}) {
        testkit::ScopedEnv x11("X11ROOT", x11root);
        char installed[4096];
        x11RootPath("/XFree86/lib/X11/Corvane", installed, sizeof installed);
        char *p = wDefaultsGlobalDirectory();
        EXPECT_STREQ(p, x11root ? "/XFree86/lib/X11/Corvane" : installed);
        free(p);
    }
}

TEST_F(DefaultsTest, NothingToReadGivesNoContents)
{
    testkit::OutputCapture capture;
    DefaultsDomain *d = wDefaultsInitDomain("Corvane", 1);
    // Absent files are no fault: the load prints nothing and still returns a record with name and
    // path filled in, so a later check knows which user file to look for.
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(d->dictionary, nullptr);
    EXPECT_EQ(d->timestamp, 0);
    EXPECT_STREQ(d->name, "Corvane");
    EXPECT_EQ(std::string(d->path), home.userDefaults("Corvane"));
    wDefaultsDestroyDomain(d);
}

TEST_F(DefaultsTest, OnlyGlobalFileCarriesTheUserPath)
{
    writeGlobal("Corvane", "{FocusMode = auto; IconSize = 48;}", 5000);
    DefaultsDomain *d = wDefaultsInitDomain("Corvane", 1);
    EXPECT_TRUE(holds(d->dictionary, "{FocusMode = auto; IconSize = 48;}"));
    // The contents came from the global file, yet their file name is the user's path, the same as
    // after a merge.
    EXPECT_EQ(filenameOf(d->dictionary), home.userDefaults("Corvane"));
    // With no user file the time of the global file is recorded, and later checks compare the user
    // file with it.
    EXPECT_EQ(d->timestamp, 5000);
    wDefaultsDestroyDomain(d);
}

TEST_F(DefaultsTest, UserValuesOverGlobalOnes)
{
    writeGlobal("Corvane", "{FocusMode = auto; IconSize = 48;}", 5000);
    // The key is spelled focusmode here and FocusMode in the global file, so the merge must see
    // the two as one entry.
    writeUser("Corvane", "{focusmode = sloppy; RaiseDelay = 10;}", 7000);
    DefaultsDomain *d = wDefaultsInitDomain("Corvane", 1);
    ASSERT_NE(d->dictionary, nullptr);
    EXPECT_EQ(filenameOf(d->dictionary), home.userDefaults("Corvane"));
    proplist_t keys = PLGetAllDictionaryKeys(d->dictionary);
    // FocusMode, IconSize and RaiseDelay. A count of four would mean that the two spellings had
    // been kept as separate entries.
    EXPECT_EQ(PLGetNumberOfElements(keys), 3u);
    PLRelease(keys);
    proplist_t k = PLMakeString("FocusMode");
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(d->dictionary, k)), "sloppy");
    PLRelease(k);
    // The later of the two files' times: the user file is not taken for
    // changed at the first check.
    EXPECT_EQ(d->timestamp, 7000);
    wDefaultsDestroyDomain(d);
}

TEST_F(DefaultsTest, WindowNamesKeepTheirLetterCase)
{
    // Instance "xterm" and class "XTerm" are two entries; the user's
    // "xterm" replaces only the global "xterm".
    writeGlobal("KVWindowAttributes", "{xterm = {NoTitlebar = Yes;}; XTerm = {Icon = a.tiff;};}",
                5000);
    writeUser("KVWindowAttributes", "{xterm = {NoTitlebar = No;};}", 6000);
    DefaultsDomain *d = wDefaultsInitDomain("KVWindowAttributes", 1);
    // Needed for the comparison itself: under the case-ignoring hook xterm and XTerm are the same
    // key, so the expected dictionary parsed by holds() could not keep both entries.
    PLSetStringCmpHook(nullptr);
    EXPECT_TRUE(holds(d->dictionary, "{xterm = {NoTitlebar = No;}; XTerm = {Icon = a.tiff;};}"));
    // The hook belongs to the whole process, so it has to go back before option keys are looked up
    // again.
    PLSetStringCmpHook(wDefaultsStringEqual);
    // Option keys still match in any case after the attributes were read.
    DefaultsDomain *main = wDefaultsInitDomain("Corvane", 1);
    // The record above was loaded before this file existed and has no contents, so it is destroyed
    // and the domain loaded a second time.
    writeUser("Corvane", "{FocusMode = sloppy;}", 7000);
    wDefaultsDestroyDomain(main);
    main = wDefaultsInitDomain("Corvane", 1);
    proplist_t key = PLMakeString("focusmode");
    EXPECT_NE(PLGetDictionaryEntry(main->dictionary, key), nullptr);
    PLRelease(key);
    wDefaultsDestroyDomain(main);
    wDefaultsDestroyDomain(d);
}

TEST_F(DefaultsTest, RootMenuArraysAreNotMerged)
{
    writeGlobal("KVRootMenu", "(Global, (xterm, EXEC, xterm))", 5000);
    writeUser("KVRootMenu", "(Mine, (Exit, EXIT))", 4000);
    DefaultsDomain *d = wDefaultsInitDomain("KVRootMenu", 0);
    EXPECT_TRUE(holds(d->dictionary, "(Mine, (Exit, EXIT))"));
    // The user file is the older one here, and still its 4000 is recorded rather than the global
    // 5000: a global file that is not merged has no say in the time.
    EXPECT_EQ(d->timestamp, 4000);
    wDefaultsDestroyDomain(d);

    // A root menu may also be a single string. It is loaded as it stands, and the path in it is
    // not expanded.
    writeUser("KVRootMenu", "\"~/GNUstep/Library/Corvane/menu\"", 4000);
    d = wDefaultsInitDomain("KVRootMenu", 0);
    EXPECT_TRUE(holds(d->dictionary, "\"~/GNUstep/Library/Corvane/menu\""));
    wDefaultsDestroyDomain(d);
}

TEST_F(DefaultsTest, FaultyFilesAreReportedAndSkipped)
{
    // The semicolon after auto is missing, which makes this a syntax error. The array written
    // further down parses well but is of the wrong kind, and the two faults give different
    // warnings.
    std::string user = writeUser("Corvane", "{FocusMode = auto}", 7000);
    writeGlobal("Corvane", "{IconSize = 48;}", 5000);
    {
        testkit::OutputCapture capture;
        DefaultsDomain *d = wDefaultsInitDomain("Corvane", 1);
        // A syntax error gives two lines, the parser's with path and line number and then the
        // domain's. The order is part of the expectation.
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{
                      warning("syntax error in " + user + ", line 1:missing ; in dictionary entry"),
                      warning("could not load domain Corvane from user defaults database")}));
        // The faulty user file does not take the global one down with it: the global contents are
        // used alone.
        EXPECT_TRUE(holds(d->dictionary, "{IconSize = 48;}"));
        EXPECT_EQ(d->timestamp, 7000); // the faulty file is not read again until it changes
        wDefaultsDestroyDomain(d);
    }
    writeUser("Corvane", "(not, a, dictionary)", 7000);
    std::string global = writeGlobal("Corvane", "just_a_string", 5000);
    {
        testkit::OutputCapture capture;
        DefaultsDomain *d = wDefaultsInitDomain("Corvane", 1);
        // Both files parse but neither is a dictionary, so each gives just one line. The user file
        // is reported before the global one.
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{
                      warning("Domain Corvane (" + user + ") of defaults database is corrupted!"),
                      warning("Domain Corvane (" + global +
                              ") of global defaults database is corrupted!")}));
        // With both files refused there are no contents at all, although the time of the newer one
        // is still recorded.
        EXPECT_EQ(d->dictionary, nullptr);
        EXPECT_EQ(d->timestamp, 7000);
        wDefaultsDestroyDomain(d);
    }
    writeGlobal("Corvane", "{", 5000);
    {
        testkit::OutputCapture capture;
        // The user file is still the array from the step before. Without requireDictionary it is
        // accepted, and only the global file, which does not parse, is reported.
        DefaultsDomain *d = wDefaultsInitDomain("Corvane", 0);
        std::vector<std::string> lines = capture.lines();
        // The parser's own message comes first and its wording is left open here; only the
        // domain's line is compared.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], warning("could not load domain Corvane from global defaults database"));
        // Not required to be a dictionary: the array stays.
        EXPECT_TRUE(holds(d->dictionary, "(not, a, dictionary)"));
        wDefaultsDestroyDomain(d);
    }
}

// Records what the check asked of the screen.
struct Recorder {
    // Value-initialised, so the domains and callbacks start as null. TearDown relies on this when
    // load() was not called in this process, because destroying a null domain is allowed.
    DefaultsWatch watch{};
    int applied = 0;
    proplist_t oldDict = nullptr; // retained copy of the last old contents
    bool newIsContents = false;
    int iconUpdates = 0;
    // The delays asked for, in order, one entry for each time a check re-armed the timer.
    std::vector<int> timers;
};

// Stands in for the screen's option code. The check releases the old contents once this returns,
// so they are retained here for the test to look at afterwards, and the copy held from an earlier
// call is let go first.
void recordApply(DefaultsWatch *w, proplist_t newDict, proplist_t oldDict)
{
    Recorder *r = static_cast<Recorder *>(w->client_data);
    r->applied++;
    if (r->oldDict)
        PLRelease(r->oldDict);
    r->oldDict = oldDict ? PLRetain(oldDict) : nullptr;
    // Tells whether the domain already pointed at the new contents when the callback ran, so that
    // code called from it would read the new options.
    r->newIsContents = w->domain->dictionary == newDict;
}

void recordIcons(DefaultsWatch *w)
{
    static_cast<Recorder *>(w->client_data)->iconUpdates++;
}

// Notes the delay and starts no timer; the tests call the check themselves and need no waiting.
void recordTimer(DefaultsWatch *w, int delay)
{
    static_cast<Recorder *>(w->client_data)->timers.push_back(delay);
}

// Plays the screen that owns the three domains. A test writes its files, calls load(), edits a
// file with a new time and calls check(), then reads the effects from rec.
class CheckTest : public DefaultsTest {
  protected:
    // Not part of SetUp, because the files a test wants loaded must be written before this runs.
    void load()
    {
        rec.watch.domain = wDefaultsInitDomain("Corvane", 1);
        rec.watch.root_menu_domain = wDefaultsInitDomain("KVRootMenu", 0);
        rec.watch.window_attributes_domain = wDefaultsInitDomain("KVWindowAttributes", 1);
        // Points into the fixture itself. Assigning a new Recorder to rec clears it, so load()
        // must run again before the next check.
        rec.watch.client_data = &rec;
        rec.watch.apply_options = recordApply;
        rec.watch.update_icons = recordIcons;
        rec.watch.arm_timer = recordTimer;
    }
    void TearDown() override
    {
        if (rec.oldDict)
            PLRelease(rec.oldDict);
        wDefaultsDestroyDomain(rec.watch.domain);
        wDefaultsDestroyDomain(rec.watch.root_menu_domain);
        wDefaultsDestroyDomain(rec.watch.window_attributes_domain);
    }
    // One check with standard error collected.
    std::vector<std::string> check()
    {
        // Created before the check runs, so that its warnings are caught and go into the returned
        // lines.
        testkit::OutputCapture capture;
        wDefaultsCheckDomains(&rec.watch);
        return capture.lines();
    }
    Recorder rec;
};

TEST_F(CheckTest, EditedMainDomainIsMergedAndApplied)
{
    writeGlobal("Corvane", "{FocusMode = auto; IconSize = 48;}", 5000);
    writeUser("Corvane", "{FocusMode = sloppy;}", 6000);
    load();
    EXPECT_TRUE(check().empty());
    EXPECT_EQ(rec.applied, 0); // unchanged since it was loaded
    // The timer is armed again even when no file has changed; otherwise the watching would end at
    // the first quiet check.
    EXPECT_EQ(rec.timers, std::vector<int>{2000});

    // The time has to move as well as the text, since the check goes by the time: 6000 was
    // recorded at the load, and 6001 counts as a change.
    writeUser("Corvane", "{FocusMode = manual; RaiseDelay = 5;}", 6001);
    EXPECT_TRUE(check().empty());
    EXPECT_EQ(rec.applied, 1);
    // The reload merges with the global file again: IconSize comes from there, while FocusMode and
    // RaiseDelay come from the edited user file.
    EXPECT_TRUE(holds(rec.watch.domain->dictionary,
                      "{FocusMode = manual; IconSize = 48; RaiseDelay = 5;}"));
    EXPECT_TRUE(rec.newIsContents);
    EXPECT_TRUE(holds(rec.oldDict, "{FocusMode = sloppy; IconSize = 48;}"));
    EXPECT_EQ(filenameOf(rec.watch.domain->dictionary), home.userDefaults("Corvane"));
    EXPECT_EQ(rec.watch.domain->timestamp, 6001);
    EXPECT_EQ(rec.timers, (std::vector<int>{2000, 2000}));
}

TEST_F(CheckTest, SubSecondEditsCount)
{
    std::string user = writeUser("Corvane", "{FocusMode = sloppy;}", 6000);
    load();
    FILE *f = fopen(user.c_str(), "w");
    fputs("{FocusMode = auto;}", f);
    fclose(f);
    // The same second as at the load and 500 nanoseconds later, so a comparison of seconds alone
    // would miss the edit. The file is written by hand because writeFile sets whole seconds only.
    struct timespec times[2] = {{6000, 500}, {6000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, user.c_str(), times, 0), 0);
    check();
    EXPECT_EQ(rec.applied, 1);
}

TEST_F(CheckTest, UnreadableEditIsReportedOnceAndKeepsTheOptions)
{
    std::string user = writeUser("Corvane", "{FocusMode = sloppy;}", 6000);
    load();
    // The fault is on the second line, which the parser's message has to name.
    writeUser("Corvane", "{FocusMode = sloppy;\n# broken\n}", 6010);
    EXPECT_EQ(check(),
              (std::vector<std::string>{
                  warning("syntax error in " + user +
                          ", line 2:missing dictionary entry key or unterminated dictionary"),
                  warning("could not load domain Corvane from user defaults database")}));
    EXPECT_EQ(rec.applied, 0);
    EXPECT_TRUE(holds(rec.watch.domain->dictionary, "{FocusMode = sloppy;}"));
    // Not retried until the file changes again.
    EXPECT_TRUE(check().empty());

    // This edit parses but is an array, so it takes the other way to be refused, with a single
    // warning and the old options again kept.
    writeUser("Corvane", "(a)", 6020);
    EXPECT_EQ(check(), std::vector<std::string>{warning("Domain Corvane (" + user +
                                                        ") of defaults database is corrupted!")});
    EXPECT_TRUE(holds(rec.watch.domain->dictionary, "{FocusMode = sloppy;}"));

    writeUser("Corvane", "{FocusMode = auto;}", 6030);
    EXPECT_TRUE(check().empty());
    EXPECT_EQ(rec.applied, 1);
    // The contents replaced are those from the start: neither faulty edit ever took their place.
    EXPECT_TRUE(holds(rec.oldDict, "{FocusMode = sloppy;}"));
}

// A faulty user file present at start-up is reported by the load, and the
// first check leaves it alone until it changes, as a reload does.
TEST_F(CheckTest, FaultyUserFileAtStartIsReportedOnce)
{
    struct Case {
        const char *domain;
        const char *text;
        bool withGlobal; // a global file older than the user file
    };
    for (const Case &c : std::vector<Case>{
             {"Corvane", "{FocusMode = sloppy;\n# broken\n}", false},
             {"Corvane", "{FocusMode = sloppy}", true},
             {"Corvane", "(not, a, dictionary)", true},
             {"KVWindowAttributes", "(XTerm)", false},
             {"KVWindowAttributes", "{XTerm = {Icon = x.tiff;}", true},
             {"KVRootMenu", "(Menu, (Exit, EXIT)", false},
         }) {
        SCOPED_TRACE(std::string(c.domain) + ": " + c.text);
        // All cases share one fixture and so one home directory; files left by the case before
        // would be loaded into this one.
        for (const char *domain : {"Corvane", "KVWindowAttributes", "KVRootMenu"}) {
            std::filesystem::remove(home.userDefaults(domain));
            std::filesystem::remove(home.globalDefaults(domain));
        }
        if (c.withGlobal)
            writeGlobal(c.domain, strcmp(c.domain, "KVRootMenu") ? "{}" : "()", 5000);
        std::string user = writeUser(c.domain, c.text, 6000);
        std::vector<std::string> atStart;
        {
            testkit::OutputCapture capture;
            load();
            atStart = capture.lines();
        }
        // The wording differs from case to case, so it is only required that something was
        // reported and that each line names the domain, be it in the text or in the path.
        EXPECT_FALSE(atStart.empty());
        for (const std::string &line : atStart)
            EXPECT_NE(line.find(c.domain), std::string::npos) << line;
        // the first check, 3 s after the start, reports nothing again
        EXPECT_EQ(check(), std::vector<std::string>{});
        EXPECT_EQ(rec.applied, 0);
        EXPECT_EQ(rec.iconUpdates, 0);
        // a mended file is taken in
        writeUser(c.domain, strcmp(c.domain, "KVRootMenu") ? "{}" : "()", 6010);
        EXPECT_EQ(check(), std::vector<std::string>{});
        // strcmp gives zero for equal names, so one call is expected for Corvane and none for the
        // others. Even an empty dictionary counts as new contents and is applied.
        EXPECT_EQ(rec.applied, strcmp(c.domain, "Corvane") ? 0 : 1);
        EXPECT_EQ(rec.iconUpdates, strcmp(c.domain, "KVWindowAttributes") ? 0 : 1);
        // Called by hand to release this case's domains before the next load() overwrites the
        // pointers. The framework calls it once more after the test, so rec must be reset to nulls
        // right after, or the last domains would be released twice.
        TearDown();
        rec = Recorder();
    }
}

TEST_F(CheckTest, CorruptedGlobalFileIsLeftOutOnReload)
{
    writeGlobal("Corvane", "{IconSize = 48;}", 5000);
    writeUser("Corvane", "{FocusMode = sloppy;}", 6000);
    load();
    // Keeps its old time of 5000. It is the edit of the user file that sets off the reload, and
    // the global file is read along with it.
    std::string global = writeGlobal("Corvane", "(x)", 5000);
    writeUser("Corvane", "{FocusMode = auto;}", 6010);
    EXPECT_EQ(check(),
              std::vector<std::string>{warning("Domain Corvane (" + global +
                                               ") of global defaults database is corrupted!")});
    // IconSize is gone: the global file is read afresh at the reload, and its earlier contents are
    // not kept when it is refused.
    EXPECT_TRUE(holds(rec.watch.domain->dictionary, "{FocusMode = auto;}"));
    EXPECT_TRUE(holds(rec.oldDict, "{FocusMode = sloppy; IconSize = 48;}"));
}

TEST_F(CheckTest, FirstUserFileAndVanishedFiles)
{
    writeGlobal("Corvane", "{IconSize = 48;}", 5000);
    load();
    // A user file appearing later than the global one is taken in.
    std::string user = writeUser("Corvane", "{IconSize = 32;}", 5001);
    // The load recorded 5000, the time of the global file, and the new user file has 5001.
    check();
    EXPECT_EQ(rec.applied, 1);
    EXPECT_TRUE(holds(rec.oldDict, "{IconSize = 48;}"));
    // A file that disappears leaves the contents in force.
    ASSERT_EQ(unlink(user.c_str()), 0);
    // A missing user file is passed over without a warning, and no reload from the global file
    // alone takes place.
    EXPECT_TRUE(check().empty());
    EXPECT_TRUE(holds(rec.watch.domain->dictionary, "{IconSize = 32;}"));
    EXPECT_EQ(rec.applied, 1);
}

TEST_F(CheckTest, WindowAttributesReloadFromTheUserFileAlone)
{
    writeGlobal("KVWindowAttributes", "{Global = {NoTitlebar = Yes;};}", 5000);
    std::string user = writeUser("KVWindowAttributes", "{XTerm = {Icon = xterm.tiff;};}", 6000);
    load();
    // The load at the start does merge the two files; compare the result of the reload below,
    // where the Global entry is missing.
    EXPECT_TRUE(holds(rec.watch.window_attributes_domain->dictionary,
                      "{Global = {NoTitlebar = Yes;}; XTerm = {Icon = xterm.tiff;};}"));

    writeUser("KVWindowAttributes", "(XTerm)", 6010);
    EXPECT_EQ(check(), std::vector<std::string>{warning("Domain KVWindowAttributes (" + user +
                                                        ") of defaults database is corrupted!")});
    EXPECT_EQ(rec.iconUpdates, 0);
    EXPECT_TRUE(holds(rec.watch.window_attributes_domain->dictionary,
                      "{Global = {NoTitlebar = Yes;}; XTerm = {Icon = xterm.tiff;};}"));
    // The time moves on although the contents were refused. That keeps the next check quiet, as
    // the line below shows.
    EXPECT_EQ(rec.watch.window_attributes_domain->timestamp, 6010);
    EXPECT_TRUE(check().empty());

    writeUser("KVWindowAttributes", "{XTerm = {Icon = other.tiff;};}", 6020);
    EXPECT_TRUE(check().empty());
    // Only the accepted file refreshes the icons. The refused one before it did not, and nor does
    // the one with a syntax error further down.
    EXPECT_EQ(rec.iconUpdates, 1);
    EXPECT_TRUE(
        holds(rec.watch.window_attributes_domain->dictionary, "{XTerm = {Icon = other.tiff;};}"));
    // Options are applied for the main domain alone; a change of the window attributes goes
    // through update_icons.
    EXPECT_EQ(rec.applied, 0);

    writeUser("KVWindowAttributes", "{", 6030);
    std::vector<std::string> lines = check();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              warning("could not load domain KVWindowAttributes from user defaults database"));
    EXPECT_EQ(rec.watch.window_attributes_domain->timestamp, 6030);
    EXPECT_EQ(rec.iconUpdates, 1);
}

TEST_F(CheckTest, RootMenuTakesArraysAndStringsOnly)
{
    std::string user = writeUser("KVRootMenu", "(Menu, (Exit, EXIT))", 6000);
    load();
    // A dictionary is what the other two domains require, but for the root menu it is the wrong
    // kind and is refused on a reload.
    writeUser("KVRootMenu", "{Menu = x;}", 6010);
    EXPECT_EQ(check(), std::vector<std::string>{warning("Domain KVRootMenu (" + user +
                                                        ") of defaults database is corrupted!")});
    EXPECT_TRUE(holds(rec.watch.root_menu_domain->dictionary, "(Menu, (Exit, EXIT))"));

    writeUser("KVRootMenu", "menu.file", 6020);
    EXPECT_TRUE(check().empty());
    EXPECT_TRUE(holds(rec.watch.root_menu_domain->dictionary, "menu.file"));
    EXPECT_EQ(rec.watch.root_menu_domain->timestamp, 6020);
    EXPECT_EQ(filenameOf(rec.watch.root_menu_domain->dictionary), user);
    // The root menu has no callback of its own: a reload replaces the contents in the domain
    // record and tells nobody.
    EXPECT_EQ(rec.applied, 0);
    EXPECT_EQ(rec.iconUpdates, 0);
}

// A FIFO, a device, a directory or a file past the bound in place of a
// domain file, there at the start or put there while the manager runs, is
// refused at once with a warning naming it and read as missing: the load
// keeps the global contents, the check the contents in force. Each run is a
// child bounded in time and memory, so a load or check that blocks on the
// FIFO or swallows /dev/zero fails the case instead of hanging.
TEST_F(CheckTest, HostileDomainFilesAreReadAsMissing)
{
    struct Domain {
        const char *name, *global, *user;
        const char *inForce; // the contents loaded from both files
    };
    // The two dictionaries merge key by key, so inForce holds entries from both files, while the
    // root menu's user array replaces the global one whole.
    const Domain domains[] = {
        {"Corvane", "{IconSize = 48; RaiseDelay = 5;}", "{IconSize = 32;}",
         "{IconSize = 32; RaiseDelay = 5;}"},
        {"KVRootMenu", "(Global, (Exit, EXIT))", "(User, (Exit, EXIT))", "(User, (Exit, EXIT))"},
        {"KVWindowAttributes", "{Global = {NoTitlebar = Yes;};}", "{XTerm = {Icon = x.tiff;};}",
         "{Global = {NoTitlebar = Yes;}; XTerm = {Icon = x.tiff;};}"},
    };
    testkit::ChildOptions bounds;
    bounds.timeLimitSeconds = 10;
    // 1 shifted left by 30 is 1073741824 bytes, or 1 GiB.
    bounds.memoryLimit = 1ull << 30;
    for (const Domain &d : domains) {
        for (const testkit::HostileFile &h : testkit::hostileFiles()) {
            for (bool atStart : {true, false}) {
                SCOPED_TRACE(std::string(d.name) + ", " + h.name +
                             (atStart ? ", at start" : ", later"));
                std::string user = home.userDefaults(d.name);
                // The whole tree is removed, since the object left at this path may be a
                // directory.
                std::filesystem::remove_all(user);
                writeGlobal(d.name, d.global, 5000);
                if (!atStart)
                    writeUser(d.name, d.user, 6000);
                else
                    ASSERT_TRUE(h.make(user, PL_DOMAIN_FILE_LIMIT + 1ull));
                // load() runs in the child, so the parent's rec stays empty and its TearDown has
                // only null domains to destroy. Results come back through the exit status,
                // standard output and standard error.
                testkit::ChildResult r = testkit::inChild(
                    [&] {
                        wsetprogramname(kProgram);
                        load();
                        DefaultsDomain *domain = !strcmp(d.name, "Corvane") ? rec.watch.domain
                                                 : !strcmp(d.name, "KVRootMenu")
                                                     ? rec.watch.root_menu_domain
                                                     : rec.watch.window_attributes_domain;
                        if (!atStart) {
                            ASSERT_TRUE(std::filesystem::remove(user));
                            // One byte above the bound, the smallest size that must be refused.
                            ASSERT_TRUE(h.make(user, PL_DOMAIN_FILE_LIMIT + 1ull));
                            // later than the file it replaces, also on coarse clocks
                            struct timespec times[2] = {{7000, 0}, {7000, 0}};
                            utimensat(AT_FDCWD, user.c_str(), times, 0);
                            // Marks where the check begins in the error output. It is expected as
                            // the first line, which also shows that the load before it printed
                            // nothing.
                            fputs("check\n", stderr);
                            // Called directly and not through check(), whose capture would take
                            // the warnings away from the child's error output that the parent
                            // compares.
                            wDefaultsCheckDomains(&rec.watch);
                        }
                        char *text =
                            domain->dictionary ? PLGetDescription(domain->dictionary) : nullptr;
                        // Contents go to standard output and warnings to standard error, so the
                        // parent can parse the first by itself. The word none parses as a string
                        // and matches no expected contents, so a domain left empty fails.
                        printf("%s", text ? text : "none");
                        free(text);
                    },
                    bounds);
                // Shows that the child ended by itself within the bounds and was not stopped by
                // the time or memory limit.
                EXPECT_EQ(r.status, 0);
                // at the start the global file alone; later what was in force
                proplist_t got = PLGetProplistWithDescription(r.out.c_str());
                EXPECT_TRUE(holds(got, atStart ? d.global : d.inForce)) << r.out;
                if (got)
                    PLRelease(got);
                // An oversized file is refused for its size and the other kinds for not being
                // regular files, so the expected reason follows from the kind.
                std::string why =
                    std::string(h.name) == "oversized file"
                        ? "is larger than " + std::to_string(PL_DOMAIN_FILE_LIMIT) + " bytes"
                        : "is not a regular file";
                std::vector<std::string> lines = testkit::splitLines(r.err);
                std::vector<std::string> expected;
                if (!atStart)
                    expected.push_back("check");
                expected.push_back(warning("file \"" + user + "\" " + why + ": not read"));
                expected.push_back(warning("could not load domain " + std::string(d.name) +
                                           " from user defaults database"));
                // Compared as a whole, so a second report of the same file or a warning about the
                // global file would fail too.
                EXPECT_EQ(lines, expected);
                std::filesystem::remove_all(user);
                std::filesystem::remove(home.globalDefaults(d.name));
            }
        }
    }
}

} // namespace

// The installed tree: cmake --install into a temporary prefix puts the
// programs, the global domains, the menu file, the images, the session file
// and the man pages where the program and display managers look for them, and
// what is installed reads back as the program reads it.
#include "testkit/testkit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "config/plreader.h"
#include "platform/proplist/proplist.h"
#include "raster/lumra.h"

namespace {

// Installs the tree once for the whole suite, then looks at it from outside: by file checks, by
// running installed programs and page formatters, and through the project's own property-list and
// image readers. The suite's set-up fills the shared prefix and result, and the set-up before each
// test stops that test if the install failed. at() and global() turn relative names into paths
// below the prefix. The test bodies write nothing there, so they do not depend on each other's
// order.
std::string slurp(const std::string &path)
{
    // A file that cannot be opened gives an empty string, not an error, so callers have to check
    // the text they get.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isFile(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links: a link to a regular file counts, a directory or a dangling link
    // does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class InstallTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The prefix has to exist first, because the install command below takes its path.
        prefix = new testkit::TempDir;
        result = new testkit::RunResult(
            testkit::run({"cmake", "--install", testkit::binaryDir(), "--prefix", prefix->path()},
                         {}, "", 120000));
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete prefix;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to inspect a
    // half-installed tree; cmake's own output is shown as the reason.
    void SetUp() override { ASSERT_EQ(result->status, 0) << result->out << result->err; }
    static std::string at(const std::string &relative) { return prefix->path() + "/" + relative; }
    // For example, global("Corvane/menu") is the prefix followed by /XFree86/lib/X11/Corvane/menu.
    static std::string global(const std::string &relative)
    {
        return at("XFree86/lib/X11/" + relative);
    }

    static testkit::TempDir *prefix;
    static testkit::RunResult *result;
};
testkit::TempDir *InstallTree::prefix = nullptr;
testkit::RunResult *InstallTree::result = nullptr;

TEST_F(InstallTree, EverythingIsInItsPlace)
{
    // EXPECT rather than ASSERT, so that one run names every missing file.
    for (const char *file :
         {"bin/corvane", "bin/drapix", "bin/corvane-defaults", "bin/corvane.inst",
          "bin/corvane-session", "XFree86/lib/X11/Corvane/Defaults/Corvane",
          "XFree86/lib/X11/Corvane/Defaults/KVWindowAttributes",
          "XFree86/lib/X11/Corvane/Defaults/KVRootMenu", "XFree86/lib/X11/Corvane/menu",
          "XFree86/lib/X11/Corvane/Pixmaps/corvane.xpm", "XFree86/lib/X11/Ostrel/Images.tiff",
          "share/xsessions/corvane.desktop", "share/man/man1/corvane.1", "share/man/man1/drapix.1",
          "share/man/man1/corvane-defaults.1", "share/man/man1/corvane.inst.1",
          "bin/corvane-desktop-menu", "share/man/man1/corvane-desktop-menu.1"})
        EXPECT_TRUE(isFile(at(file))) << file;
    // isFile says nothing about permissions, so the execute bit is checked separately.
    for (const char *program :
         {"bin/corvane", "bin/drapix", "bin/corvane-defaults", "bin/corvane.inst",
          "bin/corvane-session", "bin/corvane-desktop-menu"})
        EXPECT_EQ(access(at(program).c_str(), X_OK), 0) << program;
}

// The program finds its global domain in the installed tree.
TEST_F(InstallTree, TheProgramNamesTheInstalledDefaults)
{
    testkit::TempHome home; // the program wants a user Defaults directory first
    testkit::RunResult r =
        testkit::run({at("bin/corvane"), "-global_defaults_path"}, {{"X11ROOT", prefix->path()}});
    EXPECT_EQ(r.status, 0) << r.err;
    // With the prefix /tmp/p the program has to print
    // /tmp/p/XFree86/lib/X11/Corvane/Defaults/Corvane and a newline, nothing more.
    EXPECT_EQ(r.out, global("Corvane/Defaults/Corvane") + "\n");
    EXPECT_TRUE(isFile(global("Corvane/Defaults/Corvane")));
}

TEST_F(InstallTree, GlobalDomainsReadAsTheProgramReadsThem)
{
    for (const char *domain : {"Corvane", "KVWindowAttributes"}) {
        proplist_t d = wReadPropListFile(global(std::string("Corvane/Defaults/") + domain).c_str());
        ASSERT_NE(d, nullptr) << domain;
        EXPECT_TRUE(PLIsDictionary(d)) << domain;
        PLRelease(d);
    }
    // The root menu domain is read apart from the others because its top object is a string, not a
    // dictionary.
    proplist_t menu = wReadPropListFile(global("Corvane/Defaults/KVRootMenu").c_str());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PLIsString(menu));
    EXPECT_STREQ(PLGetString(menu), "menu");
    PLRelease(menu);
}

// Every icon the window attributes name is installed on the default icon
// path and loads as a picture of icon size.
TEST_F(InstallTree, ConfiguredIconsExistAndLoad)
{
    proplist_t d = wReadPropListFile(global("Corvane/Defaults/KVWindowAttributes").c_str());
    ASSERT_NE(d, nullptr);
    // A set, so that an icon named by several entries is loaded only once.
    std::set<std::string> names;
    proplist_t keys = PLGetAllDictionaryKeys(d);
    for (unsigned i = 0; i < PLGetNumberOfElements(keys); i++) {
        proplist_t entry = PLGetDictionaryEntry(d, PLGetArrayElement(keys, i));
        ASSERT_TRUE(PLIsDictionary(entry));
        proplist_t iconKey = PLMakeString("Icon");
        proplist_t icon = PLGetDictionaryEntry(entry, iconKey);
        PLRelease(iconKey);
        // An entry without an Icon key is allowed. The name is copied into the set, so it outlives
        // the release of the dictionary below.
        if (icon)
            names.insert(PLGetString(icon));
    }
    PLRelease(keys);
    PLRelease(d);
    // These names must be among those collected; without this check an empty set would let the
    // loop below pass with nothing tested.
    for (const char *needed : {"corvane.xpm", "dock.xpm", "clip.xpm", "defaultAppIcon.xpm"})
        EXPECT_TRUE(names.count(needed)) << needed;
    for (const std::string &name : names) {
        // Each icon has to load from both directories; finding it in one is not enough.
        for (const std::string &dir : {global("pixmaps/"), global("Corvane/Pixmaps/")}) {
            RImage *image = RLoadImage(nullptr, (dir + name).c_str(), 0);
            ASSERT_NE(image, nullptr) << dir << name << ": " << RErrorText;
            EXPECT_EQ(image->width, 64u);
            EXPECT_EQ(image->height, 64u);
            RDestroyImage(image);
        }
    }
}

// The menu file goes through the preprocessor cleanly and is made of MENU
// blocks and commands the root menu knows.
TEST_F(InstallTree, MenuFilePreprocessesToKnownCommands)
{
    // -P leaves out cpp's line markers, which would otherwise fail the check that a line starts
    // with a quote.
    testkit::RunResult r = testkit::run({"cpp", "-P", global("Corvane/menu")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A command newly used in the menu file has to be added here too, or the test fails.
    const std::set<std::string> commands = {
        "MENU",           "END",           "OPEN_MENU",   "EXEC",
        "EXIT",           "SHUTDOWN",      "RESTART",     "REFRESH",
        "WORKSPACE_MENU", "ARRANGE_ICONS", "HIDE_OTHERS", "SHOW_ALL",
        "SAVE_SESSION",   "CLEAR_SESSION", "INFO_PANEL",  "LEGAL_PANEL"};
    std::istringstream in(r.out);
    std::string line;
    // depth is the number of MENU blocks still open; entries counts the lines that are neither
    // MENU nor END.
    int depth = 0, entries = 0;
    bool first = true;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line = line.substr(start);
        ASSERT_EQ(line[0], '"') << line;
        // For "XTerm" EXEC xterm the closing quote is at 6, and the first word after it, EXEC, is
        // the command. A backslash before a quote gets no special treatment.
        size_t close = line.find('"', 1);
        ASSERT_NE(close, std::string::npos) << line;
        std::istringstream rest(line.substr(close + 1));
        std::string command;
        rest >> command;
        EXPECT_TRUE(commands.count(command)) << line;
        if (first) {
            EXPECT_EQ(command, "MENU");
        }
        first = false;
        // Checking at each END catches wrong order as well as wrong number: MENU, END, END, MENU
        // finishes at 0 but fails at the second END, where depth is -1.
        if (command == "MENU")
            depth++;
        else if (command == "END")
            EXPECT_GE(--depth, 0) << line;
        else
            entries++;
        // The stream already stands behind the command, so the next word is the program to run.
        if (command == "EXEC") {
            std::string program;
            rest >> program;
            EXPECT_FALSE(program.empty()) << line;
        }
    }
    EXPECT_EQ(depth, 0);
    // Balanced blocks alone would also pass for a menu with hardly anything in it.
    EXPECT_GT(entries, 10);
}

TEST_F(InstallTree, SessionFileAndManPage)
{
    // The lines searched for below begin and end with a newline, so each must match a whole line:
    // the TryExec line cannot stand in for the Exec line.
    std::string desktop = slurp(at("share/xsessions/corvane.desktop"));
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    // The session starts through the script that sets a new user up.
    for (const char *line : {"\nType=Application\n", "\nName=Corvane\n", "\nExec=corvane-session\n",
                             "\nTryExec=corvane-session\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;

    // -l takes the page by its path instead of searching the manual, cat replaces the pager, and
    // the fixed width keeps the layout independent of the terminal.
    testkit::RunResult r = testkit::run({"man", "-l", "-P", "cat", at("share/man/man1/corvane.1")},
                                        {{"MANWIDTH", "80"}});
    if (r.status == 0) { // man is not installed everywhere
        EXPECT_NE(r.out.find("corvane - window manager"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("-global_defaults_path"), std::string::npos);
    }
    // This looks at the page's source, so it holds even where man could not run.
    EXPECT_EQ(slurp(at("share/man/man1/corvane.1")).rfind(".TH CORVANE 1", 0), 0u);
}

// Every installed program has its page, each page renders without a
// single warning from groff, and every page of section 1 that one names
// under SEE ALSO is installed too.
TEST_F(InstallTree, ManPagesRenderCleanlyAndNameInstalledPages)
{
    // title and name are matched against the roff source, where the dash is written with a
    // backslash.
    struct {
        const char *page, *title, *name;
    } const pages[] = {
        {"corvane.1", ".TH CORVANE 1 ", "corvane \\- "},
        {"drapix.1", ".TH DRAPIX 1 ", "drapix \\- "},
        {"corvane-defaults.1", ".TH CORVANE-DEFAULTS 1 ", "corvane-defaults \\- "},
        {"corvane.inst.1", ".TH CORVANE.INST 1 ", "corvane.inst \\- "},
        {"corvane-desktop-menu.1", ".TH CORVANE-DESKTOP-MENU 1 ", "corvane-desktop-menu \\- "},
    };
    for (const auto &p : pages) {
        std::string path = at(std::string("share/man/man1/") + p.page);
        std::string text = slurp(path);
        ASSERT_FALSE(text.empty()) << path;
        EXPECT_EQ(text.rfind(p.title, 0), 0u) << p.page;
        EXPECT_NE(text.find("\n.SH NAME\n" + std::string(p.name)), std::string::npos) << p.page;

        // groff comes with scripts/install-deps.sh.
        testkit::RunResult r =
            testkit::run({"groff", "-man", "-Tutf8", "-ww", "-z", path}, {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(r.status, 0) << p.page << ": " << r.err;
        // groff can warn and still end with status 0, so its error output has to be empty as well.
        EXPECT_EQ(r.err, "") << p.page;

        size_t seeAlso = text.find("\n.SH SEE ALSO\n");
        ASSERT_NE(seeAlso, std::string::npos) << p.page;
        // The text runs to the end of the page, so matching lines in sections after SEE ALSO are
        // checked too.
        std::istringstream lines(text.substr(seeAlso));
        std::string line;
        while (std::getline(lines, line)) {
            // ".BR name (1)," names a page of section 1.
            if (line.rfind(".BR ", 0) != 0 || line.find(" (1)") == std::string::npos)
                continue;
            // In ".BR drapix (1)," the text " (1)" is found at 10, so six characters from position
            // 4 give "drapix".
            std::string name = line.substr(4, line.find(" (1)") - 4);
            // Turns roff's dashes into plain ones to get the file name. Each pass removes one
            // backslash, so the loop ends.
            for (size_t dash; (dash = name.find("\\-")) != std::string::npos;)
                name.replace(dash, 2, "-");
            if (name == "xev") // from the X utilities
                continue;
            EXPECT_TRUE(isFile(at("share/man/man1/" + name + ".1"))) << p.page << " names " << name;
        }
    }
}

} // namespace

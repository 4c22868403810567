/* Desktop entries read from real files in temporary data folders, their
 * command lines, and the corvane-desktop-menu program run as the root
 * menu's pipe runs it. */
#include "menus/desktopentry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Supplies the group header and the type, so that a case lists just the keys it is about. Cases on
// a missing group, another type or a lone Hidden key write out their whole text.
std::string entryText(const std::string &keys)
{
    return "[Desktop Entry]\nType=Application\n" + keys;
}

// Goes through wReadDesktopEntry with real files, so the size bound and the path are tested along
// with the parser.
TEST(DesktopEntryFile, ReadsTheEntryGroup)
{
    testkit::TempDir dir;
    struct Case {
        const char *what;
        std::string text;
        const char *locale;
        bool ok;
        // A null name stands for the case cut at the length bound, whose expected text is built
        // below. There 199 letters and a two-byte character make 201 bytes against a bound of 200,
        // so the character is left out whole.
        const char *name, *exec;
        unsigned flags;
        std::vector<std::string> categories;
    } cases[] = {
        {"plain",
         entryText("Name=Editor\nExec=edit %F\nCategories=Utility;TextEditor;\n"),
         "",
         true,
         "Editor",
         "edit %F",
         WDE_APPLICATION,
         {"Utility", "TextEditor"}},
        {"the best name for the locale",
         entryText("Name=Editor\nName[de]=Bearbeiter\nName[de_AT]=Editierer\nName[fr]=Editeur\n"
                   "Exec=edit\n"),
         "de_AT@euro",
         true,
         "Editierer",
         "edit",
         WDE_APPLICATION,
         {}},
        {"a language without its own name",
         entryText("Name[fr]=Editeur\nName=Editor\nExec=e\n"),
         "de_DE",
         true,
         "Editor",
         "e",
         WDE_APPLICATION,
         {}},
        {"escapes, blanks around '=' and CRLF lines",
         entryText("Name = A\\sB\\\\C\r\nExec= run \\\\x\r\nTerminal=true\r\n"),
         "",
         true,
         "A B\\C",
         "run \\x",
         WDE_APPLICATION | WDE_TERMINAL,
         {}},
        {"keys of other groups do not count",
         "# comment\n[Desktop Entry]\nType=Application\nName=Main\nExec=main\n"
         "[Desktop Action new]\nName=New Window\nExec=main --new\nNoDisplay=true\n",
         "",
         true,
         "Main",
         "main",
         WDE_APPLICATION,
         {}},
        {"a link is no application",
         "[Desktop Entry]\nType=Link\nName=Site\nURL=http://x/\n",
         "",
         true,
         "Site",
         "",
         0,
         {}},
        {"hidden needs nothing else",
         "[Desktop Entry]\nHidden=true\n",
         "",
         true,
         "",
         "",
         WDE_HIDDEN,
         {}},
        {"no group", "Type=Application\nName=X\nExec=x\n", "", false, "", "", 0, {}},
        {"no name", entryText("Exec=x\n"), "", false, "", "", WDE_APPLICATION, {}},
        {"invalid UTF-8 and control characters in the name",
         entryText("Name=a\xff\x01z\nExec=x\nNoDisplay=true\n"),
         "",
         true,
         "a? z",
         "x",
         WDE_APPLICATION | WDE_NO_DISPLAY,
         {}},
        {"a name past the bound is cut at a whole character",
         entryText("Name=" + std::string(WDESKTOP_MAX_NAME - 1, 'n') + "\xc3\xa9\nExec=x\n"),
         "",
         true,
         nullptr,
         "x",
         WDE_APPLICATION,
         {}},
        {"a file past the size bound",
         entryText("Name=Big\nExec=x\n#" + std::string(WDESKTOP_MAX_FILE, 'x') + "\n"),
         "",
         false,
         "",
         "",
         0,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is written anew for each case.
        std::string path = dir.write("e.desktop", c.text);
        DesktopEntry e;
        // For a refused text the result alone is checked; the name, command and flags in those
        // rows are not compared.
        ASSERT_EQ(wReadDesktopEntry(path, c.locale, &e), c.ok);
        if (!c.ok)
            continue;
        if (c.name)
            EXPECT_EQ(e.name, c.name);
        else
            EXPECT_EQ(e.name, std::string(WDESKTOP_MAX_NAME - 1, 'n'));
        EXPECT_EQ(e.exec, c.exec);
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_EQ(e.categories, c.categories);
        EXPECT_EQ(e.path, path);
    }
    DesktopEntry e;
    EXPECT_FALSE(wReadDesktopEntry(dir.path(), "", &e)) << "a folder";
    EXPECT_FALSE(wReadDesktopEntry(dir.path() + "/missing.desktop", "", &e));
}

// The entries are filled in by hand, without the parser, so exec holds the line as it is after the
// file format's own escapes were undone. What is tested is the shell-like quoting and the field
// codes.
TEST(DesktopEntryExec, QuotingAndFieldCodes)
{
    struct Case {
        const char *exec;
        unsigned flags;
        bool ok;
        // Two rows look alike and differ: "%x%f" is longer than one code, so both codes vanish and
        // an empty argument stays, while a lone "%f" is removed as a word and leaves no command,
        // which is refused.
        std::vector<std::string> argv;
    } cases[] = {
        {"edit %F", 0, true, {"edit"}},
        {"edit --name=%c %U %i -k %k",
         0,
         true,
         {"edit", "--name=My App", "--icon", "edit-icon", "-k", "/apps/my.desktop"}},
        {"\"/opt/my app/run\" \"a \\\"b\\\" \\$c \\\\d\" 'sh $x' e\\ f",
         0,
         true,
         {"/opt/my app/run", "a \"b\" $c \\d", "sh $x", "e f"}},
        {"printf 100%% %x%f", 0, true, {"printf", "100%", ""}},
        {"top", WDE_TERMINAL, true, {"<terminal>", "-e", "top"}},
        {"\"unclosed", 0, false, {}},
        {"'unclosed", 0, false, {}},
        {"ends in \\", 0, false, {}},
        {"   ", 0, false, {}},
        {"%f", 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        DesktopEntry e;
        e.name = "My App";
        e.icon = "edit-icon";
        e.path = "/apps/my.desktop";
        e.exec = c.exec;
        e.flags = WDE_APPLICATION | c.flags;
        // Fresh for each case, so nothing can be left over from the one before.
        std::vector<std::string> argv;
        ASSERT_EQ(wDesktopEntryArgv(e, &argv), c.ok);
        if (!c.ok)
            continue;
        if (c.flags & WDE_TERMINAL) {
            ASSERT_FALSE(argv.empty());
            // Which of the two is chosen depends on the machine's PATH. Either is accepted and
            // then replaced by a fixed word, so that the whole vector can be compared with the
            // row.
            EXPECT_TRUE(argv[0] == "x-terminal-emulator" || argv[0] == "xterm") << argv[0];
            argv[0] = "<terminal>";
        }
        EXPECT_EQ(argv, c.argv);
    }
}

TEST(DesktopFolderLists, VariablesAndTheirDefaults)
{
    // The defaults are built below HOME, so it is fixed for the expected paths to hold.
    testkit::ScopedEnv home("HOME", "/home/u");
    struct Case {
        // In the second row "/a::/b:relative" splits into "/a", "/b" and "relative"; the empty
        // part is dropped by the split and the relative one by the test for a leading slash. A
        // relative home folder falls back to the default below HOME.
        const char *dataHome, *dataDirs, *configHome, *configDirs;
        std::vector<std::string> data, autostart;
    } cases[] = {
        {nullptr,
         nullptr,
         nullptr,
         nullptr,
         {"/home/u/.local/share", "/usr/local/share", "/usr/share"},
         {"/home/u/.config/autostart", "/etc/xdg/autostart"}},
        {"/d",
         "/a::/b:relative",
         "/c",
         "/x:/y",
         {"/d", "/a", "/b"},
         {"/c/autostart", "/x/autostart", "/y/autostart"}},
        // Relative or empty values stand for the defaults.
        {"relative",
         "",
         "",
         "",
         {"/home/u/.local/share", "/usr/local/share", "/usr/share"},
         {"/home/u/.config/autostart", "/etc/xdg/autostart"}},
    };
    for (const Case &c : cases) {
        // Held in named variables so that they last until both lists have been checked.
        testkit::ScopedEnv a("XDG_DATA_HOME", c.dataHome), b("XDG_DATA_DIRS", c.dataDirs),
            d("XDG_CONFIG_HOME", c.configHome), e("XDG_CONFIG_DIRS", c.configDirs);
        EXPECT_EQ(wDesktopDataDirs(), c.data);
        EXPECT_EQ(wAutostartDirs(), c.autostart);
    }
}

// Three data folders as a user, a local install and the system have them.
class DesktopFolders : public ::testing::Test {
  protected:
    // Only the paths are made up here; a folder comes into being when a test puts something in it.
    // The listing thus also meets data folders that do not exist.
    void SetUp() override
    {
        user = root.path() + "/user";
        local = root.path() + "/local";
        system = root.path() + "/system";
        // The order is the precedence: for one id, user wins over local and local over system.
        dirs = {user, local, system};
    }
    // The folder must be one of the three below root: its path is cut after root's path and the
    // slash, leaving "user", "local" or "system" for the relative name that write is given.
    void entry(const std::string &folder, const std::string &relative, const std::string &keys)
    {
        root.write(folder.substr(root.path().size() + 1) + "/applications/" + relative,
                   entryText(keys));
    }
    // Joins id and name in the order of the listing, so one comparison covers which entries are
    // kept, which folder's copy won and how they are sorted.
    std::vector<std::string> ids(const std::vector<std::string> &desktops = {"Corvane"})
    {
        std::vector<std::string> found;
        for (const DesktopEntry &e : wListDesktopEntries(dirs, "", desktops))
            found.push_back(e.id + "=" + e.name);
        return found;
    }

    testkit::TempDir root;
    std::string user, local, system;
    std::vector<std::string> dirs;
};

TEST_F(DesktopFolders, OneEntryPerIdAndTheFilters)
{
    // The same id in two folders with different names, so the result shows whose copy was taken.
    entry(system, "shell.desktop", "Name=System Shell\nExec=sh\n");
    entry(user, "shell.desktop", "Name=My Shell\nExec=sh -l\n");
    entry(system, "gone.desktop", "Name=Gone\nExec=sh\n");
    // Has neither Name nor Exec: Hidden alone makes it a readable entry, which claims the id and
    // so takes the system's Gone out of the list.
    entry(local, "gone.desktop", "Hidden=true\n");
    entry(system, "quiet.desktop", "Name=Quiet\nExec=sh\nNoDisplay=true\n");
    // The id is made from the folder and the file, kde-konsole.desktop, though the file itself has
    // no such name.
    entry(system, "kde/konsole.desktop", "Name=Sub Folder\nExec=sh\n");
    entry(system, "absent.desktop", "Name=Absent\nExec=no-such-program-here\n");
    // The Exec program exists, so it is TryExec alone that keeps this one out.
    entry(system, "tried.desktop", "Name=Tried\nExec=sh\nTryExec=/no/such/program\n");
    entry(system, "other.desktop", "Name=Other Desktop\nExec=sh\nOnlyShowIn=KDE;\n");
    entry(system, "ours.desktop", "Name=Our Desktop\nExec=sh\nOnlyShowIn=KDE;Corvane;\n");
    entry(system, "notours.desktop", "Name=Not Ours\nExec=sh\nNotShowIn=Corvane;\n");
    entry(system, "badquote.desktop", "Name=Bad Quote\nExec=\"sh\n");
    // The blank and the '!' are what plainId refuses; all else about the entry would let it into
    // the menu.
    entry(system, "odd id!.desktop", "Name=Odd Id\nExec=sh\n");
    root.write("system/applications/notes.txt", "Name=Not an entry\n");
    root.write("system/applications/link.desktop",
               "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x/\n");

    // Sorted by name and not by id: My Shell, Our Desktop, Sub Folder.
    EXPECT_EQ(ids(), (std::vector<std::string>{"shell.desktop=My Shell", "ours.desktop=Our Desktop",
                                               "kde-konsole.desktop=Sub Folder"}));
    // Another desktop sees its own.
    EXPECT_EQ(ids({"KDE"}),
              (std::vector<std::string>{"shell.desktop=My Shell", "notours.desktop=Not Ours",
                                        "other.desktop=Other Desktop", "ours.desktop=Our Desktop",
                                        "kde-konsole.desktop=Sub Folder"}));

    DesktopEntry e;
    // The lookup by id follows the same precedence as the listing but applies none of its filters,
    // so a hidden entry is returned and can be told by its flag.
    ASSERT_TRUE(wFindDesktopEntry(dirs, "", "shell.desktop", &e));
    EXPECT_EQ(e.exec, "sh -l");
    ASSERT_TRUE(wFindDesktopEntry(dirs, "", "gone.desktop", &e));
    EXPECT_TRUE(e.flags & WDE_HIDDEN) << "the hidden entry stands for the id";
    EXPECT_FALSE(wFindDesktopEntry(dirs, "", "missing.desktop", &e));
}

// The link leads back to the folder it is in, which has the same device and inode and is not
// entered again. Otherwise the copies would pass as new entries, since "loop-app0.desktop" is a
// different id from "app0.desktop".
TEST_F(DesktopFolders, AFolderLinkLoopIsEnteredOnce)
{
    // The folders are made by hand because the link has to be put in before any entry is written.
    ASSERT_EQ(mkdir((system).c_str(), 0755), 0);
    ASSERT_EQ(mkdir((system + "/applications").c_str(), 0755), 0);
    ASSERT_EQ(symlink(".", (system + "/applications/loop").c_str()), 0);
    for (int i = 0; i < 50; i++)
        entry(system, "app" + std::to_string(i) + ".desktop",
              "Name=App " + std::to_string(i) + "\nExec=sh\n");
    std::vector<std::string> found = ids();
    EXPECT_EQ(found.size(), 50u) << "each id once, the loop's copies not again";
}

// The program as the root menu's pipe runs it, and an entry started by it.
TEST_F(DesktopFolders, TheProgramWritesTheMenuAndStartsAnEntry)
{
    std::string program = testkit::binaryDir() + "/menus/corvane-desktop-menu";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    std::string out = root.path() + "/args";
    // Writes each argument on a line of its own in brackets, so the record shows where one
    // argument ends and the next begins. It appends, and the file therefore holds the runs in
    // their order.
    std::string recorder =
        root.write("bin/recorder", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" "
                                   ">> '" +
                                       out + "'; done\n");
    // Without the execute bit the entries that name the recorder would count as unrunnable and be
    // missing from the menu.
    chmod(recorder.c_str(), 0755);
    // Stands in for the terminal, found by name through the PATH below, so the outcome does not
    // depend on what the machine has. It passes its arguments to the recorder behind the word
    // "terminal".
    std::string terminal =
        root.write("bin/x-terminal-emulator", "#!/bin/sh\n" + recorder + " terminal \"$@\"\n");
    chmod(terminal.c_str(), 0755);
    // The name holds what could upset the menu's text: double quotes, a backslash (doubled once
    // for C++ and once for the file), a comment opener and words in capitals.
    entry(user, "linux-tool.desktop",
          "Name=linux \"USER\" \\\\ /* HOST\nExec=recorder %U \"a b\" %c\nCategories=Graphics;\n");
    entry(user, "term.desktop", "Name=Top\nExec=recorder top\nTerminal=true\n");
    // The test's own bin folder comes first in PATH, which lets both the listing and the started
    // program find the scripts by their bare names.
    std::map<std::string, std::string> env = {
        {"XDG_DATA_HOME", user},
        {"XDG_DATA_DIRS", local + ":" + system},
        {"PATH", root.path() + "/bin:/usr/bin:/bin"},
        {"LANG", "C"},
    };
    testkit::RunResult menu = testkit::run({program}, env);
    ASSERT_EQ(menu.status, 0) << menu.err;
    std::string runner = "\"" + program + "\"";
    EXPECT_EQ(menu.out, "\"Installed Applications\" MENU\n"
                        "\"Graphics\" MENU\n"
                        "\"linux 'USER' ' /* HOST\" EXEC " +
                            runner +
                            " --run \"linux-tool.desktop\"\n"
                            "\"Graphics\" END\n"
                            "\"Other\" MENU\n"
                            "\"Top\" EXEC " +
                            runner +
                            " --run \"term.desktop\"\n"
                            "\"Other\" END\n"
                            "\"Installed Applications\" END\n");

    testkit::RunResult ran = testkit::run({program, "--run", "linux-tool.desktop"}, env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    ran = testkit::run({program, "--run", "term.desktop"}, env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // %U has left no argument, the quoted "a b" is one, and %c gives the name with its real quotes
    // and backslash, since only the menu text replaces them. The second run shows the terminal in
    // front with -e and then the command's words.
    EXPECT_EQ(root.read("args"), "[a b]\n[linux \"USER\" \\ /* HOST]\n"
                                 "[terminal]\n[-e]\n[recorder]\n[top]\n");

    // An unknown id must end in a failure status and a message that names it.
    ran = testkit::run({program, "--run", "missing.desktop"}, env);
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("no application with the desktop entry \"missing.desktop\""),
              std::string::npos)
        << ran.err;
}

} // namespace

// The root menu in the real window manager: opened by the root click and
// by RootMenuKey, traversed by the keyboard, its submenus opening right or
// near the edge left, a tall one scrolling at the screen's edge, its
// commands (EXEC with the selection and the focused window, shortcuts
// before the menu was opened, hiding, showing and repainting, the session
// saved and cleared), the lazily opened file, directory and pipe menus, the
// built-in menu, menu files through cpp and with -nocpp, and the hostile
// sources that must finish within their bounds. Also the line parser and
// the property-list reader in process.
#include "testkit/capture.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmtest.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "icons/icons.h"
#include "menus/rootmenu.h"
#include "platform/proplist/proplist.h"

namespace {

// ---- the line parser and the readers, without a server ----

TEST(MenuLine, SplitsTitleCommandShortcutAndParameters)
{
    // The last two columns differ only when the whole tail is one quoted word: for "xterm -e top"
    // the parameters come without their quotes and raw_parameters keeps them. A tail that merely
    // holds quotes, such as xterm -T "a b", is the same in both. Blanks after the closing quote
    // belong to neither.
    struct Case {
        const char *line;
        bool hasCommand;
        // A null here means that the field must be null, which EXPECT_STREQ keeps apart from an
        // empty string.
        const char *title, *command, *shortcut, *parameters, *raw;
    } cases[] = {
        {"XTerm EXEC xterm -T \"a b\"", true, "XTerm", "EXEC", nullptr, "xterm -T \"a b\"",
         "xterm -T \"a b\""},
        {"\"My Term\" EXEC \"xterm -e top\"  ", true, "My Term", "EXEC", nullptr, "xterm -e top",
         "\"xterm -e top\""},
        {"\"Run\" SHORTCUT \"Control+r\" EXEC run", true, "Run", "EXEC", "Control+r", "run", "run"},
        {"Apps MENU", true, "Apps", "MENU", nullptr, nullptr, nullptr},
        {"Files OPEN_MENU \"/a b\" \"/c d\" WITH x", true, "Files", "OPEN_MENU", nullptr,
         "\"/a b\" \"/c d\" WITH x", "\"/a b\" \"/c d\" WITH x"},
        {"OnlyTitle", false, "OnlyTitle", nullptr, nullptr, nullptr, nullptr},
        {"\"unclosed EXEC x", false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"", false, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        WMenuLine line;
        // The result says whether a command was found, not whether the line held something:
        // OnlyTitle gives false and still fills in the title, while an unclosed quote gives false
        // and no title at all.
        EXPECT_EQ(wParseMenuLine(c.line, &line), c.hasCommand) << c.line;
        EXPECT_STREQ(line.title, c.title) << c.line;
        EXPECT_STREQ(line.command, c.command) << c.line;
        EXPECT_STREQ(line.shortcut, c.shortcut) << c.line;
        EXPECT_STREQ(line.parameters, c.parameters) << c.line;
        EXPECT_STREQ(line.raw_parameters, c.raw) << c.line;
        // The line is freed after a refused parse as well, since a title may have been stored
        // before the command was found missing.
        wFreeMenuLine(&line);
    }
}

TEST(OpenMenuParameters, PathsAndWith)
{
    struct Case {
        const char *text;
        bool ok;
        std::vector<std::string> paths;
        const char *command;
    } cases[] = {
        {"/a /b", true, {"/a", "/b"}, nullptr},
        {"\"/a b\" /c\\ d WITH xv -root", true, {"/a b", "/c d"}, "xv -root"},
        {"|gen-menu --all", true, {"|gen-menu", "--all"}, nullptr},
        {"\"/unclosed", false, {}, nullptr},
        {"/a WITH  ", false, {}, nullptr},
    };
    for (const Case &c : cases) {
        char **paths = nullptr;
        int count = 0;
        char *command = nullptr;
        // Takes up what the splitter may print about the refused texts, which this test does not
        // compare.
        testkit::OutputCapture capture;
        EXPECT_EQ(wSplitOpenMenuParameters(c.text, &paths, &count, &command), c.ok) << c.text;
        capture.finish();
        std::vector<std::string> got;
        // The caller owns each path, the array and the command, and gives them back with free.
        // With a refused text the count has to be 0 and the command null, as the comparisons below
        // expect an empty list and no command.
        for (int i = 0; i < count; i++) {
            got.push_back(paths[i]);
            free(paths[i]);
        }
        free(paths);
        EXPECT_EQ(got, c.paths) << c.text;
        EXPECT_STREQ(command, c.command) << c.text;
        free(command);
    }
}

// A reader that writes what it was given as text: "[title: entries]".
struct Recorder {
    // One text per menu in the order the menus were begun, so the top menu is at index 0. A menu
    // that is given up later keeps its place here.
    std::vector<std::string> menus;
    static void *begin(WMenuReader *reader, const char *title)
    {
        Recorder *r = static_cast<Recorder *>(reader->client_data);
        r->menus.push_back(std::string("[") + title + ":");
        // The handle is the index plus one: the first menu gets 1, because 0 would be a null
        // pointer and read as no menu. A pointer to the string itself would not do, since the
        // vector may move its strings when a later menu is begun.
        return reinterpret_cast<void *>(r->menus.size());
    }
    static std::string &of(WMenuReader *reader, void *menu)
    {
        // Takes the one off again, so handle 1 is menus[0]. The reference holds only until the
        // next begin, which may move the strings.
        return static_cast<Recorder *>(reader->client_data)->menus[(size_t)menu - 1];
    }
    // Writes an entry as title=command@shortcut(parameters) and leaves out the parts that are
    // null: K with Control+k, EXEC and k becomes " K=EXEC@Control+k(k)". The last argument is not
    // recorded.
    static void command(WMenuReader *reader, void *menu, const char *title, const char *shortcut,
                        const char *command, const char *parameters, const char *)
    {
        of(reader, menu) += std::string(" ") + title + "=" + command +
                            (shortcut ? std::string("@") + shortcut : "") +
                            (parameters ? std::string("(") + parameters + ")" : "");
    }
    static void submenu(WMenuReader *reader, void *menu, void *sub, const char *)
    {
        // The submenu's text is copied as it stands now, so entries added to it afterwards would
        // not show in the parent. The closing bracket is written only here, which is why the
        // expected top menus begin with a bracket and do not end with one: "[Top: A=EXEC(a) [Sub:
        // B=EXIT(QUICK)]".
        of(reader, menu) += " " + of(reader, sub) + "]";
    }
    // Leaves the text in place, so the tests look at the returned menu, not at the record alone,
    // to tell whether a menu came out.
    static void discard(WMenuReader *, void *) {}
    WMenuReader reader(const char *source = "menu")
    {
        // The values follow the order of the fields in WMenuReader. The reader points back at this
        // recorder and at the caller's source string, so both must outlive it; the source is what
        // the warnings begin with, as in "menu:missing command".
        return {source, this, begin, command, submenu, discard};
    }
};

// Reads whole menu texts and compares both the recorded menu and the warnings. A missing END still
// gives the menu read so far. A line without a command ends the reading: A before it is kept and B
// after it is not. Without a MENU line at the start there is no menu at all.
TEST(MenuText, LinesIntoMenus)
{
    struct Case {
        const char *text;
        const char *menu;    // the top menu as recorded, or "" for none
        const char *warning; // in standard error, or ""
    } cases[] = {
        {"Top MENU\n  A EXEC a\n # comment\n// too\n\n Sub MENU\n  B EXIT QUICK\n Sub END\nTop "
         "END\n",
         "[Top: A=EXEC(a) [Sub: B=EXIT(QUICK)]", ""},
        {"Top MENU\nLong EXEC one \\\n  two\nTop END\n", "[Top: Long=EXEC(one two)", ""},
        {"A EXEC a\n", "", "menu:invalid menu file. MENU command is missing"},
        {"# only a comment\n\n", "", "menu:invalid menu file. MENU command is missing"},
        {"NoCommand\nTop MENU\nTop END\n", "", "menu:missing command in menu config: NoCommand"},
        {"Top MENU\nA EXEC a\n", "[Top: A=EXEC(a)",
         "menu:syntax error in menu file:END declaration missing"},
        {"Top MENU\nA EXEC a\nNoCommand\nB EXEC b\nTop END\n", "[Top: A=EXEC(a)",
         "menu:missing command in menu config: NoCommand"},
        {"top menu\nA EXEC a\ntop end\n", "[top: A=EXEC(a)", ""},
    };
    for (const Case &c : cases) {
        Recorder rec;
        WMenuReader reader = rec.reader();
        testkit::OutputCapture capture;
        // The length is passed beside the text, so the reader need not depend on a closing null
        // byte.
        void *menu = wReadMenuText(&reader, c.text, strlen(c.text));
        std::string err = capture.finish();
        // A null result is compared as an empty text instead of the record, because a discarded
        // menu would still be found in rec.menus.
        EXPECT_EQ(menu ? rec.menus[0] : std::string(), c.menu) << c.text;
        // A case without a warning demands complete silence; a case with one only demands that its
        // text occurs somewhere in the output.
        if (*c.warning)
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        else
            EXPECT_EQ(err, "") << c.text;
    }
}

TEST(MenuText, LineBounds)
{
    // With "L EXEC " before it the line is well past the bound for one physical line.
    std::string longLine(WMENU_MAX_PHYSICAL_LINE + 1, 'x');
    // Two lines of about 600 characters that a backslash joins into one of more than 1200. The
    // joined line is expected to be dropped as well, so a text cannot get past the limit by being
    // split.
    std::string joined = "J EXEC " + std::string(600, 'a') + " \\\n" + std::string(600, 'b');
    std::string text = "Top MENU\nL EXEC " + longLine + "\n" + joined + "\nOK EXEC ok\nTop END\n";
    Recorder rec;
    WMenuReader reader = rec.reader();
    testkit::OutputCapture capture;
    ASSERT_NE(wReadMenuText(&reader, text.data(), text.size()), nullptr);
    std::string err = capture.finish();
    // Both long lines vanish and the reading goes on behind them, unlike after a line without a
    // command. One line of output is expected for each of the two.
    EXPECT_EQ(rec.menus[0], "[Top: OK=EXEC(ok)");
    EXPECT_EQ(testkit::splitLines(err).size(), 2u) << err;
    EXPECT_NE(err.find("menu:maximal line size exceeded in menu config"), std::string::npos);
}

TEST(MenuText, NestingBound)
{
    // A thousand menus deep: the ones past the bound are left out, the
    // lines after them are read.
    std::string text;
    for (int i = 0; i < 1000; i++)
        text += "M" + std::to_string(i) + " MENU\n";
    // Closes M999 down to M1 and leaves M0 open, so that After belongs to the top menu. This works
    // only if the reader also pairs the END lines of the menus it leaves out; otherwise one of
    // them would close M0 early.
    for (int i = 999; i >= 1; i--)
        text += "M" + std::to_string(i) + " END\n";
    text += "After EXEC after\nM0 END\n";
    Recorder rec;
    WMenuReader reader = rec.reader();
    testkit::OutputCapture capture;
    ASSERT_NE(wReadMenuText(&reader, text.data(), text.size()), nullptr);
    std::string err = capture.finish();
    // Menus past the bound must not even be begun, so the number of begun menus is the bound
    // itself.
    EXPECT_EQ(rec.menus.size(), (size_t)WMENU_MAX_DEPTH);
    EXPECT_NE(rec.menus[0].find("After=EXEC(after)"), std::string::npos);
    EXPECT_NE(err.find("nested deeper than"), std::string::npos) << err;
}

TEST(MenuPropList, ArraysIntoMenus)
{
    // Here a faulty entry does not end the reading: (A) is warned about and B after it is still
    // taken. The empty array means no menu and no warning. In (A, (EXEC), a) the array in second
    // place makes A a submenu, which is begun and stays empty as neither of its members is an
    // entry.
    struct Case {
        const char *text;
        const char *menu;
        const char *warning;
    } cases[] = {
        {"(Top, (A, EXEC, a), (Sub, (B, EXIT)), (K, SHORTCUT, \"Control+k\", EXEC, k))",
         "[Top: A=EXEC(a) [Sub: B=EXIT] K=EXEC@Control+k(k)", ""},
        {"(Top, (A), (B, EXEC, b), x)", "[Top: B=EXEC(b)",
         "KVRootMenu:format error in root menu configuration \"(A)\""},
        {"((Top), (A, EXEC, a))", "", "KVRootMenu:format error in root menu configuration"},
        {"()", "", ""},
        {"(Top, (A, (EXEC), a))", "[Top: [A:]", "format error"},
    };
    for (const Case &c : cases) {
        // The description is parsed before the capture starts, so the captured text is that of the
        // menu reader alone.
        proplist_t pl = PLGetProplistWithDescription(c.text);
        ASSERT_NE(pl, nullptr) << c.text;
        Recorder rec;
        WMenuReader reader = rec.reader("KVRootMenu");
        testkit::OutputCapture capture;
        void *menu = wReadMenuPropList(&reader, pl);
        std::string err = capture.finish();
        EXPECT_EQ(menu ? rec.menus[0] : std::string(), c.menu) << c.text;
        if (*c.warning)
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        else
            EXPECT_EQ(err, "") << c.text;
        // The list can go now because the recorder made its own copies of the strings.
        PLRelease(pl);
    }
}

TEST(MenuPropList, NestingBound)
{
    std::string text = "(Top, (After, EXEC, after))";
    // Wraps the text from the inside out, so M399 becomes the outermost menu and Top, with its
    // entry After, the innermost of 401. The menus cut off at the bound are therefore the ones
    // built first.
    for (int i = 0; i < 400; i++)
        text = "(M" + std::to_string(i) + ", " + text + ")";
    proplist_t pl = PLGetProplistWithDescription(text.c_str());
    ASSERT_NE(pl, nullptr);
    Recorder rec;
    WMenuReader reader = rec.reader("KVRootMenu");
    testkit::OutputCapture capture;
    ASSERT_NE(wReadMenuPropList(&reader, pl), nullptr);
    std::string err = capture.finish();
    EXPECT_EQ(rec.menus.size(), (size_t)WMENU_MAX_DEPTH);
    EXPECT_NE(err.find("nested deeper than"), std::string::npos);
    PLRelease(pl);
}

// Reads the menu file from the source tree in the two forms the window manager may see, after cpp
// and as written, and wants the same main entries and no warning from either.
TEST(ShippedMenu, ReadsCleanlyThroughCppAndWithout)
{
    std::string path = testkit::sourceDir() + "/data/menu";
    // WM_VERSION is given on the command line as the file is preprocessed here without the window
    // manager's own definitions.
    testkit::RunResult cpp = testkit::run({"cpp", "-DWM_VERSION=0.19.3", path});
    ASSERT_EQ(cpp.status, 0) << cpp.err;
    std::ifstream in(path);
    std::stringstream raw;
    raw << in.rdbuf();
    // The raw text works too because a line beginning with # counts as a comment. That covers the
    // directives in the file as well as the line markers that cpp puts into its output.
    for (const std::string &text : {cpp.out, raw.str()}) {
        Recorder rec;
        WMenuReader reader = rec.reader(path.c_str());
        testkit::OutputCapture capture;
        ASSERT_NE(wReadMenuText(&reader, text.data(), text.size()), nullptr);
        EXPECT_EQ(capture.finish(), "");
        // A search from the back that may only begin at 0 succeeds just when the text starts with
        // the prefix.
        EXPECT_EQ(rec.menus[0].rfind("[Applications:", 0), 0u) << rec.menus[0];
        EXPECT_NE(rec.menus[0].find("Exit...=EXIT"), std::string::npos) << rec.menus[0];
        EXPECT_NE(rec.menus[0].find("Installed Applications=OPEN_MENU(| corvane-desktop-menu)"),
                  std::string::npos)
            << rec.menus[0];
    }
}

// ---- the real window manager ----

class RootMenu : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        // The base class has to go first, since the next line already uses the home it sets up.
        ClientWmTest::SetUp();
        // A path that does not exist yet. The menu commands touch it, or it with a suffix, and the
        // tests learn from its appearance which entry ran.
        out = home->home() + "/out";
    }

    // The menu file (in the home) that KVRootMenu names, and the start.
    bool startWithMenu(const std::string &menu, const std::string &options = "{}",
                       const std::vector<std::string> &args = {}, const std::string &name = "menu")
    {
        // The menu and both domains are written before the start, so the window manager finds them
        // when it comes up. The path is put in quotes because the name may hold blanks. Calling
        // this again after a terminate replaces the menu and the options but keeps the rest of the
        // home.
        std::string path = files.write(name, menu);
        writeUserDefaults("KVRootMenu", "\"" + path + "\"");
        writeUserDefaults("Corvane", options);
        // The menus name files of the test's own directories, which the
        // redirection of absolute paths below X11ROOT must leave alone.
        return startWm(args, {{"X11ROOT", ""}});
    }

    // The menus on the screen: mapped override-redirect children of the root
    // that lie on it and frame no client, bottom first.
    std::vector<Window> mappedMenus()
    {
        std::vector<Window> found;
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        // A failed query gives an empty list, which a caller cannot tell from a screen without
        // menus.
        if (!XQueryTree(dpy, root, &rootReturn, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a;
            // A window may be gone between the listing and this question; it is passed over.
            if (!XGetWindowAttributes(dpy, children[i], &a))
                continue;
            if (a.map_state != IsViewable || !a.override_redirect)
                continue;
            // Leaves out windows that lie wholly beyond the left or top edge, and those under 8
            // pixels in width or height. The refresh test relies on the second rule for its own
            // window of 6 by 6.
            if (a.x + a.width <= 0 || a.y + a.height <= 0 || a.width < 8 || a.height < 8)
                continue;
            // Frames of client windows are children of the root too, so a window with a client
            // somewhere below it is not a menu.
            if (testkit::holdsClient(dpy, children[i], 3))
                continue;
            // A menu is a frame holding its entries' window; a miniwindow
            // drawn on its own window holds none.
            Window r2, p2, *inner = nullptr;
            unsigned innerCount = 0;
            if (XQueryTree(dpy, children[i], &r2, &p2, &inner, &innerCount) && inner)
                XFree(inner);
            if (innerCount == 0)
                continue;
            found.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

    // The position is relative to the parent, so for a menu frame it is the place on the screen.
    // On failure the four values are left as they were.
    bool geometry(Window w, int &x, int &y, int &width, int &height)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, w, &a))
            return false;
        x = a.x;
        y = a.y;
        width = a.width;
        height = a.height;
        return true;
    }

    // The entry window of a menu frame: its lowest child.
    bool entryArea(Window frame, int &x, int &y, int &width, int &height)
    {
        Window r, p, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, frame, &r, &p, &children, &count))
            return false;
        // Child positions count from the frame, so the frame's own position is added to give
        // screen coordinates.
        int fx = 0, fy = 0, fw = 0, fh = 0;
        geometry(frame, fx, fy, fw, fh);
        bool found = false;
        int best = -1;
        for (unsigned i = 0; i < count; i++) {
            int cx, cy, cw, ch;
            if (!geometry(children[i], cx, cy, cw, ch))
                continue;
            // The lowest child is the one with the greatest y. Starting from -1 accepts a child at
            // y 0, and of several at the same height the first one listed is kept. When there is
            // no child the outputs stay untouched and the result is false.
            if (cy > best) {
                best = cy;
                x = fx + cx;
                y = fy + cy;
                width = cw;
                height = ch;
                found = true;
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        // The sync makes sure that the server has taken the motion, not that the window manager
        // has reacted to it. The callers wait for the effect themselves.
        XSync(dpy, False);
    }
    void button(unsigned b, bool down)
    {
        XTestFakeButtonEvent(dpy, b, down, CurrentTime);
        XSync(dpy, False);
    }
    void press(const char *keyName)
    {
        KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keyName));
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_NE(code, 0) << keyName;
        // Down and up follow each other at once, so a modifier has to be held by the caller around
        // this call, as the Control+F6 check does.
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
    }
    void idle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    // Waits for a number of mapped menus.
    bool waitMenus(size_t n, int timeoutMs = 5000)
    {
        // While a menu is open the window manager follows the pointer in a
        // loop of its own, which the idle barrier does not reach: what is
        // on the screen is waited for.
        return testkit::waitFor([&] { return mappedMenus().size() == n; }, timeoutMs);
    }

    // Points at entry index of a menu of count entries.
    void pointAtEntry(Window menu, int index, int count)
    {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(entryArea(menu, x, y, w, h));
        // The one added makes up for an area a pixel short of a whole number of entries: with a
        // height of 39 and 2 entries, 40 / 2 gives 20, where 39 / 2 would give 19. Entry 1 is then
        // pointed at in its middle, at y + 20 + 10.
        int entryHeight = (h + 1) / count;
        moveTo(x + w / 2, y + entryHeight * index + entryHeight / 2);
    }

    // Opens the root menu with the right button held at (x, y), walks
    // through the entries given (one per menu level, each opening the next
    // level's menu), and lets go over the last one.
    void runThroughMenus(const std::vector<std::pair<int, int>> &path)
    {
        // The root has to be bare at this point, or the click would go to a window. Tests with
        // clients therefore place them elsewhere.
        moveTo(500, 300);
        button(3, true);
        ASSERT_TRUE(waitMenus(1));
        // The menus already walked through. The stacking order is not relied on for finding the
        // new one.
        std::vector<Window> known;
        for (size_t level = 0; level < path.size(); level++) {
            // The menu of this level is the one that was not open before.
            std::vector<Window> menus = mappedMenus();
            // Exactly one menu per level: a stray menu, or one that closed too early, is caught
            // here and not mistaken for the next level.
            ASSERT_EQ(menus.size(), level + 1);
            Window fresh = None;
            for (Window m : menus)
                if (std::find(known.begin(), known.end(), m) == known.end())
                    fresh = m;
            ASSERT_NE(fresh, None);
            known.push_back(fresh);
            pointAtEntry(fresh, path[level].first, path[level].second);
            // Only an entry in the middle of the path has to open a menu. For the last one there
            // is nothing to wait for, and letting go of the button over it runs its command.
            if (level + 1 < path.size()) {
                ASSERT_TRUE(waitMenus(level + 2)) << "level " << level;
            }
        }
        button(3, false);
    }

    bool waitFile(const std::string &path, int timeoutMs = 10000)
    {
        // Existence is all that is waited for. A shell creates the target of a redirection before
        // the command writes to it, so a test that reads the content must wait for that as well.
        return testkit::waitFor([&] { return access(path.c_str(), F_OK) == 0; }, timeoutMs);
    }
    std::string read(const std::string &path)
    {
        // A file that cannot be opened reads as an empty text, just like an empty file.
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Menu files and their helpers live here, apart from the home that holds the defaults.
    testkit::TempDir files;
    std::string out;
};

TEST_F(RootMenu, OpensAtThePointerByButtonAndByKey)
{
    ASSERT_TRUE(startWithMenu("\"Applications\" MENU\n A EXEC true\n B EXEC true\n"
                              "\"Applications\" END\n",
                              "{RootMenuKey = F12;}"));
    // The two openings use different points, so a menu that merely came up where the last one was
    // would not pass.
    struct Case {
        const char *how;
        int x, y;
    } cases[] = {{"button", 500, 300}, {"key", 300, 400}};
    for (const Case &c : cases) {
        moveTo(c.x, c.y);
        if (std::string(c.how) == "button") {
            // Pressing and letting go without moving leaves the menu open. The other tests hold
            // the button down and choose by releasing it.
            button(3, true);
            button(3, false);
        } else {
            press("F12");
        }
        ASSERT_TRUE(waitMenus(1)) << c.how;
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(geometry(mappedMenus()[0], x, y, w, h));
        // The title bar is centred on the pointer.
        EXPECT_NEAR(x + w / 2, c.x, 2) << c.how;
        // Together with the next check this puts the pointer within the top 30 pixels of the menu,
        // where its title bar is.
        EXPECT_LT(y, c.y) << c.how;
        EXPECT_GT(y + 30, c.y) << c.how;
        // A second click away from the menu closes it; the keyboard
        // traversal ends with Escape.
        if (std::string(c.how) == "button") {
            moveTo(c.x, c.y + 300);
            button(3, true);
            button(3, false);
        } else {
            press("Escape");
        }
        EXPECT_TRUE(waitMenus(0)) << c.how;
    }
}

TEST_F(RootMenu, KeyboardTraversalFromRootMenuKey)
{
    // The first letters all differ, as a typed letter is used below to pick an entry.
    const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Delta"};
    std::string menu = "Top MENU\n";
    for (const std::string &name : names)
        menu += " " + name + " EXEC touch '" + out + "-" + name + "'\n";
    menu += "Top END\n";
    ASSERT_TRUE(startWithMenu(menu, "{RootMenuKey = F12;}"));
    // The first Down selects the first entry, not the second. The selection wraps around at both
    // ends: End then Down gives Alpha, Home then Up gives Delta. A letter only selects, so "d"
    // followed by Escape runs nothing.
    struct Case {
        std::vector<const char *> keys;
        const char *chosen; // null: nothing runs
    } cases[] = {
        {{"Down", "Return"}, "Alpha"},
        {{"Down", "Down", "Return"}, "Beta"},
        {{"End", "Return"}, "Delta"},
        {{"End", "Down", "Return"}, "Alpha"},
        {{"Home", "Up", "Return"}, "Delta"},
        {{"End", "Home", "Return"}, "Alpha"},
        {{"g", "Return"}, "Gamma"},
        {{"Down", "d", "Escape"}, nullptr},
        {{"Escape"}, nullptr},
    };
    for (const Case &c : cases) {
        std::string keys;
        for (const char *k : c.keys)
            keys += std::string(k) + " ";
        SCOPED_TRACE(keys);
        moveTo(300, 300);
        press("F12");
        ASSERT_TRUE(waitMenus(1));
        for (const char *k : c.keys)
            press(k);
        if (c.chosen) {
            EXPECT_TRUE(waitFile(out + "-" + c.chosen));
        }
        EXPECT_TRUE(waitMenus(0));
        idle();
        // Looks at every name, so a wrong entry that ran beside the right one is noticed. Removing
        // the files keeps one case from satisfying the next.
        for (const std::string &name : names) {
            if (!c.chosen || name != c.chosen) {
                EXPECT_NE(access((out + "-" + name).c_str(), F_OK), 0) << name;
            }
            unlink((out + "-" + name).c_str());
        }
    }
}

// Opens the same two-level menu at two places and compares the frames. At x 300 the submenu must
// start at or beyond the right edge of its parent; 40 pixels from the screen's right edge it must
// end at or before the parent's left edge and still be on the screen.
TEST_F(RootMenu, CascadesOpenRightAndNearTheEdgeLeft)
{
    ASSERT_TRUE(startWithMenu("Top MENU\n Sub MENU\n  \"Inner entry\" EXEC true\n Sub END\n"
                              " Other EXEC true\nTop END\n",
                              "{WrapMenus = YES;}"));
    int sw = DisplayWidth(dpy, DefaultScreen(dpy));
    struct Case {
        int x;
        bool rightwards;
    } cases[] = {{300, true}, {sw - 40, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        moveTo(c.x, 300);
        button(3, true);
        ASSERT_TRUE(waitMenus(1));
        // Only one menu is open yet, so this is the parent. The other one is found below by not
        // being this window, whatever the stacking order.
        Window top = mappedMenus()[0];
        pointAtEntry(top, 0, 2);
        ASSERT_TRUE(waitMenus(2));
        Window sub = None;
        for (Window m : mappedMenus())
            if (m != top)
                sub = m;
        int tx, ty, tw, th, sx, sy, swidth, sheight;
        ASSERT_TRUE(geometry(top, tx, ty, tw, th));
        ASSERT_TRUE(geometry(sub, sx, sy, swidth, sheight));
        if (c.rightwards) {
            EXPECT_GE(sx, tx + tw);
        } else {
            EXPECT_LE(sx + swidth, tx);
            EXPECT_GE(sx, 0);
        }
        // Let go away from the menus, which closes them.
        moveTo(5, 760);
        button(3, false);
        ASSERT_TRUE(waitMenus(0));
    }
}

TEST_F(RootMenu, MenuTallerThanTheScreenScrollsAtTheBottomEdge)
{
    std::string menu = "Top MENU\n";
    // Far more entries than fit on the screen; the check that y + h exceeds the screen height
    // proves it before the scrolling is tried.
    for (int i = 0; i < 80; i++)
        menu += " \"Entry " + std::to_string(i) + "\" EXEC true\n";
    menu += "Top END\n";
    ASSERT_TRUE(startWithMenu(menu, "{ScrollableMenus = YES; MenuScrollSpeed = UltraFast;}"));
    int sh = DisplayHeight(dpy, DefaultScreen(dpy));
    moveTo(500, 100);
    button(3, true);
    ASSERT_TRUE(waitMenus(1));
    Window top = mappedMenus()[0];
    int x, y, w, h;
    ASSERT_TRUE(geometry(top, x, y, w, h));
    ASSERT_GT(y + h, sh);
    // Held at the bottom edge over the menu, the menu moves up until its
    // last entry is on the screen.
    moveTo(x + w / 2, sh - 1);
    int nx = 0, ny = 0, nw = 0, nh = 0;
    EXPECT_TRUE(
        testkit::waitFor([&] { return geometry(top, nx, ny, nw, nh) && ny + nh <= sh; }, 10000))
        << ny << "+" << nh;
    // The menu has to have moved up, and its lower edge has to stop at the screen's edge: on a
    // screen 768 high it must end between 766 and 768, so scrolling on past the last entry fails.
    EXPECT_LT(ny, y);
    EXPECT_GE(ny + nh, sh - 2);
    moveTo(5, 5);
    button(3, false);
    EXPECT_TRUE(waitMenus(0));
}

// The menu file is read for its shortcuts at the start, so the keys work although no menu has been
// on the screen.
TEST_F(RootMenu, ShortcutRunsExecBeforeTheMenuWasOpened)
{
    ASSERT_TRUE(startWithMenu("Top MENU\n \"Touch\" SHORTCUT F5 EXEC touch '" + out +
                              "'\n \"Other\" SHORTCUT Control+F6 EXEC touch '" + out +
                              "-ctrl'\nTop END\n"));
    press("F5");
    EXPECT_TRUE(waitFile(out));
    EXPECT_TRUE(mappedMenus().empty());
    // Modifiers must match exactly: F6 alone runs nothing, Control+F6 its
    // entry.
    unlink(out.c_str());
    press("F6");
    // F5 is sent after F6 as a marker: once its file is there, the key before it has been dealt
    // with, and the absence of the other file means something.
    press("F5");
    EXPECT_TRUE(waitFile(out));
    EXPECT_NE(access((out + "-ctrl").c_str(), F_OK), 0);
    KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
    // Control goes down before F6 and up after it, each as an event of its own, as press sends
    // only the one key.
    XTestFakeKeyEvent(dpy, control, True, CurrentTime);
    press("F6");
    XTestFakeKeyEvent(dpy, control, False, CurrentTime);
    XSync(dpy, False);
    EXPECT_TRUE(waitFile(out + "-ctrl"));
}

TEST_F(RootMenu, ExecFromTheMenuByPointer)
{
    ASSERT_TRUE(startWithMenu("Top MENU\n First EXEC true\n \"Make file\" EXEC touch '" + out +
                              "'\nTop END\n"));
    // The pair is the entry's index and the number of entries in that menu: the second of two, in
    // the root menu itself.
    runThroughMenus({{1, 2}});
    EXPECT_TRUE(waitFile(out));
    EXPECT_TRUE(waitMenus(0));
}

TEST_F(RootMenu, SelectionAndFocusedWindowInACommand)
{
    // %s comes from another client: one quoted word, whatever it holds.
    const std::string hostile = "it's $(touch '" + out + "-pwned') `id` ; \"x\" | y";
    // In the menu file the format reads '\%s\\n'. The first backslash keeps that %s for printf,
    // and the doubled one leaves a single backslash, so the shell sees printf '%s\n' followed by
    // the selection. Only the second %s is replaced by the window manager.
    ASSERT_TRUE(startWithMenu("Top MENU\n Sel SHORTCUT F5 EXEC printf '\\%s\\\\n' %s > '" + out +
                              "'\n Win SHORTCUT F6 EXEC echo %w > '" + out + "-w'\nTop END\n"));
    auto client = mapClient({});
    ASSERT_TRUE(client->waitForReparent());
    idle();
    Window owner = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    // The test itself owns the selection, so the window manager's question arrives on this
    // connection and must be answered below. The window is never mapped and serves as the owner
    // only.
    XSetSelectionOwner(dpy, XA_PRIMARY, owner, CurrentTime);
    XSync(dpy, False);
    press("F5");
    // Answer the window manager's request while waiting for the file.
    bool answered = false;
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            // The command cannot run until the selection has been delivered, so the events are
            // handled inside the waiting condition; waiting for the file alone would run into the
            // timeout.
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type != SelectionRequest)
                    continue;
                XSelectionRequestEvent *req = &ev.xselectionrequest;
                // The text must be in the requestor's property before the notification goes out,
                // because the receiver reads it as soon as it is told.
                XChangeProperty(dpy, req->requestor, req->property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(hostile.data()),
                                (int)hostile.size());
                XEvent reply = {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = req->requestor;
                reply.xselection.selection = req->selection;
                reply.xselection.target = req->target;
                // Naming the property says that the conversion worked; None here would mean a
                // refusal.
                reply.xselection.property = req->property;
                reply.xselection.time = req->time;
                XSendEvent(dpy, req->requestor, False, NoEventMask, &reply);
                // Nothing else in this condition sends the reply at once, as it only looks at
                // files afterwards.
                XFlush(dpy);
                answered = true;
            }
            return access(out.c_str(), F_OK) == 0 && !read(out).empty();
        },
        10000))
        << wm.err();
    EXPECT_TRUE(answered);
    // Split into words, the text would come out on several lines, and with the substitutions
    // carried out it would differ or leave the -pwned file behind. Equality with one newline added
    // shows that printf got one untouched argument.
    EXPECT_EQ(read(out), hostile + "\n");
    EXPECT_NE(access((out + "-pwned").c_str(), F_OK), 0);

    // Click the client to focus it, then %w is its window id.
    int x, y;
    unsigned w, h;
    // The frame's middle lies well inside the client, away from the title bar.
    ASSERT_TRUE(client->frameGeometry(x, y, w, h));
    moveTo(x + (int)w / 2, y + (int)h / 2);
    button(1, true);
    button(1, false);
    idle();
    press("F6");
    ASSERT_TRUE(waitFile(out + "-w"));
    ASSERT_TRUE(testkit::waitFor([&] { return !read(out + "-w").empty(); }));
    char expected[32];
    // %w is written in hexadecimal with 0x before it; the newline comes from echo.
    snprintf(expected, sizeof expected, "0x%lx\n", client->window());
    EXPECT_EQ(read(out + "-w"), expected);
}

// Four entries whose menus come from different sources: a menu file, a directory of programs, a
// directory with a WITH command, and the output of a script. Each is opened through the root menu
// and its chosen entry must run.
TEST_F(RootMenu, LazyFileDirectoryAndPipeMenus)
{
    // The blank in the file name is the reason for the quotes after OPEN_MENU below.
    std::string sub =
        files.write("sub menu", "Sub MENU\n \"In file\" EXEC touch '" + out + "-file'\nSub END\n");
    files.write("dir/b-prog", "#!/bin/sh\ntouch '" + out + "-dir'\n");
    files.write("dir/a-plain", "not executable\n");
    files.write("dir/zsub/x", "");
    // Without the execute bit b-prog would be left out like a-plain, and the count of two entries
    // in the path below would be wrong.
    chmod((files.path() + "/dir/b-prog").c_str(), 0755);
    files.write("with/one.txt", "");
    std::string gen = files.write("gen", "#!/bin/sh\necho 'Gen MENU'\necho \"Piped EXEC touch '" +
                                             out + "-pipe'\"\necho 'Gen END'\n");
    chmod(gen.c_str(), 0755);
    ASSERT_TRUE(startWithMenu("Top MENU\n"
                              " File OPEN_MENU \"" +
                              sub +
                              "\"\n"
                              " Dir OPEN_MENU " +
                              files.path() +
                              "/dir\n"
                              " With OPEN_MENU " +
                              files.path() + "/with WITH touch '" + out +
                              "-with' \n"
                              " Pipe OPEN_MENU |" +
                              gen +
                              "\n"
                              "Top END\n"));
    // The first pair of a path is the entry among the four of Top, the second the entry in the
    // menu it opens. The counts must match what is really shown, as the pointer's position is
    // worked out from them.
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> path;
        std::string made;
    } cases[] = {
        {"file", {{0, 4}, {0, 1}}, out + "-file"},
        // zsub first (subdirectories first), then b-prog; a-plain is not
        // executable.
        {"directory", {{1, 4}, {1, 2}}, out + "-dir"},
        {"with", {{2, 4}, {0, 1}}, out + "-with"},
        {"pipe", {{3, 4}, {0, 1}}, out + "-pipe"},
    };
    for (const Case &c : cases) {
        runThroughMenus(c.path);
        EXPECT_TRUE(waitFile(c.made)) << c.name << "\n" << wm.err();
        EXPECT_TRUE(waitMenus(0)) << c.name;
    }
    // The WITH command got the file as its last word.
    EXPECT_EQ(access((files.path() + "/with/one.txt").c_str(), F_OK), 0);
}

// The installed applications' menu as the shipped menu has it: a pipe to
// corvane-desktop-menu, whose entries start the chosen application. The
// name is full of the preprocessor's words and a comment opener.
TEST_F(RootMenu, DesktopEntriesMenuStartsTheChosenApplication)
{
    std::string program = testkit::binaryDir() + "/menus/corvane-desktop-menu";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    files.write("data/applications/linux-unix.desktop",
                "[Desktop Entry]\nType=Application\nName=linux USER /* DISPLAY\n"
                "Exec=touch \"" +
                    out + "-ran\" %U\nCategories=Utility;\n");
    // Set before the start so that the window manager, and the pipe command it runs, inherit them.
    // The second one points at a directory that was not made, which keeps the machine's own
    // applications out and lets each level have exactly one entry.
    testkit::ScopedEnv data("XDG_DATA_HOME", (files.path() + "/data").c_str());
    testkit::ScopedEnv system("XDG_DATA_DIRS", (files.path() + "/none").c_str());
    ASSERT_TRUE(startWithMenu("Top MENU\n Apps OPEN_MENU |" + program + "\nTop END\n"));
    // Three levels: Apps in the root menu, the category in the generated menu, and the application
    // in the category's menu.
    runThroughMenus({{0, 1}, {0, 1}, {0, 1}});
    EXPECT_TRUE(waitFile(out + "-ran")) << wm.err();
    EXPECT_TRUE(waitMenus(0));
}

TEST_F(RootMenu, RefusedLinesAndTheExitForms)
{
    std::string path = files.path() + "/menu";
    ASSERT_TRUE(startWithMenu("Top MENU\n"
                              " \"Only title\" EXEC\n"
                              " Bad FROBNICATE now\n"
                              " W1 WORKSPACE_MENU\n"
                              " W2 WORKSPACE_MENU\n"
                              " Lazy SHORTCUT F7 OPEN_MENU /tmp\n"
                              " Key SHORTCUT Hyper+Nothing EXEC true\n"
                              " Ask SHORTCUT F8 EXIT quick\n"
                              " Quit SHORTCUT F9 EXIT QUICK\n"
                              "Top END\n"));
    // The warnings about these lines are looked for without opening the menu, since the file is
    // read when the window manager starts.
    idle();
    std::string err = wm.err();
    // Most of the messages name the menu file before the colon; the one about WORKSPACE_MENU does
    // not. The lazily opened entry is refused a shortcut, and an unknown modifier makes a shortcut
    // invalid.
    for (const std::string &said : {
             path + ":missing parameter for menu command \"EXEC\"",
             path + ":unknown command \"FROBNICATE\" in menu config.",
             std::string("There are more than one WORKSPACE_MENU commands in the applications "
                         "menu. Only one is allowed."),
             path + ":can't add shortcut for entry \"Lazy\"",
             path + ":invalid key modifier \"Hyper\"",
         })
        EXPECT_NE(err.find(said), std::string::npos) << said << "\n" << err;
    // The word compares exactly: "quick" asks (the question is left
    // open), "QUICK" ends at once.
    press("F8");
    idle();
    EXPECT_TRUE(wm.running());
    // F9 has to get through although the question from F8 is still on the screen.
    press("F9");
    EXPECT_EQ(wm.wait(10000), 0);
}

const char *const desktopMenu = "Top MENU\n"
                                " \"Hide others\" HIDE_OTHERS\n"
                                " \"Show all\" SHOW_ALL\n"
                                " Refresh REFRESH\n"
                                " Save SAVE_SESSION\n"
                                " Clear CLEAR_SESSION\n"
                                "Top END\n";
// The values are the indices of the lines in desktopMenu, so the two must be changed together.
// DesktopEntries is not an entry but their number, 5, which is the second half of the pairs given
// to runThroughMenus.
enum DesktopEntry { HideOthers, ShowAll, Refresh, Save, Clear, DesktopEntries };

TEST_F(RootMenu, HideOthersKeepsTheFocusedApplicationAndShowAllBringsThemBack)
{
    ASSERT_TRUE(startWithMenu(desktopMenu));
    // Two applications side by side, where the menu, opened at the middle,
    // never covers them.
    testkit::ClientSpec spec;
    // A position marked as the user's own asks the window manager to put the window there and not
    // to place it by itself.
    spec.normalHints = testkit::sizeHints(USPosition);
    // Sets the hint and the window's real position alike, so the two cannot disagree.
    spec.x = spec.normalHints->x = 40;
    spec.y = spec.normalHints->y = 40;
    spec.instance = "kept";
    spec.className = "Kept";
    auto kept = mapClient(spec);
    // The same description is used again with a new place and name. Different instance and class
    // names are what make the two windows two applications.
    spec.x = spec.normalHints->x = 700;
    spec.instance = "other";
    spec.className = "Other";
    auto other = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*kept));
    ASSERT_TRUE(testkit::waitManaged(*other));
    idle();
    // A click in the window focuses it.
    int kx = 0, ky = 0;
    ASSERT_TRUE(testkit::rootPositionOf(dpy, kept->window(), kx, ky));
    // A point inside the client window, not on its frame.
    moveTo(kx + 20, ky + 20);
    button(1, true);
    button(1, false);
    idle();
    auto focused = [&] {
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        return focus == kept->window();
    };
    // The entry decides by the focused window what to keep, so the focus has to be settled before
    // the menu is opened.
    ASSERT_TRUE(testkit::waitFor(focused));
    runThroughMenus({{HideOthers, DesktopEntries}});
    ASSERT_TRUE(waitMenus(0));
    idle();
    EXPECT_EQ(kept->wmState(), NormalState);
    EXPECT_TRUE(testkit::isMapped(dpy, kept->window()));
    EXPECT_TRUE(focused());
    ASSERT_TRUE(wm.running());
    // Hidden windows go into miniwindows; until there are miniwindows a
    // window that cannot have one stays on the screen.
    if (!wHaveMiniwindows)
        GTEST_SKIP() << "no miniwindows to hide the others into";
    EXPECT_TRUE(other->waitForState(IconicState));
    EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isMapped(dpy, other->window()); }));
    runThroughMenus({{ShowAll, DesktopEntries}});
    EXPECT_TRUE(other->waitForState(NormalState));
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::isMapped(dpy, other->window()); }));
}

TEST_F(RootMenu, RefreshAndTheSessionFromTheMenu)
{
    // Reads the file anew at each call, as the window manager rewrites it between the steps.
    auto stateText = [&] { return read(home->userDefaults("KVState")); };
    ASSERT_TRUE(startWithMenu(desktopMenu));
    testkit::ClientSpec spec;
    spec.normalHints = testkit::sizeHints(USPosition);
    spec.x = spec.normalHints->x = 40;
    spec.y = spec.normalHints->y = 40;
    spec.instance = "kept";
    spec.className = "Kept";
    // WM_COMMAND is a list of words that each end in a null byte. The length 5 keeps that byte,
    // which the literal alone would lose.
    spec.raw = {testkit::raw8("WM_COMMAND", "STRING", std::string("true\0", 5))};
    auto kept = mapClient(spec);
    ASSERT_TRUE(testkit::waitManaged(*kept));
    idle();

    // The whole screen is painted again: a window of another connection,
    // far from the menu (and too small to be taken for one), is told to
    // draw itself.
    Display *watcher = XOpenDisplay(server.display().c_str());
    ASSERT_NE(watcher, nullptr);
    XSetWindowAttributes attributes{};
    // Keeps the window manager from framing the window and moving it away from the corner.
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    Window painted = XCreateWindow(watcher, DefaultRootWindow(watcher), sw - 20, sh - 20, 6, 6, 0,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(watcher, painted);
    XSync(watcher, False);
    auto exposed = [&] {
        bool seen = false;
        XEvent e;
        XSync(watcher, False);
        // Takes out all the exposures that have arrived, so a later call reports only new ones.
        // Without that the first drawing could be taken for the refresh.
        while (XCheckTypedWindowEvent(watcher, painted, Expose, &e))
            seen = true;
        return seen;
    };
    EXPECT_TRUE(testkit::waitFor(exposed)); // its first drawing
    // Another entry of the same menu draws nothing there.
    runThroughMenus({{ShowAll, DesktopEntries}});
    ASSERT_TRUE(waitMenus(0));
    idle();
    EXPECT_FALSE(exposed());
    runThroughMenus({{Refresh, DesktopEntries}});
    EXPECT_TRUE(testkit::waitFor(exposed));
    XCloseDisplay(watcher);

    // The session reaches the state file at the end, only once saved, and
    // stays there until cleared.
    ASSERT_EQ(wm.terminate(), 0);
    // The session's own entry (the dock keeps a list of the same name).
    {
        // The file is read as a dictionary and asked for its top-level entry, since the word alone
        // could also be found in the dock's part.
        proplist_t saved = PLGetProplistWithPath(home->userDefaults("KVState").c_str());
        proplist_t key = PLMakeString("Applications");
        EXPECT_TRUE(saved && PLIsDictionary(saved) && !PLGetDictionaryEntry(saved, key))
            << stateText();
        PLRelease(key);
        if (saved)
            PLRelease(saved);
    }
    // The order matters, as the home and its state file last through all three runs: Save writes
    // the session, ShowAll shows that an ordinary run leaves it there, and Clear takes it out.
    struct Step {
        DesktopEntry entry;
        bool saved;
    } steps[] = {{Save, true}, {ShowAll, true}, {Clear, false}};
    for (const Step &s : steps) {
        // A new window manager for each step. The client belongs to the test's own connection and
        // lives on between them, so there is something to save.
        ASSERT_TRUE(startWithMenu(desktopMenu));
        runThroughMenus({{s.entry, DesktopEntries}});
        ASSERT_TRUE(waitMenus(0));
        idle();
        ASSERT_EQ(wm.terminate(), 0);
        std::string text = stateText();
        // A saved window is recognised by its instance and class joined with a dot, and must be
        // found exactly when the step expects it.
        EXPECT_EQ(text.find("kept.Kept") != std::string::npos, s.saved) << s.entry << "\n" << text;
    }
}

TEST_F(RootMenu, RestartInPlaceKeepsTheShortcuts)
{
    ASSERT_TRUE(startWithMenu("Top MENU\n Again SHORTCUT F6 RESTART\n"
                              " Touch SHORTCUT F5 EXEC touch '" +
                              out + "'\nTop END\n"));
    auto client = mapClient({});
    ASSERT_TRUE(testkit::waitManaged(*client));
    Window w = client->window();
    // The mark is put on the old frame so that a new one can be told from it even if the server
    // gives the same window id again.
    testkit::markWindow(dpy, testkit::topLevelOf(dpy, w));
    pid_t pid = wm.pid();
    press("F6");
    // The same process runs the program again and frames the window anew.
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            // While no window manager runs, the client is its own top-level window, so top must
            // differ from it. The missing mark rules out the old frame, and being mapped shows
            // that the new one is finished.
            Window top = testkit::topLevelOf(dpy, w);
            return top != w && top != None && !testkit::isMarked(dpy, top) &&
                   testkit::isMapped(dpy, top);
        },
        15000));
    idle();
    // The program replaced itself in its process instead of starting a second one, so the number
    // stays.
    EXPECT_EQ(wm.pid(), pid);
    EXPECT_TRUE(wm.running());
    press("F5");
    EXPECT_TRUE(waitFile(out));
}

TEST_F(RootMenu, PropertyListMenuInTheDomain)
{
    // The menu stands in the defaults domain itself, not in a file it names. Make file lies in a
    // submenu, and F5 must reach it without that submenu having been opened.
    writeUserDefaults("KVRootMenu", "(Top, (Sub, (\"Make file\", SHORTCUT, F5, EXEC, \"touch '" +
                                        out + "'\")), (Other, EXEC, true))");
    ASSERT_TRUE(startWm({}, {{"X11ROOT", ""}}));
    press("F5");
    EXPECT_TRUE(waitFile(out));
    // Other is the second of the two entries in the top menu; the submenu is the first.
    runThroughMenus({{1, 2}});
    EXPECT_TRUE(waitMenus(0));
}

TEST_F(RootMenu, BuiltInMenuWhenNothingElseIsBuilt)
{
    struct Case {
        const char *domain; // null: no KVRootMenu at all
        const char *warning;
    } cases[] = {
        {nullptr, ""},
        {"()", ""},
        {"\"no-such-menu-file\"", "could not find menu file \"no-such-menu-file\" referenced in "
                                  "KVRootMenu"},
        {"(Top, (Broken))", "KVRootMenu:format error in root menu configuration"},
    };
    for (const Case &c : cases) {
        std::string path = home->userDefaults("KVRootMenu");
        // The first case needs the domain to be absent, and the others must not find what the case
        // before them wrote.
        unlink(path.c_str());
        if (c.domain)
            writeUserDefaults("KVRootMenu", c.domain);
        ASSERT_TRUE(startWm());
        moveTo(500, 300);
        button(3, true);
        button(3, false);
        ASSERT_TRUE(waitMenus(1));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(entryArea(mappedMenus()[0], x, y, w, h));
        // A broken entry does not call up the built-in menu: the title is valid, so the empty menu
        // is used as it is. The other three cases must show the built-in one.
        if (c.domain && std::string(c.domain).rfind("(Top", 0) == 0) {
            // A menu with its title and no entry.
            EXPECT_LT(h, 20) << c.domain;
        } else {
            // Two entries: XTerm and Exit...
            EXPECT_GT(h, 20) << (c.domain ? c.domain : "absent");
            EXPECT_LT(h, 80) << (c.domain ? c.domain : "absent");
        }
        // An empty warning is found in whatever was printed, so the first two cases check nothing
        // here and depend on cleanOutput below.
        EXPECT_NE(wm.err().find(c.warning), std::string::npos) << wm.err();
        EXPECT_EQ(wm.terminate(), 0);
        EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    }
}

TEST_F(RootMenu, LocalisedMenuFiles)
{
    // name.locale first, then name and the locale's first two letters,
    // else the name itself.
    struct Case {
        const char *locale;
        std::vector<std::string> suffixes; // menu files made besides "menu"
        std::string used;                  // suffix of the file read
    } cases[] = {
        {"de_DE", {".de_DE", ".de"}, ".de_DE"},
        {"de_DE", {".de"}, ".de"},
        {"fr_FR", {".de"}, ""},
    };
    for (const Case &c : cases) {
        // A new directory for each case, so that a localised file from the case before cannot be
        // picked up.
        testkit::TempDir dir;
        std::string menu = dir.path() + "/menu";
        // The plain file is written in each case. Every file's entry touches a name ending in that
        // file's own suffix, so the file that appears tells which menu was read.
        for (const std::string &suffix : std::vector<std::string>{""})
            dir.write("menu" + suffix,
                      "Top MENU\n M SHORTCUT F5 EXEC touch '" + out + suffix + "'\nTop END\n");
        for (const std::string &suffix : c.suffixes)
            dir.write("menu" + suffix,
                      "Top MENU\n M SHORTCUT F5 EXEC touch '" + out + suffix + "'\nTop END\n");
        writeUserDefaults("KVRootMenu", "\"" + menu + "\"");
        ASSERT_TRUE(startWm({"-locale", c.locale}, {{"X11ROOT", ""}}));
        press("F5");
        EXPECT_TRUE(waitFile(out + c.used)) << c.locale << " " << c.used;
        EXPECT_EQ(wm.terminate(), 0);
        // Goes through all the possible suffixes, not just those of this case, and removes what
        // was made before the next round.
        for (const std::string &suffix :
             {std::string(""), std::string(".de_DE"), std::string(".de")}) {
            if (suffix != c.used) {
                EXPECT_NE(access((out + suffix).c_str(), F_OK), 0) << c.locale << suffix;
            }
            unlink((out + suffix).c_str());
        }
    }
}

TEST_F(RootMenu, RelativeNameIsLookedForAlongTheSearchPath)
{
    // A file of that name in the working directory is not the menu.
    testkit::TempDir work;
    // Leaves a file of its own name behind, which would show that the working directory had been
    // searched.
    work.write("menu", "Top MENU\n M SHORTCUT F5 EXEC touch '" + out + "-cwd'\nTop END\n");
    std::string library = home->home() + "/GNUstep/Library/Corvane";
    ASSERT_EQ(system(("mkdir -p '" + library + "'").c_str()), 0);
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before the window manager starts.
    std::ofstream(library + "/menu")
        << "Top MENU\n M SHORTCUT F5 EXEC touch '" << out << "-library'\nTop END\n";
    writeUserDefaults("KVRootMenu", "menu");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The window manager inherits the working directory, so it has to be changed before the start.
    // It is changed back before the result is checked, so that a failed start does not leave the
    // test process in a directory about to be removed.
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    bool started = startWm({}, {{"X11ROOT", ""}});
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(started);
    press("F5");
    EXPECT_TRUE(waitFile(out + "-library"));
    EXPECT_NE(access((out + "-cwd").c_str(), F_OK), 0);
}

TEST_F(RootMenu, MenuFilesThroughCppAndWithout)
{
    // The included file's path has a blank in it, and so has the name given to the menu file
    // below; both must get through the preprocessor's command line and directive.
    std::string inc = files.write("inc dir/part", "\"Included\" EXEC touch '" + out + "-inc'\n");
    // WM_VERSION stands outside the quotes because cpp replaces nothing between them. The shell
    // joins the two parts again, so '...-def-'0.19.3 becomes one file name.
    std::string menu = "Top MENU\n"
                       " \"Defined\" EXEC touch '" +
                       out +
                       "-def-'WM_VERSION\n"
                       "#include \"" +
                       inc +
                       "\"\n"
                       "Top END\n";
    struct Case {
        std::vector<std::string> args;
        bool preprocessed;
    } cases[] = {{{}, true}, {{"-nocpp"}, false}};
    for (const Case &c : cases) {
        ASSERT_TRUE(startWithMenu(menu, "{}", c.args, "file with blanks"));
        // With cpp the included line makes a second entry; with -nocpp the include counts as a
        // comment and Defined is alone. The count has to follow, or the pointer would miss the
        // entry.
        runThroughMenus({{0, c.preprocessed ? 2 : 1}});
        if (c.preprocessed) {
            EXPECT_TRUE(waitFile(out + "-def-0.19.3"));
            runThroughMenus({{1, 2}});
            EXPECT_TRUE(waitFile(out + "-inc"));
        } else {
            // The defines stay as written and #include is a comment.
            EXPECT_TRUE(waitFile(out + "-def-WM_VERSION"));
        }
        EXPECT_EQ(wm.terminate(), 0);
        EXPECT_TRUE(testkit::cleanOutput(wm.err()));
    }
}

// HOST in a menu file: HOSTNAME, else HOST, else the system's own name
// (what a login here has, as shells keep HOSTNAME to themselves); a value
// in parentheses is refused with its warning and the word stays as written.
TEST_F(RootMenu, HostNamesTheMachineInMenuFiles)
{
    char system[256] = {};
    // The buffer starts out zeroed and its last byte is not offered, so the name is terminated
    // even if it was cut short.
    ASSERT_EQ(gethostname(system, sizeof system - 1), 0);
    std::string menu = "Top MENU\n"
                       " \"Host\" EXEC touch '" +
                       out +
                       "-'HOST\n"
                       "Top END\n";
    struct Case {
        const char *hostname, *host; // null: unset
        std::string expected;        // the word HOST turns into
        const char *warning;         // a part of the warning, or null
    } cases[] = {
        {nullptr, nullptr, system, nullptr},
        {"named", "other", "named", nullptr},
        {nullptr, "other", "other", nullptr},
        {"(none)", nullptr, "HOST", "misconfigured. HOSTNAME is set to (none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // A null value removes the variable. Both last for this round only and are set before the
        // start, from which the window manager inherits them.
        testkit::ScopedEnv hostname("HOSTNAME", c.hostname), host("HOST", c.host);
        ASSERT_TRUE(startWithMenu(menu));
        runThroughMenus({{0, 1}});
        EXPECT_TRUE(waitFile(out + "-" + c.expected));
        EXPECT_EQ(wm.terminate(), 0);
        // The cases without a warning must also not say anything about HOST, which would hint at a
        // value that was refused.
        if (c.warning)
            EXPECT_NE(wm.err().find(c.warning), std::string::npos) << wm.err();
        else
            EXPECT_EQ(wm.err().find("for HOST"), std::string::npos) << wm.err();
        unlink((out + "-" + c.expected).c_str());
    }
}

TEST_F(RootMenu, HostileSourcesFinishWithinTheirBounds)
{
    // Each case is a root menu entry opening a source that must be given
    // up within its bound; the entry after it still works.
    std::string self = files.path() + "/self";
    // Opens itself again. The inner entry is lazy too, so a level is read only when it is opened,
    // and the file must not be followed to the end in advance.
    files.write("self", "Self MENU\n Again OPEN_MENU " + self + "\nSelf END\n");
    files.write("recursive", "#include \"" + files.path() + "/recursive\"\n");
    std::string fifo = files.path() + "/fifo";
    // A named pipe without a writer: an ordinary open for reading would wait for one and hold up
    // the window manager.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string deep;
    // The menus are opened and not one is closed, so the depth grows with each line.
    for (int i = 0; i < 1000; i++)
        deep += "M MENU\n";
    files.write("deep", deep);
    std::string many = files.path() + "/many";
    mkdir(many.c_str(), 0755);
    // Enough files to pass the limit on a menu directory, whose message is looked for at the end.
    for (int i = 0; i < 100000; i++) {
        std::string name = many + "/f" + std::to_string(i);
        FILE *f = fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    // Endless writes without stopping and must be cut off by the amount. Stuck sends one line and
    // then keeps the pipe open for 60 seconds, so only the time limit ends it; the exec makes
    // sleep take the shell's own place.
    ASSERT_TRUE(startWithMenu("Top MENU\n"
                              " Self OPEN_MENU " +
                              self +
                              "\n"
                              " Recursive OPEN_MENU " +
                              files.path() +
                              "/recursive\n"
                              " Fifo OPEN_MENU " +
                              fifo +
                              "\n"
                              " Zero OPEN_MENU /dev/zero\n"
                              " Deep OPEN_MENU " +
                              files.path() +
                              "/deep\n"
                              " Endless OPEN_MENU |yes 'X EXEC x'\n"
                              " Stuck OPEN_MENU |echo 'S MENU'; exec sleep 60\n"
                              " Many OPEN_MENU " +
                              many +
                              " WITH true\n"
                              " Last SHORTCUT F5 EXEC touch '" +
                              out +
                              "'\n"
                              "Top END\n"));
    // The number of entries in the menu above, from which the pointer's position is worked out; it
    // has to change with them. Last is left out of the loop and tried by its shortcut afterwards.
    const int count = 9;
    for (int i = 0; i < count - 1; i++) {
        auto start = std::chrono::steady_clock::now();
        moveTo(500, 300);
        button(3, true);
        ASSERT_TRUE(waitMenus(1)) << i;
        pointAtEntry(mappedMenus()[0], i, count);
        // The entry's submenu opens once its source was tried (empty when
        // it gave nothing), within the bound.
        EXPECT_TRUE(waitMenus(2, WMENU_FILTER_TIMEOUT + 10000)) << "entry " << i;
        // Let go away from the menus, which closes them.
        moveTo(5, 760);
        button(3, false);
        auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                  start)
                     .count();
        EXPECT_LT(s, WMENU_FILTER_TIMEOUT / 1000 + 10) << "entry " << i;
        ASSERT_TRUE(wm.running()) << "entry " << i;
        // The next round counts on a screen without menus, since it takes the first one it finds
        // as the root menu.
        ASSERT_TRUE(waitMenus(0, 10000)) << i;
    }
    press("F5");
    EXPECT_TRUE(waitFile(out));
    // Each bound was reached and said so.
    std::string err = wm.err();
    // Self has no message here: a menu that opens itself is allowed and merely must not run away.
    // The preprocessor's depth error and the missing MENU command both come from the recursive
    // include, which leaves no text to read.
    for (const std::string &said : {
             std::string("#include nested depth"),
             files.path() + "/recursive:invalid menu file. MENU command is missing",
             fifo + ":could not open menu file",
             std::string("/dev/zero:could not open menu file"),
             files.path() + "/deep:menus nested deeper than",
             std::string("the pipe menu's command gave more than"),
             std::string("the pipe menu's command did not finish within"),
             many + ":too many files in menu directory",
         })
        EXPECT_NE(err.find(said), std::string::npos) << said << "\n" << err;
    // The preprocessor's complaints are cut short.
    EXPECT_LT(err.size(), 8000u);
}

} // namespace

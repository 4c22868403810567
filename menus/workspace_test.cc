// Workspaces: the records (creation up to the limit, destruction rules and
// renumbering, renaming), the "Workspaces" state entry, and the real
// window manager switching workspaces by its shortcuts: the current
// workspace on the root at exit and across a restart, windows of other
// workspaces unmapped and back, omnipresent windows staying, a window's
// saved workspace made up to the limit.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/extensions/XTest.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "client/framewin.h"
#include "client/window.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/screen.h"
#include "menus/workspace.h"
#include "platform/proplist/proplist.h"

namespace {

// ---- the records, on a screen record of the test's own ----

class WorkspaceRecords : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        testkit::WmGlobalsTest::SetUp();
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(dpy);
        scr.no_focus_win = XCreateSimpleWindow(dpy, scr.root_win, -10, -10, 4, 4, 0, 0, 0);
        XMapWindow(dpy, scr.no_focus_win); // the focus goes there when no window takes it
        wScreen = &scr;
        memset(&wPreferences, 0, sizeof wPreferences);
        wPreferences.flags = WPREF_NOCLIP | WPREF_NODOCK;
        ASSERT_EQ(wCreateWorkspace(&scr), 0);
    }
    void TearDown() override
    {
        for (int i = 0; i < scr.workspace_count; i++) {
            free(scr.workspaces[i]->name);
            free(scr.workspaces[i]);
        }
        free(scr.workspaces);
        if (scr.session_state)
            PLRelease(scr.session_state);
        testkit::WmGlobalsTest::TearDown();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < scr.workspace_count; i++)
            out.push_back(scr.workspaces[i]->name);
        return out;
    }
    void grow(int count)
    {
        while (scr.workspace_count < count)
            ASSERT_GE(wCreateWorkspace(&scr), 0);
    }
    ManagedScreen scr;
};

// A managed window as the workspace code sees it: a record with a frame on
// a workspace, in the screen's window list.
struct FakeWindow {
    ClientWindow window;
    FrameWindow frame;
    FakeWindow(ManagedScreen &scr, int workspace)
    {
        memset(&window, 0, sizeof window);
        memset(&frame, 0, sizeof frame);
        frame.workspace = (int16_t)workspace;
        window.frame = &frame;
        window.screen = &scr;
        window.next = scr.focused_window;
        if (scr.focused_window)
            scr.focused_window->prev = &window;
        scr.focused_window = &window;
    }
};

TEST_F(WorkspaceRecords, CreatedUpToAHundredWithNumberedNames)
{
    EXPECT_EQ(scr.workspace_count, 1);
    EXPECT_EQ(names()[0], "Workspace 1");
    EXPECT_EQ(scr.workspaces[0]->clip, nullptr); // clips disabled
    for (int i = 1; i < MAX_WORKSPACES; i++)
        ASSERT_EQ(wCreateWorkspace(&scr), i);
    EXPECT_EQ(scr.workspace_count, 100);
    EXPECT_EQ(names()[99], "Workspace 100");
    EXPECT_EQ(wCreateWorkspace(&scr), -1);
    EXPECT_EQ(scr.workspace_count, 100);
}

TEST_F(WorkspaceRecords, DestroyingKeepsTheFirstAndWorkspacesWithWindows)
{
    grow(5);
    scr.current_workspace = 1;
    wDestroyWorkspace(&scr, 0);
    wDestroyWorkspace(&scr, 5);
    wDestroyWorkspace(&scr, -1);
    EXPECT_EQ(scr.workspace_count, 5);

    FakeWindow held(scr, 2), later(scr, 4);
    wDestroyWorkspace(&scr, 2);
    EXPECT_EQ(scr.workspace_count, 5);

    // Destroying workspace 3 closes the array up: the window of workspace 4
    // follows its workspace to index 3, the current one stays where it is.
    wDestroyWorkspace(&scr, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"Workspace 1", "Workspace 2", "Workspace 3",
                                                 "Workspace 5"}));
    EXPECT_EQ(later.frame.workspace, 3);
    EXPECT_EQ(held.frame.workspace, 2);
    EXPECT_EQ(scr.current_workspace, 1);

    // An earlier workspace destroyed: the current one moves down with it.
    scr.focused_window = nullptr;
    scr.current_workspace = 3;
    wDestroyWorkspace(&scr, 1);
    EXPECT_EQ(scr.current_workspace, 2);
    EXPECT_EQ(names()[2], "Workspace 5");
}

TEST_F(WorkspaceRecords, DestroyingTheShownWorkspaceShowsTheOneBefore)
{
    grow(3);
    scr.current_workspace = 2;
    wDestroyWorkspace(&scr, 2);
    EXPECT_EQ(scr.workspace_count, 2);
    EXPECT_EQ(scr.current_workspace, 1);
}

TEST_F(WorkspaceRecords, Renaming)
{
    grow(3);
    struct {
        const char *what;
        int index;
        const char *name;
        const char *expected; // name of workspace 2 afterwards
    } const cases[] = {
        {"trimmed", 2, "  Mail \t", "Mail"},
        {"blanks give the default", 2, " \t ", "Workspace 3"},
        {"no text gives the default", 2, nullptr, "Workspace 3"},
        {"first 16 characters", 2, "abcdefghijklmnopqrst", "abcdefghijklmnop"},
        {"inner spaces kept", 2, " a  b ", "a  b"},
        {"beyond the last does nothing", 3, "x", "Workspace 3"},
    };
    for (const auto &c : cases) {
        wRenameWorkspace(&scr, 2, "Workspace 3");
        wRenameWorkspace(&scr, c.index, c.name);
        EXPECT_EQ(names()[2], c.expected) << c.what;
    }
    EXPECT_EQ(names()[0], "Workspace 1");
}

TEST_F(WorkspaceRecords, RenamingCountsCharactersNotBytes)
{
    const char *old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    std::string twenty;
    for (int i = 0; i < 20; i++)
        twenty += "\xc3\xa9"; // e acute
    wRenameWorkspace(&scr, 0, twenty.c_str());
    EXPECT_EQ(names()[0], twenty.substr(0, 32));
    setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(WorkspaceRecords, ChangingCreatesTheMissingWorkspaces)
{
    grow(3);
    wChangeWorkspace(&scr, 7);
    EXPECT_EQ(scr.current_workspace, 7);
    EXPECT_EQ(names(), (std::vector<std::string>{"Workspace 1", "Workspace 2", "Workspace 3",
                                                 "Workspace 4", "Workspace 5", "Workspace 6",
                                                 "Workspace 7", "Workspace 8"}));
    for (int bad : {-1, 100, 1000}) {
        wChangeWorkspace(&scr, bad);
        EXPECT_EQ(scr.current_workspace, 7) << bad;
    }
    EXPECT_EQ(scr.workspace_count, 8);
    wChangeWorkspace(&scr, 99);
    EXPECT_EQ(scr.workspace_count, 100);
    EXPECT_EQ(scr.current_workspace, 99);
}

// ---- the state entry ----

proplist_t parse(const char *text)
{
    return PLGetProplistWithDescription(text);
}

std::string describe(proplist_t pl)
{
    if (!pl)
        return "(none)";
    char *text = PLGetDescription(pl);
    std::string out = text;
    free(text);
    return out;
}

proplist_t entry(proplist_t dict, const char *key)
{
    proplist_t k = PLMakeString(key);
    proplist_t v = PLGetDictionaryEntry(dict, k);
    PLRelease(k);
    return v;
}

TEST_F(WorkspaceRecords, StateSavedAsNamesAndClipsCarriedOverWhenDisabled)
{
    grow(3);
    wRenameWorkspace(&scr, 1, "Mail");
    scr.session_state = parse("{}");
    proplist_t old =
        parse("{Workspaces = ({Name = A; Clip = {Lowered = Yes;};}, \"B\", {Name = C;});}");
    wSaveWorkspacesState(&scr, old);
    proplist_t expected =
        parse("({Name = \"Workspace 1\"; Clip = {Lowered = Yes;};}, {Name = Mail;},"
              " {Name = \"Workspace 3\";})");
    proplist_t saved = entry(scr.session_state, "Workspaces");
    EXPECT_TRUE(saved && PLIsEqual(saved, expected)) << describe(saved);
    PLRelease(expected);
    PLRelease(old);

    // Without an old state nothing is carried, and a state of another kind
    // is ignored.
    for (const char *previous : {"", "(a, b)", "{Workspaces = x;}"}) {
        proplist_t before = *previous ? parse(previous) : nullptr;
        wSaveWorkspacesState(&scr, before);
        proplist_t first = PLGetArrayElement(entry(scr.session_state, "Workspaces"), 0);
        proplist_t plain = parse("{Name = \"Workspace 1\";}");
        EXPECT_EQ(describe(first), describe(plain)) << previous;
        PLRelease(plain);
        if (before)
            PLRelease(before);
    }
}

TEST_F(WorkspaceRecords, StateRestoredByNameCreatingWorkspaces)
{
    struct {
        const char *what;
        const char *state;
        std::vector<std::string> expected;
    } const cases[] = {
        {"dictionaries and strings",
         "{Workspaces = ({Name = Web;}, Mail, {Name = \"  Chat  \";});}",
         {"Web", "Mail", "Chat"}},
        {"an element without a name keeps its place",
         "{Workspaces = ({Name = Web;}, (x), {Clip = {};}, Last);}",
         {"Web", "Workspace 2", "Workspace 3", "Last"}},
        {"a name of another kind", "{Workspaces = ({Name = (a);});}", {"Workspace 1"}},
        {"no workspaces entry", "{Dock = {};}", {"Workspace 1"}},
        {"an entry of another kind", "{Workspaces = Web;}", {"Workspace 1"}},
        {"a state of another kind", "(Web)", {"Workspace 1"}},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        scr.session_state = parse(c.state);
        ASSERT_NE(scr.session_state, nullptr) << c.what;
        wRestoreWorkspacesState(&scr);
        EXPECT_EQ(names(), c.expected) << c.what;
    }
}

TEST_F(WorkspaceRecords, StateOfMoreThanAHundredWorkspacesStopsAtTheLimit)
{
    std::string text = "{Workspaces = (";
    for (int i = 0; i < 150; i++)
        text += (i ? ", W" : "W") + std::to_string(i);
    text += ");}";
    scr.session_state = parse(text.c_str());
    ASSERT_NE(scr.session_state, nullptr);
    wRestoreWorkspacesState(&scr);
    ASSERT_EQ(scr.workspace_count, 100);
    EXPECT_EQ(names()[99], "W99");
}

TEST_F(WorkspaceRecords, StateRoundTrip)
{
    grow(4);
    const char *given[] = {"one", "two", "three", "four"};
    for (int i = 0; i < 4; i++)
        wRenameWorkspace(&scr, i, given[i]);
    scr.session_state = parse("{}");
    wSaveWorkspacesState(&scr, nullptr);
    proplist_t state = PLRetain(scr.session_state);
    TearDown();
    SetUp();
    scr.session_state = state;
    wRestoreWorkspacesState(&scr);
    EXPECT_EQ(names(), (std::vector<std::string>{"one", "two", "three", "four"}));
}

// ---- the real window manager ----

class WorkspaceSwitching : public testkit::ClientWmTest {
  protected:
    // Shortcuts without modifiers: F1 to F10 the workspaces, F11 and F12
    // next and previous, Prior and Next the layers.
    std::string shortcuts(const std::string &extra = "")
    {
        std::string text = "{";
        for (int i = 1; i <= 10; i++)
            text += "Workspace" + std::to_string(i) + "Key = F" + std::to_string(i) + "; ";
        text += "NextWorkspaceKey = F11; PrevWorkspaceKey = F12; ";
        text += "NextWorkspaceLayerKey = Prior; PrevWorkspaceLayerKey = Next; ";
        return text + extra + "}";
    }
    void press(const char *keyName)
    {
        KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keyName));
        ASSERT_NE(code, 0) << keyName;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
    }
    // Waits until the window manager has handled everything sent before (a
    // window mapped meanwhile lands on whichever workspace is current when
    // its map request is taken).
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)); }
    // The current workspace that the window manager wrote on the root at
    // its exit, or -1.
    long rootWorkspace()
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        if (!testkit::getProperty(dpy, root, "_CORVANE_STATE", type, format, bytes) ||
            format != 32 || bytes.size() != sizeof(long))
            return -1;
        unsigned long value = *reinterpret_cast<unsigned long *>(bytes.data());
        EXPECT_EQ(value & 0xffff, 0u);
        return (long)(value >> 16);
    }
};

struct KeyCase {
    const char *what;
    const char *options;
    std::vector<const char *> keys;
    long expected;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.what;
}

class WorkspaceKeys : public WorkspaceSwitching, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WorkspaceKeys, TheRootNamesTheWorkspaceShownAtExit)
{
    const KeyCase &c = GetParam();
    ASSERT_TRUE(startWith(shortcuts(c.options)));
    settle();
    for (const char *key : c.keys)
        press(key);
    settle();
    ASSERT_EQ(stopWm(), 0) << wm.err();
    EXPECT_EQ(rootWorkspace(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, WorkspaceKeys,
    ::testing::Values(
        KeyCase{"workspace 3", "", {"F3"}, 2},
        KeyCase{"workspace 10 made on demand, then 2", "", {"F10", "F2"}, 1},
        KeyCase{"next on the only one", "", {"F11"}, 0},
        KeyCase{"next makes a new one", "AdvanceToNewWorkspace = Yes;", {"F11", "F11"}, 2},
        KeyCase{"next on the last cycles", "CycleWorkspaces = Yes;", {"F3", "F11"}, 0},
        KeyCase{"next on the last without cycling", "", {"F3", "F11"}, 2},
        KeyCase{"previous on the first cycles", "CycleWorkspaces = Yes;", {"F3", "F1", "F12"}, 2},
        KeyCase{"previous on the first without cycling", "", {"F3", "F1", "F12"}, 0},
        KeyCase{"previous", "", {"F3", "F12", "F12"}, 0},
        KeyCase{"layers",
                "AdvanceToNewWorkspace = Yes;",
                {"F10", "F11", "F11", "Next", "Prior", "Next", "Next"},
                1},
        KeyCase{"next layer missing", "", {"F10", "F2", "Prior"}, 1}),
    [](const ::testing::TestParamInfo<KeyCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; p++)
            name += isalnum((unsigned char)*p) ? *p : '_';
        return name;
    });

TEST_F(WorkspaceSwitching, RestartKeepsTheCurrentWorkspace)
{
    ASSERT_TRUE(startWith(shortcuts()));
    settle(); // past its start-up, in its event loop
    press("F4");
    settle();
    // The restarting instance writes the restart state on the root and the
    // new one consumes it at its start-up.
    XSelectInput(dpy, root, PropertyChangeMask);
    Atom state = testkit::atom(dpy, "_CORVANE_STATE");
    ASSERT_EQ(kill(wm.pid(), SIGHUP), 0);
    bool written = false, consumed = false;
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == PropertyNotify && e.xproperty.atom == state) {
                    if (e.xproperty.state == PropertyNewValue)
                        written = true;
                    else if (written)
                        consumed = true;
                }
            }
            return consumed && wmReady();
        },
        15000));
    XSelectInput(dpy, root, 0);
    // The restart state was consumed at start-up.
    settle();
    EXPECT_EQ(rootWorkspace(), -1);
    settle();
    ASSERT_EQ(stopWm(), 0) << wm.err();
    EXPECT_EQ(rootWorkspace(), 3);
}

} // namespace

// ---- windows across workspaces ----

namespace {

class WindowsOnWorkspaces : public WorkspaceSwitching {
  protected:
    std::unique_ptr<testkit::TestClient> client(const char *className)
    {
        testkit::ClientSpec spec;
        spec.instance = className;
        spec.className = className;
        auto c = mapClient(spec);
        EXPECT_TRUE(testkit::waitManaged(*c)) << className;
        return c;
    }
    bool shown(const testkit::TestClient &c) { return testkit::isMapped(dpy, c.frame()); }
    bool waitShown(const testkit::TestClient &c, bool expected)
    {
        return testkit::waitFor([&] { return shown(c) == expected; }, 10000);
    }
    Window focus()
    {
        Window w;
        int revert;
        XGetInputFocus(dpy, &w, &revert);
        return w;
    }
};

TEST_F(WindowsOnWorkspaces, OtherWorkspacesAreHiddenOmnipresentWindowsStay)
{
    ASSERT_TRUE(startWith(shortcuts(), "{Sticky = {Omnipresent = Yes;};}"));
    auto a = client("Alpha");
    press("F2");
    settle();
    EXPECT_TRUE(waitShown(*a, false));
    auto b = client("Beta");
    auto s = client("Sticky");

    press("F1");
    EXPECT_TRUE(waitShown(*a, true));
    EXPECT_TRUE(waitShown(*b, false));
    settle();
    EXPECT_TRUE(shown(*s));
    // The window the change mapped takes the focus.
    EXPECT_TRUE(testkit::waitFor([&] { return focus() == a->window(); }));

    press("F2");
    EXPECT_TRUE(waitShown(*b, true));
    EXPECT_TRUE(waitShown(*a, false));
    settle();
    EXPECT_TRUE(shown(*s));
    EXPECT_TRUE(testkit::waitFor([&] { return focus() == b->window(); }));
    // A window of a hidden workspace keeps its Normal state: it is only
    // out of sight.
    EXPECT_EQ(a->wmState(), NormalState);

    // Every window is given back at exit, shown, the hidden one too.
    ASSERT_EQ(stopWm(), 0) << wm.err();
    for (auto *c : {a.get(), b.get(), s.get()}) {
        EXPECT_TRUE(testkit::waitOnRoot(dpy, c->window()));
        EXPECT_TRUE(testkit::isMapped(dpy, c->window()));
    }
}

TEST_F(WindowsOnWorkspaces, FocusAfterAChangeFollowsTheFocusMode)
{
    struct {
        const char *mode;
        bool alphaFocused; // with the pointer over no window
    } const cases[] = {{"manual", true}, {"semiauto", true}, {"auto", false}};
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        ASSERT_TRUE(startWith(shortcuts(std::string("FocusMode = ") + c.mode + ";")));
        testkit::ClientSpec spec;
        spec.className = spec.instance = "Alpha";
        XSizeHints hints = {};
        hints.flags = USPosition;
        spec.x = hints.x = 300;
        spec.y = hints.y = 200;
        spec.normalHints = hints;
        auto a = mapClient(spec);
        ASSERT_TRUE(testkit::waitManaged(*a));
        // The pointer rests on the bare root, away from every window.
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 900, 700, CurrentTime);
        settle();
        press("F2");
        EXPECT_TRUE(waitShown(*a, false)) << c.mode;
        press("F1");
        EXPECT_TRUE(waitShown(*a, true)) << c.mode;
        settle();
        EXPECT_EQ(focus() == a->window(), c.alphaFocused) << c.mode;
        ASSERT_EQ(stopWm(), 0) << wm.err();
    }
}

TEST_F(WindowsOnWorkspaces, CyclingAtTheEndsShowsTheirWindows)
{
    ASSERT_TRUE(startWith(shortcuts("CycleWorkspaces = Yes;")));
    auto a = client("Alpha");
    // Workspace 5 is made on the way; cycling from the last goes back to
    // the first and its window.
    press("F5");
    EXPECT_TRUE(waitShown(*a, false));
    press("F11");
    EXPECT_TRUE(waitShown(*a, true));
    press("F12");
    EXPECT_TRUE(waitShown(*a, false));
    settle();
    ASSERT_EQ(stopWm(), 0) << wm.err();
    EXPECT_EQ(rootWorkspace(), 4);
}

// A window that comes with the state a window manager left on it goes to
// the workspace saved there, which is made with those before it if missing,
// up to the last workspace there can be; a state that names no workspace
// leaves it on the one shown (here the second).
TEST_F(WindowsOnWorkspaces, SavedWorkspaceIsMadeUpToTheLimit)
{
    auto state = [](long workspace) {
        return testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE",
                              {workspace, 0, 0, 0, 0, 0, 0, 0, 0});
    };
    struct {
        const char *what;
        testkit::RawProperty saved;
        long workspace; // the window's, written on it at exit
        long last;      // the last workspace there is
    } const cases[] = {
        {"workspace 3, made with those before it", state(3), 3, 3},
        {"one that exists", state(0), 0, 1},
        {"the last there can be", state(MAX_WORKSPACES - 1), 99, 99},
        {"the first past the limit", state(MAX_WORKSPACES), 99, 99},
        {"far past the limit", state(150), 99, 99},
        {"a negative workspace", state(-5), 1, 1},
        {"a state too short", testkit::raw32("_CORVANE_STATE", "_CORVANE_STATE", {3}), 1, 1},
        {"a state of bytes", testkit::raw8("_CORVANE_STATE", "_CORVANE_STATE", "garbage"), 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(startWith(shortcuts("CycleWorkspaces = Yes;")));
        press("F2");
        settle();
        testkit::ClientSpec spec;
        spec.raw = {c.saved};
        auto saved = mapClient(spec);
        ASSERT_TRUE(saved->waitForReparent()) << wm.err();
        settle();
        // The previous workspace of the first is the last one.
        press("F1");
        press("F12");
        settle();
        ASSERT_EQ(stopWm(), 0) << wm.err();
        EXPECT_EQ(rootWorkspace(), c.last);
        ASSERT_TRUE(testkit::waitOnRoot(dpy, saved->window()));
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(
            testkit::getProperty(dpy, saved->window(), "_CORVANE_STATE", type, format, bytes));
        ASSERT_GE(bytes.size(), sizeof(long));
        EXPECT_EQ(reinterpret_cast<const long *>(bytes.data())[0], c.workspace);
    }
}

TEST_F(WindowsOnWorkspaces, RestartKeepsWindowsOnTheirWorkspaces)
{
    ASSERT_TRUE(startWith(shortcuts()));
    auto a = client("Alpha");
    press("F3");
    settle(); // Beta lands on the workspace shown when its map request is taken
    auto b = client("Beta");
    EXPECT_FALSE(shown(*a));

    XSelectInput(dpy, root, PropertyChangeMask);
    Atom state = testkit::atom(dpy, "_CORVANE_STATE");
    ASSERT_EQ(kill(wm.pid(), SIGHUP), 0);
    bool written = false, consumed = false;
    ASSERT_TRUE(testkit::waitFor(
        [&] {
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == PropertyNotify && e.xproperty.atom == state &&
                    e.xproperty.window == root) {
                    if (e.xproperty.state == PropertyNewValue)
                        written = true;
                    else if (written)
                        consumed = true;
                }
            }
            return consumed && wmReady();
        },
        15000));
    XSelectInput(dpy, root, 0);
    settle();

    // Both are managed again; the one of the shown workspace is seen.
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, b->window()) != root; }));
    EXPECT_TRUE(waitShown(*b, true));
    EXPECT_NE(testkit::parentOf(dpy, a->window()), root);
    EXPECT_FALSE(shown(*a));
    press("F1");
    EXPECT_TRUE(waitShown(*a, true));
    EXPECT_TRUE(waitShown(*b, false));
}

} // namespace

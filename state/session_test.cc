// The saved session's entries read into launch states and the session
// saved and cleared, on a screen record of the test's own; the state domain
// on the real window manager: KVState written at each end
// (SIGTERM, a restart, the EXIT command) read back and compared with what
// the screen showed; starts from damaged and hostile state files; a saved
// session started again on its workspaces with its geometry; a save that
// cannot be written leaving the previous file whole.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/screen.h"
#include "menus/workspace.h"
#include "platform/proplist/proplist.h"
#include "state/session.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the calling test.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One entry of a dictionary by a key path ("Menus", "SwitchMenu"); the
// string value, or "" when it is missing or no string.
std::string textAt(proplist_t pl, std::initializer_list<const char *> path)
{
    // A missing key leaves pl null, which the next round or the final test turns into "". For
    // {"Dock", "Lowered"} the first round steps into the Dock dictionary and the second fetches
    // its string. Only the key made for the lookup is released; the entry found is still the
    // tree's.
    for (const char *k : path) {
        if (!pl || !PLIsDictionary(pl))
            return "";
        proplist_t key = PLMakeString(k);
        pl = PLGetDictionaryEntry(pl, key);
        PLRelease(key);
    }
    return pl && PLIsString(pl) ? PLGetString(pl) : "";
}

// The lookup behind the tests' tree walks. Null in gives null out, so calls can be nested without
// a check at each level. The result is borrowed from pl and must not be released or used after pl
// is gone.
proplist_t at(proplist_t pl, const char *k)
{
    if (!pl || !PLIsDictionary(pl))
        return nullptr;
    proplist_t key = PLMakeString(k);
    proplist_t v = PLGetDictionaryEntry(pl, key);
    PLRelease(key);
    return v;
}

std::string recorderPath()
{
    return testkit::binaryDir() + "/testkit/corvane-test-recorder";
}

// Runs the real window manager on the test's display and home. Input goes in through XTest and
// client messages; results are read from root properties, the window tree and KVState. One parsed
// copy of KVState is held at a time, in state.
class StateWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        // motion() and button() fake their input through XTest, so without the extension no test
        // of this fixture can run.
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
    }
    void TearDown() override
    {
        // The base class knows nothing of state, so the tree from the last readState() is released
        // here.
        if (state)
            PLRelease(state);
        ClientWmTest::TearDown();
    }
    // ASSERT_TRUE returns only from settle() itself: after a timeout the failure is recorded, but
    // the calling test goes on. Callers that depend on a result wait for it separately with
    // waitFor.
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }
    void motion(int x, int y)
    {
        // The coordinates are absolute on the screen and the last argument is a delay of 0. The
        // XSync makes the server take the motion before the next fake button event, which lands
        // wherever the pointer is.
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XSync(dpy, False);
    }
    void button(unsigned b, bool down)
    {
        XTestFakeButtonEvent(dpy, b, down ? True : False, 0);
        XSync(dpy, False);
    }
    std::string path() const { return home->userDefaults("KVState"); }
    // The stream is a temporary that closes at the end of the statement, so the text is on file
    // before a window manager is started on it.
    void writeState(const std::string &text) { std::ofstream(path()) << text; }
    // KVState read back as a property list.
    bool readState()
    {
        // The previous tree goes first, so anything obtained from it with at() is invalid after a
        // second call and has to be fetched again.
        if (state)
            PLRelease(state);
        state = PLGetProplistWithPath(path().c_str());
        // A file that parses to an array or a string counts as a failure too, since every caller
        // goes on to look up keys.
        return state && PLIsDictionary(state);
    }
    long cardinal(Window w, const char *name)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        // Xlib hands out format 32 items as longs, whatever the size of a long, hence the check
        // against sizeof(long) and not 4. A missing property, another format or too little data
        // gives -1, which no test here expects as a value.
        if (!testkit::getProperty(dpy, w, name, type, format, bytes) || format != 32 ||
            bytes.size() < sizeof(long))
            return -1;
        long v;
        // Copied, not cast, because a byte buffer promises no alignment for a long.
        memcpy(&v, bytes.data(), sizeof v);
        return v;
    }
    std::vector<std::string> desktopNames()
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        std::vector<std::string> names;
        if (!testkit::getProperty(dpy, root, "_NET_DESKTOP_NAMES", type, format, bytes))
            return names;
        std::string one;
        // Each name ends with a zero byte, so the bytes of "Mail", 0, "Code", 0 give two names.
        // Trailing bytes without a zero are dropped.
        for (unsigned char c : bytes) {
            if (c) {
                one += (char)c;
            } else {
                names.push_back(one);
                one.clear();
            }
        }
        return names;
    }
    // Asks for a workspace as a pager would, by a client message to the root. The index counts
    // from 0. settle() only waits until the window manager is idle, so a test that needs the
    // switch checks _NET_CURRENT_DESKTOP afterwards.
    void showDesktop(long index)
    {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = root;
        e.xclient.message_type = testkit::atom(dpy, "_NET_CURRENT_DESKTOP");
        e.xclient.format = 32;
        e.xclient.data.l[0] = index;
        e.xclient.data.l[1] = CurrentTime;
        // The window manager selects for substructure redirection on the root, so this event mask
        // is what delivers the message to it.
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(dpy, False);
        settle();
    }
    // The mapped menus: override-redirect top levels of the window manager.
    std::vector<testkit::Geometry> menus()
    {
        std::vector<testkit::Geometry> out;
        // Menus are told apart by their attributes alone. InputOnly windows and windows parked
        // left of -1000 are passed over. A menu of exactly 64x64 would be taken for an icon.
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            // The dock's and the clip's icons are IconSize squares.
            if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable &&
                a.override_redirect && a.c_class == InputOutput && a.x > -1000 &&
                !(a.width == 64 && a.height == 64))
                out.push_back({a.x, a.y, (unsigned)a.width, (unsigned)a.height});
        }
        return out;
    }
    // Opens the window list with the middle button and drags it by its title
    // bar: torn off where it was dropped, which is returned.
    bool tearOffWindowList(testkit::Geometry &torn)
    {
        motion(400, 300);
        button(2, true);
        button(2, false);
        settle();
        std::vector<testkit::Geometry> seen;
        // The lambda stores each sample in seen, so once the wait succeeds seen holds the very
        // list that met the condition and seen[0] exists. More than one mapped menu makes the
        // helper fail.
        if (!testkit::waitFor([&] { return (seen = menus()).size() == 1; }))
            return false;
        testkit::Geometry m = seen[0];
        // Pressed 8,5 inside the menu's corner, on the title bar, and released at 68,45: a drag of
        // 60 to the right and 40 down.
        motion(m.x + 8, m.y + 5);
        button(1, true);
        motion(m.x + 68, m.y + 45);
        button(1, false);
        settle();
        // A changed x is the sign that the drag took effect. The position returned is the one the
        // server reports, not one computed from the drag, so later comparisons hold even if the
        // menu was placed slightly differently.
        if (!testkit::waitFor([&] { return (seen = menus()).size() == 1 && seen[0].x != m.x; }))
            return false;
        torn = seen[0];
        return true;
    }
    // A recorder started by the test, with its log.
    std::unique_ptr<testkit::Process> recorder(const std::string &log,
                                               const std::vector<std::string> &args)
    {
        auto p = std::make_unique<testkit::Process>();
        // The log path comes ahead of the test's own words. The saved command line is compared
        // with this same order, so a change here has to be made there as well.
        std::vector<std::string> argv = {recorderPath(), log};
        argv.insert(argv.end(), args.begin(), args.end());
        p->start(argv, {{"DISPLAY", server.display()}});
        return p;
    }
    // The managed client window whose WM_NAME is name, or None.
    Window clientNamed(const std::string &name)
    {
        for (Window top : testkit::rootChildren(dpy)) {
            // Searches the tree below each top level breadth first. The list grows while it is
            // walked, which is why the loop uses an index: the insert below may move the vector's
            // storage and would invalidate an iterator.
            std::vector<Window> todo = {top};
            for (size_t i = 0; i < todo.size(); i++) {
                char *n = nullptr;
                if (XFetchName(dpy, todo[i], &n) && n) {
                    bool match = name == n;
                    XFree(n);
                    // A match on the top level itself does not count. A client is a child of the
                    // root until it is reparented into a frame, so None is also the answer for a
                    // window that exists but is not managed yet, and callers poll.
                    if (match && todo[i] != top)
                        return todo[i];
                }
                Window r, p, *children = nullptr;
                unsigned count = 0;
                if (XQueryTree(dpy, todo[i], &r, &p, &children, &count)) {
                    todo.insert(todo.end(), children, children + count);
                    if (children)
                        XFree(children);
                }
            }
        }
        return None;
    }

    // The tree from the last readState(), owned by the fixture; null before the first call or when
    // the last read failed.
    proplist_t state = nullptr;
};

// ---- every end writes the state ----

enum class End { Sigterm, Restart };

struct EndCase {
    const char *what;
    End end;
};

class StateAtEnd : public StateWm, public ::testing::WithParamInterface<EndCase> {};

// GoogleTest finds this overload by the argument's type and prints the label instead of the
// struct's raw bytes.
void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.what;
}

// Both cases finish with a SIGTERM and the full check. The restart case also checks the file in
// between, so there the state has to survive being written, read back and written again.
TEST_P(StateAtEnd, HoldsWorkspacesCurrentOneAndTornOffMenus)
{
    const EndCase &c = GetParam();
    writeState("{Workspaces = ({Name = Mail;}, {Name = Code;}, {Name = \"Music box\";});"
               " Dock = {Applications = (); Lowered = Yes;};}");
    // SaveSessionOnExit is what puts the session's Workspace entry, checked below, into the file.
    ASSERT_TRUE(startWith("{SaveSessionOnExit = YES;}"));
    ASSERT_EQ(desktopNames(), (std::vector<std::string>{"Mail", "Code", "Music box"}));
    // Index 1 is the second workspace, "Code". The first one would prove little, as it could also
    // be what a start without any state shows.
    showDesktop(1);
    ASSERT_TRUE(testkit::waitFor([&] { return cardinal(root, "_NET_CURRENT_DESKTOP") == 1; }));
    testkit::Geometry torn;
    ASSERT_TRUE(tearOffWindowList(torn));

    // The assertions inside return from the lambda only, so after a failed one the rest of the
    // test still runs. rootToo adds the check of the root's property, used once no window manager
    // is running.
    auto check = [&](bool rootToo) {
        ASSERT_TRUE(readState()) << readFile(path());
        proplist_t list = at(state, "Workspaces");
        ASSERT_TRUE(list && PLIsArray(list));
        ASSERT_EQ(PLGetNumberOfElements(list), 3u);
        const char *names[] = {"Mail", "Code", "Music box"};
        for (unsigned i = 0; i < 3; i++) {
            proplist_t name = at(PLGetArrayElement(list, i), "Name");
            ASSERT_TRUE(name && PLIsString(name));
            EXPECT_STREQ(PLGetString(name), names[i]);
        }
        // The session saved at exit names the workspace that was shown.
        EXPECT_EQ(textAt(state, {"Workspace"}), "Code");
        // A torn-off menu is saved as "x,y", so one dropped at 120,80 has to read "120,80".
        EXPECT_EQ(textAt(state, {"Menus", "SwitchMenu"}),
                  std::to_string(torn.x) + "," + std::to_string(torn.y));
        // The dock's entry is the dock module's; it is carried over whole.
        EXPECT_EQ(textAt(state, {"Dock", "Lowered"}), "Yes");
        // The root holds the current workspace for the next instance.
        if (rootToo) {
            // The workspace index sits above the low 16 bits: workspace 1 is stored as 0x10000
            // plus whatever the low bits hold, and the shift gives 1. A missing property reads as
            // -1, which stays -1 when shifted and fails the check.
            EXPECT_EQ(cardinal(root, "_CORVANE_STATE") >> 16, 1) << wm.err();
        }
    };

    if (c.end == End::Restart) {
        ASSERT_TRUE(restartWm());
        check(false);
        // The new instance shows the same screen.
        EXPECT_TRUE(testkit::waitFor([&] { return cardinal(root, "_NET_CURRENT_DESKTOP") == 1; }));
        EXPECT_EQ(desktopNames(), (std::vector<std::string>{"Mail", "Code", "Music box"}));
        std::vector<testkit::Geometry> back;
        // The menu is mapped again some time after the restart, so its position is polled. It must
        // be the only menu and stand exactly where it was dropped.
        EXPECT_TRUE(testkit::waitFor([&] {
            back = menus();
            return back.size() == 1 && back[0].x == torn.x && back[0].y == torn.y;
        }));
    }
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    check(true);
}

INSTANTIATE_TEST_SUITE_P(Ends, StateAtEnd,
                         ::testing::Values(EndCase{"sigterm", End::Sigterm},
                                           EndCase{"restart", End::Restart}),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- damaged and hostile state files ----

struct DamageCase {
    // The label, also turned into the test's name: it must stay unique after its punctuation is
    // replaced by underscores.
    const char *what;
    // Makes the damaged state at the path.
    void (*make)(const std::string &path);
    // Searched for in the window manager's error output as a plain substring, so it has to match
    // the wording of the message.
    const char *report; // a part of the warning printed
    bool setAside;      // the file is kept as <path>.damaged
    int desktops;       // workspaces after the start
};

// A free function because the make members are plain function pointers: their lambdas can capture
// nothing, so the fixture's writeState() is out of their reach.
void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// Two groups. Where the file as a whole or its top-level entries are unusable it is set aside and
// one workspace remains. Where the damage lies deeper, inside otherwise usable entries, the file
// stays in place, a warning is printed and the remaining content is used.
const DamageCase kDamage[] = {
    {"wrong kinds at every key",
     [](const std::string &p) {
         writeText(p, "{Dock = (a, b); Clip = \"x\"; Workspaces = {Name = x;}; Menus = (1);"
                      " Applications = {Command = xterm;}; Workspace = (2);}");
     },
     "wrong kind", true, 1},
    {"wrong kinds inside every entry",
     [](const std::string &p) {
         // The three elements of Workspaces are an array, a dictionary with a bad Name and a bare
         // string. Each still counts as a workspace, hence the 3 expected below.
         writeText(p,
                   "{Workspaces = ((a), {Name = (b);}, c); Menus = {RootMenu = (1);"
                   " SwitchMenu = {a = b;}; WorkspaceMenu = \"1,x\";};"
                   " Applications = (a, {Command = (x); Name = y;}, {Command = true; Name = (z);},"
                   " {Command = true; Name = a.b; Shaded = (1); Geometry = {a = b;};"
                   " Workspace = (3); Dock = (1);});}");
     },
     "bad value in menus state info", false, 3},
    {"geometry and positions of 2^31",
     [](const std::string &p) {
         // 2147483648 is one more than the largest 32-bit signed integer, so a conversion that
         // merely wrapped would give a large negative position.
         writeText(p, "{Menus = {SwitchMenu = \"2147483648,2147483648\";};"
                      " Applications = ({Command = true; Name = big.Big;"
                      " Geometry = \"2147483648x2147483648+2147483648+2147483648\";});}");
     },
     "bad value in menus state info", false, 1},
    {"a not-a-dictionary file", [](const std::string &p) { writeText(p, "(one, two)"); },
     "is not a dictionary", true, 1},
    {"a file that cannot be parsed",
     [](const std::string &p) { writeText(p, "{Workspaces = (\"unterminated"); },
     "cannot be understood", true, 1},
    {"a command of a megabyte",
     [](const std::string &p) {
         // 1 << 20 is 1048576 characters in a single word. The entry is refused for its length
         // while the file itself remains acceptable.
         writeText(p, "{Applications = ({Name = huge.Huge; Command = \"" +
                          std::string(1 << 20, 'x') + "\";});}");
     },
     "too long", false, 1},
    {"a directory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
     "is not a regular file", true, 1},
    {"a symbolic link loop",
     [](const std::string &p) {
         // The state path points to the .loop name and that one points back, so opening either
         // fails however many links are followed.
         ASSERT_EQ(symlink((p + ".loop").c_str(), p.c_str()), 0);
         ASSERT_EQ(symlink(p.c_str(), (p + ".loop").c_str()), 0);
     },
     "cannot be read", true, 1},
};

// One run per entry of kDamage, each on a home and a window manager of its own.
class DamagedState : public StateWm, public ::testing::WithParamInterface<DamageCase> {};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.what;
}

TEST_P(DamagedState, NeverStopsTheStartAndIsKeptAside)
{
    const DamageCase &c = GetParam();
    // The damage has to be in place before the start, because the state is read then.
    c.make(path());
    ASSERT_TRUE(startWith()) << wm.err();
    settle();
    // What could be read is there: the workspaces.
    EXPECT_EQ(cardinal(root, "_NET_NUMBER_OF_DESKTOPS"), c.desktops);
    // A menu restored from a hostile position is on the screen.
    for (const testkit::Geometry &m : menus()) {
        // Only the horizontal position is checked, which is enough to catch a saved x of 2^31 or
        // its wrapped value. With no menu restored the loop has nothing to check.
        EXPECT_GE(m.x, 0);
        EXPECT_LT(m.x, DisplayWidth(dpy, DefaultScreen(dpy)));
    }
    EXPECT_NE(wm.err().find(c.report), std::string::npos) << wm.err();
    struct stat st;
    // lstat looks at the name itself. The link from the loop case, once renamed, need not lead to
    // a file, and stat would then call it missing. The comparison works both ways: where setAside
    // is false, a .damaged file is an error.
    EXPECT_EQ(lstat((path() + ".damaged").c_str(), &st) == 0, c.setAside) << wm.err();
    // The next save succeeds with a whole new file.
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    // A dictionary at the path shows that the save was not blocked by what stood there before,
    // such as the directory.
    EXPECT_TRUE(readState()) << wm.err();
    if (c.setAside) {
        // The save must not have removed or replaced the copy set aside at the start.
        EXPECT_EQ(lstat((path() + ".damaged").c_str(), &st), 0);
    }
}

// Test names may hold only letters, digits and underscores, so "geometry and positions of 2^31"
// becomes "geometry_and_positions_of_2_31". The cast keeps isalnum defined for characters with a
// negative value.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedState, ::testing::ValuesIn(kDamage), [](const auto &info) {
    std::string n;
    for (const char *p = info.param.what; *p; p++)
        n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
});

// ---- the session ----

TEST_F(StateWm, SavedSessionStartsItsApplicationsAgainOnTheirWorkspaces)
{
    testkit::TempDir logs;
    std::string log = logs.path() + "/args";
    writeState("{Workspaces = ({Name = One;}, {Name = Two;});}");
    ASSERT_TRUE(startWith("{SaveSessionOnExit = YES;}"));
    // One argument contains a space, so the saved command line needs quotes and the later launch
    // has to split it back into the same words.
    auto app = recorder(log, {"first-app", "two words", "plain"});
    Window win = None;
    ASSERT_TRUE(testkit::waitFor([&] { return (win = clientNamed("first-app")) != None; }));
    settle();
    // To the second workspace, and to a place of its own.
    XEvent e = {};
    e.xclient.type = ClientMessage;
    // The message is sent to the root but names the client in its window field, which is how the
    // window manager knows what to move. Index 1 is the workspace named Two.
    e.xclient.window = win;
    e.xclient.message_type = testkit::atom(dpy, "_NET_WM_DESKTOP");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    settle();
    ASSERT_TRUE(testkit::waitFor([&] { return cardinal(win, "_NET_WM_DESKTOP") == 1; }));
    // The window manager ends while the recorder is still running. The session is gathered from
    // the windows present at that moment, so stopping the recorder first would leave nothing to
    // save.
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    // Let go before the next start, so that the window found later is the one launched from the
    // session.
    app.reset();

    ASSERT_TRUE(readState()) << readFile(path());
    proplist_t apps = at(state, "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps) && PLGetNumberOfElements(apps) == 1u) << readFile(path());
    proplist_t saved = PLGetArrayElement(apps, 0);
    EXPECT_EQ(textAt(saved, {"Name"}), "first-app.Recorder");
    EXPECT_EQ(textAt(saved, {"Workspace"}), "Two");
    // Only the argument with a space is quoted. The order is the one recorder() built: program,
    // log, then the words.
    EXPECT_EQ(textAt(saved, {"Command"}),
              recorderPath() + " " + log + " first-app \"two words\" plain");
    // A place off every screen comes back onto it.
    std::string text = readFile(path());
    size_t g = text.find("Geometry = ");
    ASSERT_NE(g, std::string::npos);
    size_t end = text.find(';', g);
    // Replaces everything from the key up to, but not including, the semicolon. The size 200x120
    // is reasonable and must be kept; the position -30000,20000 lies left of and below the screen.
    text.replace(g, end - g, "Geometry = \"200x120+-30000+20000\"");
    writeState(text);
    // With the old log gone, whatever is read later was written by the relaunched recorder.
    unlink(log.c_str());
    // A new X session: no restart state on the root.
    XDeleteProperty(dpy, root, testkit::atom(dpy, "_CORVANE_STATE"));
    XSync(dpy, False);

    // The next start (not a restart) starts it again, with its words.
    ASSERT_TRUE(startWith("{SaveSessionOnExit = NO;}"));
    // A longer wait than elsewhere: the window manager has to launch the process, which then
    // connects and maps its window before it is framed and can be found.
    ASSERT_TRUE(testkit::waitFor([&] { return (win = clientNamed("first-app")) != None; }, 10000))
        << wm.err();
    settle();
    // One word per line: "two words" on a single line proves that the quoted argument arrived as
    // one.
    EXPECT_EQ(readFile(log), "start\nfirst-app\ntwo words\nplain\n");
    EXPECT_TRUE(testkit::waitFor([&] { return cardinal(win, "_NET_WM_DESKTOP") == 1; }));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, win, &a));
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 120);
    testkit::Geometry f;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, win, f));
    // The frame's right edge must be past the screen's left side. The cast matters: added to an
    // unsigned width of 200, an x of -30000 would wrap to 4294937496 and pass.
    EXPECT_GT(f.x + (int)f.width, 0);
    EXPECT_LT(f.y, DisplayHeight(dpy, DefaultScreen(dpy)));

    // A restart does not start it twice; the session stays in the file
    // with SaveSessionOnExit off.
    ASSERT_TRUE(restartWm());
    settle();
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    EXPECT_EQ(readFile(log), "start\nfirst-app\ntwo words\nplain\n");
    // Replaces the tree that apps pointed into, so the array is looked up afresh below.
    ASSERT_TRUE(readState());
    apps = at(state, "Applications");
    EXPECT_TRUE(apps && PLIsArray(apps) && PLGetNumberOfElements(apps) == 1u) << readFile(path());
}

// A client that changes its WM_COMMAND while managed is saved with the
// new command line.
TEST_F(StateWm, TheSessionSavesTheCommandAsTheClientChangedIt)
{
    testkit::TempDir logs;
    std::string log = logs.path() + "/args";
    ASSERT_TRUE(startWith("{SaveSessionOnExit = YES;}"));
    auto app = recorder(log, {"changing-app"});
    Window win = None;
    ASSERT_TRUE(testkit::waitFor([&] { return (win = clientNamed("changing-app")) != None; }));
    settle();
    // Writable arrays, because XSetCommand takes pointers to non-const characters. The command is
    // only stored and compared, so the program need not exist.
    char word0[] = "/bin/changed", word1[] = "new words";
    char *words[] = {word0, word1};
    XSetCommand(dpy, win, words, 2);
    XSync(dpy, False);
    // The window manager has to handle the property change before it is told to end; otherwise the
    // command seen when the window was first managed could be the one saved.
    settle();
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    app.reset();
    ASSERT_TRUE(readState()) << readFile(path());
    proplist_t apps = at(state, "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps) && PLGetNumberOfElements(apps) == 1u) << readFile(path());
    EXPECT_EQ(textAt(PLGetArrayElement(apps, 0), {"Command"}), "/bin/changed \"new words\"");
}

// ---- a save that cannot be written ----

enum class Full { FileSizeLimit, FullTmpfs };

struct FullCase {
    const char *what;
    Full how;
};

// Lets the window manager start normally with a good state file, then makes its final save run out
// of room.
class FullDisk : public StateWm, public ::testing::WithParamInterface<FullCase> {
  protected:
    void TearDown() override
    {
        // Before the home is removed, so that its directory goes with it.
        if (!mounted.empty())
            umount2(mounted.c_str(), MNT_DETACH);
        StateWm::TearDown();
    }
    // The directory a tmpfs was mounted on, or empty when there is nothing to unmount.
    std::string mounted;
};

void PrintTo(const FullCase &c, std::ostream *os)
{
    *os << c.what;
}

TEST_P(FullDisk, SaveThatCannotBeWrittenKeepsThePreviousState)
{
    const FullCase &c = GetParam();
    // The session's workspace entry is carried over (SaveSessionOnExit is
    // off), so the new file is at least as large as the old one.
    std::string before =
        "{Workspace = \"" + std::string(16384, 'f') + "\"; Workspaces = ({Name = Kept;});}";
    std::map<std::string, std::string> env = {{"DISPLAY", server.display()}};
    if (c.how == Full::FullTmpfs) {
        // A small file system of its own for the Defaults directory, filled
        // up once the state is in it.
        std::string dir = path().substr(0, path().rfind('/'));
        // Mounting usually needs privileges that a test run lacks, so a refusal skips the case
        // instead of failing it. The 128k leave room for the state of about 16 KiB, and the filler
        // takes the rest.
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=128k,mode=0700") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << strerror(errno);
        // Recorded before anything else can fail, so that TearDown() unmounts on every later way
        // out.
        mounted = dir;
        // Written after the mount: a file put there earlier would be hidden beneath the new file
        // system.
        writeState(before);
        FILE *fill = fopen((dir + "/filler").c_str(), "w");
        ASSERT_NE(fill, nullptr);
        std::string block(4096, 'z');
        // fflush pushes each block through the stdio buffer, so a full file system shows up in the
        // loop's condition. The first failure ends the loop.
        while (fwrite(block.data(), 1, block.size(), fill) == block.size() && fflush(fill) == 0) {
        }
        fclose(fill);
        ASSERT_TRUE(wm.start({testkit::corvanePath()}, env));
    } else {
        writeState(before);
        // SIGXFSZ ignored (inherited through exec): the write fails with
        // EFBIG past 4 KiB.
        std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"";
        // After -c and the script, sh takes the next argument as $0, here the window manager's
        // path, and "$@" is empty. exec keeps the process id, so the later terminate() reaches the
        // window manager and not a shell. The limit of 8 blocks of 512 bytes is 4096, well under
        // the 16384 characters in the Workspace entry.
        ASSERT_TRUE(wm.start({"/bin/sh", "-c", script, testkit::corvanePath()}, env));
    }
    // An early death also ends the wait, so the assertion below reports it with its error output
    // instead of after 15 seconds.
    ASSERT_TRUE(testkit::waitFor([&] { return wmReady() || !wm.running(); }, 15000));
    ASSERT_TRUE(wm.running()) << wm.err();
    settle();
    showDesktop(0);
    // The failed save does not alter the exit status; it is visible only in the error output.
    ASSERT_EQ(wm.terminate(), 0) << wm.err();
    // Compared byte for byte. A partial write, or a rewrite of the same content in another layout,
    // would fail here.
    EXPECT_EQ(readFile(path()), before);
    EXPECT_NE(wm.err().find("could not save the state"), std::string::npos) << wm.err();
}

INSTANTIATE_TEST_SUITE_P(Ways, FullDisk,
                         ::testing::Values(FullCase{"file_size_limit", Full::FileSizeLimit},
                                           FullCase{"full_tmpfs", Full::FullTmpfs}),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- the session's entries, on a screen record of the test's own ----

class SessionRecords : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        testkit::WmGlobalsTest::SetUp();
        // Made anew for each test, so that a save goes into a temporary KVState and not the
        // user's.
        home.emplace();
        // The record starts as all zeros, so only the fields set below hold anything. Code under
        // test that begins to use another field needs it filled in here.
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(dpy);
        scr.no_focus_win = XCreateSimpleWindow(dpy, scr.root_win, -10, -10, 4, 4, 0, 0, 0);
        XMapWindow(dpy, scr.no_focus_win);
        // wScreenSaveState() writes the restart state under this atom, which the window manager's
        // own start-up would otherwise have interned.
        wAtoms.corvane_state = XInternAtom(dpy, "_CORVANE_STATE", False);
        wScreen = &scr;
        memset(&wPreferences, 0, sizeof wPreferences);
        // This screen record has neither a clip nor a dock, and the flags tell the saving code so.
        wPreferences.flags = WPREF_NOCLIP | WPREF_NODOCK;
        // The return value is the new workspace's index. The names given below rely on 0 and 1 in
        // that order.
        ASSERT_EQ(wCreateWorkspace(&scr), 0);
        ASSERT_EQ(wCreateWorkspace(&scr), 1);
        wRenameWorkspace(&scr, 0, "Mail");
        wRenameWorkspace(&scr, 1, "Code");
    }
    void TearDown() override
    {
        // No window manager tears this screen down, so the test frees what wCreateWorkspace() and
        // wRenameWorkspace() left: each name, each workspace, then the array.
        for (int i = 0; i < scr.workspace_count; i++) {
            free(scr.workspaces[i]->name);
            free(scr.workspaces[i]);
        }
        free(scr.workspaces);
        if (scr.session_state)
            PLRelease(scr.session_state);
        testkit::WmGlobalsTest::TearDown();
    }
    ManagedScreen scr;
    // Optional so that SetUp() can create it after the base fixture's own set-up.
    std::optional<testkit::TempHome> home;
};

struct EntryCase {
    const char *what;
    const char *entry; // the dictionary's entries besides Command
    bool started;
    // In the order of the struct: workspace, miniaturized, shaded, hidden, has_geometry, x, y,
    // width, height.
    SavedWindowState want;
    const char *warning; // printed, or null
};

TEST_F(SessionRecords, EntriesGiveTheStateOfTheStartedWindow)
{
    // What an entry without any usable setting gives: workspace -1 means that none was asked for.
    const SavedWindowState none = {-1, 0, 0, 0, 0, 0, 0, 0, 0};
    // A workspace number in an entry counts from 1 while the state counts from 0, so "Workspace =
    // 2" gives 1 and "Workspace = 0" gives none. Flags take words or numbers: "yes", "Y" and 7
    // give 1, "n" and 0 give 0. A geometry with a zero width or one past any screen is dropped
    // while the application is still started.
    const EntryCase cases[] = {
        {"flags and a geometry",
         "Name = a.A; Workspace = 2; Shaded = yes; Hidden = 7;"
         " Miniaturized = n; Geometry = \"200x100+10+20\";",
         true,
         {1, 0, 1, 1, 1, 10, 20, 200, 100},
         nullptr},
        {"the other geometry form",
         "Name = a.A; Geometry = \"10,20,200,100\";",
         true,
         {-1, 0, 0, 0, 1, 10, 20, 200, 100},
         nullptr},
        {"a zero width gives none", "Name = a.A; Geometry = \"0x100+10+20\";", true, none, nullptr},
        {"a workspace by name",
         "Name = a.A; Workspace = Code; Shaded = Y; Hidden = 0;",
         true,
         {1, 0, 1, 0, 0, 0, 0, 0, 0},
         nullptr},
        {"workspace 0 and an unknown name", "Name = a.A; Workspace = 0;", true, none, nullptr},
        {"a lone dot is no instance and an empty class", "Name = \".\";", true, none, nullptr},
        {"an unknown word warns", "Name = a.A; Shaded = maybe;", true, none,
         "can't convert \"maybe\" to boolean"},
        {"no name", "Workspace = 1;", false, none, nullptr},
        {"a name of another kind", "Name = (a);", false, none,
         "bad window name value in session state info"},
        {"a geometry past any screen", "Name = a.A; Geometry = \"99999x99999+0+0\";", true, none,
         nullptr},
    };
    int n = 0;
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A different command per case, "true 1", "true 2" and so on, so that a record can only be
        // matched by the case that launched it. The program does nothing and opens no window.
        std::string command = "true " + std::to_string(++n);
        std::string text = "{Applications = ({Command = \"" + command + "\"; " + c.entry + "});}";
        if (scr.session_state)
            PLRelease(scr.session_state);
        scr.session_state = PLGetProplistWithDescription(text.c_str());
        ASSERT_NE(scr.session_state, nullptr);
        testing::internal::CaptureStderr();
        wSessionRestoreState(&scr);
        std::string err = testing::internal::GetCapturedStderr();
        // Only the presence of an expected warning is tested; a case without one does not demand
        // silence.
        if (c.warning) {
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        }
        // The started command waits for its window by its command and names.
        PLSetStringCmpHook(nullptr);
        // The name is split again here, independently of the code under test, to ask for the
        // record with the same instance and class. The comparison hook is cleared first so that
        // this lookup uses the default string comparison.
        proplist_t name = at(PLGetArrayElement(at(scr.session_state, "Applications"), 0), "Name");
        char *instance = nullptr, *wclass = nullptr;
        if (name && PLIsString(name) && *PLGetString(name)) {
            std::string t = PLGetString(name);
            size_t dot = t.find('.');
            // "a.A" gives instance "a" and class "A". A leading dot gives a null instance and a
            // missing dot a null class, so "." becomes null and an empty string, as that case's
            // label says.
            instance = dot == 0 ? nullptr : strdup(t.substr(0, dot).c_str());
            wclass = dot == std::string::npos ? nullptr : strdup(t.substr(dot + 1).c_str());
        }
        // Taking the record removes it from the list and makes this test its owner, whether or not
        // the launched process has already ended.
        LaunchRecord *record = wLaunchRecordTake(command.c_str(), instance, wclass);
        free(instance);
        free(wclass);
        EXPECT_EQ(record != nullptr, c.started);
        if (record) {
            const SavedWindowState *got = wLaunchRecordState(record);
            ASSERT_NE(got, nullptr);
            // A byte comparison is valid because the struct is nine 32-bit integers without
            // padding. On a mismatch the fields are printed one by one.
            EXPECT_EQ(memcmp(got, &c.want, sizeof c.want), 0)
                << got->workspace << " " << got->miniaturized << " " << got->shaded << " "
                << got->hidden << " " << got->has_geometry << " " << got->x << "," << got->y << " "
                << got->width << "x" << got->height;
            wLaunchRecordFree(record);
        }
        // Holds for entries that were refused as well: nothing may be left waiting that the next
        // case could pick up.
        EXPECT_FALSE(wLaunchRecordsPending());
    }
}

TEST_F(SessionRecords, ClearedSessionLeavesTheFileAtTheNextSave)
{
    scr.current_workspace = 1;
    // The old Applications array holds one element, so the count of 0 below shows that saving the
    // session replaces the list and does not add to it.
    scr.session_state = PLGetProplistWithDescription("{Applications = (x); Menus = {};}");
    // Without windows the session is empty, and names the current workspace.
    wSessionSaveState(&scr);
    EXPECT_EQ(textAt(scr.session_state, {"Workspace"}), "Code");
    proplist_t apps = at(scr.session_state, "Applications");
    ASSERT_TRUE(apps && PLIsArray(apps));
    EXPECT_EQ(PLGetNumberOfElements(apps), 0u);
    // Saved sessions survive saves with SaveSessionOnExit off.
    ASSERT_TRUE(wScreenSaveState(&scr));
    std::string file = readFile(home->userDefaults("KVState"));
    // The file is searched as text, so these checks also depend on how the property list is
    // written out, including the spaces around the equals sign.
    EXPECT_NE(file.find("Workspace = Code"), std::string::npos) << file;
    EXPECT_NE(file.find("Applications = ()"), std::string::npos) << file;
    wSessionClearState(&scr);
    ASSERT_TRUE(wScreenSaveState(&scr));
    file = readFile(home->userDefaults("KVState"));
    EXPECT_EQ(file.find("Applications"), std::string::npos) << file;
    // The space and equals sign keep this from matching "Workspaces =", which must still be there:
    // the workspaces belong to the screen's state and stay when the session is cleared.
    EXPECT_EQ(file.find("Workspace ="), std::string::npos) << file;
    EXPECT_NE(file.find("Workspaces"), std::string::npos) << file;
}

} // namespace

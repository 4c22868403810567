// The panels on a real server, run by the window manager's own code on a
// screen set up in this process, with the dispatcher as the toolkit's hook
// as in the program: each panel opened, answered by XTEST keys and clicks
// from inside its nested loop, and closed with its result; the panel
// centred, holding the keyboard, framed as an internal window and gone
// without a trace once answered; the icon chooser's directories, its
// bare-name rule, its disabled OK and its error panels over bad files;
// the info and legal panels one at a time, raised and focused when shown
// again, moving with their frames and closed by their close buttons; the
// info panel's title as a picture or as plain text; composed keys in the
// input panel.
#include "testkit/capture.h"
#include "testkit/paneldriver.h"
#include "testkit/screenshot.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/framewin.h"
#include "client/window.h"
#include "config/options.h"
#include "config/preferences.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/xerror.h"
#include "panels/panels.h"
#include "toolkit/ostrel.h"
#include "toolkit/ostrelP.h"

namespace {

using testkit::PanelScript;

void initToolkitOnce()
{
    static bool done = false;
    if (done)
        return;
    static char name[] = "panels_test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    KVInitializeApplication("Corvane", &argc, argv);
    wCreateContexts();
    done = true;
}

// A small PPM picture of one colour.
std::string ppm(unsigned size, unsigned char r, unsigned char g, unsigned char b)
{
    std::string data = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n";
    for (unsigned i = 0; i < size * size; i++) {
        data += (char)r;
        data += (char)g;
        data += (char)b;
    }
    return data;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// X errors the window manager would not ignore (it ignores those of
// windows that went away), for the case to fail on.
std::vector<std::string> xErrors;
// Windows another client destroyed: until the news of it arrives, drawing
// into them fails, which is no fault of the panels.
std::set<XID> destroyedElsewhere;

int recordXError(Display *display, XErrorEvent *error)
{
    if (!wXErrorIsIgnored(error) && !destroyedElsewhere.count(error->resourceid)) {
        char text[256];
        XGetErrorText(display, error->error_code, text, sizeof text);
        char id[32];
        snprintf(id, sizeof id, " on 0x%lx", (unsigned long)error->resourceid);
        xErrors.push_back(std::string(text) + " in request " + std::to_string(error->request_code) +
                          id);
    }
    return 0;
}

class ManagerPanelTest : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        WmGlobalsTest::SetUp();
        xErrors.clear();
        destroyedElsewhere.clear();
        XSetErrorHandler(recordXError);
        home.emplace();
        internAtoms(dpy);
        initToolkitOnce();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        // The pointer starts where no panel will be, so that keys reach a
        // panel only through the focus.
        XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
        XSync(dpy, False);
    }
    void TearDown() override
    {
        if (scr && scr->defaults_timer)
            KVDeleteTimerHandler(scr->defaults_timer);
        if (scr)
            wOptionsReleaseScreen(scr);
        XSync(dpy, False);
        EXPECT_TRUE(xErrors.empty()) << xErrors.front();
        XSetErrorHandler(nullptr);
        WmGlobalsTest::TearDown();
    }
    ManagedScreen *init(const std::string &entries = "")
    {
        // The panels alone: no clip icon in the corner, whose name balloon
        // comes up when a closing panel leaves the pointer over it.
        std::ofstream(home->userDefaults("Corvane"))
            << "{DisableClip = YES; DisableDock = YES; " << entries << "}";
        scr = wScreenInit(DefaultScreen(dpy));
        wScreen = scr;
        KVHookEventHandler(wDispatchEvent);
        // A screen lives as long as the process, as in the program.
        static auto *screens = new std::vector<ManagedScreen *>;
        screens->push_back(scr);
        rootChildrenBefore = testkit::viewableChildren(dpy, DefaultRootWindow(dpy)).size();
        return scr;
    }

    // Runs the dispatcher and the toolkit's timers and idle work until cond
    // holds, at most timeoutMs.
    bool pumpUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            testkit::pumpEvents(dpy, 10, [](XEvent *ev) { KVHandleEvent(ev); });
        }
        return true;
    }

    // The internal windows the manager keeps.
    int internalWindows() const
    {
        int n = 0;
        for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->prev)
            n += (wwin->flags3 & WFLAG3_INTERNAL_WINDOW) != 0;
        return n;
    }
    // Nothing of any panel left: no toolkit window of the panel's instance,
    // no internal window, as many windows shown on the root as before.
    void expectNothingLeft(const std::string &instance)
    {
        XSync(dpy, False);
        EXPECT_TRUE(testkit::windowsOfInstance(dpy, instance).empty()) << instance;
        EXPECT_EQ(internalWindows(), 0);
        EXPECT_EQ(testkit::viewableChildren(dpy, DefaultRootWindow(dpy)).size(),
                  rootChildrenBefore);
    }

    // The plain window holding a panel's toolkit window, and the frame.
    Window plainOf(Window panel) { return testkit::parentOf(dpy, panel); }
    ClientWindow *managedOf(Window panel) { return wWindowFor(plainOf(panel)); }

    // The panel's frame is centred on the panel's size, the plain window
    // sits under its title bar with the input focus, the panel fills it.
    void expectCentredWithFocus(Window panel, int width, int height)
    {
        ClientWindow *wwin = managedOf(panel);
        ASSERT_NE(wwin, nullptr);
        EXPECT_TRUE(wwin->flags3 & WFLAG3_INTERNAL_WINDOW);
        Window frame = testkit::topLevelOf(dpy, panel);
        EXPECT_EQ(frame, wwin->frame->core->window);
        testkit::Geometry g;
        ASSERT_TRUE(testkit::geometryOf(dpy, frame, g));
        EXPECT_EQ(g.x, (scr->scr_width - width) / 2);
        EXPECT_EQ(g.y, (scr->scr_height - height) / 2);
        ASSERT_TRUE(testkit::geometryOf(dpy, plainOf(panel), g));
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, wwin->frame->top_width);
        ASSERT_TRUE(testkit::geometryOf(dpy, panel, g));
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, 0);
        EXPECT_EQ(g.width, (unsigned)width);
        EXPECT_EQ(g.height, (unsigned)height);
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        EXPECT_EQ(focus, plainOf(panel))
            << "focus on " << testkit::classInstance(dpy, focus) << " " << (void *)wWindowFor(focus)
            << " nofocus " << scr->no_focus_win << " focused " << (void *)scr->focused_window
            << " this " << (void *)wwin << " flags " << wwin->flags;
    }

    // The push buttons of an alert or input panel: the viewable children
    // of that height in the button row, from the right (the default first).
    std::vector<Window> buttonRow(Window panel, int y)
    {
        std::vector<std::pair<int, Window>> row;
        for (Window w : testkit::viewableChildren(dpy, panel)) {
            testkit::Geometry g;
            if (testkit::geometryOf(dpy, w, g) && g.y == y && g.height == 24)
                row.push_back({g.x, w});
        }
        std::sort(row.begin(), row.end(), [](auto &a, auto &b) { return a.first > b.first; });
        std::vector<Window> out;
        for (auto &p : row)
            out.push_back(p.second);
        return out;
    }

    std::optional<testkit::TempHome> home;
    ManagedScreen *scr = nullptr;
    size_t rootChildrenBefore = 0;
};

// ---- the message panel ----

enum Answer { PressReturn, PressEscape, ClickFirst, ClickSecond };

struct MessageCase {
    int type;
    size_t buttons;
    Answer answer;
    int result;
};

TEST_F(ManagerPanelTest, MessagePanelButtonsAndResultsOfEveryType)
{
    init();
    const MessageCase cases[] = {
        {WMP_NOTICE, 1, PressReturn, WAPR_OK},
        {WMP_ERROR, 1, ClickFirst, WAPR_OK},
        {WMP_WARNING, 1, PressReturn, WAPR_OK},
        {77, 1, ClickFirst, WAPR_OK},
        {WMP_OK_CANCEL, 2, PressReturn, WAPR_OK},
        {WMP_OK_CANCEL, 2, ClickFirst, WAPR_OK},
        {WMP_OK_CANCEL, 2, ClickSecond, WAPR_CANCEL},
        {WMP_OK_CANCEL, 2, PressEscape, WAPR_CANCEL},
        {WMP_EXIT_CANCEL, 2, ClickFirst, WAPR_EXIT},
        {WMP_EXIT_CANCEL, 2, PressReturn, WAPR_EXIT},
        {WMP_EXIT_CANCEL, 2, ClickSecond, WAPR_CANCEL},
        {WMP_EXIT_CANCEL, 2, PressEscape, WAPR_CANCEL},
        {WMP_YES_NO, 2, ClickFirst, WAPR_YES},
        {WMP_YES_NO, 2, PressReturn, WAPR_YES},
        {WMP_YES_NO, 2, ClickSecond, WAPR_NO},
        {WMP_YES_NO, 2, PressEscape, WAPR_NO},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", answer " + std::to_string(c.answer));
        Window panel = None;
        std::vector<Window> buttons;
        PanelScript script(dpy);
        script.then(
            "the message panel",
            [&] {
                return (panel = testkit::viewableOfInstance(dpy, "alertPanel")) != None &&
                       testkit::settled(dpy);
            },
            [&] {
                expectCentredWithFocus(panel, 400, 180);
                buttons = buttonRow(panel, 144);
                EXPECT_EQ(buttons.size(), c.buttons);
                if (c.type == WMP_YES_NO && c.answer == ClickFirst)
                    testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, panel), "message-panel");
                switch (c.answer) {
                case PressReturn:
                    testkit::tapKey(dpy, XK_Return);
                    break;
                case PressEscape:
                    testkit::tapKey(dpy, XK_Escape);
                    break;
                case ClickFirst:
                    testkit::clickAt(dpy, buttons.at(0), 10, 10);
                    break;
                case ClickSecond:
                    testkit::clickAt(dpy, buttons.at(1), 10, 10);
                    break;
                }
            });
        script.start();
        int result = wMessagePanel(scr, "Kill Application",
                                   "This will kill the application.\nAny unsaved changes will be "
                                   "lost.\nPlease confirm.",
                                   c.type);
        EXPECT_TRUE(script.finished()) << script.failure();
        EXPECT_EQ(result, c.result);
        expectNothingLeft("alertPanel");
        testkit::pointerTo(dpy, DefaultRootWindow(dpy), 2, 2);
    }
}

TEST_F(ManagerPanelTest, WithoutAToolkitScreenTheSecondButtonAnswers)
{
    ManagedScreen bare{};
    EXPECT_EQ(wMessagePanel(&bare, "Exit", "Exit window manager?", WMP_EXIT_CANCEL), WAPR_CANCEL);
    EXPECT_EQ(wMessagePanel(&bare, "Kill", "Kill?", WMP_YES_NO), WAPR_NO);
    EXPECT_EQ(wMessagePanel(&bare, "Note", "Note", WMP_NOTICE), WAPR_OK);
    EXPECT_EQ(wMessagePanel(nullptr, "Note", "Note", WMP_OK_CANCEL), WAPR_CANCEL);
    char *text = strdup("kept");
    EXPECT_EQ(wInputPanel(&bare, "Title", "Text", &text), 1);
    EXPECT_STREQ(text, "kept");
    free(text);
    char *file = strdup("x");
    free(file);
    EXPECT_EQ(wIconChooserPanel(&bare, &file), 0);
    EXPECT_EQ(file, nullptr);
    wShowInfoPanel(&bare);
    wShowLegalPanel(&bare);
}

// A panel whose window another client destroys ends its wait: the caller
// gets the safe answer and nothing is left.
TEST_F(ManagerPanelTest, APanelDestroyedFromOutsideAnswersTheSecondButton)
{
    init();
    Display *other = XOpenDisplay(server.display().c_str());
    ASSERT_NE(other, nullptr);
    Window panel = None;
    PanelScript script(dpy);
    script.then(
        "the message panel",
        [&] { return (panel = testkit::viewableOfInstance(dpy, "alertPanel")) != None; },
        [&] {
            std::vector<Window> tree = {plainOf(panel)};
            for (size_t i = 0; i < tree.size(); i++) {
                Window rootReturn, parent, *children = nullptr;
                unsigned count = 0;
                if (XQueryTree(dpy, tree[i], &rootReturn, &parent, &children, &count)) {
                    tree.insert(tree.end(), children, children + count);
                    XFree(children);
                }
            }
            destroyedElsewhere.insert(tree.begin(), tree.end());
            XDestroyWindow(other, plainOf(panel));
            XFlush(other);
        });
    script.start();
    EXPECT_EQ(wMessagePanel(scr, "Exit", "Exit window manager?", WMP_EXIT_CANCEL), WAPR_CANCEL);
    EXPECT_TRUE(script.finished()) << script.failure();
    XCloseDisplay(other);
    expectNothingLeft("alertPanel");
}

// The window that had the focus before the question has it again after.
TEST_F(ManagerPanelTest, AnAnsweredPanelGivesTheFocusBack)
{
    init();
    Display *other = XOpenDisplay(server.display().c_str());
    ASSERT_NE(other, nullptr);
    {
        testkit::ClientSpec spec;
        spec.x = 20;
        spec.y = 30;
        testkit::TestClient client(other, spec);
        client.map();
        XFlush(other);
        auto focusOn = [&](Window w) {
            Window focus;
            int revert;
            XGetInputFocus(dpy, &focus, &revert);
            return focus == w;
        };
        ASSERT_TRUE(pumpUntil([&] { return wWindowFor(client.window()) != nullptr; }));
        testkit::clickAt(dpy, client.window(), 10, 10);
        ASSERT_TRUE(pumpUntil([&] { return focusOn(client.window()); }));
        testkit::pointerTo(dpy, DefaultRootWindow(dpy), 2, 2);

        Window panel = None;
        PanelScript script(dpy);
        script.then(
            "the message panel",
            [&] { return (panel = testkit::viewableOfInstance(dpy, "alertPanel")) != None; },
            [&] {
                EXPECT_TRUE(focusOn(plainOf(panel)));
                testkit::tapKey(dpy, XK_Return);
            });
        script.start();
        EXPECT_EQ(wMessagePanel(scr, "Note", "Noted.", WMP_NOTICE), WAPR_OK);
        EXPECT_TRUE(script.finished()) << script.failure();
        EXPECT_TRUE(pumpUntil([&] { return focusOn(client.window()); }));
        client.destroy();
        XFlush(other);
        EXPECT_TRUE(pumpUntil([&] { return internalWindows() == 0 && !scr->focused_window; }));
    }
    XCloseDisplay(other);
}

// ---- the input panel ----

struct InputCase {
    const char *initial;
    std::string typed;
    Answer answer;
    int result;
    const char *text; // afterwards
};

TEST_F(ManagerPanelTest, InputPanelTakesTheTextOnlyOnOK)
{
    init();
    const InputCase cases[] = {
        {"abc", " de.f", PressReturn, 0, "abc de.f"}, {nullptr, "xyz", PressReturn, 0, "xyz"},
        {"keep", "", ClickFirst, 0, "keep"},          {"keep", "lost", PressEscape, 1, "keep"},
        {"keep", "lost", ClickSecond, 1, "keep"},     {nullptr, "lost", ClickSecond, 1, nullptr},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.typed + "', answer " + std::to_string(c.answer));
        char *text = c.initial ? strdup(c.initial) : nullptr;
        Window panel = None;
        PanelScript script(dpy);
        script.then(
            "the input panel",
            [&] {
                return (panel = testkit::viewableOfInstance(dpy, "inputPanel")) != None &&
                       testkit::settled(dpy);
            },
            [&] {
                expectCentredWithFocus(panel, 320, 160);
                if (c.answer == ClickFirst)
                    testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, panel), "input-panel");
                // The pointer is outside the panel: the keys reach the
                // text field through the focus.
                testkit::tapKey(dpy, XK_End);
                testkit::typeText(dpy, c.typed);
                std::vector<Window> buttons = buttonRow(panel, 124);
                EXPECT_EQ(buttons.size(), 2u);
                switch (c.answer) {
                case PressReturn:
                    testkit::tapKey(dpy, XK_Return);
                    break;
                case PressEscape:
                    testkit::tapKey(dpy, XK_Escape);
                    break;
                case ClickFirst:
                    testkit::clickAt(dpy, buttons.at(0), 10, 10);
                    break;
                case ClickSecond:
                    testkit::clickAt(dpy, buttons.at(1), 10, 10);
                    break;
                }
            });
        script.start();
        char *before = text;
        int result = wInputPanel(scr, "Run", "Type the command to run:", &text);
        EXPECT_TRUE(script.finished()) << script.failure();
        EXPECT_EQ(result, c.result);
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
        if (result == 1) {
            EXPECT_EQ(text, before); // the very same block
        }
        free(text);
        expectNothingLeft("inputPanel");
        testkit::pointerTo(dpy, DefaultRootWindow(dpy), 2, 2);
    }
}

// ---- the icon chooser ----

class IconChooserTest : public ManagerPanelTest {
  protected:
    void SetUp() override
    {
        ManagerPanelTest::SetUp();
        const std::string &h = home->home();
        for (const char *dir : {"/icons1", "/icons2", "/bad", "/gone", "/noaccess"})
            mkdir((h + dir).c_str(), 0755);
        writeFile(h + "/notadir", "");
        writeFile(h + "/icons1/a.ppm", ppm(8, 200, 0, 0));
        writeFile(h + "/icons1/b.ppm", ppm(8, 0, 200, 0));
        writeFile(h + "/icons2/a.ppm", ppm(8, 0, 0, 200));
        writeFile(h + "/icons2/c.ppm", ppm(8, 200, 200, 0));
        // Names that sort first and must not be listed: no read permission
        // at all, a FIFO, a link to a device; a subdirectory.
        writeFile(h + "/bad/0-unreadable.ppm", ppm(8, 1, 1, 1));
        chmod((h + "/bad/0-unreadable.ppm").c_str(), 0);
        mkfifo((h + "/bad/1-fifo.ppm").c_str(), 0644);
        symlink("/dev/zero", (h + "/bad/2-zero.ppm").c_str());
        mkdir((h + "/bad/3-subdir").c_str(), 0755);
        // Listed, and each fails to load: corrupt, a header of 30000 x
        // 30000 pixels, one that goes away before it is picked.
        writeFile(h + "/bad/corrupt.ppm", "P6\n8 8\n255\n\x01\x02");
        writeFile(h + "/bad/corrupt.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage!");
        writeFile(h + "/bad/huge.ppm", "P6\n30000 30000\n255\n" + std::string(64, '\x7f'));
        writeFile(h + "/bad/vanishing.ppm", ppm(8, 1, 2, 3));
        writeFile(h + "/bad/zz-good.ppm", ppm(8, 9, 9, 9));
        writeFile(h + "/gone/x.ppm", ppm(8, 5, 5, 5));
        // Not searchable: not offered (root may search any directory).
        chmod((h + "/noaccess").c_str(), 0644);
        std::string noaccess = geteuid() != 0 ? "\"~/noaccess\", " : "";
        init("IconPath = (\"~/icons1\", \"~/missing\", \"~/icons2\", \"~/notadir\", " + noaccess +
             "\"~/bad\", \"~/gone\");");
        KVFont *font = KVSystemFontOfSize(scr->wmscreen, 12);
        rowHeight = (int)KVFontHeight(font) + 1;
        KVReleaseFont(font);
    }
    void TearDown() override
    {
        chmod((home->home() + "/noaccess").c_str(), 0755);
        ManagerPanelTest::TearDown();
    }

    // The widgets of the chooser by their places.
    Window directoryList() { return testkit::childAt(dpy, panel, 10, 30, 200, 170); }
    Window iconList() { return testkit::childAt(dpy, panel, 215, 30, 140, 170); }
    Window okButton() { return testkit::childAt(dpy, panel, 360, 240, 80, 28); }
    Window cancelButton() { return testkit::childAt(dpy, panel, 270, 240, 80, 28); }
    void clickRow(Window list, int row)
    {
        testkit::clickAt(dpy, list, 60, 3 + row * rowHeight + rowHeight / 2);
    }

    // Black caption pixels of the OK button: none while it is disabled
    // (its caption is drawn dark grey then).
    int blackPixels(Window w)
    {
        XSync(dpy, False);
        testkit::Geometry g;
        if (!testkit::geometryOf(dpy, w, g))
            return -1;
        XImage *img = XGetImage(dpy, w, 4, 4, g.width - 8, g.height - 8, AllPlanes, ZPixmap);
        int n = 0;
        for (int y = 0; img && y < (int)g.height - 8; y++)
            for (int x = 0; x < (int)g.width - 8; x++)
                n += (XGetPixel(img, x, y) & 0xffffff) == 0;
        if (img)
            XDestroyImage(img);
        return n;
    }

    // Steps: wait for the chooser; select a directory row; wait until its
    // icon list has been painted.
    void waitChooser(PanelScript &script)
    {
        script.then(
            "the icon chooser",
            [&] { return (panel = testkit::viewableOfInstance(dpy, "iconChooser")) != None; },
            [&] { expectCentredWithFocus(panel, 450, 280); });
    }
    void pickDirectory(PanelScript &script, int row)
    {
        script.then(
            "the directory list", [&] { return directoryList() != None; },
            [this, row] { clickRow(directoryList(), row); });
    }
    void pickIcon(PanelScript &script, int row)
    {
        script.then(
            "the icon list", [&] { return iconList() != None; },
            [this, row] { clickRow(iconList(), row); });
    }
    // Waits for the error panel, checks its title and answers it.
    void answerError(PanelScript &script)
    {
        script.then(
            "the error panel",
            [&] { return (error = testkit::viewableOfInstance(dpy, "alertPanel")) != None; },
            [&] {
                errors++;
                testkit::tapKey(dpy, XK_Return);
            });
        script.then(
            "the error panel gone",
            [&] { return testkit::viewableOfInstance(dpy, "alertPanel") == None; },
            [&] {
                // The chooser stays, its OK disabled.
                EXPECT_NE(testkit::viewableOfInstance(dpy, "iconChooser"), None);
                EXPECT_EQ(blackPixels(okButton()), 0);
            });
    }
    void clickOK(PanelScript &script)
    {
        script.then(
            "OK enabled", [&] { return blackPixels(okButton()) > 0; },
            [&] { testkit::clickAt(dpy, okButton(), 20, 10); });
    }

    Window panel = None, error = None;
    int rowHeight = 0;
    int errors = 0;
};

struct ChoiceCase {
    const char *what;
    int directoryRow; // among the directories offered
    int iconRow;
    const char *file; // the result: a bare name, or a path below home
    bool bare;
};

// The directories offered are icons1, icons2, bad and gone (missing and
// noaccess are left out), in the IconPath order.
TEST_F(IconChooserTest, BareNameOnlyWhenTheSearchFindsThatVeryFile)
{
    const ChoiceCase cases[] = {
        {"first directory holding the name", 0, 0, "a.ppm", true},
        {"only directory holding the name", 1, 1, "c.ppm", true},
        {"a later directory holding the name", 1, 0, "/icons2/a.ppm", false},
        {"a name found nowhere else", 3, 0, "x.ppm", true},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        PanelScript script(dpy);
        waitChooser(script);
        script.then(
            "OK disabled before a picture loads", [&] { return okButton() != None; },
            [&] { EXPECT_EQ(blackPixels(okButton()), 0); });
        pickDirectory(script, c.directoryRow);
        pickIcon(script, c.iconRow);
        script.then(
            "OK enabled", [&] { return blackPixels(okButton()) > 0 && testkit::settled(dpy); },
            [&] {
                if (c.directoryRow == 0)
                    testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, panel), "icon-chooser");
                testkit::clickAt(dpy, okButton(), 20, 10);
            });
        script.start();
        char *file = nullptr;
        EXPECT_EQ(wIconChooserPanel(scr, &file), 1);
        EXPECT_TRUE(script.finished()) << script.failure();
        std::string expected = c.bare ? c.file : home->home() + c.file;
        EXPECT_STREQ(file, expected.c_str());
        free(file);
        expectNothingLeft("iconChooser");
    }
}

TEST_F(IconChooserTest, OKDisabledUntilAPictureLoadsAndCancelGivesNoFile)
{
    PanelScript script(dpy);
    waitChooser(script);
    // OK pressed while disabled does nothing; a directory picked after a
    // picture loaded disables it again; then Cancel.
    script.then(
        "OK", [&] { return okButton() != None; },
        [&] { testkit::clickAt(dpy, okButton(), 20, 10); });
    pickDirectory(script, 0);
    pickIcon(script, 1);
    script.then(
        "OK enabled", [&] { return blackPixels(okButton()) > 0; },
        [&] { clickRow(directoryList(), 1); });
    script.then(
        "OK disabled again", [&] { return blackPixels(okButton()) == 0; },
        [&] {
            testkit::clickAt(dpy, okButton(), 20, 10);
            testkit::clickAt(dpy, cancelButton(), 20, 10);
        });
    script.start();
    char *file = strdup("stale");
    free(file);
    EXPECT_EQ(wIconChooserPanel(scr, &file), 0);
    EXPECT_TRUE(script.finished()) << script.failure();
    EXPECT_EQ(file, nullptr);
    expectNothingLeft("iconChooser");
}

// Bad files: only readable regular files are listed; each that fails to
// load shows the error panel and the chooser stays open with OK disabled;
// a directory gone before it is picked shows its own error panel.
TEST_F(IconChooserTest, BadFilesShowTheErrorPanelAndTheChooserStays)
{
    std::string bad = home->home() + "/bad";
    PanelScript script(dpy);
    waitChooser(script);
    pickDirectory(script, 2);
    // Listed: corrupt.png, corrupt.ppm, huge.ppm, vanishing.ppm, zz-good.ppm.
    for (int row : {0, 1, 2}) {
        pickIcon(script, row);
        answerError(script);
    }
    script.then(
        "the icon list", [&] { return iconList() != None; },
        [&] {
            unlink((home->home() + "/bad/vanishing.ppm").c_str());
            clickRow(iconList(), 3);
        });
    answerError(script);
    pickIcon(script, 4);
    clickOK(script);
    script.start();
    char *file = nullptr;
    EXPECT_EQ(wIconChooserPanel(scr, &file), 1);
    EXPECT_TRUE(script.finished()) << script.failure();
    EXPECT_EQ(errors, 4);
    EXPECT_STREQ(file, "zz-good.ppm");
    free(file);
    expectNothingLeft("iconChooser");
    expectNothingLeft("alertPanel");

    // The directory goes after the chooser listed it.
    PanelScript again(dpy);
    waitChooser(again);
    again.then(
        "the directory list", [&] { return directoryList() != None; },
        [&] {
            std::string gone = home->home() + "/gone";
            unlink((gone + "/x.ppm").c_str());
            rmdir(gone.c_str());
            clickRow(directoryList(), 3);
        });
    answerError(again);
    again.then(
        "the chooser", [&] { return cancelButton() != None; },
        [&] { testkit::clickAt(dpy, cancelButton(), 20, 10); });
    again.start();
    EXPECT_EQ(wIconChooserPanel(scr, &file), 0);
    EXPECT_TRUE(again.finished()) << again.failure();
    EXPECT_EQ(errors, 5);
    expectNothingLeft("iconChooser");
}

// Keys that compose reach the manager's input panel as the character
// they make: the panel's keys come through the manager's dispatcher.
TEST_F(ManagerPanelTest, InputPanelTakesComposedCharacters)
{
    init();
    // dead_acute on a key code that has nothing
    int minCode, maxCode, perCode;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    KeySym *map = XGetKeyboardMapping(dpy, (KeyCode)minCode, maxCode - minCode + 1, &perCode);
    KeyCode dead = 0;
    for (int code = maxCode; code > minCode + 8 && !dead; code--) {
        bool empty = true;
        for (int column = 0; column < perCode; column++)
            empty = empty && map[(code - minCode) * perCode + column] == NoSymbol;
        if (empty)
            dead = (KeyCode)code;
    }
    XFree(map);
    ASSERT_NE(dead, 0);
    KeySym syms[2] = {XK_dead_acute, XK_dead_acute};
    XChangeKeyboardMapping(dpy, dead, 2, syms, 1);
    XSync(dpy, False);
    ASSERT_TRUE(pumpUntil([&] { return testkit::settled(dpy); }));

    char *text = strdup("caf");
    PanelScript script(dpy);
    script.then(
        "the input panel",
        [&] {
            return testkit::viewableOfInstance(dpy, "inputPanel") != None && testkit::settled(dpy);
        },
        [&] {
            XTestFakeKeyEvent(dpy, dead, True, 0);
            XTestFakeKeyEvent(dpy, dead, False, 0);
            testkit::tapKey(dpy, XK_e);
            testkit::tapKey(dpy, XK_Return);
        });
    script.start();
    EXPECT_EQ(wInputPanel(scr, "Name", "The name:", &text), 0);
    EXPECT_TRUE(script.finished()) << script.failure();
    EXPECT_STREQ(text, "caf\xC3\xA9");
    free(text);
    expectNothingLeft("inputPanel");
}

// ---- the info and legal panels ----

TEST_F(ManagerPanelTest, InfoAndLegalPanelsOneAtATimeRaisedAndFocusedWhenShownAgain)
{
    // The program's own logo, as installed.
    symlink((testkit::sourceDir() + "/data/Pixmaps").c_str(), (home->home() + "/pixmaps").c_str());
    std::ofstream(home->userDefaults("KVWindowAttributes"))
        << "{\"Logo.KVPanel\" = {Icon = \"corvane.xpm\";};}";
    init("IconPath = (\"~/pixmaps\");");
    ASSERT_NE(KVGetApplicationIconImage(scr->wmscreen), nullptr);
    wShowInfoPanel(scr);
    Window info = None, legal = None;
    ASSERT_TRUE(
        pumpUntil([&] { return (info = testkit::viewableOfInstance(dpy, "info")) != None; }));
    expectCentredWithFocus(info, 382, 230);
    // Its toolkit window names the program's icon in its hints.
    XWMHints *hints = XGetWMHints(dpy, info);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & IconPixmapHint);
    EXPECT_EQ(hints->icon_pixmap, KVGetPixmapXID(KVGetApplicationIconImage(scr->wmscreen)));
    XFree(hints);
    ASSERT_TRUE(pumpUntil([&] { return testkit::settled(dpy); }));
    testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, info), "info-panel");

    wShowLegalPanel(scr);
    ASSERT_TRUE(
        pumpUntil([&] { return (legal = testkit::viewableOfInstance(dpy, "legal")) != None; }));
    expectCentredWithFocus(legal, 420, 250);
    ASSERT_TRUE(pumpUntil([&] { return testkit::settled(dpy); }));
    testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, legal), "legal-panel");

    // Shown again: the same panel, above the other one, with the focus.
    wShowInfoPanel(scr);
    ASSERT_TRUE(pumpUntil([&] {
        std::vector<Window> top = testkit::viewableChildren(dpy, DefaultRootWindow(dpy));
        auto at = [&](Window w) { return std::find(top.begin(), top.end(), w) - top.begin(); };
        return at(testkit::topLevelOf(dpy, info)) > at(testkit::topLevelOf(dpy, legal));
    }));
    EXPECT_EQ(testkit::windowsOfInstance(dpy, "info").size(), 1u);
    EXPECT_EQ(testkit::viewableOfInstance(dpy, "info"), info);
    Window focus;
    int revert;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, plainOf(info));
    wShowLegalPanel(scr);
    EXPECT_EQ(testkit::windowsOfInstance(dpy, "legal").size(), 1u);

    // Each frame has its close button, which closes the panel: the legal
    // panel, on top again, first.
    for (Window panel : {legal, info}) {
        ClientWindow *wwin = managedOf(panel);
        ASSERT_NE(wwin, nullptr);
        CoreWindow *close = wwin->frame->right_button;
        ASSERT_NE(close, nullptr);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(dpy, close->window, &a));
        EXPECT_EQ(a.map_state, IsViewable);
        testkit::clickAt(dpy, close->window, 3, 3);
        std::string instance = panel == info ? "info" : "legal";
        EXPECT_TRUE(pumpUntil([&] { return testkit::windowsOfInstance(dpy, instance).empty(); }));
    }
    expectNothingLeft("info");
    expectNothingLeft("legal");

    // Once closed, showing it makes a new one.
    wShowInfoPanel(scr);
    EXPECT_TRUE(pumpUntil([&] { return testkit::viewableOfInstance(dpy, "info") != None; }));
    Window again = testkit::viewableOfInstance(dpy, "info");
    ClientWindow *wwin = managedOf(again);
    ASSERT_NE(wwin, nullptr);
    testkit::clickAt(dpy, wwin->frame->right_button->window, 3, 3);
    EXPECT_TRUE(pumpUntil([&] { return testkit::windowsOfInstance(dpy, "info").empty(); }));
    expectNothingLeft("info");
}

// The info panel's title: the name rendered as a picture, or, when the
// server has no font to render it with, the name as plain text in the bold
// system font, with a warning that says why.
TEST_F(ManagerPanelTest, InfoPanelTitleIsAPictureOrElsePlainText)
{
    init();
    int count = 0;
    char **saved = XGetFontPath(dpy, &count);
    std::vector<std::string> full(saved, saved + count);
    XFreeFontPath(saved);
    std::vector<std::string> bare; // the fixed-size fonts only: no Times
    for (const std::string &entry : full)
        if (entry.find("misc") != std::string::npos || entry == "built-ins")
            bare.push_back(entry);
    auto setPath = [&](const std::vector<std::string> &path) {
        std::vector<char *> list;
        for (const std::string &entry : path)
            list.push_back(const_cast<char *>(entry.c_str()));
        XSetFontPath(dpy, list.data(), (int)list.size());
        XSync(dpy, False);
    };

    struct {
        const char *name;
        const std::vector<std::string> &path;
        bool picture;
    } const cases[] = {
        {"with the title font: a picture", full, true},
        {"without it: plain text", bare, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setPath(c.path);
        int found = 0;
        char **names = XListFonts(dpy, "-*-times-bold-r-*-*-24-*", 1, &found);
        if (names)
            XFreeFontNames(names);
        ASSERT_EQ(found > 0, c.picture) << "the server's fonts are not as the case needs";

        testkit::OutputCapture capture;
        wShowInfoPanel(scr);
        Window info = None;
        ASSERT_TRUE(
            pumpUntil([&] { return (info = testkit::viewableOfInstance(dpy, "info")) != None; }));
        ASSERT_TRUE(pumpUntil([&] { return testkit::settled(dpy); }));
        std::string warnings = capture.finish();

        KVView *panel = W_GetViewForXWindow(dpy, info);
        ASSERT_NE(panel, nullptr);
        KVLabel *title = nullptr;
        for (KVView *v = panel->childrenList; v; v = v->nextSister)
            if (v->self && W_CLASS(v->self) == KVC_Label && v->pos.x == 120 && v->pos.y == 30)
                title = (KVLabel *)v->self;
        ASSERT_NE(title, nullptr);
        if (c.picture) {
            EXPECT_NE(title->image, nullptr);
            EXPECT_EQ(warnings.find("error doing image processing"), std::string::npos);
        } else {
            EXPECT_EQ(title->image, nullptr);
            ASSERT_NE(KVGetLabelText(title), nullptr);
            EXPECT_STREQ(KVGetLabelText(title), "Corvane");
            EXPECT_NE(title->font, nullptr); // its own font, not the normal one
            EXPECT_NE(warnings.find(
                          "warning: error doing image processing:could not load the title font"),
                      std::string::npos)
                << warnings;
            testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, info), "info-panel-plain-title");
        }
        // Either way something dark is painted in the title's place.
        XImage *image = XGetImage(dpy, title->view->window, 0, 0, 200, 30, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        int dark = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 200; x++)
                dark += (XGetPixel(image, x, y) & 0xFFFFFF) < 0x404040;
        XDestroyImage(image);
        EXPECT_GT(dark, 20);

        ClientWindow *wwin = managedOf(info);
        ASSERT_NE(wwin, nullptr);
        testkit::clickAt(dpy, wwin->frame->right_button->window, 3, 3);
        EXPECT_TRUE(pumpUntil([&] { return testkit::windowsOfInstance(dpy, "info").empty(); }));
        expectNothingLeft("info");
    }
    setPath(full);
}

// Dragging a panel's title bar moves the frame; the panel moves with it
// and stays at the top-left corner of its plain window.
TEST_F(ManagerPanelTest, APanelMovesWithItsFrame)
{
    init();
    wShowLegalPanel(scr);
    Window legal = None;
    ASSERT_TRUE(
        pumpUntil([&] { return (legal = testkit::viewableOfInstance(dpy, "legal")) != None; }));
    ClientWindow *wwin = managedOf(legal);
    ASSERT_NE(wwin, nullptr);
    int x0, y0;
    testkit::rootPosition(dpy, legal, 0, 0, x0, y0);
    Window title = wwin->frame->titlebar->window;
    int rx, ry;
    testkit::rootPosition(dpy, title, 40, 5, rx, ry);
    XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    for (int step = 1; step <= 5; step++)
        XTestFakeMotionEvent(dpy, -1, rx - 10 * step, ry + 6 * step, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
    int x1 = x0, y1 = y0;
    EXPECT_TRUE(pumpUntil([&] {
        testkit::rootPosition(dpy, legal, 0, 0, x1, y1);
        return x1 == x0 - 50 && y1 == y0 + 30;
    })) << x1 - x0
        << "," << y1 - y0;
    testkit::Geometry g;
    ASSERT_TRUE(testkit::geometryOf(dpy, legal, g));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    testkit::clickAt(dpy, wwin->frame->right_button->window, 3, 3);
    EXPECT_TRUE(pumpUntil([&] { return testkit::windowsOfInstance(dpy, "legal").empty(); }));
    expectNothingLeft("legal");
}

} // namespace

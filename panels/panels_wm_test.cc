// The panels of the real window manager, driven by XTEST: "Kill" from a
// window's menu asks on the message panel; Yes, by click or Return, kills
// the client, No, by click or Escape, leaves it; the root menu's EXIT asks
// before it ends the program, and so does SHUTDOWN, which also closes
// the clients; its %a asks for the arguments on the input
// panel, its INFO_PANEL and LEGAL_PANEL show one panel each that the
// frame's close button closes. Every panel is gone once answered.
#include "testkit/paneldriver.h"
#include "testkit/screenshot.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A client in a process of its own, so that the window manager may kill
// it: it maps one window, tells its id through a pipe and waits; it ends
// when its connection goes.
class Victim {
  public:
    explicit Victim(const std::string &display)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            XSetIOErrorHandler([](Display *) -> int { _exit(3); });
            Display *d = XOpenDisplay(display.c_str());
            if (!d)
                _exit(2);
            Window w =
                XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 300, 150, 0, 0, 0xffffff);
            XStoreName(d, w, "victim");
            XSizeHints hints{};
            hints.flags = USPosition;
            hints.x = 100;
            hints.y = 100;
            XSetWMNormalHints(d, w, &hints);
            XMapWindow(d, w);
            XSync(d, False);
            if (write(fds[1], &w, sizeof w) != (ssize_t)sizeof w)
                _exit(2);
            for (;;) {
                XEvent event;
                XNextEvent(d, &event);
            }
        }
        close(fds[1]);
        if (pid_ > 0 && read(fds[0], &window_, sizeof window_) != (ssize_t)sizeof window_)
            window_ = None;
        close(fds[0]);
    }
    ~Victim()
    {
        if (pid_ > 0 && !ended(0)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Window window() const { return window_; }
    // True once the process has ended, waiting at most timeoutMs.
    bool ended(int timeoutMs)
    {
        if (status_ >= 0)
            return true;
        return testkit::waitFor(
            [&] {
                int status;
                if (waitpid(pid_, &status, WNOHANG) != pid_)
                    return false;
                status_ = status;
                return true;
            },
            timeoutMs);
    }

  private:
    pid_t pid_ = -1;
    Window window_ = None;
    int status_ = -1;
};

class KillQuestion : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
    }
    void settle() { ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err(); }

    // The window manager's mapped top levels that hold no client: menus.
    std::vector<Window> menus()
    {
        std::vector<Window> out;
        for (Window w : testkit::rootChildren(dpy)) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
                !a.override_redirect || a.c_class != InputOutput)
                continue;
            bool client = false;
            std::vector<Window> children = testkit::viewableChildren(dpy, w);
            for (Window child : children) {
                std::vector<Window> panels;
                testkit::findByInstance(dpy, child, "alertPanel", 0, panels);
                client = client || testkit::wmStateOf(dpy, child) >= 0 || !panels.empty();
            }
            if (!client && !children.empty())
                out.push_back(w);
        }
        return out;
    }
};

enum class Answer { ClickYes, ClickNo, Return, Escape };

struct KillCase {
    const char *what;
    Answer answer;
    bool killed;
};

TEST_F(KillQuestion, AnsweredOnTheMessagePanel)
{
    ASSERT_TRUE(startWith());
    const KillCase cases[] = {
        {"No clicked", Answer::ClickNo, false},
        {"Escape", Answer::Escape, false},
        {"Return", Answer::Return, true},
        {"Yes clicked", Answer::ClickYes, true},
    };
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.what);
        Victim victim(server.display());
        Window w = victim.window();
        ASSERT_NE(w, None);
        ASSERT_TRUE(testkit::waitManaged(dpy, w));
        settle();
        int t = testkit::titleHeightOf(dpy, w);
        testkit::Geometry f;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, w, f));

        // Button 3 on the title bar opens the window menu; "Kill" is its
        // tenth entry, each row the title height less two.
        XTestFakeMotionEvent(dpy, -1, f.x + 100, f.y + t / 2, 0);
        XTestFakeButtonEvent(dpy, 3, True, 0);
        XSync(dpy, False);
        std::vector<Window> seen;
        ASSERT_TRUE(testkit::waitFor([&] { return (seen = menus()).size() == 1; }));
        int mx, my;
        testkit::rootPositionOf(dpy, seen[0], mx, my);
        XTestFakeMotionEvent(dpy, -1, mx + 10, my + 9 * (t - 2) + (t - 2) / 2, 0);
        XTestFakeButtonEvent(dpy, 3, False, 0);
        XSync(dpy, False);

        Window panel = None;
        ASSERT_TRUE(testkit::waitFor(
            [&] { return (panel = testkit::viewableOfInstance(dpy, "alertPanel")) != None; }));
        settle();
        // The question has the keyboard; the pointer is away from it.
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        EXPECT_EQ(focus, testkit::parentOf(dpy, panel));
        XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
        std::vector<std::pair<int, Window>> row;
        for (Window b : testkit::viewableChildren(dpy, panel)) {
            testkit::Geometry g;
            if (testkit::geometryOf(dpy, b, g) && g.y == 144 && g.height == 24)
                row.push_back({-g.x, b});
        }
        std::sort(row.begin(), row.end());
        ASSERT_EQ(row.size(), 2u);
        if (c.answer == Answer::ClickYes)
            testkit::saveScreenshot(dpy, testkit::topLevelOf(dpy, panel), "kill-question");
        switch (c.answer) {
        case Answer::ClickYes:
            testkit::clickAt(dpy, row[0].second, 10, 10);
            break;
        case Answer::ClickNo:
            testkit::clickAt(dpy, row[1].second, 10, 10);
            break;
        case Answer::Return:
            testkit::tapKey(dpy, XK_Return);
            break;
        case Answer::Escape:
            testkit::tapKey(dpy, XK_Escape);
            break;
        }
        XSync(dpy, False);
        settle();
        EXPECT_TRUE(testkit::waitFor(
            [&] { return testkit::windowsOfInstance(dpy, "alertPanel").empty(); }));
        if (c.killed) {
            EXPECT_TRUE(victim.ended(5000));
            EXPECT_TRUE(testkit::waitFor([&] { return testkit::parentOf(dpy, w) == None; }));
        } else {
            EXPECT_FALSE(victim.ended(0));
            EXPECT_NE(testkit::topLevelOf(dpy, w), w); // still framed
        }
        settle();
    }
}

// The root menu's commands, reached by their shortcuts.
class RootMenuPanels : public KillQuestion {
  protected:
    void press(KeySym sym) { testkit::tapKey(dpy, sym); }
    bool startWithMenu(const std::string &made)
    {
        writeUserDefaults("KVRootMenu", "(Top, (Info, SHORTCUT, F5, INFO_PANEL), "
                                        "(Legal, SHORTCUT, F6, LEGAL_PANEL), "
                                        "(Make, SHORTCUT, F7, EXEC, \"touch " +
                                            made +
                                            "/%a\"), "
                                            "(Quit, SHORTCUT, F8, EXIT), "
                                            "(Shutdown, SHORTCUT, F9, SHUTDOWN))");
        return startWith();
    }
    void asksBeforeEnding(KeySym key, bool closesClients);
    Window waitPanel(const char *instance)
    {
        Window panel = None;
        testkit::waitFor(
            [&] { return (panel = testkit::viewableOfInstance(dpy, instance)) != None; });
        return panel;
    }
    testkit::TempDir files;
};

TEST_F(RootMenuPanels, InfoAndLegalPanelsOnceEachAndClosedByTheirFrames)
{
    ASSERT_TRUE(startWithMenu(files.path()));
    XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
    for (auto [key, instance] : {std::pair{XK_F5, "info"}, std::pair{XK_F6, "legal"}}) {
        SCOPED_TRACE(instance);
        press(key);
        Window panel = waitPanel(instance);
        ASSERT_NE(panel, None);
        settle();
        press(key);
        settle();
        EXPECT_EQ(testkit::windowsOfInstance(dpy, instance).size(), 1u);
        // The close button sits at the right end of the title bar.
        Window frame = testkit::topLevelOf(dpy, panel);
        testkit::Geometry f, plain;
        ASSERT_TRUE(testkit::geometryOf(dpy, frame, f));
        ASSERT_TRUE(testkit::geometryOf(dpy, testkit::parentOf(dpy, panel), plain));
        XTestFakeMotionEvent(dpy, -1, f.x + (int)f.width - plain.y / 2, f.y + plain.y / 2, 0);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
        EXPECT_TRUE(
            testkit::waitFor([&] { return testkit::windowsOfInstance(dpy, instance).empty(); }));
        settle();
    }
}

TEST_F(RootMenuPanels, ArgumentsAskedOnTheInputPanel)
{
    ASSERT_TRUE(startWithMenu(files.path()));
    XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
    press(XK_F7);
    Window panel = waitPanel("inputPanel");
    ASSERT_NE(panel, None);
    settle();
    testkit::typeText(dpy, "made");
    press(XK_Return);
    EXPECT_TRUE(testkit::waitFor(
        [&] { return access((files.path() + "/made").c_str(), F_OK) == 0; }, 10000));
    EXPECT_TRUE(
        testkit::waitFor([&] { return testkit::windowsOfInstance(dpy, "inputPanel").empty(); }));
}

// EXIT and SHUTDOWN ask on the message panel first: Escape keeps the
// program and its clients, Return ends the program; SHUTDOWN closes the
// clients as it goes, EXIT gives them back to the root.
void RootMenuPanels::asksBeforeEnding(KeySym key, bool closesClients)
{
    ASSERT_TRUE(startWithMenu(files.path()));
    Victim victim(server.display());
    ASSERT_NE(victim.window(), None);
    ASSERT_TRUE(testkit::waitManaged(dpy, victim.window()));
    XTestFakeMotionEvent(dpy, -1, 2, 2, 0);
    press(key);
    ASSERT_NE(waitPanel("alertPanel"), None);
    settle();
    press(XK_Escape);
    settle();
    EXPECT_TRUE(testkit::windowsOfInstance(dpy, "alertPanel").empty());
    EXPECT_TRUE(wm.running());
    EXPECT_FALSE(victim.ended(0));
    press(key);
    ASSERT_NE(waitPanel("alertPanel"), None);
    settle();
    press(XK_Return);
    EXPECT_EQ(wm.wait(10000), 0);
    if (closesClients) {
        EXPECT_TRUE(victim.ended(5000));
    } else {
        EXPECT_FALSE(victim.ended(0));
        EXPECT_EQ(testkit::parentOf(dpy, victim.window()), DefaultRootWindow(dpy));
    }
}

TEST_F(RootMenuPanels, ExitAsksFirst)
{
    asksBeforeEnding(XK_F8, false);
}

TEST_F(RootMenuPanels, ShutdownAsksFirstAndClosesTheClients)
{
    asksBeforeEnding(XK_F9, true);
}

} // namespace

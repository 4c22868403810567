// Start-up and exit pieces that stand alone: the dead-process stack and
// the death handlers, the lock combinations of grabs (also as the server
// sees them), and restarting or aborting in a child process.
#include "testkit/capture.h"
#include "testkit/paneldriver.h"
#include "testkit/testkit.h"
#include "testkit/wmclients.h"
#include "testkit/wmglobals.h"

#include <X11/keysym.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/startup.h"
#include "menus/workspace.h"
#include "platform/proplist/proplist.h"
#include "toolkit/ostrel.h"

namespace {

// One invocation of a death handler, kept as the dispatcher delivered it, so that the tests can
// compare order as well as values.
struct Call {
    pid_t pid;
    unsigned status;
    void *data;
};
// At file scope because a death handler is a plain function pointer and cannot carry the fixture
// with it.
std::vector<Call> calls;

// The callback the tests register. It appends to calls, so the index of an entry is its place in
// the calling order, and data tells apart two handlers of one pid.
void record(pid_t pid, unsigned status, void *data)
{
    calls.push_back({pid, status, data});
}

// The dead-process stack and the handler list belong to the process, not to a test, so the fixture
// empties both around each case.
class DeadProcesses : public ::testing::Test {
  protected:
    void SetUp() override
    {
        calls.clear();
        wProcessDeadProcesses(); // an empty stack from earlier cases
    }
    void TearDown() override
    {
        // Handlers go before the stack is drained, so that a leftover entry cannot reach a
        // callback whose data points at locals of the finished test body. The list may still hold
        // handlers the dispatcher has already called and deleted; deleting those again is ignored
        // because they are no longer registered.
        for (DeathHandler *h : handlers)
            wDeleteDeathHandler(h);
        wProcessDeadProcesses();
    }
    // Registers record for pid and remembers the handler for TearDown, so a test need not delete
    // handlers whose child never dies.
    DeathHandler *add(pid_t pid, void *data)
    {
        DeathHandler *h = wAddDeathHandler(pid, record, data);
        handlers.push_back(h);
        return h;
    }
    std::vector<DeathHandler *> handlers;
};

TEST_F(DeadProcesses, FullStackDropsTheEntryWithOneWarning)
{
    // Pids 1000 to 1126 fill all 127 places; the next push, 5000, must be refused and leave the
    // count at 127.
    for (int i = 0; i < WDEAD_STACK_SIZE; i++)
        ASSERT_TRUE(wPushDeadProcess(1000 + i, 0));
    EXPECT_FALSE(wPushDeadProcess(5000, 3));
    EXPECT_EQ(wDeadProcessCount(), WDEAD_STACK_SIZE);

    // Capturing starts after the refused push, so the single line must come from the dispatcher,
    // which reports the overflow in place of the push that may run in a signal handler.
    testkit::OutputCapture capture;
    wProcessDeadProcesses();
    std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" warning: stack overflow: too many dead processes"), std::string::npos)
        << lines[0];
    // Without a death handler the whole stack is simply emptied.
    EXPECT_EQ(wDeadProcessCount(), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DeadProcesses, HandlersHearTheirChildOnceNewestPopFirst)
{
    // Only the addresses of these matter: each marks one handler.
    int a = 0, b = 0, c = 0;
    add(11, &a);
    add(12, &b);
    add(11, &c); // a second listener of the same child
    // No child 99 dies in the first round, so this handler must survive it and answer in the
    // second.
    DeathHandler *other = add(99, nullptr);

    wPushDeadProcess(11, 7);
    // 255 is the largest status an unsigned char holds; it has to arrive as 255 and not as a
    // sign-extended negative value.
    wPushDeadProcess(12, 255);
    wProcessDeadProcesses();
    EXPECT_EQ(wDeadProcessCount(), 0);

    // 12 was pushed last and is popped first; of 11's handlers the newest
    // comes first in the list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].pid, 12);
    EXPECT_EQ(calls[0].status, 255u);
    EXPECT_EQ(calls[0].data, &b);
    EXPECT_EQ(calls[1].pid, 11);
    EXPECT_EQ(calls[1].status, 7u);
    EXPECT_EQ(calls[1].data, &c);
    EXPECT_EQ(calls[2].data, &a);

    // The called handlers are gone; the unrelated one stays.
    calls.clear();
    // Both handlers of 11 were deleted after their call, so this second death of 11 is heard by
    // nobody and only 99 adds an entry.
    wPushDeadProcess(11, 0);
    wPushDeadProcess(99, 1);
    wProcessDeadProcesses();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pid, 99);
    (void)other;
}

// Reached by deleteVictim through this variable, which leaves client_data null as the mark of the
// deleting callback.
DeathHandler *victim;
void deleteVictim(pid_t pid, unsigned status, void *data)
{
    record(pid, status, data);
    wDeleteDeathHandler(victim);
}

TEST_F(DeadProcesses, CallbackMayDeleteAnotherHandlerOfTheSameChild)
{
    int later = 0;
    victim = add(21, &later);
    // Added after the victim and therefore ahead of it in the newest-first list, so it runs while
    // the victim is still waiting. The dispatcher must not go on to a successor it noted before
    // the callback, since that handler may be gone by then. This one is not put in handlers
    // because the dispatcher deletes it after the call.
    DeathHandler *first = wAddDeathHandler(21, deleteVictim, nullptr);
    wPushDeadProcess(21, 0);
    wProcessDeadProcesses();
    ASSERT_EQ(calls.size(), 1u); // the victim was deleted before its turn
    EXPECT_EQ(calls[0].data, nullptr);
    (void)first;
}

TEST_F(DeadProcesses, DeletingAnUnknownHandlerIsIgnored)
{
    // Lives on the stack and was never registered, so the deletion has to look it up in the list
    // and neither unlink nor free it. The one recorded call afterwards comes from the real handler
    // of the same pid.
    DeathHandler stray{record, 5, nullptr, nullptr};
    wDeleteDeathHandler(&stray);
    add(5, nullptr);
    wPushDeadProcess(5, 0);
    wProcessDeadProcesses();
    EXPECT_EQ(calls.size(), 1u);
}

// ---- lock combinations ----

TEST(LockCombinations, EveryCombinationOfTheMappedLocks)
{
    // The expected lists are in the order the function writes them: first the combinations without
    // LockMask, then the same ones with it. Two mapped locks give 3 + 3 = 6, one gives 1 + 1 = 2.
    // LockMask alone never appears because the caller places that grab, and AnyModifier already
    // covers every combination, so it adds none.
    struct {
        const char *what;
        unsigned num, scroll, modifiers;
        std::vector<unsigned> expected;
    } const cases[] = {
        {"both locks mapped",
         Mod2Mask,
         Mod5Mask,
         Mod1Mask,
         {Mod1Mask | Mod2Mask, Mod1Mask | Mod5Mask, Mod1Mask | Mod2Mask | Mod5Mask,
          Mod1Mask | Mod2Mask | LockMask, Mod1Mask | Mod5Mask | LockMask,
          Mod1Mask | Mod2Mask | Mod5Mask | LockMask}},
        {"no Scroll_Lock",
         Mod2Mask,
         0,
         ControlMask,
         {ControlMask | Mod2Mask, ControlMask | Mod2Mask | LockMask}},
        {"no Num_Lock", 0, Mod3Mask, 0, {Mod3Mask, Mod3Mask | LockMask}},
        {"no lock keys", 0, 0, Mod1Mask, {}},
        {"any modifier", Mod2Mask, Mod5Mask, AnyModifier, {}},
    };
    for (const auto &c : cases) {
        NumLockMask = c.num;
        ScrollLockMask = c.scroll;
        unsigned out[6] = {};
        int n = wLockCombinations(c.modifiers, out);
        // Building the vector from the first n entries checks the returned count together with the
        // values and their order.
        EXPECT_EQ(std::vector<unsigned>(out, out + n), c.expected) << c.what;
    }
    // The masks are globals, so they are cleared to keep later tests from inheriting the last
    // case.
    NumLockMask = ScrollLockMask = 0;
}

class LockGrabs : public testkit::WmGlobalsTest {};

// Error code of the latest failed request; 0 means that none failed.
int grabError = 0;
// Stands in for Xlib's default handler, which would end the test process on the BadAccess a
// refused grab raises. Xlib ignores the return value.
int catchError(Display *, XErrorEvent *e)
{
    grabError = e->error_code;
    return 0;
}

// Whether another client may grab the combination: it may not while ours
// holds it.
bool otherMayGrabKey(Display *other, Window w, int keycode, unsigned modifiers)
{
    grabError = 0;
    XSetErrorHandler(catchError);
    XGrabKey(other, keycode, modifiers, w, False, GrabModeAsync, GrabModeAsync);
    // A grab request has no reply, so a refusal arrives later as an error event. The round trip
    // brings it in while catchError is still installed.
    XSync(other, False);
    // Takes the probe's own grab away again so that it cannot disturb the next probe. After a
    // refusal it changes nothing, as a client can only release its own grabs.
    XUngrabKey(other, keycode, modifiers, w);
    XSync(other, False);
    // Null puts Xlib's default handler back, so an unexpected error elsewhere is not swallowed.
    XSetErrorHandler(nullptr);
    return grabError == 0;
}

// The same probe for a button: a refused grab means that another client holds exactly this
// combination on w.
bool otherMayGrabButton(Display *other, Window w, unsigned button, unsigned modifiers)
{
    grabError = 0;
    XSetErrorHandler(catchError);
    XGrabButton(other, button, modifiers, w, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                None, None);
    XSync(other, False);
    XUngrabButton(other, button, modifiers, w);
    XSync(other, False);
    XSetErrorHandler(nullptr);
    return grabError == 0;
}

TEST_F(LockGrabs, ServerHoldsEachCombination)
{
    // The fixture's connection plays the window manager.
    NumLockMask = Mod2Mask;
    ScrollLockMask = Mod5Mask;
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    Window w = XCreateSimpleWindow(this->dpy, DefaultRootWindow(this->dpy), 0, 0, 50, 50, 0, 0, 0);
    int key = XKeysymToKeycode(this->dpy, XK_F5);

    wGrabKeyAllLocks(key, Mod1Mask, w, False, GrabModeAsync, GrabModeAsync);
    // The two connections are not ordered against each other. Without this round trip the probe
    // could reach the server before the grabs do and succeed wrongly.
    XSync(this->dpy, False);
    EXPECT_FALSE(otherMayGrabKey(other, w, key, Mod1Mask | Mod2Mask));
    EXPECT_FALSE(otherMayGrabKey(other, w, key, Mod1Mask | Mod2Mask | Mod5Mask | LockMask));
    // The plain grab is the caller's.
    EXPECT_TRUE(otherMayGrabKey(other, w, key, Mod1Mask));

    wGrabButtonAllLocks(Button1, ControlMask, w, False, ButtonPressMask, GrabModeAsync,
                        GrabModeAsync, None, None);
    XSync(this->dpy, False);
    EXPECT_FALSE(otherMayGrabButton(other, w, Button1, ControlMask | Mod5Mask | LockMask));
    wUngrabButtonAllLocks(Button1, ControlMask, w);
    XSync(this->dpy, False);
    // The combination refused just before is free now, which shows that the ungrab also removes
    // the extra grabs.
    EXPECT_TRUE(otherMayGrabButton(other, w, Button1, ControlMask | Mod5Mask | LockMask));

    XCloseDisplay(other);
}

// ---- restart and abort, each in a child process ----

// Runs body, which must end the process itself, in a child; its exit
// status, or 128 + signal (200 when body returned).
int inChild(const std::function<void()> &body)
{
    return testkit::inChild(body, {.statusOnReturn = 200}).status;
}

// Whatever wRestart ends up running leaves its mark in the file "ran", which the parent reads
// after the child has ended.
class Restart : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The script writes its argument count and then each argument, every one followed by a
        // bar. The count and the bars expose empty words: "fakewm -f  rc" must give "2|-f|rc|",
        // while a split at each single space would give "3|-f||rc|".
        dir.write("bin/fakewm",
                  "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + dir.path() + "/ran\"\n");
        chmod((dir.path() + "/bin/fakewm").c_str(), 0755);
        // The temporary directory comes first so that the bare name fakewm is found there; the
        // system directories remain for the shell.
        path.emplace("PATH", (dir.path() + "/bin:/usr/bin:/bin").c_str());
    }
    std::string ran() const { return dir.read("ran"); }
    // The program itself, as a shell command that leaves its mark.
    void setSelf()
    {
        // The command text and the argument array are members because wArgv points into them and
        // they must outlive this function.
        self = "printf self > \"" + dir.path() + "/ran\"";
        selfArgv = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), self.data(), nullptr};
        // Counts the three words only; the null that ends the array for exec is not included.
        wArgc = 3;
        wArgv = selfArgv.data();
    }
    testkit::TempDir dir;
    std::optional<testkit::ScopedEnv> path;
    std::string self;
    std::vector<char *> selfArgv;
};

TEST_F(Restart, SplitsTheManagerAtRunsOfSpaces)
{
    setSelf();
    // Status 0 is that of the program that took over; 200 would mean that wRestart had returned.
    EXPECT_EQ(inChild([] { wRestart("fakewm -f  rc"); }), 0);
    EXPECT_EQ(ran(), "2|-f|rc|");
}

TEST_F(Restart, AtMostFifteenWords)
{
    setSelf();
    // Fifteen words are the program and 14 arguments, so 15, 16 and 17 are dropped and the script
    // counts 14.
    EXPECT_EQ(inChild([] { wRestart("fakewm 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"); }), 0);
    EXPECT_EQ(ran(), "14|1|2|3|4|5|6|7|8|9|10|11|12|13|14|");
}

TEST_F(Restart, FallsBackToItself)
{
    setSelf();
    EXPECT_EQ(inChild([] { wRestart("no-such-window-manager -f rc"); }), 0);
    EXPECT_EQ(ran(), "self");
    EXPECT_EQ(inChild([] { wRestart(nullptr); }), 0);
    EXPECT_EQ(ran(), "self");
    EXPECT_EQ(inChild([] { wRestart(""); }), 0);
}

TEST_F(Restart, FailsWithStatus255WhenNothingRuns)
{
    // Neither the manager nor the program itself exists, so both attempts fail and wRestart has to
    // end the process on its own.
    char *argv[] = {const_cast<char *>("/no/such/corvane"), nullptr};
    wArgc = 1;
    wArgv = argv;
    testkit::ChildResult child =
        testkit::inChild([] { wRestart("no-such-window-manager"); }, {.statusOnReturn = 200});
    EXPECT_EQ(child.status, 255);
    EXPECT_NE(child.err.find(" fatal error: Restart failed!!!"), std::string::npos);
}

TEST(Abort, ExitsWithOneOrDumpsCore)
{
    ProgName = "corvane";
    testkit::ChildResult child = testkit::inChild([] { wAbort(false); }, {.statusOnReturn = 200});
    EXPECT_EQ(child.status, 1);
    std::string text = child.err;
    EXPECT_NE(text.find("corvane aborted.\n"), std::string::npos) << text;
    EXPECT_EQ(inChild([] {
                  // A core limit of zero lets the abort signal end the child without leaving a
                  // core file, and setting it in the child spares the test process.
                  struct rlimit none = {0, 0};
                  setrlimit(RLIMIT_CORE, &none);
                  wAbort(true);
              }),
              128 + SIGABRT);
}

} // namespace

// ---- the EXIT, SHUTDOWN and RESTART commands ----

namespace {

// Most commands here end their process, so they run in a child, and the parent then looks at what
// they left behind: the property on the root window and the state file in the temporary home.
class ExitCommands : public testkit::WmGlobalsTest {
  protected:
    // A screen record for a connection of its own (one per process): the
    // window manager's globals point at it instead of the fixture's.
    void useOwnConnection()
    {
        own = XOpenDisplay(server.display().c_str());
        ::dpy = own;
        // Everything not filled in below stays zero or null, including the toolkit screen, whose
        // absence makes the question count as cancelled.
        memset(&scr, 0, sizeof scr);
        scr.root_win = DefaultRootWindow(own);
        scr.root_colormap = DefaultColormap(own, DefaultScreen(own));
        // This single workspace named Desk is what the saved state is later searched for.
        scr.workspace_count = 1;
        desk.name = const_cast<char *>("Desk");
        scr.workspaces = desks;
        internAtoms(own);
        wScreen = &scr;
    }
    void TearDown() override
    {
        // Null in the parent when only a child opened the connection, because the child's
        // assignment does not reach the parent's memory.
        if (own)
            XCloseDisplay(own);
        own = nullptr;
        testkit::WmGlobalsTest::TearDown();
    }
    // Asks through the fixture's connection, not own, so it also works after the child that set
    // the property has gone.
    bool rootHas(const char *name)
    {
        Atom type;
        int format;
        std::vector<unsigned char> bytes;
        return testkit::getProperty(dpy, DefaultRootWindow(dpy), name, type, format, bytes);
    }
    // The state domain the commands write, read back.
    std::string savedState()
    {
        // A missing state file gives an empty text, so a failed save shows up as a failed search
        // in the caller.
        proplist_t state = PLGetProplistWithPath(home.userDefaults("KVState").c_str());
        if (!state)
            return "";
        char *text = PLGetDescription(state);
        std::string out = text;
        // The description is allocated for the caller and is released separately from the property
        // list.
        free(text);
        PLRelease(state);
        return out;
    }
    ManagedScreen scr;
    Workspace desk = {};
    Workspace *desks[1] = {&desk};
    Display *own = nullptr;
    testkit::TempHome home; // the state is written into this home, never the user's
};

TEST_F(ExitCommands, CancelledWithoutAPanelAndNothingChanges)
{
    useOwnConnection();
    // A screen without a toolkit screen cannot show the question: it is
    // answered Cancel.
    EXPECT_FALSE(wExitCommand(&scr, false));
    EXPECT_FALSE(wShutdownCommand(&scr, false));
    // Pushes anything the commands may have sent on this connection to the server before the
    // fixture's other connection looks for the property.
    XSync(::dpy, False);
    EXPECT_FALSE(rootHas("_CORVANE_STATE"));
}

TEST_F(ExitCommands, QuickFormsSaveTheStateAndExit)
{
    testkit::TempDir out;
    std::string outPath = out.path() + "/stdout";
    EXPECT_EQ(inChild([&] {
                  useOwnConnection();
                  wExitCommand(&scr, true);
              }),
              0);
    EXPECT_TRUE(rootHas("_CORVANE_STATE"));
    EXPECT_NE(savedState().find("Workspaces = ({Name = Desk;})"), std::string::npos)
        << savedState();
    // The property outlives the client that set it. It and the state file are removed so that the
    // second command cannot pass on what the first one left.
    XDeleteProperty(dpy, DefaultRootWindow(dpy), testkit::atom(dpy, "_CORVANE_STATE"));
    XSync(dpy, False);
    unlink(home.userDefaults("KVState").c_str());

    EXPECT_EQ(inChild([&] {
                  // Sends the child's standard output to a file, so that the exact text of the
                  // shutdown can be compared.
                  freopen(outPath.c_str(), "w", stdout);
                  useOwnConnection();
                  wShutdownCommand(&scr, true);
              }),
              0);
    EXPECT_TRUE(rootHas("_CORVANE_STATE"));
    EXPECT_EQ(out.read("stdout"), "Exiting...\n");
    EXPECT_NE(savedState().find("Workspaces = ({Name = Desk;})"), std::string::npos)
        << savedState();
}

// The question on the message panel of a whole screen made in a child:
// Cancel, by click or Escape, keeps everything; Exit, by click or Return,
// saves the state and ends the process with status 0.
enum class Answer { ClickExit, ClickCancel, Return, Escape };

// One row of the table: shutdown picks the command, answer is what the script does to the panel,
// and exits is whether the process should end by itself.
struct PanelExitCase {
    const char *what;
    bool shutdown;
    Answer answer;
    bool exits;
};

TEST_F(ExitCommands, AnsweredOnTheMessagePanel)
{
    testkit::TempHome home;
    // An empty dictionary as the defaults domain; the temporary stream closes the file at the end
    // of this statement, before a child starts.
    std::ofstream(home.userDefaults("Corvane")) << "{}";
    const PanelExitCase cases[] = {
        {"exit, Exit clicked", false, Answer::ClickExit, true},
        {"exit, Return", false, Answer::Return, true},
        {"exit, Cancel clicked", false, Answer::ClickCancel, false},
        {"exit, Escape", false, Answer::Escape, false},
        {"shutdown, Exit clicked", true, Answer::ClickExit, true},
        {"shutdown, Cancel clicked", true, Answer::ClickCancel, false},
    };
    for (const PanelExitCase &c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ChildResult child = testkit::inChild(
            [&] {
                own = XOpenDisplay(server.display().c_str());
                ::dpy = own;
                internAtoms(own);
                static char name[] = "startup_test";
                static char *argv[] = {name, nullptr};
                int argc = 1;
                KVInitializeApplication("Corvane", &argc, argv);
                wCreateContexts();
                ManagedScreen *screen = wScreenInit(DefaultScreen(own));
                wScreen = screen;
                KVHookEventHandler(wDispatchEvent);
                Window panel = None;
                testkit::PanelScript script(own);
                // The command returns only once the question is answered, so the answer is
                // prepared beforehand. The condition waits for the panel and stores its window,
                // which the action then uses.
                script.then(
                    "the question",
                    [&] {
                        return (panel = testkit::viewableOfInstance(own, "alertPanel")) != None;
                    },
                    [&] {
                        // The buttons from the right: Exit, then Cancel.
                        std::vector<std::pair<int, Window>> row;
                        // Only children at y 144 count as buttons. Storing the negated x makes the
                        // ascending sort run from right to left: buttons at x 200 and 300 become
                        // -200 and -300, and -300, the right one, comes first as row 0.
                        for (Window w : testkit::viewableChildren(own, panel)) {
                            testkit::Geometry g;
                            if (testkit::geometryOf(own, w, g) && g.y == 144)
                                row.push_back({-g.x, w});
                        }
                        std::sort(row.begin(), row.end());
                        switch (c.answer) {
                        case Answer::ClickExit:
                            // at() throws when a button was not found, where plain indexing would
                            // read past the end of the row.
                            testkit::clickAt(own, row.at(0).second, 10, 10);
                            break;
                        case Answer::ClickCancel:
                            testkit::clickAt(own, row.at(1).second, 10, 10);
                            break;
                        case Answer::Return:
                            testkit::tapKey(own, XK_Return);
                            break;
                        case Answer::Escape:
                            testkit::tapKey(own, XK_Escape);
                            break;
                        }
                    });
                script.start();
                bool ended =
                    c.shutdown ? wShutdownCommand(screen, false) : wExitCommand(screen, false);
                // _exit does not flush Xlib's buffer, so requests still waiting are sent first;
                // otherwise a property set by mistake after Cancel could go unnoticed.
                XSync(own, False);
                // Reached only when the command returned. 4 is the proper cancel: false after the
                // script gave its answer. 3 means that it returned true without ending the
                // process, and 5 that it returned false before the script was done.
                _exit(ended ? 3 : script.finished() ? 4 : 5);
            },
            {.statusOnReturn = 200, .timeLimitSeconds = 30});
        EXPECT_EQ(child.status, c.exits ? 0 : 4) << child.err;
        EXPECT_EQ(rootHas("_CORVANE_STATE"), c.exits);
        // The text belongs to a confirmed shutdown alone; a plain exit and a cancelled shutdown
        // must not print it.
        EXPECT_EQ(child.out.find("Exiting...") != std::string::npos, c.shutdown && c.exits);
        // Clears the mark for the next case, since a cancelled one after an exit would otherwise
        // find the older property.
        XDeleteProperty(dpy, DefaultRootWindow(dpy), testkit::atom(dpy, "_CORVANE_STATE"));
        XSync(dpy, False);
    }
}

} // namespace

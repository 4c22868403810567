// The toolkit's loop and dispatcher: timers, idle callbacks, delivery to
// view handlers and to the hooked handler, compression, the modal rule,
// double clicks, keyboard focus, and views destroyed by reference count.
#include "testkit/capture.h"
#include "testkit/toolkit.h"

#include <X11/extensions/XTest.h>

#include <signal.h>
#include <sys/time.h>

#include <string>
#include <vector>

using testkit::ToolkitTest;

namespace {

// Drives the event loop and dispatcher on a real X connection, with timers, idle callbacks and
// events that the tests send to their own windows. The fixture builds a small tree of a top-level
// view and a child, and handleUntil pumps the loop until an event of the awaited type has been
// handled. Callbacks take no captures, so they report through this shared trace, through static
// variables or through a Received record passed as client data. Tests then compare the recorded
// order or events with what they expect. Later tests look at the views themselves: realization,
// destruction, reparenting and resizing.
std::vector<std::string> trace;

// A client message to window from a callback, which has no fixture to ask.
void sendWakeMessage(Display *display, Window window, long data = 0)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XA_STRING;
    event.xclient.format = 32;
    event.xclient.data.l[0] = data;
    XSendEvent(display, window, False, 0, &event);
    // The round trip makes the server process the send before the callback returns, so the loop's
    // next XPending finds the message.
    XSync(display, False);
}

void traceCallback(void *data)
{
    trace.push_back(static_cast<const char *>(data));
}

// Keeps copies of the events, because the dispatcher may pass a pointer to a compressed event that
// lives on its own stack. The view stores a bare pointer to the record. A record registered for
// StructureNotifyMask must therefore be unregistered, or its view released, before the record goes
// out of scope.
struct Received {
    std::vector<XEvent> events;
    static void handler(XEvent *event, void *data)
    {
        static_cast<Received *>(data)->events.push_back(*event);
    }
};

class EventTest : public ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // The trace is global to the program, so entries of an earlier test would otherwise show
        // up in this one.
        trace.clear();
    }

    // A realized, mapped top-level view with one realized child.
    void makeWindow()
    {
        top = W_CreateTopView(screen);
        W_ResizeView(top, 200, 100);
        child = W_CreateView(top);
        W_ResizeView(child, 50, 50);
        W_MoveView(child, 10, 10);
        // Mapping comes before realization here; the views appear once W_RealizeView gives them
        // windows.
        W_MapView(child);
        W_MapView(top);
        W_RealizeView(top);
        // Handles the events that creating and mapping the windows caused, so that a test starts
        // counting from none.
        drain();
    }

    // Safe to call twice, since both pointers are cleared. The child goes with its parent and is
    // not released separately. A test that destroys the top view itself must clear the pointers,
    // or tear-down would release it again.
    void releaseWindow()
    {
        if (top)
            W_ReleaseView(top);
        top = child = nullptr;
    }

    void TearDown() override
    {
        releaseWindow();
        ToolkitTest::TearDown();
    }

    // Handles events until one of this type was handled; its result.
    bool handleUntil(int type)
    {
        // There is no time limit: if the awaited event never comes, this blocks. Events of other
        // types are handled on the way. The type can be read after handling because compression
        // works on a copy and leaves this event as it was.
        for (;;) {
            XEvent event;
            KVNextEvent(dpy, &event);
            bool taken = KVHandleEvent(&event);
            if (event.type == type)
                return taken;
        }
    }

    // Takes the event by value, so the caller's copy keeps its fields. With an empty event mask
    // the server sends it to the client that created the window, whatever that client selected.
    // Nothing is flushed here; the loop's XPending does that.
    void send(Window w, XEvent event)
    {
        event.xany.window = w;
        event.xany.display = dpy;
        XSendEvent(dpy, w, False, 0, &event);
    }

    // The time is the test's own choice and not the server's, which makes the click intervals
    // exact.
    XEvent button(int type, Window w, Time time)
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.window = w;
        event.xbutton.time = time;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        return event;
    }

    KVView *top = nullptr;
    KVView *child = nullptr;
};

// ---- timers and idle callbacks ----

TEST_F(EventTest, TimersRunInFireOrderAndSameMillisecondLastAddedFirst)
{
    KVAddTimerHandler(60, traceCallback, (void *)"late");
    KVAddTimerHandler(10, traceCallback, (void *)"early");
    // Two timers of the same fire time: the one added last runs first. Add
    // them again until both were added within one millisecond.
    for (;;) {
        uint32_t before = W_CurrentMillis();
        KVHandlerID a = KVAddTimerHandler(30, traceCallback, (void *)"first added");
        KVHandlerID b = KVAddTimerHandler(30, traceCallback, (void *)"second added");
        // The clock does not run backwards, so an unchanged reading proves that both timers got
        // the same fire time. Insertion passes over strictly earlier timers only, which puts the
        // second one ahead of the first.
        if (W_CurrentMillis() == before)
            break;
        // A pair that straddled two milliseconds is taken out again, or its entries would appear
        // in the trace as well.
        KVDeleteTimerHandler(a);
        KVDeleteTimerHandler(b);
    }
    runLoop(100);
    std::vector<std::string> expected = {"early", "second added", "first added", "late"};
    EXPECT_EQ(trace, expected);
}

TEST_F(EventTest, DeletedTimersDoNotRun)
{
    KVHandlerID gone = KVAddTimerHandler(10, traceCallback, (void *)"deleted by handle");
    // Timers are matched by the address of their client data, so both must get this same array.
    static char shared[] = "shared data";
    KVAddTimerHandler(20, traceCallback, shared);
    KVAddTimerHandler(30, traceCallback, shared);
    KVDeleteTimerHandler(gone);
    // The list is sorted by fire time, so this removes the 20 ms timer and leaves the 30 ms one to
    // run.
    KVDeleteTimerWithClientData(shared); // only the first one with that data
    runLoop(60);
    std::vector<std::string> expected = {"shared data"};
    EXPECT_EQ(trace, expected);
}

TEST_F(EventTest, TimerAddedByTimerRunsAfterIt)
{
    KVAddTimerHandler(
        5,
        [](void *) {
            trace.push_back("outer");
            // With no delay the new timer goes ahead of the one at 500 ms. The running timer was
            // unlinked before its call, so the list can be changed here. The new one runs in the
            // same pass if the millisecond has not changed since that pass read the clock,
            // otherwise in a later one.
            KVAddTimerHandler(0, traceCallback, (void *)"inner");
        },
        nullptr);
    // Far enough that a loaded machine's late pass still comes before it.
    KVAddTimerHandler(500, traceCallback, (void *)"later");
    runLoop(600);
    std::vector<std::string> expected = {"outer", "inner", "later"};
    EXPECT_EQ(trace, expected);
}

TEST_F(EventTest, IdleCallbacksRunOnceInOrder)
{
    KVAddIdleHandler(traceCallback, (void *)"a");
    KVHandlerID b = KVAddIdleHandler(traceCallback, (void *)"b");
    KVAddIdleHandler(traceCallback, (void *)"c");
    // The handle is still in the waiting list, as no pass has started yet.
    KVDeleteIdleHandler(b);
    runLoop(20);
    std::vector<std::string> expected = {"a", "c"};
    EXPECT_EQ(trace, expected);
}

struct IdleChain {
    EventTest *test;
    Window w;
};

TEST_F(EventTest, IdleAddedByIdleWaitsForTheNextPassAfterXEvents)
{
    // The first idle callback queues an X event and a second idle callback:
    // the event comes out of KVNextEvent before the second one runs.
    static Display *display;
    // The callbacks must convert to plain function pointers and so cannot capture; statics carry
    // the fixture's values to them.
    static Window window;
    display = dpy;
    window = wake;
    KVAddIdleHandler(
        [](void *) {
            trace.push_back("first");
            sendWakeMessage(display, window);
            KVAddIdleHandler(traceCallback, (void *)"second");
        },
        nullptr);
    XEvent event;
    // The second callback goes to the waiting list, not to the pass under way. Before starting
    // another pass the loop looks at XPending, finds the message and returns it.
    KVNextEvent(dpy, &event);
    EXPECT_EQ(event.type, ClientMessage);
    std::vector<std::string> expected = {"first"};
    EXPECT_EQ(trace, expected);

    runLoop(10);
    expected.push_back("second");
    EXPECT_EQ(trace, expected);
}

TEST_F(EventTest, IdleCallbackMayDeleteAnotherOfTheSamePass)
{
    static KVHandlerID victim;
    KVAddIdleHandler(
        [](void *) {
            trace.push_back("killer");
            // By now both callbacks have moved to the list of the running pass, which
            // KVDeleteIdleHandler searches as well as the waiting one.
            KVDeleteIdleHandler(victim);
        },
        nullptr);
    // The handle is stored before the loop runs, so the first callback finds it set.
    victim = KVAddIdleHandler(traceCallback, (void *)"victim");
    runLoop(10);
    std::vector<std::string> expected = {"killer"};
    EXPECT_EQ(trace, expected);
}

// An idle callback may run a loop of its own (a modal panel does): the
// callbacks queued behind it in the same pass and those queued while its
// loop runs each run once, none dropped.
TEST_F(EventTest, IdleCallbackWithALoopOfItsOwnDropsNoOther)
{
    static Display *display;
    static Window window;
    display = dpy;
    window = wake;
    KVAddIdleHandler(
        [](void *) {
            trace.push_back("modal");
            // Its loop ends with the event the callback it queued sends.
            KVAddIdleHandler(
                [](void *) {
                    trace.push_back("queued by the modal one");
                    sendWakeMessage(display, window);
                },
                nullptr);
            XEvent event;
            // This inner call appends the newly queued callback to the rest of the running pass.
            // It therefore runs the one left behind first, then the new one, whose message ends
            // the wait. That gives the order expected below.
            KVNextEvent(display, &event);
            trace.push_back("modal done");
        },
        nullptr);
    KVAddIdleHandler(traceCallback, (void *)"behind the modal one");
    runLoop(40);
    std::vector<std::string> expected = {"modal", "behind the modal one", "queued by the modal one",
                                         "modal done"};
    EXPECT_EQ(trace, expected);
}

TEST_F(EventTest, MaskEventWaitsForItsMaskWhileTimersRun)
{
    makeWindow();
    // A client message is queued first; the button press comes from a
    // timer that runs while KVMaskEvent waits.
    sendClientMessage(wake, 7);
    // Brings the client message into Xlib's queue beforehand, so that KVMaskEvent really has to
    // pass over it.
    XSync(dpy, False);
    static Display *display;
    static Window target;
    display = dpy;
    target = child->window;
    KVAddTimerHandler(
        30,
        [](void *) {
            trace.push_back("timer");
            XEvent event{};
            event.xbutton.type = ButtonPress;
            event.xbutton.window = target;
            event.xbutton.time = 42;
            event.xbutton.same_screen = True;
            XSendEvent(display, target, False, 0, &event);
            XFlush(display);
        },
        nullptr);
    XEvent event;
    // The wait sleeps no longer than the first timer allows, so the timer fires after about 30 ms
    // and its button press satisfies the mask. Client messages belong to no X event mask and stay
    // queued.
    KVMaskEvent(dpy, ButtonPressMask, &event);
    EXPECT_EQ(event.type, ButtonPress);
    EXPECT_EQ(event.xbutton.time, 42u);
    std::vector<std::string> expected = {"timer"};
    EXPECT_EQ(trace, expected);
    // The other event is still there, in its place.
    XEvent other;
    ASSERT_TRUE(XCheckTypedWindowEvent(dpy, wake, ClientMessage, &other));
    EXPECT_EQ(other.xclient.data.l[0], 7);
}

TEST_F(EventTest, SignalHandlerQueuesAnIdleCallbackAndWakesTheLoop)
{
    // No timer and no X event: only the signal can end this wait.
    static Display *display;
    static Window window;
    static bool ran;
    display = dpy;
    window = wake;
    ran = false;
    struct sigaction action {
    }, old{};
    // In signal context the callback is only put in a preallocated slot and a byte written to the
    // wake-up pipe. The Xlib calls happen later, when the loop runs it as an ordinary idle
    // callback.
    action.sa_handler = [](int) {
        KVAddIdleHandlerFromSignal(
            [](void *) {
                ran = true;
                sendWakeMessage(display, window, 99);
            },
            nullptr);
    };
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &old);
    struct itimerval timer {};
    // A single shot after 50 ms, since the interval stays zero. The delay gives the loop time to
    // fall asleep first.
    timer.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, nullptr);

    XEvent event;
    // The signal ends the sleep, the queued callback moves to the idle list and runs, and the
    // message it sends is the event returned here.
    KVNextEvent(dpy, &event);
    // The old action comes back only after the wait, when the alarm has already gone off.
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(event.type, ClientMessage);
    EXPECT_EQ(event.xclient.data.l[0], 99);
}

// ---- delivery ----

TEST_F(EventTest, ViewHandlersNewestFirstThenGlobalHandlers)
{
    makeWindow();
    static std::vector<std::string> order;
    order.clear();
    KVCreateEventHandler(
        child, ButtonPressMask, [](XEvent *, void *) { order.push_back("older"); }, nullptr);
    // A handler is called when its mask shares at least one bit with the event's, so the extra
    // KeyPressMask does no harm.
    KVCreateEventHandler(
        child, ButtonPressMask | KeyPressMask, [](XEvent *, void *) { order.push_back("newer"); },
        nullptr);
    KVCreateEventHandler(
        child, ExposureMask, [](XEvent *, void *) { order.push_back("expose only"); }, nullptr);
    // Handlers on the root view act as global ones: the dispatcher calls them after those of the
    // view the event was for.
    KVCreateEventHandler(
        screen->rootView, ButtonPressMask, [](XEvent *, void *) { order.push_back("global"); },
        nullptr);

    send(child->window, button(ButtonPress, child->window, 1000));
    EXPECT_TRUE(handleUntil(ButtonPress));
    std::vector<std::string> expected = {"newer", "older", "global"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(screen->lastEventTime, 1000u);

    // Replacing the mask of an existing handler keeps one handler.
    order.clear();
    KVCreateEventHandler(
        child, ButtonPressMask, [](XEvent *, void *) { order.push_back("older"); }, nullptr);
}

TEST_F(EventTest, HandlerDeletedAndReMaskedKeepsOneCopy)
{
    makeWindow();
    Received received;
    KVCreateEventHandler(child, KeyPressMask, Received::handler, &received);
    // Handlers are identified by procedure and client data together. Both are equal here, so the
    // existing entry gets the new mask and one press is recorded once.
    KVCreateEventHandler(child, ButtonPressMask, Received::handler, &received); // replaces the mask
    send(child->window, button(ButtonPress, child->window, 1));
    handleUntil(ButtonPress);
    EXPECT_EQ(received.events.size(), 1u);
    // Deletion also compares the mask, and it must be the current one: KeyPressMask from the first
    // call would match nothing.
    KVDeleteEventHandler(child, ButtonPressMask, Received::handler, &received);
    send(child->window, button(ButtonPress, child->window, 2));
    handleUntil(ButtonPress);
    EXPECT_EQ(received.events.size(), 1u);
}

TEST_F(EventTest, ForeignWindowsGoToTheHookedHandler)
{
    makeWindow();
    static std::vector<Window> hooked;
    hooked.clear();
    KVEventHook *previous =
        KVHookEventHandler([](XEvent *event) { hooked.push_back(event->xany.window); });
    EXPECT_EQ(previous, nullptr);

    testkit::TestClient client(dpy, testkit::ClientSpec{});
    XEvent event = button(ButtonPress, client.window(), 5);
    send(client.window(), event);
    XSync(dpy, False);
    XEvent taken;
    // Events ahead of the press are discarded instead of handled, since those for the client's
    // window would reach the hook too and spoil the count of one.
    do {
        KVNextEvent(dpy, &taken);
    } while (taken.type != ButtonPress);
    // No view belongs to this window, so the hook is called and the result is false.
    EXPECT_FALSE(KVHandleEvent(&taken));
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0], client.window());

    // The toolkit's own window does not reach the hook.
    send(child->window, button(ButtonPress, child->window, 6));
    EXPECT_TRUE(handleUntil(ButtonPress));
    EXPECT_EQ(hooked.size(), 1u);
}

TEST_F(EventTest, MotionAndExposeAreCompressedUnlessAsked)
{
    makeWindow();
    Received received;
    KVCreateEventHandler(child, PointerMotionMask | ExposureMask, Received::handler, &received);

    // The subwindow is left at zero in each event, because motions are joined only when both
    // window and subwindow agree.
    auto motion = [&](int x) {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.x = x;
        event.xmotion.same_screen = True;
        send(child->window, event);
    };
    // The count tells how many exposures are still to follow, so the series 2, 1, 0 ends with the
    // one marked last.
    auto expose = [&](int count, int x) {
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.count = count;
        event.xexpose.x = x;
        event.xexpose.width = 5;
        event.xexpose.height = 5;
        send(child->window, event);
    };

    struct Case {
        bool dontCompress;
        size_t motions, exposes;
    } cases[] = {{false, 1, 1}, {true, 3, 3}};
    for (const Case &c : cases) {
        received.events.clear();
        child->flags2.dontCompressMotion = c.dontCompress;
        child->flags2.dontCompressExpose = c.dontCompress;
        motion(1);
        motion(2);
        motion(3);
        // All three motions must be in the queue before the first is handled: compression joins
        // what has already arrived and does not wait for more.
        XSync(dpy, False);
        drain();
        expose(2, 10);
        expose(1, 20);
        expose(0, 30);
        XSync(dpy, False);
        drain();
        size_t motions = 0, exposes = 0;
        for (const XEvent &e : received.events) {
            if (e.type == MotionNotify)
                motions++;
            if (e.type == Expose)
                exposes++;
        }
        EXPECT_EQ(motions, c.motions) << "dontCompress " << c.dontCompress;
        EXPECT_EQ(exposes, c.exposes) << "dontCompress " << c.dontCompress;
        if (!c.dontCompress) {
            // the newest motion and the last expose are the ones delivered
            EXPECT_EQ(received.events.front().xmotion.x, 3);
            EXPECT_EQ(received.events.back().xexpose.x, 30);
            EXPECT_EQ(received.events.back().xexpose.count, 0);
        }
    }
}

TEST_F(EventTest, RealPointerMotionIsCompressed)
{
    makeWindow();
    Received received;
    KVCreateEventHandler(child, PointerMotionMask, Received::handler, &received);
    int x, y;
    Window dummy;
    // Turns the child's origin into root coordinates. Warping to x + i, y + 20 then stays inside
    // the 50 by 50 child and gives i as the event's own x.
    XTranslateCoordinates(dpy, child->window, DefaultRootWindow(dpy), 0, 0, &x, &y, &dummy);
    for (int i = 1; i <= 10; i++)
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x + i, y + 20);
    XSync(dpy, False);
    drain();
    ASSERT_GE(received.events.size(), 1u);
    // How many motions are joined depends on when they arrive, so the exact number is left open.
    // The final position is not: the last warp ends at x 10.
    EXPECT_LT(received.events.size(), 10u);
    EXPECT_EQ(received.events.back().xmotion.x, 10);
}

TEST_F(EventTest, ModalLoopDropsInputButNotExposure)
{
    makeWindow();
    KVView *panel = W_CreateTopView(screen);
    W_ResizeView(panel, 50, 50);
    W_RealizeView(panel);
    Received received;
    KVCreateEventHandler(child, ButtonPressMask | KeyPressMask | ExposureMask, Received::handler,
                         &received);
    // The modal state is set by hand, without running a modal loop. The child's top-level view is
    // not the panel, so the rule applies to it.
    screen->modalView = panel;
    screen->modalLoop = true;

    send(child->window, button(ButtonPress, child->window, 10));
    EXPECT_TRUE(handleUntil(ButtonPress)); // taken, and dropped
    EXPECT_TRUE(received.events.empty());

    XEvent expose{};
    expose.xexpose.type = Expose;
    send(child->window, expose);
    // Exposure is not among the dropped types, since a window behind a modal panel still has to be
    // redrawn.
    EXPECT_TRUE(handleUntil(Expose));
    ASSERT_EQ(received.events.size(), 1u);
    EXPECT_EQ(received.events[0].type, Expose);

    // The flag is looked up on the top-level view, not on the child that gets the click.
    top->flags2.worksWhenModal = 1;
    send(child->window, button(ButtonPress, child->window, 11));
    handleUntil(ButtonPress);
    EXPECT_EQ(received.events.size(), 2u);

    screen->modalLoop = false;
    // Cleared before the panel is released, so that the screen does not keep a pointer to a view
    // that is gone.
    screen->modalView = nullptr;
    W_ReleaseView(panel);
}

TEST_F(EventTest, DoubleClickNeedsSameWindowWithinTheTime)
{
    makeWindow();
    static std::vector<bool> doubles;
    doubles.clear();
    // The question is asked inside the handler, before the dispatcher records this press as the
    // last click. The comparison is thus with the press before it.
    KVCreateEventHandler(
        child, ButtonPressMask,
        [](XEvent *event, void *) { doubles.push_back(KVIsDoubleClick(event)); }, nullptr);
    // Three clicks within 250 ms give one double click; a later click
    // after a long pause is single again, and the one after it double.
    Time times[] = {1000, 1100, 1200, 5000, 5249, 5600};
    // The press at 1100 completes a pair and clears the remembered click, so 1200 starts afresh.
    // 5000 comes 3800 ms later and is single; 5249 is 249 ms after it, just under the limit, and
    // is double. That pair is used up too, so 5600 is single.
    for (Time t : times) {
        send(child->window, button(ButtonPress, child->window, t));
        handleUntil(ButtonPress);
    }
    std::vector<bool> expected = {false, true, false, false, true, false};
    EXPECT_EQ(doubles, expected);

    // A click on another window is no double click.
    doubles.clear();
    KVCreateEventHandler(
        top, ButtonPressMask,
        [](XEvent *event, void *) { doubles.push_back(KVIsDoubleClick(event)); }, nullptr);
    send(child->window, button(ButtonPress, child->window, 9000));
    handleUntil(ButtonPress);
    // This press comes only 50 ms after the other, so the different window alone makes it single.
    // The handler on the top view did not see the child's press, as the dispatcher does not pass
    // events up to parents.
    send(top->window, button(ButtonPress, top->window, 9050));
    handleUntil(ButtonPress);
    expected = {false, false};
    EXPECT_EQ(doubles, expected);
}

TEST_F(EventTest, RealClicksThroughXTest)
{
    makeWindow();
    static int presses, doubleClicks;
    presses = doubleClicks = 0;
    KVCreateEventHandler(
        child, ButtonPressMask,
        [](XEvent *event, void *) {
            presses++;
            // Asking has side effects: a positive answer clears the remembered click. It is
            // therefore asked once per press.
            doubleClicks += KVIsDoubleClick(event);
        },
        nullptr);
    int x, y;
    Window dummy;
    XTranslateCoordinates(dpy, child->window, DefaultRootWindow(dpy), 5, 5, &x, &y, &dummy);
    // Faked buttons go to the window under the pointer, so the pointer is first put five pixels
    // inside the child.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
    for (int i = 0; i < 3; i++) {
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
    }
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitFor([&] {
        drain();
        return presses == 3;
    }));
    // three quick clicks: one double click
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(EventTest, KeysGoToTheFocusedViewOfTheTopLevel)
{
    makeWindow();
    KVView *field = W_CreateView(top);
    W_ResizeView(field, 20, 20);
    // The top view was realized before this child existed, so the child needs its own call to get
    // a window.
    W_RealizeView(field);
    Received onChild, onField;
    KVCreateEventHandler(child, KeyPressMask | FocusChangeMask, Received::handler, &onChild);
    KVCreateEventHandler(field, KeyPressMask | FocusChangeMask, Received::handler, &onField);

    // The focus event is handed straight to the dispatcher and not sent through the server, so it
    // has been recorded when the call returns. No view had the focus before, hence no FocusOut.
    W_SetFocusOfTopLevel(top, field);
    ASSERT_EQ(onField.events.size(), 1u);
    EXPECT_EQ(onField.events[0].type, FocusIn);

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.same_screen = True;
    // The key is reported on the child's window, but the dispatcher replaces the view with the
    // focused one of the same top level before calling handlers.
    send(child->window, key);
    handleUntil(KeyPress);
    EXPECT_TRUE(onChild.events.empty());
    ASSERT_EQ(onField.events.size(), 2u);
    EXPECT_EQ(onField.events[1].type, KeyPress);

    // Moving the focus tells the old view first.
    W_SetFocusOfTopLevel(top, child);
    ASSERT_EQ(onField.events.size(), 3u);
    EXPECT_EQ(onField.events[2].type, FocusOut);
    ASSERT_EQ(onChild.events.size(), 1u);
    EXPECT_EQ(onChild.events[0].type, FocusIn);

    // A destroyed focused view leaves no focus behind.
    W_SetFocusOfTopLevel(top, field);
    W_ReleaseView(field);
    EXPECT_EQ(W_FocusedViewOfToplevel(top), nullptr);
}

// ---- views ----

TEST_F(EventTest, MappedBeforeRealizationMapsAtRealizationRaised)
{
    KVView *view = W_CreateTopView(screen);
    W_ResizeView(view, 30, 30);
    W_MapView(view);
    // Without a window there is nothing to map yet, so the request is only remembered.
    EXPECT_TRUE(view->flags.mapWhenRealized);
    EXPECT_EQ(view->window, (Window)None);

    static bool realized;
    realized = false;
    // The address of the static serves as the observer's identity, and the removal below has to
    // name the same one.
    KVAddNotificationObserver([](void *, KVNotification *) { realized = true; }, &realized,
                              KVViewRealizedNotification, view);
    W_RealizeView(view);
    KVRemoveNotificationObserver(&realized);
    EXPECT_TRUE(realized);
    EXPECT_TRUE(view->flags.mapped);
    EXPECT_FALSE(view->flags.mapWhenRealized);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, view->window, &attributes));
    // IsViewable means that the window and its ancestors are mapped, which is more than the view's
    // own flag can show.
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, 30);
    W_ReleaseView(view);
}

TEST_F(EventTest, RealizingUnderAnUnrealizedParentWarns)
{
    KVView *view = W_CreateTopView(screen);
    KVView *sub = W_CreateView(view);
    testkit::OutputCapture capture;
    W_RealizeView(sub);
    std::string err = capture.finish();
    EXPECT_NE(err.find(" warning: trying to realize widget of unrealized parent"),
              std::string::npos)
        << err;
    EXPECT_FALSE(sub->flags.realized);
    W_ReleaseView(view);
}

TEST_F(EventTest, TopLevelDestructionDestroysOneXWindow)
{
    // The number of requests destroying a top-level view sends does not
    // depend on its children: they go with the parent's window.
    auto destroyCost = [&](int children, Window &window) {
        KVView *view = W_CreateTopView(screen);
        W_ResizeView(view, 40, 40);
        for (int i = 0; i < children; i++) {
            // Each child gets a child of its own, so three children make six views below the top
            // one.
            KVView *sub = W_CreateView(view);
            W_ResizeView(sub, 5, 5);
            KVView *subsub = W_CreateView(sub);
            W_ResizeView(subsub, 2, 2);
        }
        W_RealizeView(view);
        XSync(dpy, False);
        window = view->window;
        // NextRequest gives the serial number of the next request, so the difference after the
        // release is the number of requests it issued. One is enough, because the server destroys
        // subwindows along with their parent.
        unsigned long before = NextRequest(dpy);
        W_ReleaseView(view);
        return NextRequest(dpy) - before;
    };
    Window lone, parent;
    unsigned long alone = destroyCost(0, lone);
    unsigned long withChildren = destroyCost(3, parent);
    EXPECT_EQ(alone, withChildren);
    EXPECT_EQ(alone, 1u);
    XSync(dpy, False);
    XWindowAttributes attributes;
    // Querying a destroyed window raises an X error, and Xlib's default handler would end the
    // program.
    auto old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    EXPECT_FALSE(XGetWindowAttributes(dpy, parent, &attributes));
    // Errors still on their way arrive during this round trip, while the quiet handler is
    // installed.
    XSync(dpy, False);
    XSetErrorHandler(old);
}

// A widget frees itself on its window's DestroyNotify: one a client makes
// up and sends reaches no handler, the server's own does.
TEST_F(EventTest, AMadeUpDestroyNotifyReachesNoHandler)
{
    makeWindow();
    Received received;
    KVCreateEventHandler(child, StructureNotifyMask, Received::handler, &received);
    XEvent made = {};
    made.xdestroywindow.type = DestroyNotify;
    // The server sets this mark on events passed through XSendEvent. This one goes directly to the
    // dispatcher, so the test sets it.
    made.xdestroywindow.send_event = True;
    made.xdestroywindow.display = dpy;
    made.xdestroywindow.event = child->window;
    made.xdestroywindow.window = child->window;
    EXPECT_TRUE(KVHandleEvent(&made));
    EXPECT_TRUE(received.events.empty());
    EXPECT_EQ(W_GetViewForXWindow(dpy, child->window), child);
    // The window's real end, at tear-down, must not reach a record gone
    // with this test.
    KVDeleteEventHandler(child, StructureNotifyMask, Received::handler, &received);
}

TEST_F(EventTest, ChildDestructionDestroysItsWindowAndTellsItsHandlers)
{
    makeWindow();
    Received received;
    KVCreateEventHandler(child, StructureNotifyMask, Received::handler, &received);
    Window window = child->window;
    W_ReleaseView(child);
    // No loop runs between the release and this check: the notice goes to the view's handlers
    // during the release itself.
    ASSERT_EQ(received.events.size(), 1u);
    EXPECT_EQ(received.events[0].type, DestroyNotify);
    EXPECT_EQ(received.events[0].xdestroywindow.window, window);
    EXPECT_EQ(top->childrenList, nullptr);
    EXPECT_EQ(W_GetViewForXWindow(dpy, window), nullptr);
    Window root, parentWindow, *children = nullptr;
    unsigned count = 0;
    // Asks the server as well, since the view tree alone would not prove that the window is gone.
    XQueryTree(dpy, top->window, &root, &parentWindow, &children, &count);
    EXPECT_EQ(count, 0u);
    if (children)
        XFree(children);
}

TEST_F(EventTest, HandlerMayDestroyItsOwnWindow)
{
    makeWindow();
    static KVView *victim;
    victim = top;
    Received after;
    KVCreateEventHandler(child, ButtonPressMask, Received::handler, &after);
    // Added last, so it runs first and releases the whole tree while the older handler is still
    // waiting for its turn.
    KVCreateEventHandler(
        child, ButtonPressMask, [](XEvent *, void *) { W_ReleaseView(victim); }, nullptr);
    // Kept in a local variable, because the child can no longer be read after the press is
    // handled.
    Window window = child->window;
    send(window, button(ButtonPress, window, 3));
    EXPECT_TRUE(handleUntil(ButtonPress));
    // The handler has already given up the fixture's reference; with these cleared, tear-down does
    // not release the view a second time.
    top = child = nullptr;
    // The older handler still ran: the views lived until delivery ended.
    EXPECT_EQ(after.events.size(), 1u);
    EXPECT_EQ(W_GetViewForXWindow(dpy, window), nullptr);
}

TEST_F(EventTest, ReparentMovesTheViewToTheNewParent)
{
    makeWindow();
    KVView *other = W_CreateView(top);
    W_ResizeView(other, 60, 60);
    W_MoveView(other, 100, 0);
    W_RealizeView(other);
    W_MapView(other);
    W_ReparentView(child, other);
    EXPECT_EQ(other->childrenList, child);
    EXPECT_EQ(top->childrenList, other);
    // The child stood at 10, 10 under its old parent, so a zero shows that the move also reset its
    // position.
    EXPECT_EQ(child->pos.x, 0);
    EXPECT_TRUE(child->flags.mapped);
    Window root, parentWindow, *children = nullptr;
    unsigned count;
    XQueryTree(dpy, child->window, &root, &parentWindow, &children, &count);
    EXPECT_EQ(parentWindow, other->window);
    if (children)
        XFree(children);
}

TEST_F(EventTest, ReparentToAnUnrealizedParentWarnsAndStops)
{
    makeWindow();
    KVView *unrealized = W_CreateView(top);
    W_ResizeView(unrealized, 30, 30);
    // A position away from the origin tells a stopped reparenting from a completed one, which
    // would leave 0.
    W_MoveView(child, 7, 8);
    testkit::OutputCapture capture;
    W_ReparentView(child, unrealized);
    std::string err = capture.finish();
    EXPECT_NE(err.find(" warning: trying to reparent realized view to unrealized parent"),
              std::string::npos)
        << err;
    // The view has moved in the tree, but its window and position stayed.
    EXPECT_EQ(unrealized->childrenList, child);
    EXPECT_EQ(child->pos.x, 7);
    Window root, parentWindow, *children = nullptr;
    unsigned count;
    XQueryTree(dpy, child->window, &root, &parentWindow, &children, &count);
    // The server still has the window under the old parent, although the view tree already names
    // the new one.
    EXPECT_EQ(parentWindow, top->window);
    if (children)
        XFree(children);
}

TEST_F(EventTest, TopLevelConfigureUpdatesTheSizeWhenAsked)
{
    makeWindow();
    top->flags2.notifySizeChanged = 1;
    static int notified;
    notified = 0;
    KVAddNotificationObserver([](void *, KVNotification *) { notified++; }, &notified,
                              KVViewSizeDidChangeNotification, top);
    // Resizes the window without telling the view, which can learn the new size only from the
    // ConfigureNotify that comes back.
    XResizeWindow(dpy, top->window, 150, 90);
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitFor([&] {
        drain();
        return notified > 0;
    }));
    EXPECT_EQ(top->size.width, 150u);
    EXPECT_EQ(top->size.height, 90u);
    W_ResizeView(top, 120, 80);
    // W_ResizeView notifies by itself before it returns: the count goes from 1 to 2 with no event
    // handled in between.
    EXPECT_EQ(notified, 2);
    KVRemoveNotificationObserver(&notified);
}

} // namespace

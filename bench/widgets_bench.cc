// The widgets under load: a list of 100,000 entries scrolled end to end
// (by the scroller's arrow, by pages, by the knob, by the wheel) and a
// text field holding 10,000 characters typed into and deleted from at its
// start. Every step goes through KVHandleEvent as a real press or key
// would and ends with a round trip, so the X server's drawing is counted.
// Beside each step: the round trip alone and a repaint alone, measured in
// the same run, and the slowest single step seen.
//
// Usage: widgets_bench [benchmark flags]   (starts its own Xvfb)
#include "toolkit/ostrelP.h"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

pid_t xvfb = -1;
Display *dpy;
KVScreen *screen;
KVWindow *window;
KVList *list;
KVTextField *field;

const int ListItems = 100000;
const int FieldChars = 10000;

std::string startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1024x768x24", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {0};
    ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    if (n <= 0)
        return "";
    return std::string(":") + std::to_string(atoi(buf));
}

/* Runs the loop as the program would until everything queued is handled
 * and the idle callbacks have run: a timer wakes it with a message. */
void settle()
{
    static Window wake = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    static bool woken;
    woken = false;
    XSync(dpy, False);
    KVAddTimerHandler(
        1,
        [](void *) {
            woken = true;
            XEvent event;
            memset(&event, 0, sizeof(event));
            event.xclient.type = ClientMessage;
            event.xclient.window = wake;
            event.xclient.format = 32;
            XSendEvent(dpy, wake, False, 0, &event);
            XFlush(dpy);
        },
        nullptr);
    for (;;) {
        XEvent event;
        KVNextEvent(dpy, &event);
        if (event.type == ClientMessage && event.xclient.window == wake) {
            if (woken)
                break;
            continue;
        }
        KVHandleEvent(&event);
    }
}

void deliver(XEvent &event)
{
    event.xany.display = dpy;
    event.xany.send_event = False;
    KVHandleEvent(&event);
}

Time clock;

void buttonAt(KVWidget *widget, unsigned button, int x, int y, bool press)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.window = KVWidgetXID(widget);
    event.xbutton.button = button;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.time = (clock += 1000); /* never a double click */
    event.xbutton.same_screen = True;
    deliver(event);
}

void motionAt(KVWidget *widget, int x, int y)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = MotionNotify;
    event.xmotion.window = KVWidgetXID(widget);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = Button1Mask;
    event.xmotion.time = ++clock;
    event.xmotion.same_screen = True;
    deliver(event);
}

void key(KeySym keysym)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = KeyPress;
    event.xkey.window = KVWidgetXID(window);
    event.xkey.keycode = XKeysymToKeycode(dpy, keysym);
    event.xkey.time = ++clock;
    event.xkey.same_screen = True;
    deliver(event);
}

/* Times each step and keeps the slowest. */
struct Steps {
    double slowest = 0;
    template <typename F> void run(benchmark::State &state, F step)
    {
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            step();
            XSync(dpy, False);
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            slowest = std::max(slowest, ms);
        }
        state.counters["slowest_ms"] = slowest;
    }
};

int scrollerHeight()
{
    return (int)KVWidgetHeight(list->vScroller);
}

void BM_RoundTrip(benchmark::State &state)
{
    Steps steps;
    steps.run(state, [] {});
}

void BM_ListRepaint(benchmark::State &state)
{
    Steps steps;
    steps.run(state, [] { KVRedisplayWidget(list); });
}

/* One row per press on the down arrow; at the end it starts again at the top. */
void BM_ListArrowStep(benchmark::State &state)
{
    KVSetListPosition(list, 0);
    settle();
    int h = scrollerHeight();
    Steps steps;
    steps.run(state, [&] {
        if (KVGetListPosition(list) >= ListItems - list->fullFitLines) {
            KVSetListPosition(list, 0);
            settle();
        }
        buttonAt(list->vScroller, Button1, 10, h - 10, true);
        buttonAt(list->vScroller, Button1, 10, h - 10, false);
    });
}

/* A page per press below the knob, end to end and back to the top. */
void BM_ListPageStep(benchmark::State &state)
{
    KVSetListPosition(list, 0);
    settle();
    int h = scrollerHeight();
    Steps steps;
    steps.run(state, [&] {
        if (KVGetListPosition(list) >= ListItems - list->fullFitLines) {
            KVSetListPosition(list, 0);
            settle();
        }
        /* the slot's last pixel: below the knob until the end */
        buttonAt(list->vScroller, Button1, 10, h - 37, true);
        buttonAt(list->vScroller, Button1, 10, h - 37, false);
    });
}

/* Three rows per wheel notch over the rows. */
void BM_ListWheelStep(benchmark::State &state)
{
    KVSetListPosition(list, 0);
    settle();
    Steps steps;
    steps.run(state, [&] {
        if (KVGetListPosition(list) >= ListItems - list->fullFitLines) {
            KVSetListPosition(list, 0);
            settle();
        }
        buttonAt(list, Button5, 60, 40, true);
        buttonAt(list, Button5, 60, 40, false);
    });
}

/* The whole list by pages, top to bottom, in one go: the time of every
 * step of one sweep. */
void BM_ListSweepByPages(benchmark::State &state)
{
    int h = scrollerHeight();
    double slowest = 0, total = 0;
    int stepsTaken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KVSetListPosition(list, 0);
        settle();
        state.ResumeTiming();
        while (KVGetListPosition(list) < ListItems - list->fullFitLines) {
            auto start = std::chrono::steady_clock::now();
            buttonAt(list->vScroller, Button1, 10, h - 37, true);
            buttonAt(list->vScroller, Button1, 10, h - 37, false);
            XSync(dpy, False);
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            slowest = std::max(slowest, ms);
            total += ms;
            stepsTaken++;
        }
    }
    state.counters["steps"] = benchmark::Counter(stepsTaken, benchmark::Counter::kAvgIterations);
    state.counters["per_step_us"] = stepsTaken ? total * 1000 / stepsTaken : 0;
    state.counters["slowest_ms"] = slowest;
}

/* The knob dragged one pixel per motion, from the top of the slot to its
 * end and back: every motion jumps hundreds of rows. */
void BM_ListKnobMotion(benchmark::State &state)
{
    KVSetListPosition(list, 0);
    settle();
    int h = scrollerHeight();
    buttonAt(list->vScroller, Button1, 10, 5, true);
    int y = 5, direction = 1;
    Steps steps;
    steps.run(state, [&] {
        y += direction;
        if (y >= h - 36 || y <= 5)
            direction = -direction;
        motionAt(list->vScroller, 10, y);
    });
    buttonAt(list->vScroller, Button1, 10, y, false);
    settle();
}

void resetField()
{
    std::string text(FieldChars, 'x');
    for (int i = 0; i < FieldChars; i += 7)
        text[(size_t)i] = ' ';
    KVSetTextFieldText(field, text.c_str());
    KVSetTextFieldCursorPosition(field, 0);
    settle();
}

/* Typing at the start of 10,000 characters: each step one character, the
 * cursor moving on as typing does (set back to 10,000 characters and the
 * start every 1,000 steps). */
void BM_FieldTypeAtStart(benchmark::State &state)
{
    resetField();
    int typed = 0;
    Steps steps;
    steps.run(state, [&] {
        if (++typed % 1000 == 0)
            resetField();
        key(XK_a);
    });
    state.counters["chars"] = (double)field->textLen;
}

/* Delete at the start of 10,000 characters (set back every 1,000 steps). */
void BM_FieldDeleteAtStart(benchmark::State &state)
{
    resetField();
    int deleted = 0;
    Steps steps;
    steps.run(state, [&] {
        if (++deleted % 1000 == 0)
            resetField();
        key(XK_Delete);
    });
}

/* End and Home over 10,000 characters: the scroll to the far end. */
void BM_FieldEndHome(benchmark::State &state)
{
    resetField();
    bool end = true;
    Steps steps;
    steps.run(state, [&] {
        key(end ? XK_End : XK_Home);
        end = !end;
    });
}

BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListArrowStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPageStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListWheelStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSweepByPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListKnobMotion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldTypeAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldDeleteAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldEndHome)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    std::string display = startXvfb();
    if (display.empty()) {
        fprintf(stderr, "widgets_bench: could not start Xvfb\n");
        return 1;
    }
    dpy = XOpenDisplay(display.c_str());
    if (!dpy) {
        fprintf(stderr, "widgets_bench: cannot open %s\n", display.c_str());
        kill(xvfb, SIGTERM);
        return 1;
    }
    static char name[] = "widgets_bench";
    char *args[] = {name, nullptr};
    int count = 1;
    KVInitializeApplication("WidgetsBench", &count, args);
    RContext *context = RCreateContext(dpy, DefaultScreen(dpy), nullptr);
    screen = KVCreateScreenWithRContext(dpy, DefaultScreen(dpy), context);
    window = KVCreateWindow(screen, "bench");
    KVResizeWidget(window, 400, 400);
    list = KVCreateList(window);
    KVMoveWidget(list, 10, 10);
    KVResizeWidget(list, 200, 300);
    for (int i = 0; i < ListItems; i++) {
        char text[32];
        snprintf(text, sizeof(text), "entry %06d", i);
        KVInsertListItem(list, -1, text);
    }
    field = KVCreateTextField(window);
    KVMoveWidget(field, 220, 10);
    KVResizeWidget(field, 170, 20);
    KVRealizeWidget(window);
    KVMapSubwidgets(window);
    KVMapWidget(window);
    KVSetFocusToWidget(field);
    settle();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    XCloseDisplay(dpy);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}

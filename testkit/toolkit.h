/* Test support for the toolkit's tests: a fixture with a private X server,
 * a temporary home, an initialised application and a toolkit screen, and
 * helpers that run the toolkit's loop for a while. Header only: only the
 * tests that link the toolkit include it. */
#ifndef CORVANE_TESTKIT_TOOLKIT_H
#define CORVANE_TESTKIT_TOOLKIT_H

#include "testkit/testkit.h"

#include "toolkit/ostrelP.h"

#include <X11/Xatom.h>

#include <memory>
#include <vector>

namespace testkit {

// Screens and contexts live until the process ends, as in the program.
inline std::vector<void *> &keepAlive()
{
    static std::vector<void *> *kept = new std::vector<void *>;
    return *kept;
}

inline void initApplication(const char *name = "OstrelTest")
{
    static char arg0[] = "ostreltest";
    static char arg1[] = "-flag";
    static char *argv[] = {arg0, arg1, nullptr};
    int argc = 2;
    W_ResetStandardUserDefaults();
    KVInitializeApplication(name, &argc, argv);
}

class ToolkitTest : public XTest {
  protected:
    void SetUp() override
    {
        XTest::SetUp();
        if (HasFatalFailure())
            return;
        home.emplace();
        writeDefaults();
        initApplication(applicationName());
        context = RCreateContext(dpy, DefaultScreen(dpy), nullptr);
        ASSERT_NE(context, nullptr) << RErrorText;
        keepAlive().push_back(context);
        screen = KVCreateScreenWithRContext(dpy, DefaultScreen(dpy), context);
        ASSERT_NE(screen, nullptr);
        keepAlive().push_back(screen);
        wake = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    }

    void TearDown() override
    {
        KVHookEventHandler(nullptr);
        XTest::TearDown();
        home.reset();
    }

    virtual const char *applicationName() { return "OstrelTest"; }
    // Runs before the application reads its defaults (the home exists).
    virtual void writeDefaults() {}

    // Runs the loop (KVNextEvent and KVHandleEvent) for about ms
    // milliseconds; events are handled as the program would.
    void runLoop(int ms)
    {
        struct Wake {
            ToolkitTest *test;
            bool done;
        } data{this, false};
        KVAddTimerHandler(
            ms,
            [](void *p) {
                Wake *w = static_cast<Wake *>(p);
                w->done = true;
                w->test->sendClientMessage(w->test->wake, 0);
            },
            &data);
        while (!data.done) {
            XEvent event;
            KVNextEvent(dpy, &event);
            if (event.type == ClientMessage && event.xclient.window == wake)
                continue;
            KVHandleEvent(&event);
        }
        XSync(dpy, False);
        XEvent event;
        while (XCheckTypedWindowEvent(dpy, wake, ClientMessage, &event))
            ;
    }

    // Takes one event from the loop and hands it to the toolkit.
    bool handleNext()
    {
        XEvent event;
        KVNextEvent(dpy, &event);
        return KVHandleEvent(&event);
    }

    // Handles every event already on its way (after a round trip).
    void drain()
    {
        XSync(dpy, False);
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            KVHandleEvent(&event);
        }
    }

    void sendClientMessage(Window w, long datum)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XA_STRING;
        event.xclient.format = 32;
        event.xclient.data.l[0] = datum;
        XSendEvent(dpy, w, False, 0, &event);
        XFlush(dpy);
    }

    std::optional<TempHome> home;
    RContext *context = nullptr;
    KVScreen *screen = nullptr;
    Window wake = None;
};

} // namespace testkit

#endif

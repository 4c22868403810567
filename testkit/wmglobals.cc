/* The window manager's globals around an in-process test. */
#include "testkit/wmglobals.h"

#include <string.h>

#include "core/event.h"
#include "core/globals.h"
#include "toolkit/ostrel.h"

namespace testkit {

// The window the event pump's timer wakes the loop with: one a test, on
// the test's connection, forgotten with the test's globals.
static Window wakeWindow = None;
static Display *wakeDisplay = nullptr;

// The values the globals have when the program starts: a test starts from
// them and leaves them behind, so that no test sees the last one's
// connection, cursors or atoms.
static void resetGlobals(Display *connection)
{
    ::dpy = connection;
    wScreen = nullptr;
    LastTimestamp = CurrentTime;
    NumLockMask = 0;
    ScrollLockMask = 0;
    ValidModMask = 0xFD;
    memset(&wAtoms, 0, sizeof wAtoms);
    // Cursors belong to the connection that made them.
    memset(wCursor, 0, sizeof wCursor);
    wakeWindow = None;
    wakeDisplay = nullptr;
}

void WmGlobalsTest::SetUp()
{
    XTest::SetUp();
    resetGlobals(dpy);
}

void WmGlobalsTest::TearDown()
{
    resetGlobals(nullptr);
    XTest::TearDown();
}

void WmGlobalsTest::internAtoms(Display *connection)
{
    struct {
        Atom *atom;
        const char *name;
    } const table[] = {
        {&wAtoms.wm_state, "WM_STATE"},
        {&wAtoms.wm_change_state, "WM_CHANGE_STATE"},
        {&wAtoms.wm_protocols, "WM_PROTOCOLS"},
        {&wAtoms.wm_take_focus, "WM_TAKE_FOCUS"},
        {&wAtoms.wm_delete_window, "WM_DELETE_WINDOW"},
        {&wAtoms.wm_save_yourself, "WM_SAVE_YOURSELF"},
        {&wAtoms.wm_client_leader, "WM_CLIENT_LEADER"},
        {&wAtoms.wm_colormap_windows, "WM_COLORMAP_WINDOWS"},
        {&wAtoms.gnustep_wm_attr, "_GNUSTEP_WM_ATTR"},
        {&wAtoms.motif_wm_hints, "_MOTIF_WM_HINTS"},
        {&wAtoms.corvane_menu, "_CORVANE_MENU"},
        {&wAtoms.corvane_state, "_CORVANE_STATE"},
        {&wAtoms.corvane_wm_protocols, "_CORVANE_WM_PROTOCOLS"},
        {&wAtoms.corvane_wm_miniaturize_window, "_CORVANE_WM_MINIATURIZE_WINDOW"},
        {&wAtoms.gnustep_wm_resizebar, "_GNUSTEP_WM_RESIZEBAR"},
        {&wAtoms.corvane_wm_function, "_CORVANE_WM_FUNCTION"},
        {&wAtoms.dnd_selection, "DndSelection"},
        {&wAtoms.dnd_protocol, "DndProtocol"},
    };
    static_assert(sizeof table / sizeof table[0] * sizeof(Atom) == sizeof(WAtoms),
                  "one entry per atom of the table");
    for (const auto &entry : table)
        *entry.atom = XInternAtom(connection, entry.name, False);
}

namespace {

struct Wake {
    Display *connection;
    Window window;
    bool woke;
};

void wakeLoop(void *data)
{
    Wake *wake = static_cast<Wake *>(data);
    wake->woke = true;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = wake->window;
    e.xclient.format = 32;
    XSendEvent(wake->connection, wake->window, False, 0, &e);
    XFlush(wake->connection);
}

} // namespace

void pumpEvents(Display *connection, int ms)
{
    pumpEvents(connection, ms, wDispatchEvent);
}

void pumpEvents(Display *connection, int ms, void (*handle)(XEvent *event))
{
    if (wakeWindow == None || wakeDisplay != connection) {
        wakeWindow =
            XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
        wakeDisplay = connection;
    }
    // The timer has fired when the loop ends, so the record may live here.
    Wake wake = {connection, wakeWindow, false};
    KVAddTimerHandler(ms, wakeLoop, &wake);
    for (;;) {
        XEvent ev;
        KVNextEvent(connection, &ev);
        if (ev.type == ClientMessage && ev.xclient.window == wakeWindow) {
            if (wake.woke)
                break;
            continue;
        }
        handle(&ev);
        // A handler that ran a nested loop (a modal panel) may have taken
        // the wake-up itself.
        if (wake.woke)
            break;
    }
}

} // namespace testkit

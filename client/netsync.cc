/* The resize counter: the request before a resize and the bounded wait for
 * the client's answer, with errors of a counter that does not exist kept
 * quiet. */
#include "client/netsync.h"

#include <string.h>
#include <time.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

#include "client/client.h"
#include "client/netwm.h"
#include "client/window.h"
#include "core/globals.h"
#include "toolkit/util/wutil.h"

namespace {

/* 0 not asked, 1 present, -1 absent. */
int syncPresent = 0;

bool haveSync()
{
    if (syncPresent == 0) {
        int opcode, event, error, major, minor;
        syncPresent = XQueryExtension(dpy, SYNC_NAME, &opcode, &event, &error) &&
                              XSyncQueryExtension(dpy, &event, &error) &&
                              XSyncInitialize(dpy, &major, &minor)
                          ? 1
                          : -1;
    }
    return syncPresent > 0;
}

bool counterFailed = false;

int noteCounterError(Display *, XErrorEvent *)
{
    counterFailed = true;
    return 0;
}

/* The counter's value; false when there is no such counter. */
bool readCounter(XSyncCounter counter, int64_t *value)
{
    XSync(dpy, False);
    counterFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteCounterError);
    XSyncValue v;
    Status ok = XSyncQueryCounter(dpy, counter, &v);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (!ok || counterFailed)
        return false;
    *value = ((int64_t)XSyncValueHigh32(v) << 32) | (int64_t)XSyncValueLow32(v);
    return true;
}

long nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* The counter the client names now, or None. */
XSyncCounter clientCounter(ClientWindow *wwin)
{
    if (wNetAtoms.net_wm_sync_request_counter == None)
        return None;
    unsigned long count = 0;
    unsigned char *data = wClientGetProperty(
        wwin->client_win, wNetAtoms.net_wm_sync_request_counter, XA_CARDINAL, 32, 2, &count);
    if (!data)
        return None;
    /* The first is the basic counter, which is what the request sets. */
    XSyncCounter counter =
        count >= 1 ? (XSyncCounter) * reinterpret_cast<const long *>(data) : None;
    XFree(data);
    return counter;
}

void sendRequest(ClientWindow *wwin, int64_t value)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = wwin->client_win;
    event.xclient.message_type = wAtoms.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)wNetAtoms.net_wm_sync_request;
    event.xclient.data.l[1] = (long)LastTimestamp;
    event.xclient.data.l[2] = (long)(uint32_t)(value & 0xffffffff);
    event.xclient.data.l[3] = (long)(int32_t)(value >> 32);
    XSendEvent(dpy, wwin->client_win, False, NoEventMask, &event);
}

} // namespace

void wSyncConfigure(ClientWindow *wwin, int x, int y, int width, int height)
{
    bool resize = wwin && (width != wwin->client.width || height != wwin->client.height);
    if (!resize || !(wwin->protocols & WPROTO_NET_WM_SYNC_REQUEST) ||
        wNetAtoms.net_wm_sync_request == None || !haveSync()) {
        if (wwin)
            wWindowConfigure(wwin, x, y, width, height);
        return;
    }
    XSyncCounter counter = clientCounter(wwin);
    int64_t current = 0;
    if (counter == None || !readCounter(counter, &current)) {
        wWindowConfigure(wwin, x, y, width, height);
        return;
    }
    if (!wwin->sync)
        wwin->sync = wnew<NetSync>();
    NetSync *sync = wwin->sync;
    if (sync->counter != counter) {
        sync->counter = counter;
        sync->value = current;
        sync->behind = false;
    }
    if (sync->behind && current >= sync->value)
        sync->behind = false;
    int64_t wanted = (current > sync->value ? current : sync->value) + 1;
    sync->value = wanted;
    sendRequest(wwin, wanted);
    wWindowConfigure(wwin, x, y, width, height);
    XFlush(dpy);
    if (sync->behind)
        return;
    /* The client answers once it has drawn itself: the wait is short for
     * a live client and bounded for one that never answers. */
    long deadline = nowMs() + WSYNC_TIMEOUT_MS;
    for (;;) {
        int64_t value = 0;
        if (!readCounter(counter, &value))
            break;
        if (value >= wanted)
            return;
        if (nowMs() >= deadline)
            break;
        wusleep(2000);
    }
    sync->behind = true;
}

void wSyncFree(ClientWindow *wwin)
{
    if (!wwin || !wwin->sync)
        return;
    wdelete(wwin->sync);
    wwin->sync = nullptr;
}

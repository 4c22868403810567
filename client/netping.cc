/* Pings and the not-responding mark, the Kill offered for a client that
 * stopped answering, and the checks before Kill signals a client's
 * process. */
#include "client/netping.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include "client/client.h"
#include "client/framewin.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/screen.h"
#include "panels/panels.h"
#include "toolkit/util/wutil.h"

namespace {

/* The message panel's Yes and No. */
const int kPanelYesNo = 5;

const char *suffix()
{
    return _(" (not responding)");
}

// The length test comes first so that text + n - m cannot point before the start of text. A title
// shorter than the tail is simply not marked, and a title equal to the tail counts as marked.
bool endsWith(const char *text, const char *tail)
{
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && strcmp(text + n - m, tail) == 0;
}

// Callers may read wwin->frame once this returns true. A null pointer, a window without a frame
// and one flagged as destroyed are all turned away here.
bool usable(ClientWindow *wwin)
{
    return wwin && wwin->frame && !(wwin->flags3 & WFLAG3_DESTROYED);
}

// The title on the frame is itself the record of whether the mark is on, so asking twice for the
// same state changes nothing and the tail is never added a second time by this path.
void setMark(ClientWindow *wwin, bool on)
{
    if (!usable(wwin))
        return;
    const char *title = wwin->frame->title ? wwin->frame->title : "";
    const char *tail = suffix();
    bool marked = endsWith(title, tail);
    if (on == marked)
        return;
    char *text;
    if (on) {
        text = wstrconcat(title, tail);
    } else {
        text = wstrdup(title);
        // The copy is cut where the tail begins. With the untranslated tail of 17 characters,
        // "pinged (not responding)" has 23, so the end goes at index 6 and "pinged" is left.
        text[strlen(title) - strlen(tail)] = '\0';
    }
    if (wFrameWindowChangeTitle(wwin->frame, text))
        wWindowListUpdate(wwin->screen, wwin, WLIST_TITLE_CHANGED);
    /* What shows is not the client's own title: pagers and panels read it
     * as the visible name. */
    wNetSetVisibleName(wwin, on ? text : nullptr);
    free(text);
}

// The ping stays waiting after the time-out. A late answer can therefore still take the mark away
// in wPingHandleReply, and wPingWindow sends no second ping until then.
void pingTimedOut(void *data)
{
    ClientWindow *wwin = static_cast<ClientWindow *>(data);
    NetPing *ping = wwin->ping;
    if (!ping)
        return;
    // The timer has fired, so its handle is dropped before any return. Otherwise a later answer or
    // wPingFree would delete a handler that has already run.
    ping->timer = nullptr;
    if (!ping->waiting || ping->not_responding)
        return;
    ping->not_responding = true;
    setMark(wwin, true);
}

/* The pid the server knows for the connection that made the window: -1
 * when it cannot tell, -2 without the resource extension. */
long serverPidOf(Window window)
{
    static int known = 0; /* 0 not asked, 1 present, -1 absent */
    // The server is asked once and the result kept for the life of the process. Client ids need
    // version 1.2 of the extension: 1.1 gives -1, while 1.2 and 2.0 give 1.
    if (known == 0) {
        int opcode, event, error, major = 0, minor = 0;
        known = XQueryExtension(dpy, "X-Resource", &opcode, &event, &error) &&
                        XResQueryVersion(dpy, &major, &minor) &&
                        (major > 1 || (major == 1 && minor >= 2))
                    ? 1
                    : -1;
    }
    if (known < 0)
        return -2;
    XResClientIdSpec spec;
    spec.client = window;
    spec.mask = XRES_CLIENT_ID_PID_MASK;
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(dpy, 1, &spec, &count, &values) != Success)
        return -1;
    // An empty reply, or one whose entries hold no positive pid, leaves -1. If several entries
    // carry a pid, the last one wins.
    long pid = -1;
    for (long i = 0; i < count; i++) {
        pid_t p = XResGetClientPid(&values[i]);
        if (p > 0)
            pid = p;
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

} // namespace

void wPingWindow(ClientWindow *wwin)
{
    if (!usable(wwin) || !(wwin->protocols & WPROTO_NET_WM_PING) || wNetAtoms.net_wm_ping == None)
        return;
    if (!wwin->ping)
        wwin->ping = wnew<NetPing>();
    NetPing *ping = wwin->ping;
    // The record holds a single time stamp, so a second ping now would overwrite the stamp that
    // the first answer has to match.
    if (ping->waiting)
        return;
    ping->waiting = true;
    ping->sent = LastTimestamp;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = wwin->client_win;
    event.xclient.message_type = wAtoms.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)wNetAtoms.net_wm_ping;
    event.xclient.data.l[1] = (long)ping->sent;
    event.xclient.data.l[2] = (long)wwin->client_win;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client selected.
    XSendEvent(dpy, wwin->client_win, False, NoEventMask, &event);
    // Without the flush the ping could sit in the output buffer while the time-out below is
    // already running.
    XFlush(dpy);
    // The timer keeps the bare window pointer, so wPingFree has to run before the ClientWindow is
    // released.
    ping->timer = KVAddTimerHandler(WPING_TIMEOUT_MS, pingTimedOut, wwin);
}

bool wPingHandleReply(XClientMessageEvent *message)
{
    if (message->message_type != wAtoms.wm_protocols || message->format != 32 ||
        wNetAtoms.net_wm_ping == None || (Atom)message->data.l[0] != wNetAtoms.net_wm_ping)
        return false;
    /* The answer names the client window it was sent to. */
    Window client = (Window)(unsigned long)message->data.l[2];
    ClientWindow *wwin = wScreen ? wWindowForClient(wScreen, client) : nullptr;
    // A stale, repeated or foreign answer is still reported as handled but changes no state, so a
    // real answer can follow it.
    if (!usable(wwin) || !wwin->ping || !wwin->ping->waiting ||
        (Time)(unsigned long)message->data.l[1] != wwin->ping->sent)
        return true;
    NetPing *ping = wwin->ping;
    ping->waiting = false;
    // The handle is null here when the time-out ran before the answer arrived.
    if (ping->timer) {
        KVDeleteTimerHandler(ping->timer);
        ping->timer = nullptr;
    }
    if (ping->not_responding) {
        ping->not_responding = false;
        setMark(wwin, false);
    }
    return true;
}

bool wPingNotResponding(ClientWindow *wwin)
{
    return wwin && wwin->ping && wwin->ping->not_responding;
}

void wPingRefreshTitle(ClientWindow *wwin)
{
    if (wPingNotResponding(wwin))
        setMark(wwin, true);
}

void wPingOfferKill(ClientWindow *wwin)
{
    if (!usable(wwin))
        return;
    ManagedScreen *scr = wwin->screen;
    // The X id is kept because the pointer may no longer be valid once the panel returns; the id
    // is what the window is looked up by again.
    Window client = wwin->client_win;
    if (!wPreferences.dont_confirm_kill) {
        int answer = wMessagePanel(scr, _("Kill Application"),
                                   _("This will kill the application.\nAny unsaved changes will "
                                     "be lost.\nPlease confirm."),
                                   kPanelYesNo);
        if (answer != WAPR_YES)
            return;
        /* The question runs a loop of its own: the window may be gone. */
        wwin = wWindowForClient(scr, client);
        if (!usable(wwin))
            return;
    }
    wClientKill(wwin);
}

void wPingFree(ClientWindow *wwin)
{
    if (!wwin || !wwin->ping)
        return;
    // The timer goes before the record, since its handler reads wwin->ping. The pointer is then
    // cleared, so a second call does nothing.
    if (wwin->ping->timer)
        KVDeleteTimerHandler(wwin->ping->timer);
    wdelete(wwin->ping);
    wwin->ping = nullptr;
}

bool wPidMayBeKilled(const PidFacts *f)
{
    // To kill(), 0 and negative numbers mean groups of processes, and 1 is init. The upper bound
    // keeps the later cast to pid_t from changing the number.
    if (!f || f->pid <= 1 || f->pid > INT_MAX || f->pid == (long)f->self_pid)
        return false;
    // The names must match exactly: "here" and "here.example" count as two machines. An empty
    // machine name is refused even when the host name is empty too.
    if (!f->machine || !f->host || !f->machine[0] || strcmp(f->machine, f->host) != 0)
        return false;
    if (!f->exists || f->owner != f->self_uid)
        return false;
    // A server that could be asked but could not tell gives -1, which never equals a pid above 1,
    // so it refuses. Only -2, no way to ask, leaves the decision to the checks above.
    return f->server_pid == -2 || f->server_pid == f->pid;
}

pid_t wClientLocalPid(ClientWindow *wwin)
{
    if (!wwin || wNetAtoms.net_wm_pid == None)
        return 0;
    unsigned long count = 0;
    unsigned char *data =
        wClientGetProperty(wwin->client_win, wNetAtoms.net_wm_pid, XA_CARDINAL, 32, 1, &count);
    if (!data)
        return 0;
    /* A CARDINAL: 32 bits without a sign, whatever the long holds above. */
    long pid = count == 1 ? (long)(uint32_t) * reinterpret_cast<const long *>(data) : 0;
    XFree(data);
    // A property holding -1 was read as 4294967295, which is past INT_MAX and ends here as 0.
    if (pid <= 1 || pid > INT_MAX)
        return 0;

    PidFacts f;
    // Zeroing leaves host null when gethostname fails, and wPidMayBeKilled then refuses.
    memset(&f, 0, sizeof f);
    f.pid = pid;
    char *machine = wClientGetTextProperty(wwin->client_win, XA_WM_CLIENT_MACHINE);
    char host[256];
    f.machine = machine;
    if (gethostname(host, sizeof host) == 0) {
        // A name cut to fit the buffer need not come back terminated.
        host[sizeof host - 1] = '\0';
        f.host = host;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld", pid);
    struct stat st;
    f.exists = stat(path, &st) == 0;
    f.owner = f.exists ? st.st_uid : (uid_t)-1;
    f.self_uid = getuid();
    f.self_pid = getpid();
    f.server_pid = serverPidOf(wwin->client_win);
    bool ok = wPidMayBeKilled(&f);
    // The facts point into this string, so it is freed only after the decision is made.
    free(machine);
    return ok ? (pid_t)pid : 0;
}

/* What the real window manager made of the test's clients: frames and their
 * geometry, the managed state and the waits for it, the windows on the
 * root, raw properties to give a client, restarting in place, and the
 * fixture that starts the window manager with given defaults texts.
 * Include after testkit.h (before any other X header). */
#ifndef CORVANE_TESTKIT_WMCLIENTS_H
#define CORVANE_TESTKIT_WMCLIENTS_H

#include "testkit/wmtest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

struct Geometry {
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0;
};

// Geometry of any window relative to its parent; false when it is gone.
inline bool geometryOf(Display *dpy, Window w, Geometry &g)
{
    Window root;
    unsigned depth;
    return XGetGeometry(dpy, w, &root, &g.x, &g.y, &g.width, &g.height, &g.border, &depth) != 0;
}

// The ancestor of w that is a child of the root (w itself when unmanaged).
inline Window topLevelOf(Display *dpy, Window w)
{
    Window root = DefaultRootWindow(dpy);
    for (int depth = 0; depth < 64 && w != None; depth++) {
        Window p = parentOf(dpy, w);
        if (p == root || p == None)
            return w;
        w = p;
    }
    return None;
}

// The children of the root, bottom to top.
inline std::vector<Window> rootChildren(Display *dpy)
{
    std::vector<Window> out;
    Window r, p, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &p, &children, &n)) {
        out.assign(children, children + n);
        if (children)
            XFree(children);
    }
    return out;
}

// Whether a window or one of its descendants (a few levels down) carries
// WM_STATE: the client of a frame.
inline bool holdsClient(Display *dpy, Window w, int depth)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "WM_STATE", False), 0, 0, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success) {
        if (data)
            XFree(data);
        if (type != None)
            return true;
    }
    if (depth == 0)
        return false;
    Window r, p, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(dpy, w, &r, &p, &children, &n))
        for (unsigned i = 0; i < n && !found; i++)
            found = holdsClient(dpy, children[i], depth - 1);
    if (children)
        XFree(children);
    return found;
}

// The root children that frame a client window (one carrying WM_STATE):
// the window manager's own top levels, menus among them, are left out.
inline int framedWindowCount(Display *dpy)
{
    int count = 0;
    for (Window w : rootChildren(dpy)) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, w, &a) || a.c_class != InputOutput || !a.override_redirect)
            continue;
        if (holdsClient(dpy, w, 3))
            count++;
    }
    return count;
}

// WM_STATE of a window, or -1 when absent.
inline long wmStateOf(Display *dpy, Window w)
{
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    if (!getProperty(dpy, w, "WM_STATE", type, format, bytes) || format != 32 ||
        bytes.size() < sizeof(long))
        return -1;
    return *reinterpret_cast<const long *>(bytes.data());
}

inline bool isMapped(Display *dpy, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

// Framed (reparented), in Normal state and its frame viewable.
inline bool isManaged(Display *dpy, Window w)
{
    Window root = DefaultRootWindow(dpy);
    Window p = parentOf(dpy, w);
    return p != None && p != root && wmStateOf(dpy, w) == NormalState &&
           isMapped(dpy, topLevelOf(dpy, w));
}

inline bool waitManaged(Display *dpy, Window w, int timeoutMs = 5000)
{
    return waitFor([&] { return isManaged(dpy, w); }, timeoutMs);
}

inline bool waitManaged(const TestClient &c, int timeoutMs = 5000)
{
    return waitManaged(c.display(), c.window(), timeoutMs);
}

// Back on the root (after a withdrawal or the window manager's exit).
inline bool waitOnRoot(Display *dpy, Window w, int timeoutMs = 5000)
{
    return waitFor([&] { return parentOf(dpy, w) == DefaultRootWindow(dpy); }, timeoutMs);
}

// Geometry of the frame around w in root coordinates (border excluded from
// the size); false when w is not framed.
inline bool frameGeometryOf(Display *dpy, Window w, Geometry &g)
{
    Window top = topLevelOf(dpy, w);
    if (top == None || top == w)
        return false;
    return geometryOf(dpy, top, g);
}

// Root position of a window's top-left corner (inside its border).
inline bool rootPositionOf(Display *dpy, Window w, int &x, int &y)
{
    Window child;
    return XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) != 0;
}

// The height of the frame part above the client: the title bar.
inline int titleHeightOf(Display *dpy, Window w)
{
    Geometry g;
    if (!geometryOf(dpy, w, g))
        return -1;
    return g.y; // the client sits in the frame right below the title bar
}

// The window list of the screen: the first client window whose WM_CLASS
// class equals name, among the root's children and their children.
inline Window findClientByClass(Display *dpy, const std::string &className)
{
    std::vector<Window> todo = rootChildren(dpy);
    for (size_t i = 0; i < todo.size(); i++) {
        XClassHint hint = {nullptr, nullptr};
        if (XGetClassHint(dpy, todo[i], &hint)) {
            bool match = hint.res_class && className == hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (match)
                return todo[i];
        }
        Window r, p, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(dpy, todo[i], &r, &p, &children, &n)) {
            todo.insert(todo.end(), children, children + n);
            if (children)
                XFree(children);
        }
    }
    return None;
}

// A raw property of 32-bit items (in the host's long form, as Xlib wants).
inline RawProperty raw32(const std::string &name, const std::string &type,
                         const std::vector<long> &items)
{
    RawProperty p;
    p.name = name;
    p.type = type;
    p.format = 32;
    p.bytes.resize(items.size() * sizeof(long));
    if (!items.empty())
        memcpy(p.bytes.data(), items.data(), p.bytes.size());
    return p;
}

// A raw property of 8-bit items.
inline RawProperty raw8(const std::string &name, const std::string &type, const std::string &bytes)
{
    RawProperty p;
    p.name = name;
    p.type = type;
    p.format = 8;
    p.bytes.assign(bytes.begin(), bytes.end());
    return p;
}

// Size hints with the given flags; fields set by the caller.
inline XSizeHints sizeHints(long flags)
{
    XSizeHints h;
    memset(&h, 0, sizeof h);
    h.flags = flags;
    return h;
}

// The frame's visible buttons: the mapped square windows among the frame's
// children and the title bar's (the buttons stand in either, by the title
// bar style); the client, the title bar and the resize bar are not square.
inline int visibleButtons(Display *dpy, Window client)
{
    Window frame = topLevelOf(dpy, client);
    auto isButton = [&](Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, w, &a) && a.map_state != IsUnmapped && a.width == a.height;
    };
    Window r, p, *children = nullptr;
    unsigned n = 0;
    int count = 0;
    if (!XQueryTree(dpy, frame, &r, &p, &children, &n))
        return -1;
    for (unsigned i = 0; i < n; i++) {
        if (children[i] == client)
            continue;
        if (isButton(children[i]))
            count++;
        Window r2, p2, *grand = nullptr;
        unsigned m = 0;
        if (XQueryTree(dpy, children[i], &r2, &p2, &grand, &m)) {
            for (unsigned j = 0; j < m; j++)
                if (isButton(grand[j]))
                    count++;
            if (grand)
                XFree(grand);
        }
    }
    if (children)
        XFree(children);
    return count;
}

// Marks a window with a property of the test's own, so that a new window
// that gets the same id (frames after a restart) can be told apart.
inline void markWindow(Display *dpy, Window w)
{
    long one = 1;
    XChangeProperty(dpy, w, XInternAtom(dpy, "_CORVANE_TEST_MARK", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&one), 1);
    XSync(dpy, False);
}

inline bool isMarked(Display *dpy, Window w)
{
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    return getProperty(dpy, w, "_CORVANE_TEST_MARK", type, format, bytes);
}

// Sends SIGHUP to the window manager and waits until the restarted one
// has framed w again in a new frame.
inline bool restartAndWait(Process &wm, Display *dpy, Window w, int timeoutMs = 15000)
{
    markWindow(dpy, topLevelOf(dpy, w));
    kill(wm.pid(), SIGHUP);
    return waitFor(
        [&] {
            Window top = topLevelOf(dpy, w);
            return top != w && top != None && !isMarked(dpy, top) && isMapped(dpy, top);
        },
        timeoutMs);
}

// Fixture: the shared window-manager fixture with start-up by defaults
// texts. corvane is the user's Corvane domain, attributes its
// KVWindowAttributes domain (each skipped when empty).
class ClientWmTest : public WmTest {
  protected:
    // The windows looked at belong to other clients and to the window
    // manager and may go at any moment: errors about them are expected.
    static int ignoreXErrors(Display *, XErrorEvent *) { return 0; }
    void SetUp() override
    {
        WmTest::SetUp();
        XSetErrorHandler(ignoreXErrors);
    }

    bool startWith(const std::string &corvane = "", const std::string &attributes = "",
                   const std::vector<std::string> &args = {},
                   const std::map<std::string, std::string> &env = {})
    {
        if (!corvane.empty())
            writeUserDefaults("Corvane", corvane);
        if (!attributes.empty())
            writeUserDefaults("KVWindowAttributes", attributes);
        return startWm(args, env);
    }

    // A client on the fixture's connection, mapped, and waited for until
    // it is managed.
    std::unique_ptr<TestClient> mapClient(const ClientSpec &spec)
    {
        auto c = std::make_unique<TestClient>(dpy, spec);
        c->map();
        XSync(dpy, False);
        return c;
    }

    // SIGTERM, expecting the clean exit; the fixture's teardown then has
    // nothing left to end.
    int stopWm() { return wm.terminate(); }
};

} // namespace testkit

#endif

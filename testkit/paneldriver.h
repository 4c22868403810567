/* Test support for code that waits on one of the window manager's modal
 * panels inside the test process: a script of steps run from a toolkit
 * timer of the nested loop the panel runs, each step waiting, bounded, for
 * its condition before it acts with XTEST input; and the helpers that find
 * a panel's toolkit window on the server and aim the pointer into it.
 * Include after testkit.h (before any other X header). */
#ifndef CORVANE_TESTKIT_PANELDRIVER_H
#define CORVANE_TESTKIT_PANELDRIVER_H

#include "testkit/testkit.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/ostrel.h"

namespace testkit {

// The WM_CLASS instance of a window, or empty.
inline std::string classInstance(Display *dpy, Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return std::string();
    std::string instance = hint.res_name ? hint.res_name : "";
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return instance;
}

// Every window below w (to a depth of four) whose WM_CLASS instance is name.
inline void findByInstance(Display *dpy, Window w, const std::string &name, int depth,
                           std::vector<Window> &out)
{
    Window r, p, *children = nullptr;
    unsigned n = 0;
    if (depth > 4 || !XQueryTree(dpy, w, &r, &p, &children, &n))
        return;
    for (unsigned i = 0; i < n; i++) {
        if (classInstance(dpy, children[i]) == name)
            out.push_back(children[i]);
        findByInstance(dpy, children[i], name, depth + 1, out);
    }
    if (children)
        XFree(children);
}

inline std::vector<Window> windowsOfInstance(Display *dpy, const std::string &name)
{
    std::vector<Window> out;
    findByInstance(dpy, DefaultRootWindow(dpy), name, 0, out);
    return out;
}

// The viewable window of that instance (a panel's toolkit window), or None.
inline Window viewableOfInstance(Display *dpy, const std::string &name)
{
    for (Window w : windowsOfInstance(dpy, name)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)
            return w;
    }
    return None;
}

// The viewable child of parent whose geometry is (x, y, width, height), or
// None: how a test finds one widget of a panel it knows the layout of.
inline Window childAt(Display *dpy, Window parent, int x, int y, unsigned width = 0,
                      unsigned height = 0)
{
    Window r, p, *children = nullptr, found = None;
    unsigned n = 0;
    if (!XQueryTree(dpy, parent, &r, &p, &children, &n))
        return None;
    for (unsigned i = 0; i < n && found == None; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.x == x &&
            a.y == y && (!width || (unsigned)a.width == width) &&
            (!height || (unsigned)a.height == height))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// The viewable children of parent, in stacking order.
inline std::vector<Window> viewableChildren(Display *dpy, Window parent)
{
    std::vector<Window> out;
    Window r, p, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, parent, &r, &p, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
                out.push_back(children[i]);
        }
        if (children)
            XFree(children);
    }
    return out;
}

// Everything sent so far has been handled: no event waits in the queue
// once the server has answered (so what the panel shows is painted).
inline bool settled(Display *dpy)
{
    XSync(dpy, False);
    return XQLength(dpy) == 0;
}

// Root coordinates of (x, y) in w.
inline void rootPosition(Display *dpy, Window w, int x, int y, int &rx, int &ry)
{
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
}

inline void pointerTo(Display *dpy, Window w, int x, int y)
{
    int rx, ry;
    rootPosition(dpy, w, x, y, rx, ry);
    XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
    XFlush(dpy);
}

inline void clickAt(Display *dpy, Window w, int x, int y)
{
    pointerTo(dpy, w, x, y);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
}

inline void tapKey(Display *dpy, KeySym sym)
{
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XFlush(dpy);
}

// Types lower-case letters, digits, blanks and dots.
inline void typeText(Display *dpy, const std::string &text)
{
    for (char c : text) {
        KeySym sym = c == ' ' ? XK_space : c == '.' ? XK_period : (KeySym)(unsigned char)c;
        tapKey(dpy, sym);
    }
}

// Steps run in order from a toolkit timer, so that they run inside the
// nested loop of the panel that the code under test waits on. A step
// waits until its condition holds, then acts. When a step waits longer
// than its bound, the script records it and gives up: every panel window
// of the instances named in rescue is destroyed under its frame, which
// ends the panel's loop, and the case fails on failure().
class PanelScript {
  public:
    using Ready = std::function<bool()>;
    using Act = std::function<void()>;

    explicit PanelScript(Display *dpy,
                         std::vector<std::string> rescue = {"alertPanel", "inputPanel",
                                                            "iconChooser"},
                         int stepTimeoutMs = 5000)
        : dpy_(dpy), rescue_(std::move(rescue)), timeoutMs_(stepTimeoutMs)
    {
    }
    ~PanelScript()
    {
        if (timer_)
            KVDeleteTimerHandler(timer_);
    }
    PanelScript(const PanelScript &) = delete;
    PanelScript &operator=(const PanelScript &) = delete;

    PanelScript &then(const std::string &what, Ready ready, Act act)
    {
        steps_.push_back({what, std::move(ready), std::move(act)});
        return *this;
    }
    // Arms the timer: call just before the code that runs the panel.
    void start()
    {
        next_ = 0;
        stepStart_ = std::chrono::steady_clock::now();
        timer_ = KVAddTimerHandler(10, tick, this);
    }
    bool finished() const { return next_ >= steps_.size() && failure_.empty(); }
    const std::string &failure() const { return failure_; }

  private:
    struct Step {
        std::string what;
        Ready ready;
        Act act;
    };

    static void tick(void *data)
    {
        PanelScript *self = static_cast<PanelScript *>(data);
        self->timer_ = nullptr;
        if (self->next_ >= self->steps_.size() || !self->failure_.empty())
            return;
        Step &step = self->steps_[self->next_];
        if (step.ready()) {
            step.act();
            self->next_++;
            self->stepStart_ = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - self->stepStart_ >
                   std::chrono::milliseconds(self->timeoutMs_)) {
            self->failure_ = "timed out waiting for: " + step.what;
            self->giveUp();
            return;
        }
        if (self->next_ < self->steps_.size())
            self->timer_ = KVAddTimerHandler(10, tick, self);
    }

    void giveUp()
    {
        for (const std::string &name : rescue_)
            for (Window w : windowsOfInstance(dpy_, name)) {
                Window r, parent = None, *children = nullptr;
                unsigned n = 0;
                if (XQueryTree(dpy_, w, &r, &parent, &children, &n) && children)
                    XFree(children);
                if (parent != None && parent != DefaultRootWindow(dpy_))
                    XDestroyWindow(dpy_, parent);
            }
        XFlush(dpy_);
    }

    Display *dpy_;
    std::vector<std::string> rescue_;
    int timeoutMs_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::string failure_;
    std::chrono::steady_clock::time_point stepStart_;
    KVHandlerID timer_ = nullptr;
};

} // namespace testkit

#endif

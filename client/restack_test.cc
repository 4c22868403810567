// A client's stacking requests under the real window manager among many
// frames: what the server is made to do for one restack, as a pager
// watching the root sees it, and the order that results on the server, in
// _NET_CLIENT_LIST_STACKING and against the level and transient rules.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <X11/Xatom.h>

namespace {

using testkit::ClientSpec;
using testkit::TestClient;

class Restack : public testkit::ClientWmTest {
  protected:
    void TearDown() override
    {
        if (watch)
            XCloseDisplay(watch);
        testkit::ClientWmTest::TearDown();
    }

    Atom atom(const char *name) { return XInternAtom(dpy, name, False); }

    // _NET_CLIENT_LIST_STACKING, bottom first.
    std::vector<Window> stacking()
    {
        Atom actual;
        int format;
        std::vector<unsigned char> bytes;
        std::vector<Window> out;
        if (!testkit::getProperty(dpy, root, "_NET_CLIENT_LIST_STACKING", actual, format, bytes) ||
            format != 32 || actual != XA_WINDOW)
            return out;
        const long *items = reinterpret_cast<const long *>(bytes.data());
        for (size_t i = 0; i < bytes.size() / sizeof(long); i++)
            out.push_back((Window)((unsigned long)items[i] & 0xffffffffUL));
        return out;
    }

    // The clients in the server's order of their frames, bottom first.
    std::vector<Window> serverOrder()
    {
        std::vector<Window> out;
        for (Window w : testkit::rootChildren(dpy)) {
            auto it = clientOfFrame.find(w);
            if (it != clientOfFrame.end())
                out.push_back(it->second);
        }
        return out;
    }

    // A message of the hints as a pager sends it to the root.
    void send(Window about, const char *type, std::vector<long> data)
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = about;
        ev.xclient.message_type = atom(type);
        ev.xclient.format = 32;
        for (size_t i = 0; i < data.size() && i < 5; i++)
            ev.xclient.data.l[i] = data[i];
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(dpy);
    }

    // The ConfigureNotify events of our frames that the watching
    // connection has seen since the last call.
    int takeFrameConfigures()
    {
        int count = 0;
        XSync(watch, False);
        while (XPending(watch)) {
            XEvent e;
            XNextEvent(watch, &e);
            if (e.type == ConfigureNotify && e.xconfigure.event == root &&
                clientOfFrame.count(e.xconfigure.window))
                count++;
        }
        return count;
    }

    std::map<Window, Window> clientOfFrame;
    Display *watch = nullptr;
};

// 200 frames stacked at one place, a window kept on top and a transient
// with its owner: each request moves the frames it is about (one, or an
// owner and its transient), not the whole stacking, and leaves the server
// and the listed order equal and in level order, transients above owners.
TEST_F(Restack, ARequestMovesOnlyItsFrame)
{
    ASSERT_TRUE(startWith("{ OnTopTransients = YES; }") && testkit::waitWmIdle(dpy));
    const int count = 200;
    std::vector<std::unique_ptr<TestClient>> clients;
    ClientSpec spec;
    spec.x = 20, spec.y = 20;
    spec.normalHints = testkit::sizeHints(USPosition);
    for (int i = 0; i < count; i++)
        clients.push_back(mapClient(spec));
    auto onTop = mapClient(spec);
    auto owner = mapClient(spec);
    spec.transientFor = owner->window();
    auto transient = mapClient(spec);
    for (auto &c : clients)
        ASSERT_TRUE(testkit::waitManaged(*c));
    for (TestClient *c : {onTop.get(), owner.get(), transient.get()})
        ASSERT_TRUE(testkit::waitManaged(*c));
    // _NET_WM_STATE add _NET_WM_STATE_ABOVE: the floating level.
    send(onTop->window(), "_NET_WM_STATE", {1, (long)atom("_NET_WM_STATE_ABOVE"), 0, 2, 0});
    ASSERT_TRUE(testkit::waitWmIdle(dpy));
    for (auto &c : clients)
        clientOfFrame[c->frame()] = c->window();
    for (TestClient *c : {onTop.get(), owner.get(), transient.get()})
        clientOfFrame[c->frame()] = c->window();
    ASSERT_EQ(clientOfFrame.size(), (size_t)count + 3);

    watch = server.open();
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
    XSync(watch, False);

    auto win = [&](int i) { return clients[(size_t)i]->window(); };
    auto restack = [&](Window w, Window sibling, int mode) {
        return [this, w, sibling, mode] {
            send(w, "_NET_RESTACK_WINDOW", {2, (long)sibling, mode});
        };
    };
    auto configure = [&](Window w, int mode) {
        return [this, w, mode] {
            XWindowChanges changes{};
            changes.stack_mode = mode;
            XConfigureWindow(dpy, w, CWStackMode, &changes);
        };
    };
    const Window bottom = 1, anything = 2; // neighbours: the end of the list, or not checked
    struct Case {
        const char *what;
        std::function<void()> act;
        Window moved, wantAbove, wantBelow;
        int maxConfigures;
    };
    const Case cases[] = {
        {"XRaiseWindow of the lowest", [&, w = win(0)] { XRaiseWindow(dpy, w); }, win(0),
         onTop->window(), anything, 2},
        {"XLowerWindow of it again", [&, w = win(0)] { XLowerWindow(dpy, w); }, win(0), anything,
         bottom, 2},
        {"raise by the hints", restack(win(3), None, Above), win(3), onTop->window(), anything, 2},
        {"lower by the hints", restack(win(3), None, Below), win(3), anything, bottom, 2},
        {"above a sibling", restack(win(5), win(100), Above), win(5), anything, win(100), 2},
        {"below a sibling", restack(win(7), win(150), Below), win(7), win(150), anything, 2},
        {"above the window kept on top: the top of its own level",
         restack(win(9), onTop->window(), Above), win(9), onTop->window(), anything, 2},
        {"below the lowest of a level above: the top of its own level",
         restack(win(11), onTop->window(), Below), win(11), onTop->window(), anything, 2},
        {"top-if, covered by others: raised", configure(win(20), TopIf), win(20), onTop->window(),
         anything, 2},
        {"bottom-if, covering others: lowered", configure(win(30), BottomIf), win(30), anything,
         bottom, 2},
        {"raising an owner: its transient follows",
         [&, w = owner->window()] { XRaiseWindow(dpy, w); }, owner->window(), transient->window(),
         anything, 3},
        {"an owner above a sibling: its transient follows",
         restack(owner->window(), win(50), Above), owner->window(), transient->window(), win(50),
         3},
        {"a transient lowered: it stops above its owner",
         [&, w = transient->window()] { XLowerWindow(dpy, w); }, transient->window(), anything,
         owner->window(), 2},
        {"a transient below a sibling under its owner: it stops above its owner",
         restack(transient->window(), win(40), Below), transient->window(), anything,
         owner->window(), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        takeFrameConfigures();
        c.act();
        XSync(dpy, False);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        int configures = takeFrameConfigures();
        EXPECT_LE(configures, c.maxConfigures);

        std::vector<Window> listed = stacking();
        ASSERT_EQ(listed.size(), (size_t)count + 3);
        EXPECT_EQ(serverOrder(), listed);
        EXPECT_EQ(listed.back(), onTop->window()) << "the floating level stays above";
        auto at = [&](Window w) {
            return std::find(listed.begin(), listed.end(), w) - listed.begin();
        };
        EXPECT_GT(at(transient->window()), at(owner->window())) << "a transient above its owner";
        long i = at(c.moved);
        Window above = i + 1 < (long)listed.size() ? listed[(size_t)i + 1] : bottom;
        Window below = i > 0 ? listed[(size_t)i - 1] : bottom;
        if (c.wantAbove != anything) {
            EXPECT_EQ(above, c.wantAbove);
        }
        if (c.wantBelow != anything) {
            EXPECT_EQ(below, c.wantBelow);
        }
    }
}

} // namespace

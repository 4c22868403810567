// The resize counter with the real window manager: a client that takes
// sync requests is asked before its new size comes and the value counts
// up; a client that never answers, or that names a counter that does not
// exist, still gets its size and leaves the manager working and quiet.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/sync.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace {

using testkit::ClientSpec;
using testkit::Geometry;
using testkit::TestClient;

// Each test round is built from these helpers: fake pointer input through XTest, a poll for the
// client's size and a reader of the event queue. They use dpy, the connection on which the test
// client and its counter are made too, so the client's events land in the queue that scan reads.
class NetSyncWm : public testkit::ClientWmTest {
  protected:
    void SetUp() override
    {
        testkit::ClientWmTest::SetUp();
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        ASSERT_TRUE(XSyncQueryExtension(dpy, &ev, &err));
        // Sync has to be initialised on a connection before its other requests are used on it. A
        // failed assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(XSyncInitialize(dpy, &major, &minor));
    }

    void motion(int x, int y) { XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0); }
    void button(bool down) { XTestFakeButtonEvent(dpy, 1, down ? True : False, 0); }

    // Drags the right handle of the resize bar by (dx, dy), in one go.
    void dragRightHandle(Window client, int dx, int dy)
    {
        Geometry g;
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, client, g));
        // The press lands 4 pixels inside the frame's right edge and 3 above its bottom: a frame
        // at (200, 150) of 300 by 200 gives (496, 347).
        int x = g.x + (int)g.width - 4, y = g.y + 1 + (int)g.height - 4;
        motion(x, y);
        button(true);
        motion(x + 10, y + 10);
        // Both motions are measured from the press point, so the drag totals (dx, dy) whatever the
        // first step was.
        motion(x + dx, y + dy);
        button(false);
        XSync(dpy, False);
    }

    bool clientSize(Window client, int width, int height)
    {
        return testkit::waitFor([&] {
            // Fetched again on each poll; read once outside, the wait could not see the size
            // change.
            Geometry g;
            return testkit::geometryOf(dpy, client, g) && (int)g.width == width &&
                   (int)g.height == height;
        });
    }

    // The sync request among the client's events, and whether it came
    // before the ConfigureNotify of the new size.
    struct Seen {
        bool request = false;
        int64_t value = 0;
        bool before_configure = false;
        bool configure = false;
    };
    // Adds to seen rather than resetting it, so a caller can poll with it while the events trickle
    // in. Events of other kinds stay queued, and an empty queue returns at once.
    void scan(Window w, int width, Seen &seen)
    {
        Atom protocols = testkit::atom(dpy, "WM_PROTOCOLS");
        Atom request = testkit::atom(dpy, "_NET_WM_SYNC_REQUEST");
        XEvent ev;
        // In the order they came.
        auto ofWindow = [](Display *, XEvent *e, XPointer arg) -> Bool {
            Window want = *reinterpret_cast<Window *>(arg);
            return (e->type == ClientMessage && e->xclient.window == want) ||
                   (e->type == ConfigureNotify && e->xconfigure.window == want);
        };
        while (XCheckIfEvent(dpy, &ev, ofWindow, reinterpret_cast<XPointer>(&w))) {
            if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
                (Atom)ev.xclient.data.l[0] == request) {
                seen.request = true;
                // The low half goes through uint32_t, since a value such as 0xffffffff arrives as
                // a negative long and would otherwise spill ones over the high half.
                seen.value = ((int64_t)(int32_t)ev.xclient.data.l[3] << 32) |
                             (int64_t)(uint32_t)ev.xclient.data.l[2];
                // Events are read in order of arrival, so a request met while configure is still
                // unset came first.
                seen.before_configure = !seen.configure;
            } else if (ev.type == ConfigureNotify && !ev.xconfigure.send_event &&
                       ev.xconfigure.width == width) {
                seen.configure = true;
            }
        }
    }
};

// Each case makes its own counter and client and drags twice; the second drag shows that the value
// goes on counting, 1 and then 2, even when the counter itself stays at 0.
TEST_F(NetSyncWm, AResizeAsksTheClientFirstAndNeverWaitsForeverForIt)
{
    ASSERT_TRUE(startWith("{DoubleClickTime = 1;}"));
    enum Counter { REAL, NONE_SUCH };
    struct Case {
        const char *name;
        Counter counter;
        bool answers;
        int items; // 1: the basic counter; 2: with the extended one after it
    };
    const Case cases[] = {
        {"a client that answers", REAL, true, 1},
        {"a client that answers, extended counter listed too", REAL, true, 2},
        {"a client that never answers", REAL, false, 1},
        {"a counter that does not exist", NONE_SUCH, false, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        XSyncValue zero;
        XSyncIntToValue(&zero, 0);
        XSyncCounter counter = XSyncCreateCounter(dpy, zero);
        // Only the first k.items entries are published, so the NONE_SUCH case names the made-up id
        // alone although the real counter exists.
        long items[2] = {(long)(k.counter == REAL ? counter : 0x3fffff0), (long)counter};
        ClientSpec spec = ClientSpec();
        XSizeHints hints = testkit::sizeHints(USPosition);
        hints.x = 200;
        hints.y = 150;
        spec.x = 200;
        spec.y = 150;
        spec.normalHints = hints;
        spec.protocols = {"WM_DELETE_WINDOW", "_NET_WM_SYNC_REQUEST"};
        spec.raw.push_back(testkit::raw32("_NET_WM_SYNC_REQUEST_COUNTER", "CARDINAL",
                                          std::vector<long>(items, items + k.items)));
        TestClient c(dpy, spec);
        c.map();
        ASSERT_TRUE(testkit::waitManaged(c));
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
        XSync(dpy, False);
        Seen drop;
        // Empties the queue of events left from mapping; no ConfigureNotify has a width of -1.
        scan(c.window(), -1, drop);

        for (int round = 1; round <= 2; round++) {
            SCOPED_TRACE(round);
            XWindowAttributes a = c.attributes();
            int width = a.width + 40, height = a.height + 30;
            dragRightHandle(c.window(), 40, 30);
            Seen seen;
            bool got = testkit::waitFor([&] {
                scan(c.window(), width, seen);
                // With no counter there is no request to wait for, so the new size ends the wait
                // instead.
                return seen.request || (k.counter == NONE_SUCH && seen.configure);
            });
            if (k.counter == REAL) {
                ASSERT_TRUE(got) << "no sync request";
                EXPECT_TRUE(seen.before_configure) << "the request came after the new size";
                EXPECT_EQ(seen.value, round) << "the value counts up from the counter's";
                if (k.answers) {
                    XSyncValue v;
                    XSyncIntsToValue(&v, (unsigned)(seen.value & 0xffffffff),
                                     (int)(seen.value >> 32));
                    // Reaching the asked value is the client's whole answer; without it the
                    // manager waits out its limit.
                    XSyncSetCounter(dpy, counter, v);
                    XSync(dpy, False);
                }
            } else {
                EXPECT_FALSE(seen.request) << "asked with a counter that is not there";
            }
            EXPECT_TRUE(clientSize(c.window(), width, height));
            ASSERT_TRUE(testkit::waitWmIdle(dpy));
        }
        c.destroy();
        // The counter belongs to the test's connection, which outlives the case, so closing the
        // client does not remove it.
        XSyncDestroyCounter(dpy, counter);
        ASSERT_TRUE(testkit::waitWmIdle(dpy));
    }
    EXPECT_TRUE(wm.running());
}

} // namespace

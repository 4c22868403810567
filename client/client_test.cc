// The property readers on a private server: each answers the same whether
// it reads the property itself or takes it from the batch asked for when a
// window is managed, and the record readers decode the ICCCM records as the
// X library's own readers do, the short records of old clients included.
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <X11/Xatom.h>

#include <string.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "client/netwm.h"
#include "core/globals.h"

namespace {

// Gives the tests in this file a live display connection and one fresh window whose properties
// they set and read back. The position, size and border (3, 4, 50 x 60, 2) differ from one
// another, so a reader that swapped two attributes would show up in the comparison with the
// library's answer.
class ClientProperties : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        testkit::WmGlobalsTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        // The tests name properties through wAtoms, so the atoms are interned before a test body
        // runs.
        internAtoms(dpy);
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 3, 4, 50, 60, 2, 0, 0);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test body early, perhaps with a batch still open. Ending it
        // here keeps one test's answers from reaching the next.
        wClientPrefetchEnd();
        XDestroyWindow(dpy, window);
        testkit::WmGlobalsTest::TearDown();
    }
    // Xlib takes format 32 data as an array of long, whatever the size of long, which is why the
    // items are longs and the count is of items, not bytes.
    void put32(Atom property, Atom type, const std::vector<long> &items)
    {
        XChangeProperty(dpy, window, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(items.data()), (int)items.size());
        XSync(dpy, False);
    }
    void putBytes(Atom property, Atom type, int format, const std::string &bytes)
    {
        // XChangeProperty counts items of the given format: 18 bytes at format 16 are 9 items, at
        // format 8 they are 18.
        int n = format == 8 ? (int)bytes.size() : (int)bytes.size() / 2;
        XChangeProperty(dpy, window, property, type, format, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(bytes.data()), n);
        XSync(dpy, False);
    }
    // Runs a reader twice, alone and from the batch.
    template <typename F> void bothWays(F read)
    {
        // The reader must leave the property in place, since the second call has to find the same
        // value. The bool it gets tells which pass is running, for the failure message.
        read(false);
        XWindowAttributes attr;
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // case.
        ASSERT_TRUE(wClientPrefetch(window, &attr, nullptr));
        read(true);
        wClientPrefetchEnd();
    }
    Window window = None;
};

// One WM_HINTS record to try. For format 16 the items are ignored and a fixed run of bytes is
// written instead; wrongType stores the items as CARDINAL.
struct HintsCase {
    const char *name;
    std::vector<long> items;
    int format;
    bool wrongType;
};

TEST_F(ClientProperties, WmHintsDecodeAsTheLibraryDoes)
{
    const long all = InputHint | StateHint | IconPixmapHint | IconWindowHint | IconPositionHint |
                     IconMaskHint | WindowGroupHint | XUrgencyHint;
    // The library's own answer is the expected one, so the cases list input alone. Eight items end
    // before the window group and still decode; with seven the icon mask is missing too, and both
    // readers are to answer null.
    const HintsCase cases[] = {
        {"all nine items", {all, 1, IconicState, 0x11, 0x22, 7, -8, 0x33, 0x44}, 32, false},
        {"eight items of an old client", {all, 0, NormalState, 0x11, 0x22, 7, 8, 0x33}, 32, false},
        {"seven items are too few", {all, 0, NormalState, 0x11, 0x22, 7, 8}, 32, false},
        {"a state no client can be in", {StateHint, 0, 99, 0, 0, 0, 0, 0, 0}, 32, false},
        {"of another type", {InputHint, 1, 0, 0, 0, 0, 0, 0, 0}, 32, true},
        {"of format 16", {}, 16, false},
    };
    for (const HintsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Eighteen bytes make nine 16-bit items, as many as a full record has, so the length is
        // right and the format alone makes the property unusable.
        if (c.format == 16)
            putBytes(XA_WM_HINTS, XA_WM_HINTS, 16, std::string(18, '\1'));
        else
            put32(XA_WM_HINTS, c.wrongType ? XA_CARDINAL : XA_WM_HINTS, c.items);
        // Read once, before the two passes, so that both are held against the same reference.
        XWMHints *theirs = XGetWMHints(dpy, window);
        bothWays([&](bool batched) {
            SCOPED_TRACE(batched ? "from the batch" : "read alone");
            XWMHints *ours = wClientGetWMHints(window);
            // Both must agree on whether there is a record at all. The ASSERT leaves just this
            // lambda, so theirs is still freed below.
            ASSERT_EQ(ours == nullptr, theirs == nullptr);
            if (ours) {
                long flags = theirs->flags;
                // The one intended difference: for the impossible state 99 the library keeps
                // StateHint and ours drops the flag. The stored initial_state is still expected to
                // be equal, as the check below shows.
                if ((flags & StateHint) && theirs->initial_state == 99)
                    flags &= ~StateHint;
                EXPECT_EQ(ours->flags, flags);
                EXPECT_EQ(ours->input, theirs->input);
                EXPECT_EQ(ours->initial_state, theirs->initial_state);
                EXPECT_EQ(ours->icon_pixmap, theirs->icon_pixmap);
                EXPECT_EQ(ours->icon_window, theirs->icon_window);
                EXPECT_EQ(ours->icon_x, theirs->icon_x);
                EXPECT_EQ(ours->icon_y, theirs->icon_y);
                EXPECT_EQ(ours->icon_mask, theirs->icon_mask);
                EXPECT_EQ(ours->window_group, theirs->window_group);
                XFree(ours);
            }
        });
        if (theirs)
            XFree(theirs);
    }
}

TEST_F(ClientProperties, ClassDecodesAsTheLibraryDoes)
{
    struct Case {
        const char *name;
        std::string bytes;
        Atom type;
    };
    // Has the right bytes but not the type STRING, so the last case fails on type alone.
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    // The lengths are given by hand because the strings hold NULs: "xterm", NUL, "XTerm", NUL is
    // 12 bytes, and 11 leaves off the last NUL. A std::string made from the plain literal would
    // stop after "xterm".
    const Case cases[] = {
        {"both ended", std::string("xterm\0XTerm\0", 12), XA_STRING},
        {"class without its end", std::string("xterm\0XTerm", 11), XA_STRING},
        {"instance only", "xterm", XA_STRING},
        {"empty instance", std::string("\0XTerm\0", 7), XA_STRING},
        {"of another type", std::string("xterm\0XTerm\0", 12), utf8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putBytes(XA_WM_CLASS, c.type, 8, c.bytes);
        XClassHint theirs = {nullptr, nullptr};
        bool found = XGetClassHint(dpy, window, &theirs);
        // Null and empty count as the same here: one reader may answer a missing part with null
        // where the other gives an empty string, and the test asks just whether there is a name.
        auto orNull = [](char *s) { return s && s[0] ? std::string(s) : std::string("(none)"); };
        std::string name = found ? orNull(theirs.res_name) : "(none)";
        std::string cls = found ? orNull(theirs.res_class) : "(none)";
        if (theirs.res_name)
            XFree(theirs.res_name);
        if (theirs.res_class)
            XFree(theirs.res_class);
        bothWays([&](bool batched) {
            SCOPED_TRACE(batched ? "from the batch" : "read alone");
            char *instance = nullptr, *wclass = nullptr;
            wClientGetClass(window, &instance, &wclass);
            EXPECT_EQ(orNull(instance), name);
            EXPECT_EQ(orNull(wclass), cls);
            // These are plain blocks for free, unlike the library's strings above, which go to
            // XFree. Either may be null, which free accepts.
            free(instance);
            free(wclass);
        });
    }
}

TEST_F(ClientProperties, NormalHintsOfEveryLengthReadTheSameFromTheBatch)
{
    const long all = USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize | PResizeInc |
                     PAspect | PBaseSize | PWinGravity;
    // The values are nearly all different, so that a field read from the wrong place shows. Item 5
    // is the minimum width (30) and item 17 the gravity; the first fifteen items stop before the
    // base size and the gravity.
    const std::vector<long> full = {all, 10, 20, 300, 200, 30, 40, 900, 800,
                                    3,   5,  1,  2,   3,   1,  6,  7,   SouthEastGravity};
    const struct {
        const char *name;
        std::vector<long> items;
    } cases[] = {
        {"eighteen items", full},
        {"fifteen items of an old client", std::vector<long>(full.begin(), full.begin() + 15)},
        {"fourteen items are too few", std::vector<long>(full.begin(), full.begin() + 14)},
        {"sizes of 0 and 2^31",
         {PMinSize | PMaxSize | PResizeInc, 0, 0, 0, 0, 0, 0, 0x80000000L, 0x80000000L, 0,
          0x80000000L, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put32(XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, c.items);
        XSizeHints alone, batched;
        bool preAlone = false, preBatched = false;
        // Read before the batch is opened, so this answer comes from the server; the one after
        // wClientPrefetch comes from the batch.
        wClientGetNormalHints(nullptr, window, &alone, &preAlone);
        XWindowAttributes attr;
        ASSERT_TRUE(wClientPrefetch(window, &attr, nullptr));
        wClientGetNormalHints(nullptr, window, &batched, &preBatched);
        wClientPrefetchEnd();
        // Compares the whole structure, fields not named below and padding included, so the reader
        // has to set all of it even when the property is too short to use.
        EXPECT_EQ(memcmp(&alone, &batched, sizeof alone), 0);
        EXPECT_EQ(preAlone, preBatched);
        // Shorter records are unusable and give defaults, so their items say nothing about the
        // result.
        if (c.items.size() >= 15) {
            // An item of 0 or of 2^31 and more is no size and gives the default 5, while the 30 of
            // the full record comes through. An increment of 0 must come out as at least 1, since
            // sizes are divided into steps of it.
            EXPECT_EQ(alone.min_width, c.items[5] > 0 && c.items[5] < 0x80000000L ? c.items[5] : 5);
            EXPECT_GE(alone.width_inc, 1);
        }
        // Gravity needs both the full length and its flag. The fifteen-item record has the flag
        // but no item for it, and the last case has the item but no flag; both fall back to
        // NorthWest.
        if (c.items.size() == 18 && (c.items[0] & PWinGravity))
            EXPECT_EQ(alone.win_gravity, SouthEastGravity);
        else
            EXPECT_EQ(alone.win_gravity, NorthWestGravity);
    }
}

TEST_F(ClientProperties, BatchGivesTheAttributesAndAnswersOnlyItsOwnWindow)
{
    // Selecting events gives your_event_mask a value other than 0, so that its comparison below
    // proves something.
    XSelectInput(dpy, window, PropertyChangeMask | StructureNotifyMask);
    XWindowAttributes theirs, ours;
    ASSERT_TRUE(XGetWindowAttributes(dpy, window, &theirs));
    ASSERT_TRUE(wClientPrefetch(window, &ours, nullptr));
    EXPECT_EQ(ours.x, theirs.x);
    EXPECT_EQ(ours.y, theirs.y);
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    EXPECT_EQ(ours.border_width, theirs.border_width);
    EXPECT_EQ(ours.depth, theirs.depth);
    EXPECT_EQ(ours.c_class, theirs.c_class);
    EXPECT_EQ(ours.override_redirect, theirs.override_redirect);
    EXPECT_EQ(ours.colormap, theirs.colormap);
    EXPECT_EQ(ours.map_state, theirs.map_state);
    EXPECT_EQ(ours.your_event_mask, theirs.your_event_mask);
    EXPECT_EQ(ours.root, theirs.root);

    // A property set after the batch is not in it; another window is read
    // for itself.
    put32(wAtoms.wm_client_leader, XA_WINDOW, {0x1234});
    // The batch recorded that the property was missing, and that counts as an answer: the value
    // set since is not looked up.
    EXPECT_EQ(wClientGetLeader(window), (Window)None);
    Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 5, 5, 0, 0, 0);
    long leader = 0x4321;
    XChangeProperty(dpy, other, wAtoms.wm_client_leader, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&leader), 1);
    EXPECT_EQ(wClientGetLeader(other), (Window)0x4321);
    wClientPrefetchEnd();
    // With the batch ended, the same call goes to the server and finds the value set above.
    EXPECT_EQ(wClientGetLeader(window), (Window)0x1234);

    // A window gone is no batch.
    XDestroyWindow(dpy, other);
    // Waits until the window is really gone before it is asked for.
    XSync(dpy, False);
    EXPECT_FALSE(wClientPrefetch(other, &ours, nullptr));
}

// Managing reads the extended hints and WM_STATE with the rest: asked as
// their readers ask them, each is answered from the batch, so that a value
// set after the batch is not seen until it ends.
TEST_F(ClientProperties, ExtendedHintsAndStateComeWithTheBatch)
{
    // The case table below copies atoms out of wNetAtoms, so they must be interned before it is
    // built.
    wNetInternAtoms();
    // Type, format and maxItems repeat what the real readers ask for, because the batch answers
    // just the same read. A reader that changes its limit needs the change here and in the batch.
    const struct {
        const char *name;
        Atom property, type;
        int format;
        long maxItems;
        std::vector<long> items;
    } cases[] = {
        {"_NET_WM_WINDOW_TYPE",
         wNetAtoms.net_wm_window_type,
         XA_ATOM,
         32,
         WNET_MAX_LIST,
         {(long)wNetAtoms.net_wm_window_type_dialog}},
        {"_NET_WM_STATE",
         wNetAtoms.net_wm_state,
         XA_ATOM,
         32,
         WNET_MAX_LIST,
         {(long)wNetAtoms.net_wm_state_above}},
        {"_NET_WM_STRUT_PARTIAL", wNetAtoms.net_wm_strut_partial, XA_CARDINAL, 32, 12,
         std::vector<long>(12, 1)},
        {"_NET_WM_STRUT", wNetAtoms.net_wm_strut, XA_CARDINAL, 32, 4, {0, 0, 20, 0}},
        {"_NET_WM_ICON",
         wNetAtoms.net_wm_icon,
         XA_CARDINAL,
         32,
         WNET_MAX_ICON_ITEMS,
         {1, 1, (long)0xff00ff00}},
        {"_NET_WM_DESKTOP", wNetAtoms.net_wm_desktop, XA_CARDINAL, 32, 1, {0}},
        {"WM_STATE", wAtoms.wm_state, wAtoms.wm_state, 32, 2, {NormalState, 0}},
    };
    XWindowAttributes attr;
    // Taken while the window has none of these properties, so the expected answer from the batch
    // is null throughout.
    ASSERT_TRUE(wClientPrefetch(window, &attr, nullptr));
    for (const auto &c : cases)
        put32(c.property, c.type, c.items);
    putBytes(wNetAtoms.net_wm_name, wNetAtoms.utf8_string, 8, "Title");
    for (const auto &c : cases) {
        unsigned long count = 0;
        unsigned char *data =
            wClientGetProperty(window, c.property, c.type, c.format, c.maxItems, &count);
        EXPECT_EQ(data, nullptr) << c.name << " read past the batch";
        if (data)
            XFree(data);
    }
    // Goes through the real reader instead of a copied request, so it also checks that the
    // reader's own request matches the batch.
    char *name = wNetGetName(window);
    EXPECT_EQ(name, nullptr) << "_NET_WM_NAME read past the batch";
    free(name);
    wClientPrefetchEnd();

    // The same requests after the batch must succeed. Without this pass, a wrong type or format in
    // the table would also give null above and the test would pass for the wrong reason.
    for (const auto &c : cases) {
        unsigned long count = 0;
        unsigned char *data =
            wClientGetProperty(window, c.property, c.type, c.format, c.maxItems, &count);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(count, c.items.size()) << c.name;
        XFree(data);
    }
    name = wNetGetName(window);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Title");
    free(name);
}

// Ids no window can have (0, or any of the top three bits set) are left out
// of WM_COLORMAP_WINDOWS as read; a list of nothing else is no list.
TEST_F(ClientProperties, ColormapWindowsLeaveOutIdsNoWindowCanHave)
{
    // The limit is 0x1fffffff, the largest id with the top three bits clear, and it is kept.
    // 0x20000001 has the lowest of those bits set and 0x80400001 the highest; both are dropped,
    // and the order of the rest is kept.
    struct {
        const char *what;
        std::vector<long> items;
        std::vector<Window> kept;
    } const cases[] = {
        {"plain", {0x400001, 0x400002}, {0x400001, 0x400002}},
        {"zeros among them", {0, 0x400001, 0, 0x1fffffff, 0}, {0x400001, 0x1fffffff}},
        {"top bits set", {(long)0x20000001, (long)0x80400001, 0x400003}, {0x400003}},
        {"nothing else", {0, 0, (long)0xe0000000}, {}},
    };
    for (const auto &c : cases) {
        put32(wAtoms.wm_colormap_windows, XA_WINDOW, c.items);
        bothWays([&](bool batch) {
            Window *windows = nullptr;
            int n = wClientGetColormapWindows(window, &windows);
            // Also works for an empty answer: a null pointer with n of 0 is an empty range.
            std::vector<Window> got(windows, windows + n);
            EXPECT_EQ(got, c.kept) << c.what << (batch ? " (batch)" : "");
            // An empty vector looks the same for a null list and for an empty block, so null is
            // checked separately.
            if (c.kept.empty()) {
                EXPECT_EQ(windows, nullptr) << c.what;
            }
            free(windows);
        });
    }
}

} // namespace

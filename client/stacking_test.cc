// The stacking list against a real server: top-level windows of the five
// slots, raising and lowering, transients kept above their owners, level
// changes, restacking after a client moved a window, and the counts.
#include "testkit/capture.h"
#include "testkit/testkit.h"
#include "testkit/wmglobals.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/stacking.h"
#include "config/preferences.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

namespace {

class StackingTest : public testkit::WmGlobalsTest {
  protected:
    void SetUp() override
    {
        testkit::WmGlobalsTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        wCreateContexts();
        scr = ManagedScreen{};
        scr.root_win = DefaultRootWindow(dpy);
        scr.scr_width = 1024;
        scr.scr_height = 768;
        savedPrefs = wPreferences;
        wPreferences.on_top_transients = 0;
    }
    void TearDown() override
    {
        for (CoreWindow *c : cores) {
            free(c->stacking);
            XDestroyWindow(dpy, c->window);
            free(c);
        }
        cores.clear();
        wPreferences = savedPrefs;
        testkit::WmGlobalsTest::TearDown();
    }

    // A mapped top-level window with a stacking record at level, added
    // to the list.
    CoreWindow *add(const std::string &name, int level, bool addToList = true)
    {
        CoreWindow *c = static_cast<CoreWindow *>(wmalloc(sizeof(CoreWindow)));
        *c = CoreWindow{};
        c->window = XCreateSimpleWindow(dpy, scr.root_win, 0, 0, 10, 10, 0, 0, 0);
        c->width = c->height = 10;
        c->screen = &scr;
        c->stacking = static_cast<WStacking *>(wmalloc(sizeof(WStacking)));
        *c->stacking = WStacking{};
        c->stacking->window_level = (int16_t)level;
        XMapWindow(dpy, c->window);
        names[c->window] = name;
        cores.push_back(c);
        if (addToList)
            wAddToStackList(c);
        return c;
    }

    // The names of the list, top first.
    std::string listOrder()
    {
        std::vector<CoreWindow *> out(64);
        int n = wStackingOrder(&scr, out.data(), (int)out.size());
        std::string s;
        for (int i = 0; i < n && i < 64; i++)
            s += (s.empty() ? "" : " ") + names[out[i]->window];
        return s;
    }

    // The names in the server's order, top first (only our windows).
    std::string serverOrder()
    {
        XSync(dpy, False);
        Window r, p, *children = nullptr;
        unsigned n = 0;
        std::string s;
        if (!XQueryTree(dpy, scr.root_win, &r, &p, &children, &n))
            return "?";
        for (unsigned i = n; i-- > 0;) {
            auto it = names.find(children[i]);
            if (it != names.end())
                s += (s.empty() ? "" : " ") + it->second;
        }
        if (children)
            XFree(children);
        return s;
    }

    // The list and the server agree, and the counts add up.
    void expectOrder(const std::string &order)
    {
        EXPECT_EQ(listOrder(), order);
        EXPECT_EQ(serverOrder(), order);
        int total = 0;
        for (int s = 0; s < WM_LEVEL_COUNT; s++) {
            int n = 0;
            for (CoreWindow *w = scr.stacking_list[s]; w; w = w->stacking->under) {
                EXPECT_EQ(wStackingSlot(w->stacking->window_level), s);
                if (w->stacking->under) {
                    EXPECT_EQ(w->stacking->under->stacking->above, w);
                }
                n++;
            }
            EXPECT_EQ(scr.window_level_count[s], n) << "slot " << s;
            total += n;
        }
        EXPECT_EQ(scr.window_count, total);
    }

    ManagedScreen scr{};
    Preferences savedPrefs{};
    std::vector<CoreWindow *> cores;
    std::map<Window, std::string> names;
};

TEST(StackingSlots, LevelsMapToTheirSlots)
{
    const struct {
        int level, slot;
    } cases[] = {{0, 0}, {3, 1}, {5, 2},  {10, 3}, {20, 4},
                 {1, 0}, {4, 0}, {-1, 0}, {21, 0}, {100, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(wStackingSlot(c.level), c.slot) << "level " << c.level;
}

TEST_F(StackingTest, HigherLevelsStayAboveWhateverIsRaised)
{
    CoreWindow *a = add("a", WMNormalLevel);
    add("menu", WMMenuLevel);
    CoreWindow *b = add("b", WMNormalLevel);
    add("top", WMTopLevel);
    add("panel", WMFloatingLevel);
    add("dock", WMDockLevel);
    expectOrder("top menu dock panel b a");

    wRaiseFrame(a);
    expectOrder("top menu dock panel a b");
    wRaiseFrame(a); // already on top of its slot
    expectOrder("top menu dock panel a b");
    wLowerFrame(a);
    expectOrder("top menu dock panel b a");
    wLowerFrame(a); // already at the bottom
    expectOrder("top menu dock panel b a");
    wRaiseLowerFrame(a); // covered by b: raised
    expectOrder("top menu dock panel a b");
    wRaiseLowerFrame(a); // uncovered: lowered
    expectOrder("top menu dock panel b a");
    (void)b;
}

TEST_F(StackingTest, RaisingAMenuKeepsItBelowTheTopLevel)
{
    add("n", WMNormalLevel);
    CoreWindow *m1 = add("m1", WMMenuLevel);
    add("m2", WMMenuLevel);
    add("t", WMTopLevel);
    add("d", WMDockLevel);
    expectOrder("t m2 m1 d n");
    wRaiseFrame(m1);
    expectOrder("t m1 m2 d n");
}

TEST_F(StackingTest, RaisingWithNothingAboveRaisesOnTheServer)
{
    CoreWindow *a = add("a", WMNormalLevel);
    add("b", WMNormalLevel);
    // A window outside the list (an override-redirect client) on top.
    Window other = XCreateSimpleWindow(dpy, scr.root_win, 0, 0, 5, 5, 0, 0, 0);
    XMapRaised(dpy, other);
    names[other] = "other";
    wRaiseFrame(a);
    EXPECT_EQ(serverOrder(), "a other b");
    EXPECT_EQ(listOrder(), "a b");
    XDestroyWindow(dpy, other);
}

TEST_F(StackingTest, TransientsFollowTheirOwners)
{
    wPreferences.on_top_transients = 1;
    CoreWindow *owner = add("owner", WMNormalLevel);
    CoreWindow *t1 = add("t1", WMNormalLevel);
    t1->stacking->child_of = owner;
    CoreWindow *x = add("x", WMNormalLevel);
    CoreWindow *t2 = add("t2", WMNormalLevel);
    t2->stacking->child_of = t1; // a transient of the transient
    expectOrder("t2 x t1 owner");

    wRaiseFrame(owner);
    expectOrder("t2 t1 owner x");

    // Lowering a transient stops just above its owner.
    wLowerFrame(t2);
    expectOrder("t2 t1 owner x");
    wLowerFrame(t1);
    expectOrder("t2 t1 owner x");

    wRaiseFrame(x);
    expectOrder("x t2 t1 owner");
    wLowerFrame(t2); // directly above t1 already: stays
    expectOrder("x t2 t1 owner");
    wLowerFrame(x);
    expectOrder("t2 t1 owner x");

    // Without the option the same lowering goes to the bottom.
    wPreferences.on_top_transients = 0;
    wLowerFrame(t1);
    expectOrder("t2 owner x t1");
}

TEST_F(StackingTest, AnOwnerAddedLaterGoesBelowItsLowestTransient)
{
    wPreferences.on_top_transients = 1;
    CoreWindow *t = add("t", WMNormalLevel);
    add("x", WMNormalLevel);
    CoreWindow *owner = add("owner", WMNormalLevel, false);
    t->stacking->child_of = owner;
    wAddToStackList(owner);
    expectOrder("x t owner");
}

TEST_F(StackingTest, ATransientCycleDoesNotRaiseForever)
{
    wPreferences.on_top_transients = 1;
    CoreWindow *a = add("a", WMNormalLevel);
    CoreWindow *b = add("b", WMNormalLevel);
    add("c", WMNormalLevel);
    a->stacking->child_of = b;
    b->stacking->child_of = a;
    wRaiseFrame(a); // a, then its transient b above it, and no further
    expectOrder("b a c");
    wRaiseFrame(b); // already on top
    expectOrder("b a c");
    wLowerFrame(b); // its owner a is right below: stays
    expectOrder("b a c");
    wLowerFrame(a); // goes directly above its owner b
    expectOrder("a b c");
    wLowerFrame(a);
    expectOrder("a b c");
}

TEST_F(StackingTest, ChangingTheLevel)
{
    add("p", WMFloatingLevel);
    CoreWindow *a = add("a", WMNormalLevel);
    add("b", WMNormalLevel);
    expectOrder("p b a");
    // Up to level 3: the bottom of that level, above every normal window.
    wChangeStackingLevel(a, WMFloatingLevel);
    expectOrder("p a b");
    EXPECT_EQ(a->stacking->window_level, WMFloatingLevel);
    // Back down: the top of level 0.
    add("c", WMNormalLevel);
    expectOrder("p a c b");
    wChangeStackingLevel(a, WMNormalLevel);
    expectOrder("p a c b");
    EXPECT_EQ(scr.window_level_count[1], 1);
    wChangeStackingLevel(a, WMNormalLevel); // same level: nothing
    expectOrder("p a c b");
}

TEST_F(StackingTest, StackingNextToASibling)
{
    CoreWindow *a = add("a", WMNormalLevel);
    CoreWindow *b = add("b", WMNormalLevel);
    CoreWindow *c = add("c", WMNormalLevel);
    CoreWindow *p = add("p", WMFloatingLevel);
    expectOrder("p c b a");
    wStackAbove(a, c);
    expectOrder("p b c a");
    wStackBelow(a, b);
    expectOrder("p c a b");
    wStackAbove(nullptr, b); // nothing
    wStackBelow(b, b);       // nothing
    expectOrder("p c a b");
    // Another level: the window takes the sibling's.
    wStackAbove(p, a);
    expectOrder("a p c b");
    EXPECT_EQ(a->stacking->window_level, WMFloatingLevel);
    wStackBelow(b, a);
    expectOrder("p c b a");
    EXPECT_EQ(a->stacking->window_level, WMNormalLevel);
}

TEST_F(StackingTest, RemovingAWindowNotInTheListWarns)
{
    CoreWindow *a = add("a", WMNormalLevel);
    add("b", WMNormalLevel);
    CoreWindow *stray = add("stray", WMNormalLevel, false);
    names.erase(stray->window);
    testkit::OutputCapture capture;
    wRemoveFromStackList(stray);
    std::string err = capture.finish();
    EXPECT_NE(err.find("RemoveFromStackingList(): window not in list "), std::string::npos) << err;
    expectOrder("b a");

    wRemoveFromStackList(a);
    EXPECT_EQ(listOrder(), "b");
    EXPECT_EQ(scr.window_count, 1);
    EXPECT_FALSE(wIsInStackList(a));
    // Removing the top of a slot hands the slot to the window below.
    CoreWindow *c = add("c", WMNormalLevel);
    wRemoveFromStackList(c);
    EXPECT_EQ(listOrder(), "b");
    EXPECT_EQ(names[scr.stacking_list[0]->window], "b");
}

TEST_F(StackingTest, RebuildPutsAClientRestackBackInOrder)
{
    add("a", WMNormalLevel);
    CoreWindow *b = add("b", WMNormalLevel);
    add("c", WMNormalLevel);
    add("p", WMFloatingLevel);
    expectOrder("p c b a");
    // A client raised b above everything on its own.
    XRaiseWindow(dpy, b->window);
    EXPECT_EQ(serverOrder(), "b p c a");
    wRebuildStackingList(&scr);
    // Within its level b keeps the place the client chose; the panel is
    // above it again.
    expectOrder("p b c a");
}

TEST_F(StackingTest, RebuildCorrectsTheWindowCount)
{
    add("a", WMNormalLevel);
    add("b", WMNormalLevel);
    scr.window_count = 7;
    testkit::OutputCapture capture(STDOUT_FILENO);
    wRebuildStackingList(&scr);
    std::string out = capture.finish();
    EXPECT_NE(out.find("Found different number of windows than in window lists!!!"),
              std::string::npos);
    expectOrder("b a");
}

TEST_F(StackingTest, RestackAllRefusesAnInconsistentCount)
{
    add("a", WMNormalLevel);
    add("b", WMNormalLevel);
    XRaiseWindow(dpy, cores[0]->window);
    scr.window_count = 1;
    testkit::OutputCapture capture(STDOUT_FILENO);
    wRestackAll(&scr);
    std::string out = capture.finish();
    EXPECT_NE(out.find("Internal inconsistency! window_count is incorrect!!!"), std::string::npos);
    EXPECT_NE(out.find("window_count says 1 windows"), std::string::npos);
    EXPECT_EQ(serverOrder(), "a b"); // nothing restacked
    scr.window_count = 2;
    wRestackAll(&scr);
    EXPECT_EQ(serverOrder(), "b a");
}

} // namespace

// Placement arithmetic: cascade steps and wrap, the smart search against a
// plain grid scan on seeded random window sets, random positions within the
// screen, the dock adjustments and the final clamp; and each mode on the
// real window manager.
#include "testkit/testkit.h"
#include "testkit/wmclients.h"

#include <X11/extensions/XTest.h>

#include <random>
#include <vector>

#include "client/placement.h"
#include "config/preferences.h"

namespace {

PlaceArea area(int w = 1280, int h = 1024, int ox = 0, int oy = 0, int dock = WPLACE_DOCK_NONE)
{
    PlaceArea a;
    a.scr_width = w;
    a.scr_height = h;
    a.origin_x = ox;
    a.origin_y = oy;
    a.icon_size = 64;
    a.dock = dock;
    a.cascade_step = 22;
    return a;
}

// The rule as written: every grid cell against every window.
bool referenceSmart(const PlaceArea &a, const std::vector<PlaceRect> &others, int width,
                    int decoration, int height, int &x, int &y)
{
    int left = a.origin_x, right = a.scr_width;
    if (a.dock == WPLACE_DOCK_LEFT && left < a.icon_size + 2)
        left = a.icon_size + 2;
    if (a.dock == WPLACE_DOCK_RIGHT)
        right -= a.icon_size + 2;
    int tall = decoration + height;
    if (a.origin_y + tall >= a.scr_height)
        return false;
    for (int ty = a.origin_y; ty + tall < a.scr_height; ty += WPLACE_GRID) {
        for (int tx = left; tx + width < right; tx += WPLACE_GRID) {
            bool free = true;
            for (const PlaceRect &r : others) {
                if (std::max(tx, r.x) < std::min(tx + width, r.x + r.width) &&
                    std::max(ty, r.y) < std::min(ty + tall, r.y + r.height)) {
                    free = false;
                    break;
                }
            }
            if (free) {
                x = tx;
                y = ty;
                return true;
            }
        }
    }
    return false;
}

TEST(Placement, CascadeStepsAndWrapsToTheOrigin)
{
    PlaceArea a = area();
    int16_t index = 0;
    int x, y;
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < 3; i++) {
        wPlaceCompute(&a, WPM_CASCADE, &index, nullptr, 0, 300, 24, 200, 0, 0, &x, &y);
        got.push_back({x, y});
    }
    EXPECT_EQ(got[2], std::make_pair(44, 44)); // the third window at 2 steps
    EXPECT_EQ(index, 3);

    // A window that would pass the bottom goes back to the origin.
    PlaceArea b = area(1280, 1024, 10, 5);
    index = 40; // 5 + 40 * 22 + 24 + 200 > 1024
    wPlaceCompute(&b, WPM_CASCADE, &index, nullptr, 0, 300, 24, 200, 0, 0, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(index, 1);
    // ... and one that would pass the right edge too.
    index = 45;
    wPlaceCascade(&b, &index, 300, 24, 10, &x, &y);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(x, 10);
}

TEST(Placement, SmartOnAnEmptyScreenTakesTheOriginAndFallsBackToCascade)
{
    PlaceArea a = area(1280, 1024, 30, 40);
    int16_t index = 0;
    int x, y;
    wPlaceCompute(&a, WPM_SMART, &index, nullptr, 0, 300, 24, 200, 0, 0, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(index, 0);

    // Taller than the screen below the origin: no spot, cascaded with the
    // index counted first, then clamped to y = 0.
    wPlaceCompute(&a, WPM_SMART, &index, nullptr, 0, 300, 24, 1100, 0, 0, &x, &y);
    EXPECT_EQ(index, 0); // 40 + 22 + 24 + 1100 passes the bottom: back to 0
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 0);

    PlaceRect full = {0, 0, 1280, 1024};
    index = 0;
    wPlaceCompute(&a, WPM_SMART, &index, &full, 1, 100, 24, 100, 0, 0, &x, &y);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(x, 30 + 22);
    EXPECT_EQ(y, 40 + 22);
}

TEST(Placement, SmartFindsTheFirstFreeGridSpotRowsFirst)
{
    PlaceArea a = area(800, 600);
    // A window at the top left: the spot right of it on the first row.
    std::vector<PlaceRect> one = {{0, 0, 100, 100}};
    int x, y;
    ASSERT_TRUE(wPlaceSmart(&a, one.data(), 1, 50, 24, 50, &x, &y));
    EXPECT_EQ(x, 104); // the first multiple of 8 at or after 100 (edges may touch)
    EXPECT_EQ(y, 0);
    // A row wide window: the first row below it.
    std::vector<PlaceRect> wide = {{0, 0, 800, 101}};
    ASSERT_TRUE(wPlaceSmart(&a, wide.data(), 1, 50, 24, 50, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 104);
    // Dock on the left: the area starts after its column.
    PlaceArea d = area(800, 600, 0, 0, WPLACE_DOCK_LEFT);
    ASSERT_TRUE(wPlaceSmart(&d, nullptr, 0, 50, 24, 50, &x, &y));
    EXPECT_EQ(x, 66);
    // Dock on the right: a window that would reach into its column does not fit.
    PlaceArea r = area(800, 600, 0, 0, WPLACE_DOCK_RIGHT);
    EXPECT_FALSE(wPlaceSmart(&r, nullptr, 0, 800 - 66, 24, 50, &x, &y));
    EXPECT_TRUE(wPlaceSmart(&r, nullptr, 0, 800 - 67, 24, 50, &x, &y));
}

// The fast search gives exactly the plain scan's answer.
TEST(Placement, SmartMatchesThePlainGridScanOnRandomWindowSets)
{
    std::mt19937 rng(20261220);
    int checked = 0, found = 0;
    for (int round = 0; round < 400; round++) {
        int sw = 300 + (int)(rng() % 600), sh = 200 + (int)(rng() % 500);
        PlaceArea a =
            area(sw, sh, (int)(rng() % 60) - 10, (int)(rng() % 60) - 10, (int)(rng() % 3));
        int n = (int)(rng() % 40);
        if (round % 50 == 0)
            n = 400;
        std::vector<PlaceRect> others;
        for (int i = 0; i < n; i++) {
            PlaceRect r;
            r.x = (int)(rng() % (unsigned)(sw + 100)) - 50;
            r.y = (int)(rng() % (unsigned)(sh + 100)) - 50;
            r.width = 1 + (int)(rng() % (unsigned)(sw / 2));
            r.height = 1 + (int)(rng() % (unsigned)(sh / 2));
            if (rng() % 4 == 0) { // repeat a rectangle, as cascades do
                if (!others.empty())
                    r = others[rng() % others.size()];
            }
            others.push_back(r);
        }
        int w = 5 + (int)(rng() % (unsigned)(sw / 3)), h = 5 + (int)(rng() % (unsigned)(sh / 3));
        int deco = (rng() % 2) ? 24 : 30;
        int rx = -1, ry = -1, fx = -1, fy = -1;
        bool want = referenceSmart(a, others, w, deco, h, rx, ry);
        bool got = wPlaceSmart(&a, others.data(), (int)others.size(), w, deco, h, &fx, &fy);
        ASSERT_EQ(got, want) << "round " << round;
        if (want) {
            ASSERT_EQ(fx, rx) << "round " << round;
            ASSERT_EQ(fy, ry) << "round " << round;
            found++;
        }
        checked++;
    }
    // Both outcomes were exercised.
    EXPECT_GT(found, 50);
    EXPECT_LT(found, checked - 50);
}

TEST(Placement, RandomStaysInsideTheScreen)
{
    PlaceArea a = area(640, 480);
    std::mt19937 rng(7);
    int16_t index = 0;
    for (int i = 0; i < 200; i++) {
        int x, y;
        wPlaceCompute(&a, WPM_RANDOM, &index, nullptr, 0, 200, 24, 100, (long)rng(), (long)rng(),
                      &x, &y);
        ASSERT_GE(x, 0);
        ASSERT_LE(x + 200, 640);
        ASSERT_GE(y, 0);
        ASSERT_LE(y + 100, 480);
    }
    EXPECT_EQ(index, 0); // random leaves the cascade alone
    int x, y;
    // Wider than the screen: x = 0.
    wPlaceCompute(&a, WPM_RANDOM, &index, nullptr, 0, 700, 24, 100, 12345, 99, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 99 % 380);
}

struct DockCase {
    const char *name;
    int mode, dock, origin_x;
    long rx;
    int width;
    int want_x;
};

class PlacementDock : public ::testing::TestWithParam<DockCase> {};

TEST_P(PlacementDock, AvoidsTheDockColumn)
{
    const DockCase &c = GetParam();
    PlaceArea a = area(1000, 800, c.origin_x, 0, c.dock);
    int16_t index = 0;
    int x, y;
    wPlaceCompute(&a, c.mode, &index, nullptr, 0, c.width, 24, 100, c.rx, 0, &x, &y);
    EXPECT_EQ(x, c.want_x);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementDock,
    ::testing::Values(
        // cascade: dock on the left moves the frame right by IconSize + 2 - origin x
        DockCase{"cascade_left", WPM_CASCADE, WPLACE_DOCK_LEFT, 10, 0, 100, 66},
        DockCase{"cascade_left_far_origin", WPM_CASCADE, WPLACE_DOCK_LEFT, 80, 0, 100, 80},
        // cascade: dock on the right pulls a frame reaching into the column back
        DockCase{"cascade_right", WPM_CASCADE, WPLACE_DOCK_RIGHT, 900, 0, 100, 1000 - 66 - 100},
        DockCase{"cascade_right_fits", WPM_CASCADE, WPLACE_DOCK_RIGHT, 800, 0, 100, 800},
        DockCase{"cascade_no_dock", WPM_CASCADE, WPLACE_DOCK_NONE, 900, 0, 100, 900},
        // random: below IconSize on the left goes to IconSize + 2
        DockCase{"random_left", WPM_RANDOM, WPLACE_DOCK_LEFT, 0, 63, 100, 66},
        DockCase{"random_left_at_icon_size", WPM_RANDOM, WPLACE_DOCK_LEFT, 0, 64, 100, 64},
        DockCase{"random_right", WPM_RANDOM, WPLACE_DOCK_RIGHT, 0, 880, 100, 834},
        // smart falling back to cascade gets the cascade adjustment
        DockCase{"smart_left", WPM_SMART, WPLACE_DOCK_LEFT, 0, 0, 2000, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Placement, FinalClampKeepsTheWindowOnTheScreen)
{
    PlaceArea a = area(640, 480, 600, 470);
    int16_t index = 0;
    int x, y;
    // The origin itself would put the window off the screen.
    wPlaceCompute(&a, WPM_CASCADE, &index, nullptr, 0, 100, 24, 100, 0, 0, &x, &y);
    EXPECT_EQ(x, 540);
    EXPECT_EQ(y, 380);
}

// ---- on the real window manager ----

class PlacementWm : public testkit::ClientWmTest {
  protected:
    void TearDown() override
    {
        clients.clear(); // on the fixture's connection, which TearDown closes
        ClientWmTest::TearDown();
    }
    testkit::Geometry place(int width, int height)
    {
        testkit::ClientSpec spec;
        spec.width = (unsigned)width;
        spec.height = (unsigned)height;
        clients.push_back(mapClient(spec));
        testkit::Geometry g;
        EXPECT_TRUE(testkit::waitManaged(*clients.back()));
        EXPECT_TRUE(testkit::frameGeometryOf(dpy, clients.back()->window(), g));
        return g;
    }
    std::vector<std::unique_ptr<testkit::TestClient>> clients;
};

TEST_F(PlacementWm, CascadeStepsByTheTitleBarHeight)
{
    ASSERT_TRUE(startWith("{WindowPlacement = cascade;}"));
    testkit::Geometry a = place(200, 100), b = place(200, 100), c = place(200, 100);
    int step = testkit::titleHeightOf(dpy, clients[0]->window());
    ASSERT_GT(step, 8);
    EXPECT_EQ(b.x - a.x, step);
    EXPECT_EQ(b.y - a.y, step);
    EXPECT_EQ(c.x - a.x, 2 * step);
    EXPECT_EQ(c.y - a.y, 2 * step);
}

TEST_F(PlacementWm, SmartPutsTheNextWindowBesideTheFirst)
{
    ASSERT_TRUE(startWith("{WindowPlacement = smart; WindowPlaceOrigin = (16, 8);}"));
    testkit::Geometry a = place(200, 100), b = place(200, 100);
    // The first at the origin (plus the gravity's border adjustment), the
    // next on the same row at the first grid column past the first's width.
    EXPECT_LE(std::abs(a.x - 16), 1);
    EXPECT_LE(std::abs(a.y - 8), 1);
    EXPECT_EQ(b.y, a.y);
    EXPECT_EQ(b.x - a.x, 208);
}

// Windows mapped together: their map requests all wait in the queue before
// any of them is mapped, and each must still see the ones placed before it.
TEST_F(PlacementWm, SmartSeesTheWindowsMappedInTheSameBurst)
{
    ASSERT_TRUE(startWith("{WindowPlacement = smart;}"));
    const int count = 5;
    XGrabServer(dpy);
    for (int i = 0; i < count; i++) {
        testkit::ClientSpec spec;
        spec.width = 200;
        spec.height = 100;
        clients.push_back(mapClient(spec));
    }
    XUngrabServer(dpy);
    XFlush(dpy);
    std::vector<testkit::Geometry> frames(count);
    for (int i = 0; i < count; i++) {
        ASSERT_TRUE(testkit::waitManaged(*clients[(size_t)i]));
        ASSERT_TRUE(testkit::frameGeometryOf(dpy, clients[(size_t)i]->window(), frames[(size_t)i]));
    }
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++) {
            const testkit::Geometry &a = frames[(size_t)i], &b = frames[(size_t)j];
            // The free spots leave the frames' 1-pixel borders out.
            const int slack = 2;
            bool apart = a.x + (int)a.width - slack <= b.x || b.x + (int)b.width - slack <= a.x ||
                         a.y + (int)a.height - slack <= b.y || b.y + (int)b.height - slack <= a.y;
            EXPECT_TRUE(apart) << "frames " << i << " and " << j << " overlap at " << a.x << ","
                               << a.y << " and " << b.x << "," << b.y;
        }
}

TEST_F(PlacementWm, RandomKeepsEveryWindowOnTheScreen)
{
    ASSERT_TRUE(startWith("{WindowPlacement = random;}"));
    int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    for (int i = 0; i < 6; i++) {
        testkit::Geometry g = place(300, 200);
        EXPECT_GE(g.x, 0);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.x + 300, sw + 1);
        EXPECT_LE(g.y + 200, sh + 1);
    }
}

// Manual placement runs while the new window is being managed, with the
// server grabbed, when XTEST input would wait: the pointer's way and the
// press are sent with the map request, so they are queued for the window
// manager before it grabs anything.
TEST_F(PlacementWm, ManualPlacementTakesThePointerPosition)
{
    ASSERT_TRUE(startWith("{WindowPlacement = manual;}"));
    int ev, err, major, minor;
    ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
    testkit::ClientSpec spec;
    spec.width = 200;
    spec.height = 100;
    auto c = std::make_unique<testkit::TestClient>(dpy, spec);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 10, 10, 0);
    XSync(dpy, False);
    c->map();
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 400, 300, 0);
    XTestFakeButtonEvent(dpy, 4, True, 0);
    XTestFakeButtonEvent(dpy, 4, False, 0);
    XSync(dpy, False);
    ASSERT_TRUE(testkit::waitManaged(*c));
    testkit::Geometry g;
    ASSERT_TRUE(testkit::frameGeometryOf(dpy, c->window(), g));
    int th = testkit::titleHeightOf(dpy, c->window());
    // The pointer at the outline's horizontal centre and half its title bar.
    EXPECT_LE(std::abs(g.x - (400 - 100)), 1);
    EXPECT_LE(std::abs(g.y - (300 - th / 2)), 1);
}

} // namespace

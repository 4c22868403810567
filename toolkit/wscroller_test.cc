// The scroller under real clicks through XTEST: the part each press
// hits for every arrow position, page steps by Alt and the middle button,
// the wheel, the held arrow's repeat, dragging the knob, and its painting.
#include "testkit/screenshot.h"
#include "testkit/widgetinput.h"

#include <vector>

namespace {

const unsigned long White = 0xFFFFFF, Gray = 0xAEAAAE, DarkGray = 0x515551;

class ScrollerTest : public testkit::InputTest {
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        if (HasFatalFailure())
            return;
        scroller = KVCreateScroller(window);
        ASSERT_NE(scroller, nullptr);
        KVMoveWidget(scroller, 10, 10);
        KVResizeWidget(scroller, 20, 200);
        KVSetScrollerAction(scroller, record, this);
    }

    static void record(void *self, void *data)
    {
        ScrollerTest *test = static_cast<ScrollerTest *>(data);
        test->parts.push_back(KVGetScrollerHitPart(static_cast<KVScroller *>(self)));
        test->values.push_back(KVGetScrollerValue(static_cast<KVScroller *>(self)));
    }

    KVScroller *scroller = nullptr;
    std::vector<int> parts;
    std::vector<float> values;
};

TEST_F(ScrollerTest, ShapeFollowsTheLongSide)
{
    EXPECT_EQ(KVWidgetWidth(scroller), 20u);
    EXPECT_EQ(KVWidgetHeight(scroller), 200u);
    EXPECT_FALSE(scroller->flags.horizontal);
    KVResizeWidget(scroller, 150, 40);
    EXPECT_EQ(KVWidgetWidth(scroller), 150u);
    EXPECT_EQ(KVWidgetHeight(scroller), 20u);
    EXPECT_TRUE(scroller->flags.horizontal);
    KVSetScrollerParameters(scroller, 2.0f, -1.0f); // clamped
    EXPECT_EQ(KVGetScrollerValue(scroller), 1.0f);
    EXPECT_EQ(KVGetScrollerKnobProportion(scroller), 0.0f);
}

struct HitCase {
    const char *name;
    int arrows;
    int along; // pixel along the long side
    unsigned button;
    unsigned modifiers;
    int part; // the part the action sees, KVSNoPart for no call
};

TEST_F(ScrollerTest, PressesHitTheirParts)
{
    // 200 long, value 0.5, proportion 0.25: the slot is 162 pixels, the
    // knob 41 (rounded), at 60 (max end or no arrows: slot from 2) or at
    // 94 (arrows at the min end: slot from 36)
    const HitCase cases[] = {
        {"page up above the knob", KVSAMaxEnd, 20, 1, 0, KVSDecrementPage},
        {"page down below the knob", KVSAMaxEnd, 140, 1, 0, KVSIncrementPage},
        {"the knob tells on release", KVSAMaxEnd, 80, 1, 0, KVSKnob},
        {"the up arrow at the max end", KVSAMaxEnd, 200 - 35 + 8, 1, 0, KVSDecrementLine},
        {"the down arrow at the max end", KVSAMaxEnd, 200 - 18 + 8, 1, 0, KVSIncrementLine},
        {"Alt on an arrow steps a page", KVSAMaxEnd, 200 - 18 + 8, 1, Mod1Mask, KVSIncrementPage},
        {"the middle button on an arrow steps a page", KVSAMaxEnd, 200 - 35 + 8, 2, 0,
         KVSDecrementPage},
        {"the wheel up", KVSAMaxEnd, 80, 4, 0, KVSDecrementLine},
        {"the wheel down", KVSAMaxEnd, 80, 5, 0, KVSIncrementLine},
        {"the up arrow at the min end", KVSAMinEnd, 10, 1, 0, KVSDecrementLine},
        {"the down arrow at the min end", KVSAMinEnd, 27, 1, 0, KVSIncrementLine},
        {"page up at the min end", KVSAMinEnd, 50, 1, 0, KVSDecrementPage},
        {"page down at the min end", KVSAMinEnd, 150, 1, 0, KVSIncrementPage},
        {"no arrows: the bottom is slot", KVSANone, 190, 1, 0, KVSIncrementPage},
        {"no arrows: the top is slot", KVSANone, 10, 1, 0, KVSDecrementPage},
    };
    show(400, 260);
    KVSetScrollerParameters(scroller, 0.5f, 0.25f);
    for (const HitCase &c : cases) {
        SCOPED_TRACE(c.name);
        KVSetScrollerArrowsPosition(scroller, c.arrows);
        parts.clear();
        ASSERT_TRUE(testkit::waitServerClock(dpy, 1));
        click(scroller, 10, c.along, c.button, c.modifiers);
        if (c.part == KVSNoPart) {
            EXPECT_TRUE(parts.empty());
        } else {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0], c.part);
        }
    }
}

TEST_F(ScrollerTest, AKnobThatFillsTheSlotIsStippledAndCallsNothing)
{
    show(400, 260);
    KVSetScrollerParameters(scroller, 0.0f, 1.0f);
    settle();
    click(scroller, 10, 50);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(KVGetScrollerHitPart(scroller), KVSKnobSlot);
    // the checkerboard of grey and dark grey over the whole inside
    unsigned long a = pixel(scroller, 5, 100), b = pixel(scroller, 6, 100);
    EXPECT_NE(a, b);
    EXPECT_TRUE((a == Gray && b == DarkGray) || (a == DarkGray && b == Gray));
    EXPECT_EQ(pixel(scroller, 5, 190), pixel(scroller, 5, 100)); // no arrows drawn
    EXPECT_EQ(pixel(scroller, 0, 0), 0x000000ul);                // the black border
    testkit::saveScreenshot(dpy, KVWidgetXID(window), "scroller-full");
}

TEST_F(ScrollerTest, KnobAndArrowsArePainted)
{
    show(400, 260);
    KVSetScrollerParameters(scroller, 0.0f, 0.5f);
    settle();
    // the knob: 81 pixels from the slot's start at 2, its top edge white
    EXPECT_EQ(pixel(scroller, 8, 2), White);
    EXPECT_EQ(pixel(scroller, 4, 30), Gray);
    unsigned long a = pixel(scroller, 8, 120), b = pixel(scroller, 9, 120);
    EXPECT_NE(a, b); // the slot below the knob is stippled
    KVSetScrollerParameters(scroller, 1.0f, 0.5f);
    settle();
    EXPECT_EQ(pixel(scroller, 8, 200 - 36 - 81), White); // moved to the end of the slot
    EXPECT_EQ(pixel(scroller, 2, 200 - 35), White);      // the raised arrow cell
    testkit::saveScreenshot(dpy, KVWidgetXID(window), "scroller-knob-end");

    // a held arrow shows on a white square
    moveTo(scroller, 10, 200 - 18 + 8);
    button(1, true);
    EXPECT_EQ(pixel(scroller, 4, 200 - 18 + 2), White);
    button(1, false);
    EXPECT_EQ(pixel(scroller, 4, 200 - 18 + 2), Gray);
}

TEST_F(ScrollerTest, AHeldArrowRepeatsUntilReleased)
{
    show(400, 260);
    KVSetScrollerParameters(scroller, 0.5f, 0.25f);
    moveTo(scroller, 10, 200 - 18 + 8);
    button(1, true);
    ASSERT_EQ(parts.size(), 1u); // at once
    ASSERT_TRUE(waitUntil([&] { return parts.size() >= 6; }));
    for (int part : parts)
        EXPECT_EQ(part, KVSIncrementLine);
    button(1, false);
    size_t after = parts.size();
    runLoop(300);
    EXPECT_EQ(parts.size(), after);

    // leaving the arrow stops the repeat too
    parts.clear();
    moveTo(scroller, 10, 200 - 35 + 8);
    button(1, true);
    moveTo(scroller, 10, 50);
    size_t left = parts.size();
    runLoop(300);
    EXPECT_EQ(parts.size(), left);
    button(1, false);
    EXPECT_EQ(parts[0], KVSDecrementLine);
}

TEST_F(ScrollerTest, DraggingTheKnob)
{
    show(400, 260);
    KVSetScrollerParameters(scroller, 0.0f, 0.25f);
    // slot 162 from 2, knob 41: the free length is 121
    moveTo(scroller, 10, 12);
    button(1, true);
    moveTo(scroller, 10, 12 + 60);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(parts.back(), KVSKnob);
    EXPECT_NEAR(values.back(), 60.0f / 121.0f, 0.01f);
    moveTo(scroller, 10, 199); // past the end: clamped
    EXPECT_EQ(values.back(), 1.0f);
    moveTo(scroller, 10, -50 + 12); // before the start: clamped
    EXPECT_EQ(values.back(), 0.0f);
    size_t calls = values.size();
    button(1, false); // release tells once more
    EXPECT_EQ(values.size(), calls + 1);
    EXPECT_EQ(parts.back(), KVSKnob);
    EXPECT_FALSE(scroller->flags.draggingKnob);
}

TEST_F(ScrollerTest, WrongClassStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(KVGetScrollerValue((KVScroller *)window), "wscroller");
}

} // namespace

// Frames: the relief and the title in each of its positions, read back
// pixel by pixel.
#include "testkit/widgets.h"

#include <string.h>

#include <string>

using testkit::WidgetTest;

namespace {

// Checks a frame by painting it in a real window and counting or reading pixels of known colours.
// The main test works out the expected layout from the same font that the frame uses, so it holds
// for whatever height and width that font has. It then steps one frame through its title
// positions, followed by a missing title and other reliefs. The remaining tests cover the
// defaults, a frame with children, and a widget of the wrong class.
class FrameTest : public WidgetTest {};

TEST_F(FrameTest, NewFrameHasAGrooveAndTheTitleOnTheTopLine)
{
    KVFrame *frame = KVCreateFrame(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(KVWidgetClass(frame), KVC_Frame);
    EXPECT_EQ(KVWidgetWidth(frame), 40u);
    EXPECT_EQ(KVWidgetHeight(frame), 40u);
    EXPECT_EQ((int)frame->flags.relief, KVRGroove);
    EXPECT_EQ((int)frame->flags.titlePosition, KVTPAtTop);
    EXPECT_EQ(frame->caption, nullptr);
}

TEST_F(FrameTest, TitleAndReliefTakeTheirPlacesForEachPosition)
{
    const int W = 200, H = 80;
    KVFrame *frame = KVCreateFrame(window);
    KVMoveWidget(frame, 10, 10);
    KVResizeWidget(frame, W, H);
    KVSetFrameTitle(frame, "Attributes");
    // The frame has to be on screen before its pixels can be read; the setters called later
    // repaint it directly.
    showWindow();
    KVFont *font = KVScreenNormalFont(screen);
    ASSERT_NE(font, nullptr);
    const int F = (int)KVFontHeight(font);
    const int tw = KVWidthOfString(font, "Attributes", 10);
    // The same centring as in the painting code: a title 60 wide in a frame of 200 starts at
    // column 70.
    const int tx = (W - tw) / 2;
    // Each row gives the layout for one position. With F at 14, KVTPAboveTop means a relief from
    // row 18 that is 62 high, with the title at row 0.
    struct Case {
        int position;
        int reliefY, reliefHeight, titleY; // titleY -1: no title
    } cases[] = {
        {KVTPNoTitle, 0, H, -1},
        {KVTPAboveTop, F + 4, H - F - 4, 0},
        {KVTPAtTop, F / 2, H - F / 2, 0},
        {KVTPBelowTop, 0, H, 4},
        {KVTPAboveBottom, 0, H, H - F - 4},
        {KVTPAtBottom, 0, H - F / 2, H - F},
        {KVTPBelowBottom, 0, H - F - 4, H - F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        KVSetFrameTitlePosition(frame, c.position);
        // the groove: dark grey then white at its top, white at its
        // bottom, left of the title
        EXPECT_EQ(pixelOf(frame, 2, c.reliefY), darkGray());
        EXPECT_EQ(pixelOf(frame, 2, c.reliefY + 1), white());
        EXPECT_EQ(pixelOf(frame, 2, c.reliefY + c.reliefHeight - 1), white());
        EXPECT_EQ(pixelOf(frame, 2, c.reliefY + c.reliefHeight - 2), darkGray());
        // A relief that starts at row 0 has no row above it to look at.
        if (c.reliefY > 0) {
            EXPECT_EQ(pixelOf(frame, 2, c.reliefY - 1), gray()) << "nothing above the relief";
        }
        // Counts over the full height of the title's columns; further down this must equal the
        // count in the title's rows alone, which proves that no old title was left behind when the
        // position changed.
        int ink = countPixels(frame, tx, 0, (unsigned)tw, (unsigned)H, black());
        if (c.titleY < 0) {
            EXPECT_EQ(ink, 0);
            continue;
        }
        // the title's ink lies in its rows, centred
        EXPECT_GT(countPixels(frame, tx, c.titleY, (unsigned)tw, (unsigned)F, black()), 0);
        EXPECT_EQ(countPixels(frame, 0, c.titleY, (unsigned)tx, (unsigned)F, black()), 0);
        // The strip to the right of the title: with tx 70 and tw 60 it starts at column 130 and is
        // 70 wide.
        EXPECT_EQ(
            countPixels(frame, tx + tw, c.titleY, (unsigned)(W - tx - tw), (unsigned)F, black()),
            0);
        EXPECT_EQ(ink, countPixels(frame, tx, c.titleY, (unsigned)tw, (unsigned)F, black()))
            << "no other black under the title";
        // the title's grey box covers the lines it crosses
        EXPECT_EQ(countPixels(frame, tx, c.titleY, (unsigned)tw, (unsigned)F, darkGray()), 0);
        EXPECT_EQ(countPixels(frame, tx, c.titleY, (unsigned)tw, (unsigned)F, white()), 0);
        screenshot("frame-title-" + std::to_string(c.position), frame);
    }

    // Without a title the relief takes the whole height in any position.
    KVSetFrameTitlePosition(frame, KVTPAtTop);
    KVSetFrameTitle(frame, nullptr);
    // With a title the relief would begin at F / 2; row 0 being dark shows that the space was
    // given back.
    EXPECT_EQ(pixelOf(frame, 2, 0), darkGray());
    EXPECT_EQ(countPixels(frame, black()), 0);

    // Another relief: raised, white on top.
    KVSetFrameTitle(frame, "Raised");
    KVSetFrameRelief(frame, KVRRaised);
    // The title is still on the top line, so the relief's first row is F / 2 and its last is H -
    // 1.
    EXPECT_EQ(pixelOf(frame, 2, F / 2), white());
    EXPECT_EQ(pixelOf(frame, 2, H - 1), black());
    KVSetFrameRelief(frame, KVRFlat);
    // A flat relief draws no line, so the background shows through.
    EXPECT_EQ(pixelOf(frame, 2, F / 2), gray());
}

TEST_F(FrameTest, FrameHoldsWidgetsAndGoesWithThem)
{
    KVFrame *frame = KVCreateFrame(window);
    KVResizeWidget(frame, 200, 100);
    KVMoveWidget(frame, 10, 10);
    KVSetFrameTitle(frame, "Options");
    KVButton *box = KVCreateButton(frame, KVBTSwitch);
    KVMoveWidget(box, 10, 20);
    KVLabel *label = KVCreateLabel(frame);
    KVMoveWidget(label, 10, 50);
    KVSetLabelText(label, "Inside");
    // The children have to be mapped as well, or the label would show no ink to count.
    KVMapSubwidgets(frame);
    showWindow();
    screenshot("frame-with-widgets");
    EXPECT_GT(countPixels(label, black()), 0);
    KVDestroyWidget(frame); // the sanitizer build checks the children are freed
    // Handles the events left over from the destruction, among them the DestroyNotify on which a
    // frame frees itself.
    drain();
}

TEST_F(FrameTest, OperationsOnAnotherClassStop)
{
    // In this style the death test runs in a freshly started copy of the program and not in a bare
    // fork, which matters once there are threads or an open display connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KVLabel *label = KVCreateLabel(window);
    // The pattern asks for the source file's name followed by the class name, so a crash elsewhere
    // does not pass for the class check.
    EXPECT_DEATH(KVSetFrameTitle((KVFrame *)label, "x"), "wframe.*KVC_Frame");
}

} // namespace

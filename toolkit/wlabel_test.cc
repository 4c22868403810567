// Labels: their first look, reliefs, text colour, alignment and wrapping,
// images beside the text, repainting on the last Expose only, and the
// references their setters keep.
#include "testkit/widgets.h"

#include <string>

using testkit::WidgetTest;

namespace {

// Expected positions are worked out from cw, the width of one "m", and fh, the font's height, so
// the tests hold for whatever size the font has. Characters are taken to be equally wide, which is
// why the font is "fixed".
class LabelTest : public WidgetTest {
  protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure())
            return;
        font = KVCreateFontSet(screen, "fixed");
        ASSERT_NE(font, nullptr);
        cw = KVWidthOfString(font, "m", 1);
        fh = (int)KVFontHeight(font);
    }
    void TearDown() override
    {
        // Still null when SetUp stopped before creating the font.
        if (font)
            KVReleaseFont(font);
        WidgetTest::TearDown();
    }

    // The label takes its own reference to the font, beside the fixture's. The text is set last,
    // so size and font are already in place when it is first painted.
    KVLabel *makeLabel(const char *text, unsigned width, unsigned height, int x = 10, int y = 10)
    {
        KVLabel *label = KVCreateLabel(window);
        KVMoveWidget(label, x, y);
        KVResizeWidget(label, width, height);
        KVSetLabelFont(label, font);
        KVSetLabelText(label, text);
        return label;
    }

    // The columns (first, last) and rows (first, last) holding ink of the
    // given pixel in the label, inside a margin.
    struct Ink {
        // -1 means no ink was found, and the tests compare left with -1 to show that a colour is
        // absent.
        int left = -1, right = -1, top = -1, bottom = -1;
        int bands = 0; // runs of rows with ink
    };
    // Reads the window back and compares exact pixel values, so each colour can be measured by
    // itself. Blank rows separate lines of text: ink in rows 3 to 9 and 16 to 22 gives top 3,
    // bottom 22 and 2 bands. The margin leaves out the relief, which may share the text's colour.
    Ink inkOf(KVLabel *label, unsigned long value, int margin = 0)
    {
        XSync(dpy, False);
        int w = (int)KVWidgetWidth(label), h = (int)KVWidgetHeight(label);
        XImage *image =
            XGetImage(dpy, KVWidgetXID(label), 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        Ink ink;
        bool inBand = false;
        for (int y = margin; y < h - margin; y++) {
            bool any = false;
            for (int x = margin; x < w - margin; x++) {
                if (XGetPixel(image, x, y) != value)
                    continue;
                any = true;
                // Each row may start further left or end further right, so both are compared
                // throughout. Rows are visited downwards, so top is set once and bottom is simply
                // overwritten.
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
                if (x > ink.right)
                    ink.right = x;
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
            // A band starts at an inked row that follows a blank one or the margin.
            if (any && !inBand)
                ink.bands++;
            inBand = any;
        }
        XDestroyImage(image);
        return ink;
    }

    KVFont *font = nullptr;
    int cw = 0, fh = 0;
};

TEST_F(LabelTest, NewLabelIsFlatLeftAlignedAndWraps)
{
    KVLabel *label = KVCreateLabel(window);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(KVWidgetClass(label), KVC_Label);
    EXPECT_EQ(KVWidgetWidth(label), 60u);
    EXPECT_EQ(KVWidgetHeight(label), 14u);
    EXPECT_EQ((int)label->flags.relief, KVRFlat);
    EXPECT_EQ((int)label->flags.alignment, KVTALeft);
    EXPECT_EQ((int)label->flags.imagePosition, KVIPNoImage);
    EXPECT_FALSE(label->flags.noWrap);
    // Held as a real reference, while the font stays null until one is set.
    EXPECT_EQ(label->textColor, screen->black);
    EXPECT_EQ(label->image, nullptr);
    EXPECT_EQ(label->font, nullptr);
    EXPECT_EQ(KVGetLabelText(label), nullptr);
}

TEST_F(LabelTest, ReliefsAroundTheText)
{
    struct Case {
        int relief;
        unsigned long corner, inner; // (0, 0) and (1, 1)
    } cases[] = {
        {KVRFlat, gray(), gray()},        {KVRSimple, black(), gray()},
        {KVRRaised, white(), gray()},     {KVRSunken, darkGray(), black()},
        {KVRGroove, darkGray(), white()}, {KVRRidge, white(), darkGray()},
    };
    KVLabel *label = makeLabel("Relief", 80, 24);
    showWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE("relief " + std::to_string(c.relief));
        KVSetLabelRelief(label, c.relief);
        // Sampled in the middle of the top edge, at x 40 of 80 in rows 0 and 1, away from the
        // corners where light and dark edges meet.
        EXPECT_EQ(pixelOf(label, 40, 0), c.corner);
        EXPECT_EQ(pixelOf(label, 40, 1), c.inner);
        // The margin of 3 skips the relief lines: the sunken one has a black line that would count
        // as text.
        EXPECT_GT(inkOf(label, black(), 3).bands, 0) << "the text is drawn";
        screenshot("label-relief-" + std::to_string(c.relief), label);
    }
}

TEST_F(LabelTest, TextIsAlignedInTheLabel)
{
    // With cw 6 the label is 180 wide, its text box 172 and "mm" 12. Left then starts at 4,
    // centred at 4 + 160 / 2 = 84 and right at 4 + 160 = 164. A justified line is expected where a
    // centred one goes.
    const unsigned W = 30 * (unsigned)cw;
    KVLabel *label = makeLabel("mm", W, (unsigned)fh + 4);
    showWindow();
    struct Case {
        int alignment;
        int left; // where the text box of width W - 8 puts "mm"
    } cases[] = {
        {KVTALeft, 4},
        {KVTACenter, 4 + ((int)W - 8 - 2 * cw) / 2},
        {KVTARight, 4 + (int)W - 8 - 2 * cw},
        {KVTAJustified, 4 + ((int)W - 8 - 2 * cw) / 2},
    };
    for (const Case &c : cases) {
        KVSetLabelTextAlignment(label, c.alignment);
        Ink ink = inkOf(label, black());
        // The glyph's ink may start anywhere inside its first cell, hence a range one character
        // wide and not an exact column.
        EXPECT_GE(ink.left, c.left) << c.alignment;
        EXPECT_LT(ink.left, c.left + cw) << c.alignment;
        EXPECT_LT(ink.right, c.left + 2 * cw) << c.alignment;
    }
}

TEST_F(LabelTest, TextWrapsAtBlanksAndCutsLongWords)
{
    // the text box is the width less 8
    const unsigned narrow = (unsigned)(4 * cw + 8);
    // Four characters fit on a line. "abc defg" gives "abc" and "defg", and ten m's are cut into
    // 4, 4 and 2, which makes three lines.
    struct Case {
        const char *text;
        bool wraps;
        int lines;
    } cases[] = {
        {"a b", true, 1},         // fits
        {"abc defg", true, 2},    // breaks after the blank
        {"mmmmmmmmmm", true, 3},  // cut where it stops fitting
        {"mmmmmmmmmm", false, 1}, // one line, however long
        {"ab\ncd", false, 2},     // newlines break without wrapping too
        // UTF-8 characters count one each (and show, as '?' when the
        // font set's locale cannot have them)
        {"\xc3\xa9m\xc3\xa9m x", true, 2},
    };
    // Four lines high, so that the three lines of the longest case are not clipped and can be
    // counted.
    KVLabel *label = makeLabel("", narrow, (unsigned)(4 * fh));
    showWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Both setters repaint at once, and only the picture after the second is measured.
        KVSetLabelWraps(label, c.wraps);
        KVSetLabelText(label, c.text);
        Ink ink = inkOf(label, black());
        EXPECT_EQ(ink.bands, c.lines);
        if (c.wraps) {
            // The box leaves 4 pixels free on each side.
            EXPECT_LE(ink.right, (int)narrow - 4) << "nothing runs past the text box";
        }
    }
    KVSetLabelWraps(label, true);
    KVSetLabelText(label, "abc defg");
    screenshot("label-wrapped", label);
    // the lines are centred vertically
    Ink ink = inkOf(label, black());
    // The middle of a label 4 * fh high is 2 * fh. Half a line of tolerance allows for glyphs that
    // do not fill their line evenly.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 2 * fh, fh / 2.0);
}

TEST_F(LabelTest, ColourFontAndImage)
{
    KVColor *red = KVCreateRGBColor(screen, 0xffff, 0, 0, false);
    KVColor *blue = KVCreateRGBColor(screen, 0, 0, 0xffff, false);
    Pixmap pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), 12, 12, (unsigned)screen->depth);
    KVPaintColorRectangle(blue, pixmap, 0, 0, 12, 12);
    KVPixmap *image =
        KVCreatePixmapFromXPixmaps(screen, pixmap, None, 12, 12, (unsigned)screen->depth);
    KVLabel *label = makeLabel("Coloured", 120, 30);
    KVSetLabelTextColor(label, red);
    // One reference is the test's and one the label's.
    EXPECT_EQ(red->refCount, 2);
    KVSetLabelImage(label, image);
    EXPECT_EQ(image->refCount, 2);
    KVSetLabelImagePosition(label, KVIPImageLeft);
    showWindow();
    Ink text = inkOf(label, KVColorPixel(red));
    Ink picture = inkOf(label, KVColorPixel(blue));
    EXPECT_EQ(inkOf(label, black()).left, -1) << "no black text";
    // The 12 pixel image fills columns 0 to 11 and is centred vertically: (30 - 12) / 2 = 9. The
    // text may start at column 21 at the earliest.
    EXPECT_EQ(picture.left, 0);
    EXPECT_EQ(picture.right, 11);
    EXPECT_EQ(picture.top, 9);
    EXPECT_GE(text.left, 12 + 5 + 4);
    screenshot("label-image-left", label);

    // image only: no text; the image centred
    KVSetLabelImagePosition(label, KVIPImageOnly);
    EXPECT_EQ(inkOf(label, KVColorPixel(red)).left, -1);
    picture = inkOf(label, KVColorPixel(blue));
    // (120 - 12) / 2 = 54, as there is no text to share the width with.
    EXPECT_EQ(picture.left, (120 - 12) / 2);
    // above and below: the text on the other side
    KVSetLabelImagePosition(label, KVIPImageAbove);
    // More height makes room for image and text one above the other. The drain lets the repaint
    // happen before the pixels are read.
    KVResizeWidget(label, 120, 40);
    KVRedisplayWidget(label);
    drain();
    EXPECT_GT(inkOf(label, KVColorPixel(red)).top, inkOf(label, KVColorPixel(blue)).bottom);
    KVSetLabelImagePosition(label, KVIPImageBelow);
    EXPECT_LT(inkOf(label, KVColorPixel(red)).bottom, inkOf(label, KVColorPixel(blue)).top);
    screenshot("label-image-below", label);

    // no image and no colour: none is allowed, the text turns black
    KVSetLabelImage(label, nullptr);
    // Only the test's reference is left, so the setter gave back the label's.
    EXPECT_EQ(image->refCount, 1);
    EXPECT_EQ(inkOf(label, KVColorPixel(blue)).left, -1);
    KVSetLabelTextColor(label, nullptr);
    EXPECT_EQ(red->refCount, 1);
    EXPECT_GE(inkOf(label, black()).left, 0);
    KVSetLabelFont(label, nullptr); // the screen's normal font
    // The fixture's own reference, which TearDown releases.
    EXPECT_EQ(font->refCount, 1);
    EXPECT_GE(inkOf(label, black()).left, 0);

    // Gives the label references again, so that the counts after KVDestroyWidget show that
    // destruction releases them.
    KVSetLabelTextColor(label, red);
    KVSetLabelImage(label, image);
    KVDestroyWidget(label);
    EXPECT_EQ(red->refCount, 1);
    EXPECT_EQ(image->refCount, 1);
    KVReleasePixmap(image);
    KVReleaseColor(red);
    KVReleaseColor(blue);
}

TEST_F(LabelTest, RepaintsOnTheLastExposeOfASeries)
{
    KVLabel *label = makeLabel("Exposed", 80, 20);
    showWindow();
    ASSERT_GT(inkOf(label, black()).bands, 0);
    auto expose = [&](int count) {
        // XClearWindow generates no Expose, so the label stays blank until it repaints itself for
        // the event sent below.
        XClearWindow(dpy, KVWidgetXID(label));
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.window = KVWidgetXID(label);
        event.xexpose.width = 80;
        event.xexpose.height = 20;
        event.xexpose.count = count;
        XSendEvent(dpy, KVWidgetXID(label), False, ExposureMask, &event);
        drain();
    };
    // A count of 2 announces two more events, so the label must wait. The next call, with 0, ends
    // the series.
    expose(2);
    EXPECT_EQ(inkOf(label, black()).bands, 0) << "more Exposes are on their way";
    expose(0);
    EXPECT_GT(inkOf(label, black()).bands, 0);
}

TEST_F(LabelTest, OperationsOnAnotherClassStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A valid widget of the wrong class. KVRRaised is within the relief range, so it is the class
    // check that stops the second call.
    KVButton *button = KVCreateButton(window, KVBTMomentaryPush);
    EXPECT_DEATH(KVSetLabelText((KVLabel *)button, "x"), "wlabel.*KVC_Label");
    EXPECT_DEATH(KVSetLabelRelief((KVLabel *)button, KVRRaised), "wlabel.*KVC_Label");
}

} // namespace

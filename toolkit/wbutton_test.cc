// Buttons driven by the real pointer: every type's press, release and
// look, leaving and re-entering while held, check boxes and radio groups,
// alternate captions and images, disabled buttons, the continuous mode,
// clicks performed by the program, and buttons destroyed by their action.
#include "testkit/widgets.h"

#include <string>
#include <vector>

using testkit::WidgetTest;

namespace {

struct Actions {
    int count = 0;
    std::vector<int> selected; // the state each action saw
    // Being static, it can be passed as a plain callback. KVSetButtonAction must have been given
    // the address of an Actions as its data. The selection is read while the action runs, so a
    // state that lasts only until the click is finished is still caught.
    static void record(void *self, void *data)
    {
        Actions *a = static_cast<Actions *>(data);
        a->count++;
        a->selected.push_back(KVGetButtonSelected(static_cast<KVButton *>(self)));
    }
};

// Each test gets a fresh fixture and so starts with no recorded actions; tests that loop over
// several buttons or types clear the record themselves.
class ButtonTest : public WidgetTest {
  protected:
    // Each button made here reports to the same record, so a test with several buttons counts
    // their actions together.
    KVButton *makeButton(int type, int x = 20, int y = 20)
    {
        KVButton *button = KVCreateButton(window, type);
        EXPECT_NE(button, nullptr);
        KVMoveWidget(button, x, y);
        KVSetButtonAction(button, Actions::record, &actions);
        return button;
    }

    // A solid image of one colour.
    KVPixmap *solidImage(KVColor *color, unsigned size = 8)
    {
        // X lets a graphics context draw only on drawables of its own depth, so the pixmap takes
        // the screen's depth for the fill below to work.
        Pixmap pixmap =
            XCreatePixmap(dpy, DefaultRootWindow(dpy), size, size, (unsigned)screen->depth);
        KVPaintColorRectangle(color, pixmap, 0, 0, size, size);
        // None stands for no mask. The image comes back with one reference, which the calling test
        // has to release.
        return KVCreatePixmapFromXPixmaps(screen, pixmap, None, size, size,
                                          (unsigned)screen->depth);
    }

    // The buttons hold the address of this member. Assigning a new Actions() to it clears the
    // record in place, and the buttons need no new action set.
    Actions actions;
};

TEST_F(ButtonTest, EachTypeStartsWithItsBehaviourAndLook)
{
    // The last two rows use numbers outside the named types: 0 and 12 must give the same button as
    // KVBTMomentaryLight, with behaviour 0x09, rather than fail.
    struct Case {
        int type;
        unsigned behaviour;
        bool bordered;
        unsigned width, height;
        const char *caption;
        int alignment, imagePosition;
    } cases[] = {
        {KVBTMomentaryPush, 0x0B, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {KVBTPushOnPushOff, 0xA2, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {KVBTToggle, 0xC2, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {KVBTSwitch, 0x40, false, 100, 20, "Switch", KVTALeft, KVIPImageLeft},
        {KVBTRadio, 0x40, false, 100, 20, "Radio", KVTALeft, KVIPImageLeft},
        {KVBTMomentaryChange, 0x05, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {KVBTOnOff, 0x20, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {KVBTMomentaryLight, 0x09, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {0, 0x09, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
        {12, 0x09, true, 60, 24, nullptr, KVTACenter, KVIPNoImage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        KVButton *b = KVCreateButton(window, c.type);
        // A null button would be dereferenced by the next checks, so this one ends the test
        // instead of going on.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(KVWidgetClass(b), KVC_Button);
        EXPECT_EQ(b->flags.behaviour, c.behaviour);
        EXPECT_EQ((bool)b->flags.bordered, c.bordered);
        EXPECT_EQ(KVWidgetWidth(b), c.width);
        EXPECT_EQ(KVWidgetHeight(b), c.height);
        if (c.caption) {
            EXPECT_STREQ(b->caption, c.caption);
        } else {
            EXPECT_EQ(b->caption, nullptr);
        }
        EXPECT_EQ((int)b->flags.alignment, c.alignment);
        EXPECT_EQ((int)b->flags.imagePosition, c.imagePosition);
        EXPECT_TRUE(b->flags.enabled);
        EXPECT_FALSE(KVGetButtonSelected(b));
        EXPECT_EQ(b->groupIndex, 0);
        // Only the check box and the radio button are created with images, and they get both, one
        // for each state; the other types start with neither.
        bool box = c.type == KVBTSwitch || c.type == KVBTRadio;
        EXPECT_EQ(b->image != nullptr, box);
        EXPECT_EQ(b->altImage != nullptr, box);
        KVDestroyWidget(b);
    }
    // The requested bits are kept except one: 0xFF without 0x10 is 0xEF. The size is that of the
    // bordered types, 60 x 24.
    KVButton *custom = KVCreateCustomButton(window, 0xFF);
    EXPECT_EQ(custom->flags.behaviour, 0xEFu) << "bit 0x10 means nothing";
    EXPECT_EQ(KVWidgetWidth(custom), 60u);
    EXPECT_EQ(KVWidgetHeight(custom), 24u);
}

TEST_F(ButtonTest, EachTypePressesReleasesAndShowsItsState)
{
    KVPixmap *normal = solidImage(screen->black);
    // Relief and fill are checked apart because types combine them differently: KVBTToggle sinks
    // but stays grey, KVBTOnOff turns white but stays raised. The relief is read at pixel 0,0 and
    // the fill at pixel 5,5.
    struct Case {
        int type;
        bool sunkenWhileHeld, whiteWhileHeld;
        bool selectedAfter; // after one click
        bool sunkenAfter;   // the look of that state
        bool whiteAfter;
    } cases[] = {
        {KVBTMomentaryPush, true, true, false, false, false},
        {KVBTPushOnPushOff, true, true, true, true, true},
        {KVBTToggle, true, false, true, true, false},
        {KVBTMomentaryChange, false, false, false, false, false},
        {KVBTOnOff, false, true, true, false, true},
        {KVBTMomentaryLight, false, true, false, false, false},
    };
    std::vector<KVButton *> buttons;
    // Buttons are 24 high and placed 30 apart, at y 10, 40, 70 and so on, so six free rows lie
    // between neighbours and no button covers another.
    int y = 10;
    for (const Case &c : cases) {
        buttons.push_back(makeButton(c.type, 10, y));
        KVSetButtonText(buttons.back(), "Go");
        y += 30;
    }
    showWindow();
    for (size_t i = 0; i < buttons.size(); i++) {
        const Case &c = cases[i];
        KVButton *b = buttons[i];
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Clears the shared record, so that the counts of 1 and 2 below belong to this button
        // alone.
        actions = Actions();
        // raised and grey at rest
        EXPECT_EQ(pixelOf(b, 0, 0), white());
        // The bottom right corner of a 60 x 24 button; raised means white at the top left and
        // black here.
        EXPECT_EQ(pixelOf(b, 59, 23), black());
        EXPECT_EQ(pixelOf(b, 5, 5), gray());

        movePointer(b, 30, 12);
        press();
        EXPECT_TRUE(b->flags.pushed);
        EXPECT_EQ(actions.count, 0) << "no action on the press";
        EXPECT_EQ(pixelOf(b, 0, 0), c.sunkenWhileHeld ? darkGray() : white());
        EXPECT_EQ(pixelOf(b, 5, 5), c.whiteWhileHeld ? white() : gray());
        if (i == 0)
            screenshot("button-push-held", b);
        release();
        EXPECT_FALSE(b->flags.pushed);
        EXPECT_EQ(actions.count, 1);
        // Guards the access to the first element below.
        ASSERT_EQ(actions.selected.size(), 1u);
        EXPECT_EQ(actions.selected[0], 1) << "the action sees the pressed state";
        // For the momentary types the selection is given back only after the action has run:
        // KVBTMomentaryPush records 1 in the action and reads 0 here. The push-on types keep the
        // 1.
        EXPECT_EQ((bool)KVGetButtonSelected(b), c.selectedAfter);
        EXPECT_EQ(pixelOf(b, 0, 0), c.sunkenAfter ? darkGray() : white());
        EXPECT_EQ(pixelOf(b, 5, 5), c.whiteAfter ? white() : gray());
        // the caption is drawn in black, moved by one pixel when sunken
        EXPECT_GT(countPixels(b, 3, 3, 54, 18, black()), 0);

        // a second click gives the state back
        press();
        release();
        EXPECT_EQ(actions.count, 2);
        EXPECT_FALSE(KVGetButtonSelected(b));
        EXPECT_EQ(pixelOf(b, 0, 0), white());

        // only mouse button 1 counts
        press(3);
        release(3);
        press(2);
        release(2);
        EXPECT_EQ(actions.count, 2);
        EXPECT_FALSE(b->flags.pushed);
    }
    screenshot("buttons-types");
    KVReleasePixmap(normal);
}

// A push-on button keeps its new state after a release, so a press that was not fully taken back
// would be left visible as a selected button.
TEST_F(ButtonTest, LeavingWhileHeldTakesThePressBackAndReenteringResumesIt)
{
    KVButton *b = makeButton(KVBTPushOnPushOff, 20, 20);
    KVSetButtonText(b, "Hold");
    showWindow();

    // leave and release outside: the old look, no action
    movePointer(b, 30, 12);
    press();
    EXPECT_TRUE(KVGetButtonSelected(b));
    // Row 80 is well below the button, which ends at row 23 of its own coordinates.
    movePointer(b, 30, 80);
    EXPECT_FALSE(b->flags.pushed);
    // The flag pushed goes off while the pointer is away, and wasPushed remembers that the press
    // is still held, so that coming back can resume it.
    EXPECT_TRUE(b->flags.wasPushed);
    EXPECT_FALSE(KVGetButtonSelected(b));
    EXPECT_EQ(pixelOf(b, 0, 0), white());
    EXPECT_EQ(pixelOf(b, 5, 5), gray());
    release();
    EXPECT_EQ(actions.count, 0);
    EXPECT_FALSE(KVGetButtonSelected(b));

    // leave and come back before releasing: the press goes on
    movePointer(b, 30, 12);
    // The state goes 0 to 1 on the press, back to 0 on leaving and to 1 again on re-entering; the
    // release then keeps the 1 and runs the action once.
    press();
    movePointer(b, 30, 80);
    EXPECT_FALSE(KVGetButtonSelected(b));
    movePointer(b, 30, 12);
    EXPECT_TRUE(b->flags.pushed);
    EXPECT_TRUE(KVGetButtonSelected(b));
    EXPECT_EQ(pixelOf(b, 0, 0), darkGray());
    release();
    EXPECT_EQ(actions.count, 1);
    EXPECT_TRUE(KVGetButtonSelected(b));

    // crossing the button without pressing changes nothing
    movePointer(b, 30, 80);
    movePointer(b, 30, 12);
    movePointer(b, 30, 80);
    // The button is still on from the click before. Had entering or leaving toggled it without a
    // held press, an odd number of toggles would show here, and a stuck press in the next check.
    EXPECT_TRUE(KVGetButtonSelected(b));
    EXPECT_FALSE(b->flags.pushed);
}

TEST_F(ButtonTest, CheckBoxShowsTheOnImageOnlyWhileSelected)
{
    KVButton *box = makeButton(KVBTSwitch, 20, 20);
    KVSetButtonText(box, "Check me");
    showWindow();
    // The check mark's black pixel in the box (drawn at x 0, y 2) against
    // the box's empty grey.
    auto mark = [&] { return pixelOf(box, 10, 2 + 5); };
    EXPECT_EQ(mark(), gray());
    EXPECT_EQ(pixelOf(box, 15, 2), darkGray()) << "the box's frame";
    // Columns 21 to 99, that is 21 + 79 = 100, cover the rest of the default width, so the box's
    // own black pixels are not counted.
    EXPECT_GT(countPixels(box, 21, 0, 79, 20, black()), 0) << "the caption right of the box";

    movePointer(box, 40, 10);
    press();
    EXPECT_EQ(actions.count, 0) << "the action waits for the release";
    EXPECT_EQ(mark(), black()) << "shown as pressed";
    release();
    EXPECT_EQ(actions.count, 1);
    EXPECT_TRUE(KVGetButtonSelected(box));
    EXPECT_EQ(mark(), black());
    screenshot("checkbox-on", box);

    // The pointer has not moved since the first click, so the press needs no new positioning.
    press();
    release();
    EXPECT_EQ(actions.count, 2);
    EXPECT_FALSE(KVGetButtonSelected(box));
    EXPECT_EQ(mark(), gray());
    screenshot("checkbox-off", box);

    // set by the program: shown at once
    KVSetButtonSelected(box, 1);
    EXPECT_EQ(mark(), black());
    KVSetButtonSelected(box, 0);
    EXPECT_EQ(mark(), gray());
    // Setting the state from the program repaints the box but runs no action: the count is still
    // 2, from the two clicks.
    EXPECT_EQ(actions.count, 2);
}

TEST_F(ButtonTest, RadioGroupKeepsOneSelected)
{
    KVButton *radios[3];
    for (int i = 0; i < 3; i++) {
        // The rows start at 20, 45 and 70. A radio button is 20 high, which leaves five rows
        // between them.
        radios[i] = makeButton(KVBTRadio, 20, 20 + 25 * i);
        KVSetButtonText(radios[i], ("Choice " + std::to_string(i + 1)).c_str());
        KVSetButtonTag(radios[i], i);
    }
    // Both calls name radios[0], so the third button joins the group that the first call created
    // instead of starting another.
    KVGroupButtons(radios[0], radios[1]);
    KVGroupButtons(radios[0], radios[2]);
    ASSERT_NE(radios[0]->groupIndex, 0);
    EXPECT_EQ(radios[1]->groupIndex, radios[0]->groupIndex);
    EXPECT_EQ(radios[2]->groupIndex, radios[0]->groupIndex);
    KVButton *other[2] = {makeButton(KVBTRadio, 150, 20), makeButton(KVBTRadio, 150, 45)};
    KVGroupButtons(other[0], other[1]);
    EXPECT_GT(other[0]->groupIndex, radios[0]->groupIndex) << "a new group takes the next id";
    // Both groups get their starting selection before the observer is added, so nothing posted by
    // this preparation can enter the list checked below.
    KVSetButtonSelected(other[0], 1);
    KVSetButtonSelected(radios[0], 1);

    // Static because the observer is a lambda without captures and can reach only such variables.
    // It outlives the test, so it is emptied first in case the test runs again in the same
    // process.
    static std::vector<void *> posted;
    posted.clear();
    // Only the address is used, as the key under which the observer is added and later removed;
    // the value is never read.
    int observer;
    KVAddNotificationObserver(
        [](void *, KVNotification *n) { posted.push_back(KVGetNotificationObject(n)); }, &observer,
        KVPushedRadioNotification, nullptr);
    showWindow();
    // the radio's dot: white in the middle of the on image, grey in the off one
    auto dot = [&](KVButton *r) { return pixelOf(r, 5, 2 + 5); };
    EXPECT_EQ(dot(radios[0]), white());
    EXPECT_EQ(dot(radios[1]), gray());

    // The action runs on the press of a button that was not selected.
    movePointer(radios[1], 50, 10);
    press();
    // A grouped radio button acts on the press, unlike the check box, and the release that follows
    // must not add a second action.
    EXPECT_EQ(actions.count, 1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], radios[1]);
    release();
    EXPECT_EQ(actions.count, 1);
    EXPECT_FALSE(KVGetButtonSelected(radios[0]));
    EXPECT_TRUE(KVGetButtonSelected(radios[1]));
    EXPECT_FALSE(KVGetButtonSelected(radios[2]));
    EXPECT_EQ(dot(radios[0]), gray());
    EXPECT_EQ(dot(radios[1]), white());
    // the other group is not touched
    EXPECT_TRUE(KVGetButtonSelected(other[0]));
    screenshot("radio-group");

    // pressing the selected one again does nothing
    click(radios[1]);
    // Both the action and the notification stay away: the counts are still 1 from the first press.
    EXPECT_EQ(actions.count, 1);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(KVGetButtonSelected(radios[1]));

    // a press held and dragged out still selected it (grouped buttons
    // ignore leaving)
    movePointer(radios[2], 50, 10);
    press();
    movePointer(radios[2], 50, 100);
    release();
    EXPECT_EQ(actions.count, 2);
    EXPECT_TRUE(KVGetButtonSelected(radios[2]));
    EXPECT_FALSE(KVGetButtonSelected(radios[1]));

    // a click by the program also clears the others
    KVPerformButtonClick(radios[0]);
    EXPECT_EQ(actions.count, 3);
    EXPECT_TRUE(KVGetButtonSelected(radios[0]));
    EXPECT_FALSE(KVGetButtonSelected(radios[2]));
    EXPECT_EQ(posted.back(), radios[0]);
    // The key is the address of a local variable, so the observer has to go before the test
    // returns.
    KVRemoveNotificationObserver(&observer);

    // a destroyed member hears no more
    KVDestroyWidget(radios[1]);
    // radios[0] is selected at this point, so the click must change both remaining members, one on
    // and one off, with the destroyed one between them gone.
    click(radios[2]);
    EXPECT_TRUE(KVGetButtonSelected(radios[2]));
    EXPECT_FALSE(KVGetButtonSelected(radios[0]));
}

TEST_F(ButtonTest, AlternateCaptionAndImageShowWhileHeldOrForTheState)
{
    // With exact false the screen may give a near colour, so the checks below compare with
    // KVColorPixel of these objects and not with fixed pixel values. Both are kept until the end
    // for that reason.
    KVColor *green = KVCreateRGBColor(screen, 0, 0xffff, 0, false);
    KVColor *blue = KVCreateRGBColor(screen, 0, 0, 0xffff, false);
    KVPixmap *normal = solidImage(blue, 10), *alternate = solidImage(green, 10);
    // The two flags tell apart the three ways to treat the alternate: shown during the press only,
    // shown for as long as the button is on, and never shown.
    struct Case {
        int type;
        bool alternateWhileHeld, alternateAfter;
    } cases[] = {
        {KVBTMomentaryChange, true, false}, // 4: while held
        {KVBTToggle, true, true},           // 0x40: for the state (pressed shows it)
        {KVBTMomentaryPush, false, false},
    };
    std::vector<KVButton *> buttons;
    for (size_t i = 0; i < 3; i++) {
        KVButton *b = makeButton(cases[i].type, 20, 20 + 40 * (int)i);
        KVResizeWidget(b, 80, 30);
        KVSetButtonImage(b, normal);
        KVSetButtonAltImage(b, alternate);
        KVSetButtonImagePosition(b, KVIPImageOnly);
        buttons.push_back(b);
    }
    KVReleasePixmap(normal); // the buttons hold their own references
    KVReleasePixmap(alternate);
    showWindow();
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE("type " + std::to_string(cases[i].type));
        KVButton *b = buttons[i];
        // A 10 x 10 image centred in 80 x 30 covers columns 35 to 44 and rows 10 to 19. Pixel
        // 38,13 lies inside it, and still does when a sunken button moves its content by one.
        auto centre = [&] { return pixelOf(b, 38, 13); };
        EXPECT_EQ(centre(), KVColorPixel(blue));
        movePointer(b, 40, 15);
        press();
        EXPECT_EQ(centre(), KVColorPixel(cases[i].alternateWhileHeld ? green : blue));
        release();
        EXPECT_EQ(centre(), KVColorPixel(cases[i].alternateAfter ? green : blue));
    }

    // Captions: a toggle shows its alternate caption when on.
    KVButton *t = makeButton(KVBTToggle, 150, 20);
    KVResizeWidget(t, 100, 24);
    KVSetButtonText(t, "i");
    KVSetButtonAltText(t, "MMMMMMMM");
    // The window is already on screen, so a button added now has to be realized and mapped by
    // itself, and the pending events handled, before its pixels can be counted.
    KVRealizeWidget(t);
    KVMapWidget(t);
    drain();
    int off = countPixels(t, 3, 3, 94, 18, black());
    KVSetButtonSelected(t, 1);
    int on = countPixels(t, 3, 3, 94, 18, black());
    // Eight wide letters against one narrow one: the factor of three leaves room for differences
    // between fonts.
    EXPECT_GT(on, off * 3);
    KVSetButtonAltText(t, nullptr); // no alternate: the normal caption
    // The button is still on, so the same caption is drawn in another look and may shift a little.
    // Half the count is allowed as difference: with 10 pixels, 10 / 2 + 1 = 6 either way.
    EXPECT_NEAR(countPixels(t, 3, 3, 94, 18, black()), off, off / 2 + 1);
    screenshot("button-alternate");
    KVReleaseColor(green);
    KVReleaseColor(blue);
}

TEST_F(ButtonTest, DisabledButtonIgnoresTheMouseAndGreysItsCaption)
{
    KVButton *b = makeButton(KVBTPushOnPushOff, 20, 20);
    KVSetButtonText(b, "Off");
    showWindow();
    // Takes the relief's bottom row and right column off the total. Their shared corner is
    // subtracted twice, which can only make the result smaller, so a positive number proves that
    // the caption is black.
    EXPECT_GT(countPixels(b, black()) - countPixels(b, 0, 23, 60, 1, black()) -
                  countPixels(b, 59, 0, 1, 24, black()),
              0);
    KVSetButtonEnabled(b, false);
    EXPECT_FALSE(KVGetButtonEnabled(b));
    // no black left but the relief's bottom and right lines
    EXPECT_EQ(countPixels(b, 2, 2, 56, 20, black()), 0);
    // The caption must still be there, only in dark grey; without this check a caption that
    // vanished would pass the one above.
    EXPECT_GT(countPixels(b, 2, 2, 56, 20, darkGray()), 0);
    screenshot("button-disabled", b);
    click(b);
    movePointer(b, 30, 80);
    EXPECT_EQ(actions.count, 0);
    EXPECT_FALSE(KVGetButtonSelected(b));
    EXPECT_FALSE(b->flags.pushed);
    KVSetButtonEnabled(b, true);
    EXPECT_GT(countPixels(b, 2, 2, 56, 20, black()), 0);
    // The same click that was ignored before now acts, which shows that disabling left the action
    // in place.
    click(b);
    EXPECT_EQ(actions.count, 1);
}

TEST_F(ButtonTest, ContinuousButtonRepeatsWhileHeld)
{
    KVButton *b = makeButton(KVBTMomentaryPush, 20, 20);
    KVSetButtonContinuous(b, true);
    // Short times let several repeats happen within the waits below.
    KVSetButtonPeriodicDelay(b, 0.05f, 0.02f);
    showWindow();
    movePointer(b, 30, 12);
    press();
    // The timer is created by the press itself, not by a first repeat.
    EXPECT_NE(b->timer, nullptr);
    // Repeats are run by the event loop, so it must be pumped while waiting. The exact number
    // depends on timing; three is enough to show repetition.
    ASSERT_TRUE(pumpUntil([&] { return actions.count >= 3; })) << actions.count;
    release();
    int atRelease = actions.count; // the release's own action is counted
    EXPECT_EQ(b->timer, nullptr);
    // no timer left: nothing runs any more
    runLoop(100);
    EXPECT_EQ(actions.count, atRelease);

    // turning the mode off while held cancels the running timer
    press();
    EXPECT_NE(b->timer, nullptr);
    KVSetButtonContinuous(b, false);
    EXPECT_EQ(b->timer, nullptr);
    runLoop(100);
    // The mode was turned off before the event loop ran again, so the held press has not acted
    // even once.
    EXPECT_EQ(actions.count, atRelease);
    release();
    // With the mode off, the button is a plain one again and the held press acts once, on release.
    EXPECT_EQ(actions.count, atRelease + 1);

    // held but outside, the timer runs on without acting; back inside it acts
    KVSetButtonContinuous(b, true);
    press();
    movePointer(b, 30, 100);
    // Read only after the pointer has left, so a repeat that came just before leaving is not taken
    // for one from outside.
    int outside = actions.count;
    runLoop(100);
    EXPECT_EQ(actions.count, outside);
    movePointer(b, 30, 12);
    ASSERT_TRUE(pumpUntil([&] { return actions.count > outside; }));
    release();
}

TEST_F(ButtonTest, PerformedClickActsAsAClick)
{
    struct Case {
        int type;
        bool selectedAfter;
    } cases[] = {
        {KVBTMomentaryPush, false}, // spring-loaded: given back
        {KVBTSwitch, true},         // toggled
        {KVBTToggle, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        actions = Actions();
        KVButton *b = makeButton(c.type, 20, 20);
        KVPerformButtonClick(b); // unrealized: no painting at all
        EXPECT_EQ(actions.count, 1);
        // Exactly one action, and it saw the pressed state, even for the momentary button whose
        // selection is given back afterwards.
        EXPECT_EQ(actions.selected, std::vector<int>{1});
        EXPECT_EQ((bool)KVGetButtonSelected(b), c.selectedAfter);
        EXPECT_FALSE(b->flags.pushed);
        KVPerformButtonClick(b);
        EXPECT_EQ(actions.count, 2);
        EXPECT_FALSE(KVGetButtonSelected(b)) << "a second click gives the state back";
        // All three are placed at 20,20, so each is removed before the next is made.
        KVDestroyWidget(b);
    }
    // shown while mapped
    actions = Actions();
    KVButton *b = makeButton(KVBTMomentaryPush, 20, 20);
    showWindow();
    KVPerformButtonClick(b);
    EXPECT_EQ(actions.count, 1);
    // The look is back to raised when the call returns, with no further event handling.
    EXPECT_EQ(pixelOf(b, 0, 0), white());
}

TEST_F(ButtonTest, ActionMayDestroyItsButton)
{
    // One button is destroyed through a pointer click and the other through a performed click,
    // since both paths have to cope with a button that is gone when the action returns.
    KVButton *buttons[2] = {makeButton(KVBTMomentaryPush, 20, 20), makeButton(KVBTSwitch, 20, 60)};
    // The action is a lambda without captures, so its counter must be static; it is set to zero by
    // assignment because a static keeps its value if the test is repeated.
    static int destroyed;
    destroyed = 0;
    for (KVButton *b : buttons)
        KVSetButtonAction(
            b,
            [](void *self, void *) {
                destroyed++;
                KVDestroyWidget(self);
            },
            nullptr);
    showWindow();
    click(buttons[0]);
    EXPECT_EQ(destroyed, 1);
    KVPerformButtonClick(buttons[1]);
    EXPECT_EQ(destroyed, 2);
    drain(); // the sanitizer build checks that nothing touched the freed records
}

TEST_F(ButtonTest, SettersKeepTheirOwnReferencesAndCopies)
{
    KVButton *b = makeButton(KVBTMomentaryPush);
    KVPixmap *image = solidImage(screen->white);
    KVSetButtonImage(b, image);
    // One reference belongs to the test and one to the button; setting null gives the button's
    // back.
    EXPECT_EQ(image->refCount, 2);
    KVSetButtonImage(b, nullptr);
    EXPECT_EQ(image->refCount, 1);
    KVSetButtonAltImage(b, image);
    KVSetButtonImage(b, image);
    // The normal and the alternate image count separately even when they are the same pixmap: 1 +
    // 1 + 1 = 3.
    EXPECT_EQ(image->refCount, 3);
    KVFont *font = KVCreateFontSet(screen, "fixed");
    ASSERT_NE(font, nullptr);
    KVSetButtonFont(b, font);
    EXPECT_EQ(font->refCount, 2);
    char text[] = "caption";
    KVSetButtonText(b, text);
    // Changing the caller's array shows whether the button made its own copy of the text.
    text[0] = 'X';
    EXPECT_STREQ(b->caption, "caption");
    KVSetButtonText(b, nullptr);
    EXPECT_EQ(b->caption, nullptr);
    KVSetButtonTag(b, -7);
    EXPECT_EQ(KVGetButtonTag(b), -7);
    KVDestroyWidget(b);
    // Destroying the button drops both image references, 3 to 1, and the font's, 2 to 1. What
    // remains is the test's own and is released below.
    EXPECT_EQ(image->refCount, 1);
    EXPECT_EQ(font->refCount, 1);
    KVReleasePixmap(image);
    KVReleaseFont(font);
}

TEST_F(ButtonTest, OperationsOnAnotherClassStop)
{
    // In this style the test program is started anew for each expected death instead of continuing
    // in a forked copy, which would share the X connection with its parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only a widget head exists here, with no button behind it, so the class check has to stop the
    // call before any button field is read.
    W_WidgetHead notAButton{KVC_Label, W_VIEW(window)};
    // The pattern is searched in the error output of the dying process, which must name both the
    // source file and the class that was expected.
    EXPECT_DEATH(KVSetButtonText((KVButton *)&notAButton, "x"), "wbutton.*KVC_Button");
    EXPECT_DEATH(KVGetButtonSelected((KVButton *)&notAButton), "wbutton.*KVC_Button");
}

} // namespace

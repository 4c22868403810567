// Pop-up buttons: their items and selection, their look in both modes, and
// the menu driven by the real pointer: where it opens, the item tracking
// its highlight, choosing, disabled items and releasing outside.
#include "testkit/widgets.h"

#include <string>
#include <vector>

using testkit::WidgetTest;

namespace {

// Checks the button through its public calls, through pixels read back from the X server and
// through a few of its record's fields. The fixture builds 120 by 20 buttons whose action appends
// the selected index to chosen, so a test can see both whether the action ran and what was
// selected at that moment. The menu helpers rely on that height of 20 to find an item's row.
// Pointer tests show the window first, then press, move and release, and compare the menu's place,
// its highlight and chosen.
class PopUpTest : public WidgetTest {
  protected:
    KVPopUpButton *makePopUp(std::vector<const char *> items, int x = 40, int y = 80)
    {
        KVPopUpButton *b = KVCreatePopUpButton(window);
        EXPECT_NE(b, nullptr);
        KVMoveWidget(b, x, y);
        KVResizeWidget(b, 120, 20);
        for (const char *item : items)
            KVAddPopUpButtonItem(b, item);
        // The lambda captures nothing, so it can serve as a plain callback; the vector reaches it
        // through the client data. It asks the button for its selection, which therefore has to be
        // updated before the action is called.
        KVSetPopUpButtonAction(
            b,
            [](void *self, void *data) {
                static_cast<std::vector<int> *>(data)->push_back(
                    KVGetPopUpButtonSelectedItem(static_cast<KVPopUpButton *>(self)));
            },
            &chosen);
        return b;
    }

    Window menuOf(KVPopUpButton *b) { return b->menuView->window; }

    bool menuShown(KVPopUpButton *b)
    {
        // Before the first opening the menu has no window to ask the server about.
        if (!b->menuView->flags.realized)
            return false;
        XWindowAttributes attributes;
        return XGetWindowAttributes(dpy, menuOf(b), &attributes) &&
               attributes.map_state == IsViewable;
    }

    // The menu's top-left corner in root coordinates.
    KVPoint menuOrigin(KVPopUpButton *b)
    {
        KVPoint p{0, 0};
        Window child;
        XTranslateCoordinates(dpy, menuOf(b), DefaultRootWindow(dpy), 0, 0, &p.x, &p.y, &child);
        return p;
    }

    unsigned long rawPixel(Drawable d, int x, int y)
    {
        XImage *image = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
        // A failed read gives all bits set, a value not meant to match a real colour.
        if (!image)
            return ~0ul;
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

    // Whether item i of the menu is drawn highlighted (a white box).
    bool highlighted(KVPopUpButton *b, int i)
    {
        // The point lies inside the relief's edge and left of the text, which starts at 6. For
        // item 2 it is 3, 43.
        return rawPixel(menuOf(b), 3, i * 20 + 3) == white();
    }

    // Ink of the colour in the text area of item i of the menu.
    int itemInk(KVPopUpButton *b, int i, unsigned long value)
    {
        XSync(dpy, False);
        // The box leaves out the relief's edges and ends at x 83, short of the indicator on the
        // right. For item 1 it covers rows 22 to 37.
        XImage *image = XGetImage(dpy, menuOf(b), 4, i * 20 + 2, 80, 16, AllPlanes, ZPixmap);
        int count = 0;
        // Each comparison adds 0 or 1, so count ends as the number of matching pixels.
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 80; x++)
                count += XGetPixel(image, x, y) == value;
        XDestroyImage(image);
        return count;
    }

    // A fixture member, so it outlives the buttons whose actions write to it.
    std::vector<int> chosen;
};

TEST_F(PopUpTest, ItemsAndSelection)
{
    // Made without makePopUp to see the defaults. The window is not shown here, so the calls below
    // also run before the button is realized.
    KVPopUpButton *b = KVCreatePopUpButton(window);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KVWidgetClass(b), KVC_PopUpButton);
    EXPECT_EQ(KVWidgetWidth(b), 60u);
    EXPECT_EQ(KVWidgetHeight(b), 20u);
    EXPECT_EQ(KVGetPopUpButtonNumberOfItems(b), 0);
    EXPECT_EQ(KVGetPopUpButtonSelectedItem(b), -1);

    // The steps build on one another: each runs on the items and selection left by the one before,
    // so reordering them changes the expected results.
    struct Step {
        const char *what;
        std::function<void()> run;
        std::vector<std::string> items;
        int selected;
    } steps[] = {
        {"add", [&] { KVAddPopUpButtonItem(b, "b"); }, {"b"}, -1},
        {"select", [&] { KVSetPopUpButtonSelectedItem(b, 0); }, {"b"}, 0},
        {"insert before the selection", [&] { KVInsertPopUpButtonItem(b, 0, "a"); }, {"a", "b"}, 1},
        {"insert far beyond appends",
         [&] { KVInsertPopUpButtonItem(b, 99, "d"); },
         {"a", "b", "d"},
         1},
        {"insert below 0 prepends",
         [&] { KVInsertPopUpButtonItem(b, -5, "0"); },
         {"0", "a", "b", "d"},
         2},
        {"insert after the selection",
         [&] { KVInsertPopUpButtonItem(b, 3, "c"); },
         {"0", "a", "b", "c", "d"},
         2},
        {"remove before the selection",
         [&] { KVRemovePopUpButtonItem(b, 0); },
         {"a", "b", "c", "d"},
         1},
        {"remove out of range is ignored",
         [&] {
             // With four items, 4 is the first index past the end.
             KVRemovePopUpButtonItem(b, 4);
             KVRemovePopUpButtonItem(b, -1);
         },
         {"a", "b", "c", "d"},
         1},
        {"remove the selection", [&] { KVRemovePopUpButtonItem(b, 1); }, {"a", "c", "d"}, -1},
        {"select out of range: none",
         [&] { KVSetPopUpButtonSelectedItem(b, 7); },
         {"a", "c", "d"},
         -1},
        {"pop-up mode selects the first",
         [&] { KVSetPopUpButtonPullsDown(b, false); },
         {"a", "c", "d"},
         0},
        {"pull-down mode selects none",
         [&] { KVSetPopUpButtonPullsDown(b, true); },
         {"a", "c", "d"},
         -1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        ASSERT_EQ(KVGetPopUpButtonNumberOfItems(b), (int)s.items.size());
        for (size_t i = 0; i < s.items.size(); i++)
            EXPECT_EQ(KVGetPopUpButtonItem(b, (int)i), s.items[i]);
        // One past the end and -1 are the nearest invalid indexes on either side.
        EXPECT_EQ(KVGetPopUpButtonItem(b, (int)s.items.size()), nullptr);
        EXPECT_EQ(KVGetPopUpButtonItem(b, -1), nullptr);
        EXPECT_EQ(KVGetPopUpButtonSelectedItem(b), s.selected);
    }

    EXPECT_TRUE(KVGetPopUpButtonItemEnabled(b, 1));
    // The steps leave a, c and d, so this disables c.
    KVSetPopUpButtonItemEnabled(b, 1, false);
    EXPECT_FALSE(KVGetPopUpButtonItemEnabled(b, 1));
    // An index without an item reads as not enabled.
    EXPECT_FALSE(KVGetPopUpButtonItemEnabled(b, 9));
    KVSetPopUpButtonItemEnabled(b, 9, true); // ignored
    KVInsertPopUpButtonItem(b, 0, nullptr);  // an empty item
    EXPECT_STREQ(KVGetPopUpButtonItem(b, 0), "");
    // The insert at 0 moved c from 1 to 2, and its disabled mark went with it.
    EXPECT_FALSE(KVGetPopUpButtonItemEnabled(b, 2)) << "the mark moves with its item";
}

TEST_F(PopUpTest, ButtonShowsTheChosenItemOrTheTitleAndItsIndicator)
{
    KVPopUpButton *b = makePopUp({"First", "Second item"});
    KVSetPopUpButtonText(b, "Title");
    showWindow();
    const int W = 120, H = 20;
    // The box starts where the text does and ends at x 85, before the indicator, so only the text
    // is counted.
    auto textInk = [&] { return countPixels(b, 6, 2, 80, 16, black()); };
    // nothing chosen: the title
    int title = textInk();
    EXPECT_GT(title, 0);
    EXPECT_EQ(pixelOf(b, 0, 0), white()) << "raised";
    EXPECT_EQ(pixelOf(b, W - 1, H - 1), black());
    // the pop-up indicator, 4 from the right: its first row's black pixel
    // (its mask leaves the transparent corner grey)
    int ix = W - 11 - 4, iy = (H - 8) / 2;
    // The indicator's corner is at 105, 6: 120 - 11 - 4 across and (20 - 8) / 2 down.
    EXPECT_EQ(pixelOf(b, ix + 8, iy), black());
    EXPECT_EQ(pixelOf(b, ix + 10, iy), gray());
    screenshot("popup-title", b);

    KVSetPopUpButtonSelectedItem(b, 1);
    int second = textInk();
    EXPECT_GT(second, title) << "the longer item's text";
    screenshot("popup-selected", b);

    // pull-down mode: always the title, the pull-down indicator
    KVSetPopUpButtonPullsDown(b, true);
    // The same ink count as before stands for the same text being drawn.
    EXPECT_EQ(textInk(), title);
    // The pull-down indicator is 9 by 7, so its corner is at 107, 6; the odd half pixel is
    // dropped.
    ix = W - 9 - 4;
    iy = (H - 7) / 2;
    EXPECT_EQ(pixelOf(b, ix + 4, iy), black());
    EXPECT_EQ(pixelOf(b, ix, iy), gray());
    EXPECT_EQ(pixelOf(b, ix + 4, iy + 6), darkGray()) << "the indicator's tip";
    EXPECT_EQ(pixelOf(b, ix, iy + 6), gray()) << "see-through beside it";
    screenshot("pulldown-title", b);
}

TEST_F(PopUpTest, PopUpMenuOpensOverTheButtonAndTracksThePointer)
{
    KVPopUpButton *b = makePopUp({"One", "Two", "Three", "Four"});
    // A selection other than the first makes the menu's upward shift visible.
    KVSetPopUpButtonSelectedItem(b, 2);
    showWindow();
    KVPoint at = rootPoint(b, 0, 0);

    movePointer(b, 30, 10);
    press();
    ASSERT_TRUE(menuShown(b));
    // the chosen item lies over the button
    KVPoint origin = menuOrigin(b);
    EXPECT_EQ(origin.x, at.x);
    // Two rows of 20 lie above the selected item, so the menu starts 40 higher than the button.
    EXPECT_EQ(origin.y, at.y - 2 * 20);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, menuOf(b), &attributes));
    EXPECT_EQ(attributes.width, 120);
    EXPECT_EQ(attributes.height, 4 * 20);
    EXPECT_TRUE(attributes.override_redirect);
    // The selected item is highlighted on opening, before any pointer movement.
    EXPECT_TRUE(highlighted(b, 2));
    EXPECT_FALSE(highlighted(b, 1));
    EXPECT_GT(itemInk(b, 0, black()), 0) << "every item's text";
    XSync(dpy, False);
    testkit::saveScreenshot(dpy, menuOf(b), "popup-menu-open");

    // moving up one item moves the highlight
    movePointerToRoot(at.x + 30, at.y - 20 + 10);
    // The pointer is now at 40 - 20 + 10 = 30 in the menu, and 30 / 20 is item 1.
    EXPECT_TRUE(highlighted(b, 1));
    EXPECT_FALSE(highlighted(b, 2));
    EXPECT_EQ(b->highlightedItem, 1);
    // Height 10 in the menu, so item 0.
    movePointerToRoot(at.x + 30, at.y - 40 + 10);
    EXPECT_TRUE(highlighted(b, 0));
    EXPECT_FALSE(highlighted(b, 1));
    // Moving over items only highlights them; choosing waits for the release.
    EXPECT_TRUE(chosen.empty());

    release();
    EXPECT_FALSE(menuShown(b));
    EXPECT_EQ(chosen, std::vector<int>{0});
    EXPECT_EQ(KVGetPopUpButtonSelectedItem(b), 0);

    // the pointer is free again: a second press opens the menu with the
    // new choice over the button
    movePointer(b, 30, 10);
    press();
    ASSERT_TRUE(menuShown(b));
    // With the first item selected there are no rows above it, so the menu starts level with the
    // button.
    EXPECT_EQ(menuOrigin(b).y, at.y);
    EXPECT_TRUE(highlighted(b, 0));
    release(); // on the chosen item again: chosen again
    // Choosing the item that is already selected still calls the action.
    EXPECT_EQ(chosen, (std::vector<int>{0, 0}));
}

TEST_F(PopUpTest, PullDownMenuOpensBelowAndFlashesTheChoice)
{
    KVPopUpButton *b = makePopUp({"Open", "Save", "Close"});
    KVSetPopUpButtonPullsDown(b, true);
    KVSetPopUpButtonText(b, "File");
    showWindow();
    KVPoint at = rootPoint(b, 0, 0);
    // Taken before any choice, to compare with the button afterwards.
    int titleInk = countPixels(b, 6, 2, 80, 16, black());

    movePointer(b, 30, 10);
    press();
    ASSERT_TRUE(menuShown(b));
    EXPECT_EQ(menuOrigin(b).x, at.x);
    // One button height lower, directly under the button.
    EXPECT_EQ(menuOrigin(b).y, at.y + 20);
    for (int i = 0; i < 3; i++)
        EXPECT_FALSE(highlighted(b, i)) << "nothing highlighted at first";
    // The pointer is still on the button, which the menu does not cover in this mode.
    EXPECT_FALSE(b->flags.insideMenu);

    // The first 20 skips the button, and the remaining 30 falls in item 1.
    movePointerToRoot(at.x + 30, at.y + 20 + 20 + 10);
    EXPECT_TRUE(b->flags.insideMenu);
    EXPECT_TRUE(highlighted(b, 1));
    testkit::saveScreenshot(dpy, menuOf(b), "pulldown-menu-open");
    release();
    EXPECT_FALSE(menuShown(b));
    EXPECT_EQ(chosen, std::vector<int>{1});
    // The choice is recorded although the button goes on showing its title.
    EXPECT_EQ(KVGetPopUpButtonSelectedItem(b), 1);
    EXPECT_EQ(countPixels(b, 6, 2, 80, 16, black()), titleInk) << "still the title";

    // leaving the menu clears the highlight; releasing there chooses nothing
    movePointer(b, 30, 10);
    press();
    movePointerToRoot(at.x + 30, at.y + 20 + 10);
    EXPECT_TRUE(highlighted(b, 0));
    // The menu is 120 wide, so 200 across is outside it at the same height.
    movePointerToRoot(at.x + 200, at.y + 20 + 10);
    EXPECT_FALSE(b->flags.insideMenu);
    EXPECT_EQ(b->highlightedItem, -1);
    EXPECT_FALSE(highlighted(b, 0));
    release();
    EXPECT_FALSE(menuShown(b));
    // Still the single entry from the first choice.
    EXPECT_EQ(chosen, std::vector<int>{1});

    // releasing on the button itself (outside the menu) chooses nothing either
    movePointer(b, 30, 10);
    press();
    // No EnterNotify came from the menu, so the release counts as outside.
    release();
    EXPECT_FALSE(menuShown(b));
    EXPECT_EQ(chosen, std::vector<int>{1});
}

TEST_F(PopUpTest, DisabledItemCannotBeChosen)
{
    // The modes differ in where the menu opens and in whether an item starts out highlighted, so
    // both are tried.
    for (bool pullsDown : {false, true}) {
        SCOPED_TRACE(pullsDown ? "pull-down" : "pop-up");
        chosen.clear();
        KVPopUpButton *b = makePopUp({"Alpha", "Beta", "Gamma"}, 40, pullsDown ? 40 : 120);
        KVSetPopUpButtonPullsDown(b, pullsDown);
        KVSetPopUpButtonItemEnabled(b, 1, false);
        showWindow();
        KVPoint at = rootPoint(b, 0, 0);
        // The first item in pop-up mode and -1 in pull-down mode, as setting the mode selects
        // them.
        int before = KVGetPopUpButtonSelectedItem(b);
        movePointer(b, 30, 10);
        press();
        ASSERT_TRUE(menuShown(b));
        // Read from the menu itself because its offset from the button depends on the mode.
        int top = menuOrigin(b).y;
        // the disabled item's text is dark grey, the others' black
        EXPECT_GT(itemInk(b, 1, darkGray()), 0);
        // The relief also draws in black, but its edges lie outside the box that itemInk reads.
        EXPECT_EQ(itemInk(b, 1, black()), 0);
        EXPECT_GT(itemInk(b, 2, black()), 0);
        movePointerToRoot(at.x + 30, top + 20 + 10);
        EXPECT_FALSE(highlighted(b, 1));
        // In pop-up mode the first item was highlighted on opening, so moving onto a disabled one
        // has to clear that.
        EXPECT_EQ(b->highlightedItem, -1);
        release();
        EXPECT_FALSE(menuShown(b));
        EXPECT_TRUE(chosen.empty());
        EXPECT_EQ(KVGetPopUpButtonSelectedItem(b), before);
        // The next round makes its own button in the same window.
        KVDestroyWidget(b);
    }
}

TEST_F(PopUpTest, WithoutItemsNoMenuOpens)
{
    KVPopUpButton *b = makePopUp({});
    showWindow();
    click(b);
    EXPECT_FALSE(menuShown(b));
    EXPECT_TRUE(chosen.empty());
    // and the pointer is not grabbed: another client can take it
    Display *other = server.open();
    ASSERT_NE(other, nullptr);
    // A grab still held by the first connection would make this one return AlreadyGrabbed.
    EXPECT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XCloseDisplay(other);
}

TEST_F(PopUpTest, MenuOfMoreItemsThanAWindowCanHoldShowsThoseThatFit)
{
    KVPopUpButton *b = makePopUp({});
    // 2000 rows of 20 would be 40000 pixels, more than the 32767 the menu allows.
    for (int i = 0; i < 2000; i++)
        KVAddPopUpButtonItem(b, ("Item " + std::to_string(i)).c_str());
    // Pull-down mode keeps the top of the menu just under the button, where the pointer can reach
    // the first rows.
    KVSetPopUpButtonPullsDown(b, true);
    showWindow();
    movePointer(b, 30, 10);
    press();
    ASSERT_TRUE(menuShown(b));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy, menuOf(b), &attributes));
    // Whole rows only: 32767 / 20 is 1638, and 1638 * 20 is 32760.
    EXPECT_EQ(attributes.height, 32767 / 20 * 20);
    // Relative to the button this is 90 down, so 70 down in the menu, and 70 / 20 is item 3.
    movePointer(b, 30, 20 + 20 * 3 + 10);
    release();
    EXPECT_EQ(chosen, std::vector<int>{3});
    // The limit applies to the rows shown, not to the items kept.
    EXPECT_EQ(KVGetPopUpButtonNumberOfItems(b), 2000);
}

TEST_F(PopUpTest, ActionMayDestroyTheButton)
{
    KVPopUpButton *b = makePopUp({"Only"});
    // Replaces the recording action that makePopUp installed.
    KVSetPopUpButtonAction(
        b, [](void *self, void *) { KVDestroyWidget(self); }, nullptr);
    showWindow();
    movePointer(b, 30, 10);
    press();
    release();
    drain(); // the sanitizer build checks nothing touches the freed record
}

TEST_F(PopUpTest, OperationsOnAnotherClassStop)
{
    // This style runs the test again from its start in a new process, instead of continuing in a
    // fork that shares the open X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KVLabel *label = KVCreateLabel(window);
    // The class check has to stop the program before any field of the label is read as a pop-up
    // button's; the pattern looks for the source name and the expected class in the message.
    EXPECT_DEATH(KVAddPopUpButtonItem((KVPopUpButton *)label, "x"),
                 "wpopupbutton.*KVC_PopUpButton");
}

} // namespace

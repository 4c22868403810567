// The list: its items kept sorted or by index with the selection and the
// top row following them, one redraw per batch of changes, selection by
// real clicks and drags, the double action, scrolling by the wheel, the
// scroller's arrows, pages and knob, a long list, and the painted rows.
#include "testkit/screenshot.h"
#include "testkit/widgetinput.h"

#include <string>
#include <vector>

namespace {

const unsigned long White = 0xFFFFFF, Gray = 0xAEAAAE;

class ListTest : public testkit::InputTest {
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        if (HasFatalFailure())
            return;
        list = KVCreateList(window);
        ASSERT_NE(list, nullptr);
        KVMoveWidget(list, 10, 10);
        KVSetListAction(list, action, &clicks);
        KVSetListDoubleAction(list, action, &doubleClicks);
    }

    static void action(void *self, void *data)
    {
        static_cast<std::vector<int> *>(data)->push_back(
            KVGetListSelectedItemRow(static_cast<KVList *>(self)));
    }

    std::vector<std::string> texts()
    {
        std::vector<std::string> result;
        for (int i = 0; i < KVGetListNumberOfRows(list); i++)
            result.push_back(KVGetListItem(list, i)->text);
        return result;
    }

    void fill(int count)
    {
        for (int i = 0; i < count; i++)
            KVInsertListItem(list, -1, ("item " + std::to_string(i)).c_str());
    }

    // A height with exactly rows full rows and no partial one.
    unsigned exactHeight(int rows) { return (unsigned)(rows * list->itemHeight + 4); }

    // The middle of a row shown on the list, in its coordinates.
    int rowY(int row)
    {
        return (row - list->topItem) * list->itemHeight + 3 + list->itemHeight / 2;
    }

    KVList *list = nullptr;
    std::vector<int> clicks, doubleClicks;
};

TEST_F(ListTest, NewListHasItsScrollerAndNothingSelected)
{
    EXPECT_EQ(KVWidgetWidth(list), 150u);
    EXPECT_EQ(KVWidgetHeight(list), 150u);
    EXPECT_EQ(list->vScroller->view->pos.x, 1);
    EXPECT_EQ(list->vScroller->view->pos.y, 1);
    EXPECT_EQ(KVWidgetHeight(list->vScroller), 148u);
    EXPECT_EQ(KVWidgetWidth(list->vScroller), 20u);
    EXPECT_EQ(KVGetListSelectedItem(list), nullptr);
    EXPECT_EQ(KVGetListSelectedItemRow(list), -1);
    EXPECT_EQ(list->itemHeight, (short)(KVFontHeight(KVScreenNormalFont(screen)) + 1));
    KVResizeWidget(list, 150, 80);
    EXPECT_EQ(KVWidgetHeight(list->vScroller), 78u);
    EXPECT_EQ(list->fullFitLines, (80 - 4) / list->itemHeight);
    EXPECT_EQ((bool)list->flags.hasPartialRow, (80 - 4) % list->itemHeight != 0);
}

TEST_F(ListTest, SortedAddsAndTheSelectionFollowsItsItem)
{
    KVAddSortedListItem(list, "b");
    KVSelectListItem(list, 0);
    KVAddSortedListItem(list, "a");
    KVAddSortedListItem(list, "c");
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(KVGetListSelectedItemRow(list), 1);
    EXPECT_STREQ(KVGetListSelectedItem(list)->text, "b");
    EXPECT_TRUE(KVGetListSelectedItem(list)->flags.selected);

    // equal texts go after the first; by bytes, not by letter case
    KVAddSortedListItem(list, "b");
    KVAddSortedListItem(list, "B");
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "a", "b", "b", "c"}));
    EXPECT_EQ(KVGetListSelectedItemRow(list), 3);

    // unsorted by an insertion: adding sorted still goes before the first
    // later item that is not smaller
    KVInsertListItem(list, 1, "z");
    KVAddSortedListItem(list, "c");
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "c", "z", "a", "b", "b", "c"}));
}

struct EditCase {
    const char *name;
    void (*edit)(KVList *);
    std::vector<std::string> expected;
    int selected;
};

TEST_F(ListTest, InsertingAndRemovingByIndex)
{
    const EditCase cases[] = {
        {"-1 appends", [](KVList *l) { KVInsertListItem(l, -1, "x"); }, {"a", "b", "c", "x"}, 1},
        {"past the end appends",
         [](KVList *l) { KVInsertListItem(l, 99, "x"); },
         {"a", "b", "c", "x"},
         1},
        {"before the selection moves it",
         [](KVList *l) { KVInsertListItem(l, 0, "x"); },
         {"x", "a", "b", "c"},
         2},
        {"at the selection moves it",
         [](KVList *l) { KVInsertListItem(l, 1, "x"); },
         {"a", "x", "b", "c"},
         2},
        {"after the selection keeps it",
         [](KVList *l) { KVInsertListItem(l, 2, "x"); },
         {"a", "b", "x", "c"},
         1},
        {"removing the selected item", [](KVList *l) { KVRemoveListItem(l, 1); }, {"a", "c"}, -1},
        {"removing before it", [](KVList *l) { KVRemoveListItem(l, 0); }, {"b", "c"}, 0},
        {"removing after it", [](KVList *l) { KVRemoveListItem(l, 2); }, {"a", "b"}, 1},
        {"removing outside does nothing",
         [](KVList *l) {
             KVRemoveListItem(l, -1);
             KVRemoveListItem(l, 3);
         },
         {"a", "b", "c"},
         1},
        {"clearing", [](KVList *l) { KVClearList(l); }, {}, -1},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        KVClearList(list);
        for (const char *t : {"a", "b", "c"})
            KVInsertListItem(list, -1, t);
        KVSelectListItem(list, 1);
        c.edit(list);
        EXPECT_EQ(texts(), c.expected);
        EXPECT_EQ(KVGetListSelectedItemRow(list), c.selected);
        if (c.selected >= 0) {
            EXPECT_STREQ(KVGetListSelectedItem(list)->text, "b");
        }
    }
}

TEST_F(ListTest, RemovingAShownRowScrollsBackOne)
{
    KVResizeWidget(list, 150, exactHeight(10));
    fill(30);
    KVSetListPosition(list, 5);
    KVRemoveListItem(list, 30); // outside: nothing
    EXPECT_EQ(KVGetListPosition(list), 5);
    KVRemoveListItem(list, 25); // below what is shown: kept
    EXPECT_EQ(KVGetListPosition(list), 5);
    KVRemoveListItem(list, 10);
    EXPECT_EQ(KVGetListPosition(list), 4);
    KVSetListPosition(list, 0);
    KVRemoveListItem(list, 0);
    EXPECT_EQ(KVGetListPosition(list), 0);
    KVClearList(list);
    EXPECT_EQ(KVGetListPosition(list), 0);
}

TEST_F(ListTest, PositionsAreKeptInRange)
{
    KVResizeWidget(list, 150, exactHeight(10));
    fill(30);
    KVSetListPosition(list, 25); // the last ten rows at most
    EXPECT_EQ(KVGetListPosition(list), 20);
    KVSetListPosition(list, 40);
    EXPECT_EQ(KVGetListPosition(list), 20);
    KVSetListBottomPosition(list, 15); // row 15 is the last full row
    EXPECT_EQ(KVGetListPosition(list), 6);
    KVSetListBottomPosition(list, 3);
    EXPECT_EQ(KVGetListPosition(list), 0);
}

TEST_F(ListTest, OneRedrawPerBatchOfChanges)
{
    static int drawn;
    drawn = 0;
    KVSetListUserDrawProc(
        list, [](KVList *, int, Drawable, const char *, int, XRectangle *) { drawn++; });
    show();
    drawn = 0;
    fill(100);
    EXPECT_EQ(drawn, 0); // nothing yet: the redraw waits for the idle loop
    runLoop(50);
    int rows = list->fullFitLines + (list->flags.hasPartialRow ? 1 : 0);
    EXPECT_EQ(drawn, rows); // only the rows in view, once
    EXPECT_NEAR(KVGetScrollerKnobProportion(list->vScroller), (float)list->fullFitLines / 100,
                0.001);
}

TEST_F(ListTest, ClicksSelectAndCallTheActions)
{
    fill(5);
    show();
    runLoop(20);
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    click(list, 60, rowY(2));
    EXPECT_EQ(KVGetListSelectedItemRow(list), 2);
    EXPECT_EQ(clicks, std::vector<int>{2});
    // the selected row is white, the others the list's grey
    EXPECT_EQ(pixel(list, 100, rowY(2)), White);
    EXPECT_EQ(pixel(list, 100, rowY(1)), Gray);
    testkit::saveScreenshot(dpy, KVWidgetXID(window), "list-selected");

    // a second click at once is a double click: the double action runs
    click(list, 60, rowY(2));
    EXPECT_EQ(doubleClicks, std::vector<int>{2});
    EXPECT_EQ(clicks.size(), 1u);

    // a drag with the button held moves the selection; the action runs on
    // release over the last row selected
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    moveTo(list, 60, rowY(0));
    button(1, true);
    EXPECT_EQ(KVGetListSelectedItemRow(list), 0);
    moveTo(list, 60, rowY(3));
    EXPECT_EQ(KVGetListSelectedItemRow(list), 3);
    EXPECT_EQ(pixel(list, 100, rowY(0)), Gray); // the old row cleared
    button(1, false);
    EXPECT_EQ(clicks, (std::vector<int>{2, 3}));

    // a click below the last item selects nothing
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    click(list, 60, rowY(8));
    EXPECT_EQ(KVGetListSelectedItemRow(list), 3);
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(ListTest, ScrollingByWheelArrowsPagesAndKnob)
{
    // 30 items, 10 full rows, no partial row: a page is 8 rows
    KVResizeWidget(list, 150, exactHeight(10));
    fill(30);
    show();
    runLoop(20);
    KVScroller *s = list->vScroller;
    int h = (int)KVWidgetHeight(s);
    struct Step {
        const char *name;
        int x, y;
        unsigned button;
        int top;
    } const steps[] = {
        {"wheel down", 60, 40, 5, 3},
        {"wheel up", 60, 40, 4, 0},
        {"wheel up at the top stays", 60, 40, 4, 0},
        {"the down arrow", 10, h - 18 + 8, 1, 1},
        {"the up arrow", 10, h - 35 + 8, 1, 0},
        {"a page down below the knob", 10, h - 40, 1, 8},
        {"another page", 10, h - 40, 1, 16},
        {"the last page stops at count - rows", 10, h - 40, 1, 20},
        {"the down arrow at the end stays", 10, h - 18 + 8, 1, 20},
        {"a page up above the knob", 10, 4, 1, 12},
        {"the middle button on an arrow is a page", 10, h - 35 + 8, 2, 4},
        {"wheel down on the scroller: a line", 10, 60, 5, 5},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(testkit::waitServerClock(dpy, 1));
        click(step.x < 20 ? (KVWidget *)s : (KVWidget *)list, step.x, step.y, step.button);
        EXPECT_EQ(KVGetListPosition(list), step.top);
        EXPECT_NEAR(KVGetScrollerValue(s), (float)step.top / 20, 0.001);
    }

    // the knob dragged to the end and back to the start
    KVSetListPosition(list, 0);
    runLoop(20);
    moveTo(s, 10, 5);
    button(1, true);
    moveTo(s, 10, h);
    EXPECT_EQ(KVGetListPosition(list), 20);
    // the rows follow while dragging: the last item is drawn at the bottom
    moveTo(s, 10, -h);
    EXPECT_EQ(KVGetListPosition(list), 0);
    button(1, false);
    EXPECT_EQ(KVGetListPosition(list), 0);
}

TEST_F(ListTest, AHundredThousandItemsEndToEnd)
{
    fill(100000);
    show();
    runLoop(20);
    KVScroller *s = list->vScroller;
    int h = (int)KVWidgetHeight(s);
    moveTo(s, 10, 5);
    button(1, true);
    moveTo(s, 10, h);
    int last = 100000 - list->fullFitLines;
    EXPECT_EQ(KVGetListPosition(list), last);
    button(1, false);
    ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
    // a click on the bottom full row selects the last item
    click(list, 60, rowY(99999));
    EXPECT_EQ(KVGetListSelectedItemRow(list), 99999);
    EXPECT_STREQ(KVGetListSelectedItem(list)->text, "item 99999");
    EXPECT_EQ(pixel(list, 100, rowY(99999)), White);
    testkit::saveScreenshot(dpy, KVWidgetXID(window), "list-long-end");
}

TEST_F(ListTest, ADoubleClickIsTwoPressesOfTheFirstButton)
{
    fill(5);
    show();
    runLoop(20);
    for (unsigned first : {2u, 3u}) {
        SCOPED_TRACE(first);
        clicks.clear();
        doubleClicks.clear();
        ASSERT_TRUE(testkit::waitServerClock(dpy, 300));
        click(list, 60, rowY(1), first); // another button first, at once followed by
        click(list, 60, rowY(1));        // the first button: a single click
        EXPECT_EQ(clicks, std::vector<int>{1});
        EXPECT_TRUE(doubleClicks.empty());
    }
}

TEST_F(ListTest, WrongClassStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(KVGetListNumberOfRows((KVList *)window), "wlist");
}

} // namespace

/* The list: rows of texts with one selected, a scroller on its left, an
 * action for a click and one for a double click. Only the rows in view
 * are ever drawn, and a batch of changes is drawn once, when the loop is
 * idle, so that lists of any length stay quick. */
#include "toolkit/ostrelP.h"

#include <string.h>

namespace {

// Rows start at RowX, right of the scroller, and their text 4 pixels further in. Presses left of
// RowX select nothing.
const int RowX = 19;
const int TextX = 23;
const int WheelRows = 3;

#define CHECK_CLASS(w) wassert(W_CLASS(w) == KVC_List)

void resizeList(KVWidget *widget, unsigned width, unsigned height);

// Only resizing needs work of the list's own, as the scroller and the row counts depend on the
// height. The null entries leave background and moving to the view.
const KVViewProcedureTable listProcedures = {nullptr, resizeList, nullptr};

// Returns 0 or 1 so that it can be added to row counts.
int partialRow(KVList *lPtr)
{
    return lPtr->flags.hasPartialRow ? 1 : 0;
}

/* The last top row that still fills the list. */
int maxTop(KVList *lPtr)
{
    // With 10 items and 7 full rows the last top is 3; with 5 items it is 0. The partial row is
    // not counted, so the last item can be scrolled fully into view.
    int top = lPtr->itemCount - lPtr->fullFitLines;
    return top > 0 ? top : 0;
}

/* ---- painting ---- */

void paintRow(KVList *lPtr, int index)
{
    KVView *view = lPtr->view;
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    // With topItem 5 and rows 14 high, index 7 is drawn at 2 * 14 + 3 = 31. The index must be that
    // of an existing item.
    int y = (index - lPtr->topItem) * lPtr->itemHeight + 3;
    // 19 pixels on the left and 2 on the right are not part of the row. The cast comes first, so a
    // narrow list gives a negative width and not a huge unsigned one.
    int width = (int)view->size.width - 21;
    if (width <= 0)
        return;
    KVListItem *item = lPtr->items[index];
    // A user's procedure draws the whole row, background included, and gets the row's area and its
    // selected and disabled state.
    if (lPtr->draw) {
        XRectangle rect = {(short)RowX, (short)y, (unsigned short)width,
                           (unsigned short)lPtr->itemHeight};
        int state =
            (item->flags.selected ? KVLDSSelected : 0) | (item->flags.disabled ? KVLDSDisabled : 0);
        lPtr->draw(lPtr, index, view->window, item->text, state, &rect);
        return;
    }
    if (item->flags.selected)
        XFillRectangle(display, view->window, KVColorGC(screen->white), RowX, y, (unsigned)width,
                       (unsigned)lPtr->itemHeight);
    else
        XClearArea(display, view->window, RowX, y, (unsigned)width, (unsigned)lPtr->itemHeight,
                   False);
    KVFont *font = KVScreenNormalFont(screen);
    if (font && item->text[0]) {
        KVColor *color = item->flags.disabled ? screen->darkGray : screen->black;
        KVDrawString(screen, view->window, KVColorGC(color), font, TextX, y, item->text,
                     (int)strlen(item->text));
    }
}

void drawBorder(KVList *lPtr)
{
    KVView *view = lPtr->view;
    KVDrawRelief(view->screen, view->window, 0, 0, view->size.width, view->size.height, KVRSunken);
}

// Does nothing while the list is unrealized or unmapped; the Expose that follows mapping draws it
// then.
void paintList(KVList *lPtr)
{
    KVView *view = lPtr->view;
    if (!view->flags.realized || !view->flags.mapped)
        return;
    Display *display = view->screen->display;
    if (lPtr->itemCount == 0) {
        XClearWindow(display, view->window);
        drawBorder(lPtr);
        return;
    }
    // One past the last row to draw. With topItem 2, 7 full rows and a partial one it is 10, so
    // rows 2 to 9 are drawn, or fewer when the items end earlier.
    int last = lPtr->topItem + lPtr->fullFitLines + partialRow(lPtr);
    if (last > lPtr->itemCount)
        last = lPtr->itemCount;
    for (int i = lPtr->topItem; i < last; i++)
        paintRow(lPtr, i);
    // Clears what is left under the last row, where removed rows may still be showing.
    int below = (last - lPtr->topItem) * lPtr->itemHeight + 3;
    if (below < (int)view->size.height)
        XClearArea(display, view->window, RowX, below, view->size.width - RowX,
                   view->size.height - (unsigned)below, False);
    drawBorder(lPtr);
}

void updateScroller(KVList *lPtr)
{
    // With 20 items, 5 full rows and topItem 3 the knob is at 3 / 15 = 0.2 and covers 5 / 20 =
    // 0.25 of the scroller. The test also keeps the divisor above zero; a list that fits gets a
    // full knob.
    if (lPtr->itemCount > lPtr->fullFitLines) {
        float value = (float)lPtr->topItem / (float)(lPtr->itemCount - lPtr->fullFitLines);
        float proportion = (float)lPtr->fullFitLines / (float)lPtr->itemCount;
        KVSetScrollerParameters(lPtr->vScroller, value, proportion);
    } else {
        KVSetScrollerParameters(lPtr->vScroller, 0.0f, 1.0f);
    }
}

void redraw(void *data)
{
    KVList *lPtr = (KVList *)data;
    // Cleared before painting, so a change made by a draw procedure meanwhile can ask for another
    // redraw.
    lPtr->idleID = nullptr;
    paintList(lPtr);
    updateScroller(lPtr);
}

/* Every change asks for one redraw when the loop is idle. */
void scheduleRedraw(KVList *lPtr)
{
    // A set idleID means a redraw is already waiting, so a hundred insertions in a row are painted
    // once.
    if (!lPtr->idleID)
        lPtr->idleID = KVAddIdleHandler(redraw, lPtr);
}

// Limits top to 0 up to maxTop and paints at once, without waiting for the idle loop, so scrolling
// follows the user. Callers may pass any value; nothing is painted when the top stays the same.
void setTop(KVList *lPtr, int top)
{
    if (top > maxTop(lPtr))
        top = maxTop(lPtr);
    if (top < 0)
        top = 0;
    if (top == lPtr->topItem)
        return;
    lPtr->topItem = top;
    paintList(lPtr);
    updateScroller(lPtr);
}

/* ---- selection and the mouse ---- */

bool rowShown(KVList *lPtr, int row)
{
    return row >= lPtr->topItem && row < lPtr->topItem + lPtr->fullFitLines + partialRow(lPtr);
}

// Moves the selected flag from the old item to the new one and repaints just those two rows, if
// they are in view. A row of -1 only deselects. It neither scrolls nor runs an action; that is
// left to the callers.
void selectRow(KVList *lPtr, int row)
{
    bool realized = lPtr->view->flags.realized && lPtr->view->flags.mapped;
    if (lPtr->selectedItem >= 0 && lPtr->selectedItem < lPtr->itemCount) {
        lPtr->items[lPtr->selectedItem]->flags.selected = 0;
        if (realized && rowShown(lPtr, lPtr->selectedItem))
            paintRow(lPtr, lPtr->selectedItem);
    }
    lPtr->selectedItem = row;
    if (row >= 0 && row < lPtr->itemCount) {
        lPtr->items[row]->flags.selected = 1;
        if (realized && rowShown(lPtr, row)) {
            paintRow(lPtr, row);
            drawBorder(lPtr); /* a partial row reaches over it */
        }
    }
}

// With rows 14 high and topItem 5, y 31 gives 29 / 14 = 2, so row 7. Division rounds towards zero,
// so y 1 would also give the top row; callers therefore test y < 2 themselves. The result may lie
// past the last item, which they check as well.
int rowAt(KVList *lPtr, int y)
{
    return (y - 2) / lPtr->itemHeight + lPtr->topItem;
}

void handleActionEvents(XEvent *event, void *data)
{
    KVList *lPtr = (KVList *)data;
    switch (event->type) {
    case ButtonPress: {
        unsigned button = event->xbutton.button;
        /* a double click is two presses of the first button */
        bool afterFirstButton = lPtr->flags.lastPressFirstButton;
        // Noted before any early exit, so a wheel press between two clicks keeps them from
        // counting as a double click.
        lPtr->flags.lastPressFirstButton = button == Button1;
        // X reports wheel steps as presses of buttons 4 and 5. setTop keeps the target within the
        // list.
        if (button == Button4 || button == Button5) {
            setTop(lPtr, lPtr->topItem + (button == Button4 ? -WheelRows : WheelRows));
            break;
        }
        if (button != Button1 || event->xbutton.x < RowX)
            break;
        bool doubleClick = afterFirstButton && KVIsDoubleClick(event);
        int row = rowAt(lPtr, event->xbutton.y);
        if (event->xbutton.y < 2 || row >= lPtr->itemCount)
            break;
        // The press only selects; the action waits for the release over the same row.
        selectRow(lPtr, row);
        lPtr->pressedRow = row;
        lPtr->flags.buttonPressed = 1;
        lPtr->flags.doubleClicked = doubleClick;
        break;
    }
    case MotionNotify:
        if (lPtr->flags.buttonPressed) {
            int row = rowAt(lPtr, event->xmotion.y);
            // Dragging carries the selection along over the rows in view, without scrolling. Once
            // it has moved to another row, the release counts as a single click.
            if (event->xmotion.y >= 2 && row < lPtr->itemCount && row != lPtr->pressedRow &&
                rowShown(lPtr, row)) {
                selectRow(lPtr, row);
                lPtr->pressedRow = row;
                lPtr->flags.doubleClicked = 0;
            }
        }
        break;
    case LeaveNotify:
        // Leaving suspends the press and entering again resumes it. X still sends the release to
        // this window while the pointer is outside; it then finds buttonPressed off, so no action
        // runs.
        lPtr->flags.buttonWasPressed = lPtr->flags.buttonPressed;
        lPtr->flags.buttonPressed = 0;
        break;
    case EnterNotify:
        lPtr->flags.buttonPressed = lPtr->flags.buttonWasPressed;
        lPtr->flags.buttonWasPressed = 0;
        break;
    case ButtonRelease: {
        if (event->xbutton.button != Button1)
            break;
        // Read before both flags are cleared. They are cleared in every case, so coming back after
        // a release outside does not resume the press.
        bool held = lPtr->flags.buttonPressed;
        lPtr->flags.buttonPressed = 0;
        lPtr->flags.buttonWasPressed = 0;
        int row = rowAt(lPtr, event->xbutton.y);
        if (!held || event->xbutton.y < 2 || row != lPtr->pressedRow)
            break;
        // A double click without a double action falls back to the plain one. The first click of
        // the pair has already run the plain action on its own release.
        if (lPtr->flags.doubleClicked && lPtr->doubleAction)
            lPtr->doubleAction(lPtr, lPtr->doubleClientData);
        else if (lPtr->action)
            lPtr->action(lPtr, lPtr->clientData);
        break;
    }
    default:
        break;
    }
}

/* The scroller's action: moves the rows as the part hit says. */
void scrollByScroller(void *self, void *data)
{
    KVScroller *scroller = (KVScroller *)self;
    KVList *lPtr = (KVList *)data;
    int full = lPtr->fullFitLines, count = lPtr->itemCount, top = lPtr->topItem;
    // A page is two rows less than what is shown, so some rows stay in view: 10 full rows and a
    // partial one move by 9. Very short lists still move by one.
    int page = full + partialRow(lPtr) - 2;
    if (page < 1)
        page = 1;
    switch (KVGetScrollerHitPart(scroller)) {
    case KVSDecrementLine:
        if (top > 0)
            setTop(lPtr, top - 1);
        break;
    case KVSIncrementLine:
        if (top + full < count)
            setTop(lPtr, top + 1);
        break;
    case KVSDecrementPage:
        if (top > 0)
            setTop(lPtr, top - page);
        break;
    case KVSIncrementPage:
        if (top + full < count)
            setTop(lPtr, top + page);
        break;
    case KVSKnob: {
        // The reverse of updateScroller: a value of 0.5 with 20 items and 5 full rows gives 7.5,
        // cut to row 7. When all items fit the product is zero or negative and becomes 0.
        int wanted = (int)(KVGetScrollerValue(scroller) * (float)(count - full));
        if (wanted < 0)
            wanted = 0;
        if (wanted != top) {
            /* the knob follows the pointer, not the rows */
            lPtr->topItem = wanted > maxTop(lPtr) ? maxTop(lPtr) : wanted;
            paintList(lPtr);
        }
        break;
    }
    default:
        break;
    }
}

void freeItem(KVListItem *item)
{
    free(item->text);
    free(item);
}

void handleEvents(XEvent *event, void *data)
{
    KVList *lPtr = (KVList *)data;
    switch (event->type) {
    case Expose:
        if (event->xexpose.count == 0)
            paintList(lPtr);
        break;
    case DestroyNotify:
        // A redraw still waiting would run with the freed list.
        if (lPtr->idleID)
            KVDeleteIdleHandler(lPtr->idleID);
        for (int i = 0; i < lPtr->itemCount; i++)
            freeItem(lPtr->items[i]);
        free(lPtr->items);
        free(lPtr);
        break;
    default:
        break;
    }
}

void updateGeometry(KVList *lPtr)
{
    // 2 pixels at the top and bottom are not counted. A height of 150 leaves 146, which with rows
    // 14 high is 10 full rows and a partial one of 6 pixels.
    int inner = (int)lPtr->view->size.height - 4;
    if (inner < 0)
        inner = 0;
    lPtr->fullFitLines = (short)(inner / lPtr->itemHeight);
    lPtr->flags.hasPartialRow = inner % lPtr->itemHeight != 0;
}

void resizeList(KVWidget *widget, unsigned width, unsigned height)
{
    KVList *lPtr = (KVList *)widget;
    // W_ResizeView and not KVResizeWidget, which would call this procedure again. The view comes
    // first because updateGeometry reads its new height.
    W_ResizeView(lPtr->view, width, height);
    KVResizeWidget(lPtr->vScroller, 1, height > 2 ? height - 2 : 1);
    updateGeometry(lPtr);
    // A taller list shows more rows, so the old top may now leave empty space at the end.
    if (lPtr->topItem > maxTop(lPtr))
        lPtr->topItem = maxTop(lPtr);
    scheduleRedraw(lPtr);
}

KVListItem *newItem(const char *text)
{
    KVListItem *item = (KVListItem *)wmalloc(sizeof(KVListItem));
    memset(item, 0, sizeof(*item));
    // Null becomes an empty string, so comparing and drawing can read the text without a check.
    item->text = wstrdup(text ? text : "");
    return item;
}

// Takes over the item; row must be from 0 to itemCount. The array starts at 16 places and doubles
// when full. The selection stays with its item: with row 3 selected, inserting at 3 makes it 4.
void insertAt(KVList *lPtr, int row, KVListItem *item)
{
    if (lPtr->itemCount == lPtr->itemsCapacity) {
        int capacity = lPtr->itemsCapacity ? lPtr->itemsCapacity * 2 : 16;
        lPtr->items = (KVListItem **)wrealloc(lPtr->items, sizeof(KVListItem *) * (size_t)capacity);
        lPtr->itemsCapacity = capacity;
    }
    memmove(lPtr->items + row + 1, lPtr->items + row,
            sizeof(KVListItem *) * (size_t)(lPtr->itemCount - row));
    lPtr->items[row] = item;
    lPtr->itemCount++;
    if (lPtr->selectedItem >= 0 && row <= lPtr->selectedItem)
        lPtr->selectedItem++;
    scheduleRedraw(lPtr);
}

// Comparing the row with its two neighbours is enough, since the rest was in order before the
// insertion. Equal texts count as ordered.
bool ordered(KVList *lPtr, int row)
{
    if (row > 0 && strcmp(lPtr->items[row - 1]->text, lPtr->items[row]->text) > 0)
        return false;
    if (row + 1 < lPtr->itemCount && strcmp(lPtr->items[row]->text, lPtr->items[row + 1]->text) > 0)
        return false;
    return true;
}

} // namespace

KVList *KVCreateList(KVWidget *parent)
{
    W_RegisterBuiltinViewClass(KVC_List, &listProcedures);
    KVList *lPtr = (KVList *)wmalloc(sizeof(KVList));
    memset(lPtr, 0, sizeof(*lPtr));
    lPtr->widgetClass = KVC_List;
    lPtr->view = W_CreateView(W_VIEW(parent));
    if (!lPtr->view) {
        free(lPtr);
        return nullptr;
    }
    lPtr->view->self = lPtr;
    KVScreen *screen = lPtr->view->screen;
    KVFont *font = KVScreenNormalFont(screen);
    lPtr->itemHeight = (short)((font ? KVFontHeight(font) : 13) + 1);
    // rowAt and updateGeometry divide by the height.
    wassert(lPtr->itemHeight > 0);
    // -1 means no selection; the zero left by memset would be the first row.
    lPtr->selectedItem = -1;
    // An empty list counts as sorted.
    lPtr->flags.sorted = 1;
    lPtr->vScroller = KVCreateScroller(lPtr);
    KVMoveWidget(lPtr->vScroller, 1, 1);
    KVSetScrollerArrowsPosition(lPtr->vScroller, KVSAMaxEnd);
    KVSetScrollerAction(lPtr->vScroller, scrollByScroller, lPtr);
    KVMapWidget(lPtr->vScroller);
    KVCreateEventHandler(lPtr->view, ExposureMask | StructureNotifyMask, handleEvents, lPtr);
    KVCreateEventHandler(lPtr->view,
                         ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                             ButtonMotionMask,
                         handleActionEvents, lPtr);
    // Comes after the scroller is created, because it resizes that too, and it computes the first
    // row counts.
    resizeList(lPtr, 150, 150);
    return lPtr;
}

KVListItem *KVAddSortedListItem(KVList *lPtr, const char *text)
{
    CHECK_CLASS(lPtr);
    const char *t = text ? text : "";
    int row;
    // Row 0 is settled here, so both searches below start at row 1.
    if (lPtr->itemCount == 0 || strcmp(lPtr->items[0]->text, t) > 0) {
        row = 0;
    } else if (lPtr->flags.sorted) {
        /* in order: the first later item that is not smaller, by halves */
        int lo = 1, hi = lPtr->itemCount;
        // Adding "d" to a, c, e: lo 1 and hi 3 test "e", so hi becomes 2; then "c" is smaller, so
        // lo becomes 2 and "d" goes to row 2.
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (strcmp(lPtr->items[mid]->text, t) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        row = lo;
    } else {
        // Halving needs sorted rows. In an unsorted list the item goes before the first row, from
        // 1 on, that is not smaller.
        row = 1;
        while (row < lPtr->itemCount && strcmp(lPtr->items[row]->text, t) < 0)
            row++;
    }
    KVListItem *item = newItem(t);
    insertAt(lPtr, row, item);
    return item;
}

KVListItem *KVInsertListItem(KVList *lPtr, int row, const char *text)
{
    CHECK_CLASS(lPtr);
    // Any row out of range, such as -1, appends.
    if (row < 0 || row > lPtr->itemCount)
        row = lPtr->itemCount;
    KVListItem *item = newItem(text);
    insertAt(lPtr, row, item);
    if (lPtr->flags.sorted && !ordered(lPtr, row))
        lPtr->flags.sorted = 0;
    return item;
}

void KVRemoveListItem(KVList *lPtr, int row)
{
    CHECK_CLASS(lPtr);
    if (row < 0 || row >= lPtr->itemCount)
        return;
    freeItem(lPtr->items[row]);
    memmove(lPtr->items + row, lPtr->items + row + 1,
            sizeof(KVListItem *) * (size_t)(lPtr->itemCount - row - 1));
    lPtr->itemCount--;
    // Removing the selected row leaves nothing selected and runs no action. Removing one above it
    // shifts the index, so the same item stays selected.
    if (row == lPtr->selectedItem)
        lPtr->selectedItem = -1;
    else if (row < lPtr->selectedItem)
        lPtr->selectedItem--;
    // With topItem 4, removing row 1 makes it 3 and the same rows stay in view. A removal further
    // down than the rows shown leaves the top alone.
    if (row <= lPtr->topItem + lPtr->fullFitLines + partialRow(lPtr) && lPtr->topItem > 0)
        lPtr->topItem--;
    if (lPtr->itemCount == 0)
        lPtr->flags.sorted = 1;
    scheduleRedraw(lPtr);
}

void KVClearList(KVList *lPtr)
{
    CHECK_CLASS(lPtr);
    for (int i = 0; i < lPtr->itemCount; i++)
        freeItem(lPtr->items[i]);
    // The array itself is kept, with its capacity, for the next items.
    lPtr->itemCount = 0;
    lPtr->topItem = 0;
    lPtr->selectedItem = -1;
    lPtr->flags.sorted = 1;
    if (lPtr->view->flags.realized) {
        if (lPtr->idleID) {
            // The painting below does the waiting redraw's work.
            KVDeleteIdleHandler(lPtr->idleID);
            lPtr->idleID = nullptr;
        }
        paintList(lPtr);
        updateScroller(lPtr);
    } else {
        scheduleRedraw(lPtr);
    }
}

// The item still belongs to the list and is valid until it is removed or the list is cleared or
// destroyed.
KVListItem *KVGetListItem(KVList *lPtr, int row)
{
    CHECK_CLASS(lPtr);
    if (row < 0 || row >= lPtr->itemCount)
        return nullptr;
    return lPtr->items[row];
}

int KVGetListNumberOfRows(KVList *lPtr)
{
    CHECK_CLASS(lPtr);
    return lPtr->itemCount;
}

void KVSetListAction(KVList *lPtr, KVAction *action, void *clientData)
{
    CHECK_CLASS(lPtr);
    lPtr->action = action;
    lPtr->clientData = clientData;
}

void KVSetListDoubleAction(KVList *lPtr, KVAction *action, void *clientData)
{
    CHECK_CLASS(lPtr);
    lPtr->doubleAction = action;
    lPtr->doubleClientData = clientData;
}

KVListItem *KVGetListSelectedItem(KVList *lPtr)
{
    CHECK_CLASS(lPtr);
    if (lPtr->selectedItem < 0 || lPtr->selectedItem >= lPtr->itemCount)
        return nullptr;
    return lPtr->items[lPtr->selectedItem];
}

int KVGetListSelectedItemRow(KVList *lPtr)
{
    CHECK_CLASS(lPtr);
    return lPtr->selectedItem;
}

// A row out of range on either side clears the selection. The list's actions do not run and the
// rows do not scroll.
void KVSelectListItem(KVList *lPtr, int row)
{
    CHECK_CLASS(lPtr);
    if (row >= lPtr->itemCount)
        row = -1;
    selectRow(lPtr, row < 0 ? -1 : row);
}

void KVSetListPosition(KVList *lPtr, int row)
{
    CHECK_CLASS(lPtr);
    if (row < 0 || row >= lPtr->itemCount)
        return;
    // Near the end the row cannot become the top one; the list then stops at its last full page.
    if (row > maxTop(lPtr))
        row = maxTop(lPtr);
    lPtr->topItem = row;
    scheduleRedraw(lPtr);
}

void KVSetListBottomPosition(KVList *lPtr, int row)
{
    CHECK_CLASS(lPtr);
    // Everything fits, so there is nothing to scroll.
    if (lPtr->itemCount <= lPtr->fullFitLines)
        return;
    if (row >= lPtr->itemCount)
        row = lPtr->itemCount - 1;
    /* row becomes the last full row */
    int top = row - lPtr->fullFitLines + 1;
    // With 10 full rows, row 14 gives top 5, so rows 5 to 14 are fully shown. Rows near the start
    // give 0.
    lPtr->topItem = top < 0 ? 0 : top;
    scheduleRedraw(lPtr);
}

int KVGetListPosition(KVList *lPtr)
{
    CHECK_CLASS(lPtr);
    return lPtr->topItem;
}

// Null goes back to the list's own drawing.
void KVSetListUserDrawProc(KVList *lPtr, KVListDrawProc *proc)
{
    CHECK_CLASS(lPtr);
    lPtr->draw = proc;
    lPtr->flags.userDrawn = proc != nullptr;
    scheduleRedraw(lPtr);
}

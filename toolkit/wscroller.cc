/* The scroller: a knob in a slot with two arrows, showing which part of
 * something longer is in view. It tells its action which part the user
 * hit (a line, a page, the knob dragged) and leaves the scrolling itself
 * to its owner; held arrows repeat. */
#include "toolkit/ostrelP.h"

#include <math.h>
#include <string.h>

namespace {

// Draws a scroller and turns X button, motion and leave events into calls to one action, which
// reads the part hit and the value back through the getters. Painting, hit testing and dragging
// all take their geometry from the same layout calculation, so the picture and the hit areas
// agree. Dragging the knob changes the stored value before the action runs, while line and page
// steps leave the value for the owner to set. A held arrow is kept going by a single timer, which
// has to be cancelled before the scroller is freed.
const unsigned Thickness = 20;
const int ArrowCell = 16;
// A held arrow acts at the press, again about 200 ms later, then about every 40 ms.
const int FirstRepeatMs = 200;
const int RepeatMs = 40;
const int MinKnob = 16;

#define CHECK_CLASS(w) wassert(W_CLASS(w) == KVC_Scroller)

void resizeScroller(KVWidget *widget, unsigned width, unsigned height);

const KVViewProcedureTable scrollerProcedures = {nullptr, resizeScroller, nullptr};

/* Geometry along the long side: where the slot starts, its length, and
 * the start of each arrow cell (-1 without arrows). */
struct Layout {
    int length;     /* the long side */
    int slotStart;  /* first pixel of the slot */
    int slotLength; /* pixels of the slot */
    int decrement;  /* start of the decrement arrow's cell, or -1 */
    int increment;  /* start of the increment arrow's cell, or -1 */
    int knobStart;  /* first pixel of the knob (absolute) */
    int knobLength;
};

// Worked example: length 200 with arrows at the max end gives a slot of 162 from pixel 2 and arrow
// cells at 165 and 182. Proportion 0.25 gives 40.5, rounded to a knob of 41; value 0.5 then puts
// it at 2 + (int)(0.5 * 121) = 62.
Layout layoutOf(KVScroller *sPtr)
{
    Layout l;
    KVView *view = sPtr->view;
    l.length = (int)(sPtr->flags.horizontal ? view->size.width : view->size.height);
    switch (sPtr->flags.arrowsPosition) {
    case KVSAMaxEnd:
        l.slotStart = 2;
        l.slotLength = l.length - 38;
        l.decrement = l.length - 35;
        l.increment = l.length - 18;
        break;
    case KVSAMinEnd:
        l.slotStart = 36;
        l.slotLength = l.length - 38;
        l.decrement = 2;
        l.increment = 19;
        break;
    default:
        l.slotStart = 2;
        l.slotLength = l.length - 4;
        l.decrement = l.increment = -1;
        break;
    }
    // A scroller shorter than the fixed parts would go negative: length 30 gives 30 - 38 = -8.
    if (l.slotLength < 0)
        l.slotLength = 0;
    l.knobLength = (int)lroundf(sPtr->knobProportion * (float)l.slotLength);
    if (l.knobLength < MinKnob)
        l.knobLength = MinKnob;
    // Comes after the minimum so that the slot wins: a slot of 10 pixels gets a knob of 10, not
    // 16, and the free length never goes negative.
    if (l.knobLength > l.slotLength)
        l.knobLength = l.slotLength;
    l.knobStart = l.slotStart + (int)(sPtr->floatValue * (float)(l.slotLength - l.knobLength));
    return l;
}

bool knobFills(KVScroller *sPtr)
{
    return sPtr->knobProportion >= 1.0f;
}

/* ---- painting ---- */

/* A rectangle along the long side at a, b long, across the inner width. */
void alongRect(KVScroller *sPtr, int a, int b, int *x, int *y, unsigned *w, unsigned *h)
{
    unsigned across = (sPtr->flags.horizontal ? sPtr->view->size.height : sPtr->view->size.width);
    // The sizes are unsigned, so subtracting the 2 pixel margins from a width below 4 would wrap
    // to a huge number.
    unsigned inner = across > 4 ? across - 4 : 1;
    if (sPtr->flags.horizontal) {
        *x = a, *y = 2, *w = (unsigned)(b > 0 ? b : 1), *h = inner;
    } else {
        *x = 2, *y = a, *w = inner, *h = (unsigned)(b > 0 ? b : 1);
    }
}

void paintArrow(KVScroller *sPtr, Drawable d, int start, bool decrement, bool pressed)
{
    KVScreen *screen = sPtr->view->screen;
    int x, y;
    unsigned w, h;
    alongRect(sPtr, start, ArrowCell, &x, &y, &w, &h);
    // Only the position from alongRect is kept; the cell is square whatever the inner width.
    w = h = ArrowCell;
    KVPixmap *image;
    if (sPtr->flags.horizontal)
        image = decrement ? (pressed ? screen->hiLeftArrow : screen->leftArrow)
                          : (pressed ? screen->hiRightArrow : screen->rightArrow);
    else
        image = decrement ? (pressed ? screen->hiUpArrow : screen->upArrow)
                          : (pressed ? screen->hiDownArrow : screen->downArrow);
    XFillRectangle(screen->display, d, KVColorGC(pressed ? screen->white : screen->gray), x, y, w,
                   h);
    if (image)
        KVDrawPixmap(image, d, x + ((int)w - (int)image->width) / 2,
                     y + ((int)h - (int)image->height) / 2);
    KVDrawRelief(screen, d, x, y, w, h, KVRRaised);
}

// Repaints everything from the current fields. Setters may call it at any time: before the view is
// realized and mapped it does nothing, and the later Expose event brings the picture up to date.
void paintScroller(KVScroller *sPtr)
{
    KVView *view = sPtr->view;
    if (!view->flags.realized || !view->flags.mapped)
        return;
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    unsigned width = view->size.width, height = view->size.height;
    // Drawn off screen and copied in one go, so the half-finished stages never show as flicker.
    Pixmap d = XCreatePixmap(display, screen->rootWin, width, height, (unsigned)screen->depth);
    XFillRectangle(display, d, KVColorGC(screen->gray), 0, 0, width, height);
    // XDrawRectangle covers one pixel more than the size it is given, hence the - 1 to keep the
    // right and bottom edges inside.
    XDrawRectangle(display, d, KVColorGC(screen->black), 0, 0, width - 1, height - 1);

    if (knobFills(sPtr)) {
        if (width > 2 && height > 2)
            XFillRectangle(display, d, screen->stippleGC, 1, 1, width - 2, height - 2);
    } else {
        Layout l = layoutOf(sPtr);
        int x, y;
        unsigned w, h;
        alongRect(sPtr, l.slotStart, l.slotLength, &x, &y, &w, &h);
        XFillRectangle(display, d, screen->stippleGC, x, y, w, h);
        alongRect(sPtr, l.knobStart, l.knobLength, &x, &y, &w, &h);
        XFillRectangle(display, d, KVColorGC(screen->gray), x, y, w, h);
        KVDrawRelief(screen, d, x, y, w, h, KVRRaised);
        if (screen->scrollerDimple) {
            KVPixmap *dimple = screen->scrollerDimple;
            KVDrawPixmap(dimple, d, x + ((int)w - (int)dimple->width) / 2,
                         y + ((int)h - (int)dimple->height) / 2);
        }
        if (l.decrement >= 0) {
            paintArrow(sPtr, d, l.decrement, true, sPtr->flags.decrDown);
            paintArrow(sPtr, d, l.increment, false, sPtr->flags.incrDown);
        }
    }

    XCopyArea(display, d, view->window, screen->copyGC, 0, 0, width, height, 0, 0);
    XFreePixmap(display, d);
}

/* ---- the mouse ---- */

int partAt(KVScroller *sPtr, int x, int y)
{
    Layout l = layoutOf(sPtr);
    int p = sPtr->flags.horizontal ? x : y;
    if (l.decrement >= 0) {
        if (p >= l.decrement && p < l.decrement + ArrowCell)
            return KVSDecrementLine;
        if (p >= l.increment && p < l.increment + ArrowCell)
            return KVSIncrementLine;
    }
    if (knobFills(sPtr))
        return KVSKnobSlot;
    if (p < l.slotStart || p >= l.slotStart + l.slotLength)
        return KVSNoPart;
    if (p < l.knobStart)
        return KVSDecrementPage;
    if (p >= l.knobStart + l.knobLength)
        return KVSIncrementPage;
    return KVSKnob;
}

void callAction(KVScroller *sPtr)
{
    if (sPtr->action)
        sPtr->action(sPtr, sPtr->clientData);
}

void stopRepeat(KVScroller *sPtr)
{
    if (sPtr->timerID) {
        KVDeleteTimerHandler(sPtr->timerID);
        sPtr->timerID = nullptr;
    }
}

void repeat(void *data)
{
    KVScroller *sPtr = (KVScroller *)data;
    // This timer has fired, so its ID must not be left for stopRepeat to delete.
    sPtr->timerID = nullptr;
    if (!sPtr->flags.decrDown && !sPtr->flags.incrDown)
        return;
    // Another event, such as a wheel step, may have changed hitPart since the press, so the held
    // part is put back before the action reads it.
    sPtr->flags.hitPart = sPtr->flags.repeatPart;
    // Rearmed before the action runs, so that whatever the action sets off can still cancel the
    // timer through stopRepeat.
    sPtr->timerID = KVAddTimerHandler(RepeatMs, repeat, sPtr);
    callAction(sPtr);
}

void dragKnob(KVScroller *sPtr, int x, int y)
{
    Layout l = layoutOf(sPtr);
    // Taking off the grab offset keeps the same point of the knob under the pointer. With the slot
    // at 2, a knob of 41 at the start and a press at 12, pushX is 10; moving to 72 gives p = 60
    // and a value of 60 / 121, about 0.496.
    int p = (sPtr->flags.horizontal ? x : y) - l.slotStart - sPtr->pushX;
    int free = l.slotLength - l.knobLength;
    // A knob as long as its slot has nowhere to go, and the test avoids dividing by zero.
    float value = free > 0 ? (float)p / (float)free : 0.0f;
    if (value < 0.0f)
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    sPtr->floatValue = value;
    sPtr->flags.hitPart = KVSKnob;
    paintScroller(sPtr);
    callAction(sPtr);
}

// Records the part hit before calling the action, since the action asks for it. A press on the
// knob only starts a drag; the action hears of it on motion or release. Presses on no part, or on
// a slot the knob fills, are recorded without a call.
void handlePress(KVScroller *sPtr, XButtonEvent *event)
{
    if (event->button == Button4 || event->button == Button5) {
        /* the wheel steps lines */
        sPtr->flags.hitPart = event->button == Button4 ? KVSDecrementLine : KVSIncrementLine;
        callAction(sPtr);
        return;
    }
    if (event->button != Button1 && event->button != Button2)
        return;
    int part = partAt(sPtr, event->x, event->y);
    // Matters for arrows only, where it turns a line step into a page step; a press in the slot is
    // a page step already.
    bool byPage = (event->state & Mod1Mask) || event->button == Button2;
    bool arrow = part == KVSDecrementLine || part == KVSIncrementLine;
    if (arrow) {
        if (part == KVSDecrementLine)
            sPtr->flags.decrDown = 1;
        else
            sPtr->flags.incrDown = 1;
        if (byPage)
            part = part == KVSDecrementLine ? KVSDecrementPage : KVSIncrementPage;
        // Kept after the page conversion, so an arrow pressed with Alt goes on repeating pages.
        sPtr->flags.repeatPart = (unsigned)part;
        // A second button may go down while the first still holds an arrow; without this the
        // earlier timer would run on with its ID lost.
        stopRepeat(sPtr);
        sPtr->timerID = KVAddTimerHandler(FirstRepeatMs, repeat, sPtr);
        paintScroller(sPtr);
    }
    sPtr->flags.hitPart = (unsigned)part;
    switch (part) {
    case KVSDecrementPage:
    case KVSIncrementPage:
    case KVSDecrementLine:
    case KVSIncrementLine:
        callAction(sPtr);
        break;
    case KVSKnob: {
        Layout l = layoutOf(sPtr);
        sPtr->flags.draggingKnob = 1;
        // Both fields get the offset along the long side, whichever way the scroller lies;
        // dragKnob reads pushX for both directions.
        sPtr->pushX = sPtr->pushY = (sPtr->flags.horizontal ? event->x : event->y) - l.knobStart;
        break;
    }
    default:
        break;
    }
}

void handleActionEvents(XEvent *event, void *data)
{
    KVScroller *sPtr = (KVScroller *)data;
    switch (event->type) {
    case ButtonPress:
        handlePress(sPtr, &event->xbutton);
        break;
    case ButtonRelease:
        // Wheel clicks send releases too, and those must not end a drag or a held arrow.
        if (event->xbutton.button != Button1 && event->xbutton.button != Button2)
            break;
        // Reports the knob once more at the end of a drag, so a plain click on the knob makes
        // exactly one call.
        if (sPtr->flags.draggingKnob) {
            sPtr->flags.hitPart = KVSKnob;
            callAction(sPtr);
        }
        stopRepeat(sPtr);
        sPtr->flags.draggingKnob = 0;
        sPtr->flags.decrDown = sPtr->flags.incrDown = 0;
        paintScroller(sPtr);
        break;
    case MotionNotify:
        if (sPtr->flags.draggingKnob) {
            dragKnob(sPtr, event->xmotion.x, event->xmotion.y);
        } else if (sPtr->flags.decrDown || sPtr->flags.incrDown) {
            /* the arrow repeats only while the pointer stays on it */
            int part = partAt(sPtr, event->xmotion.x, event->xmotion.y);
            // Compares places, not steps: partAt answers with the line part for an arrow even when
            // Alt made the press a page step.
            int held = sPtr->flags.decrDown ? KVSDecrementLine : KVSIncrementLine;
            if (part != held) {
                stopRepeat(sPtr);
                // With the flags cleared, moving back onto the arrow does not resume the repeat;
                // it takes a new press.
                sPtr->flags.decrDown = sPtr->flags.incrDown = 0;
                paintScroller(sPtr);
            }
        }
        break;
    // A knob drag is left alone here: X goes on sending motion to the window while the button is
    // down, so the knob follows the pointer outside too.
    case LeaveNotify:
        stopRepeat(sPtr);
        if (sPtr->flags.decrDown || sPtr->flags.incrDown) {
            sPtr->flags.decrDown = sPtr->flags.incrDown = 0;
            paintScroller(sPtr);
        }
        break;
    default:
        break;
    }
}

void handleEvents(XEvent *event, void *data)
{
    KVScroller *sPtr = (KVScroller *)data;
    switch (event->type) {
    case Expose:
        // Expose events come in runs; as each paint covers the whole window, only the last one
        // needs it.
        if (event->xexpose.count == 0)
            paintScroller(sPtr);
        break;
    case DestroyNotify:
        // The timer holds a pointer to the scroller, so it has to go before the memory does. The
        // owner's pointer is dead from here on.
        stopRepeat(sPtr);
        free(sPtr);
        break;
    default:
        break;
    }
}

// The longer side picks the direction and the shorter one is forced to Thickness: 150 by 40
// becomes a horizontal 150 by 20. A square counts as vertical.
void resizeScroller(KVWidget *widget, unsigned width, unsigned height)
{
    KVScroller *sPtr = (KVScroller *)widget;
    if (height >= width) {
        sPtr->flags.horizontal = 0;
        width = Thickness;
    } else {
        sPtr->flags.horizontal = 1;
        height = Thickness;
    }
    W_ResizeView(sPtr->view, width, height);
    paintScroller(sPtr);
}

} // namespace

KVScroller *KVCreateScroller(KVWidget *parent)
{
    W_RegisterBuiltinViewClass(KVC_Scroller, &scrollerProcedures);
    KVScroller *sPtr = (KVScroller *)wmalloc(sizeof(KVScroller));
    // Zeroed fields mean no action, no timer, nothing held and value 0.
    memset(sPtr, 0, sizeof(*sPtr));
    sPtr->widgetClass = KVC_Scroller;
    sPtr->view = W_CreateView(W_VIEW(parent));
    if (!sPtr->view) {
        free(sPtr);
        return nullptr;
    }
    sPtr->view->self = sPtr;
    sPtr->knobProportion = 1.0f;
    sPtr->flags.arrowsPosition = KVSAMaxEnd;
    sPtr->flags.documentFullyVisible = 1;
    resizeScroller(sPtr, Thickness, 100);
    KVCreateEventHandler(sPtr->view, ExposureMask | StructureNotifyMask, handleEvents, sPtr);
    KVCreateEventHandler(sPtr->view,
                         ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | LeaveWindowMask,
                         handleActionEvents, sPtr);
    return sPtr;
}

void KVSetScrollerParameters(KVScroller *sPtr, float value, float knobProportion)
{
    CHECK_CLASS(sPtr);
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(value >= 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    if (!(knobProportion >= 0.0f))
        knobProportion = 0.0f;
    if (knobProportion > 1.0f)
        knobProportion = 1.0f;
    sPtr->floatValue = value;
    sPtr->knobProportion = knobProportion;
    sPtr->flags.documentFullyVisible = knobFills(sPtr);
    paintScroller(sPtr);
}

float KVGetScrollerValue(KVScroller *sPtr)
{
    CHECK_CLASS(sPtr);
    return sPtr->floatValue;
}

float KVGetScrollerKnobProportion(KVScroller *sPtr)
{
    CHECK_CLASS(sPtr);
    return sPtr->knobProportion;
}

int KVGetScrollerHitPart(KVScroller *sPtr)
{
    CHECK_CLASS(sPtr);
    return (int)sPtr->flags.hitPart;
}

void KVSetScrollerArrowsPosition(KVScroller *sPtr, int position)
{
    CHECK_CLASS(sPtr);
    // Relies on KVSAMaxEnd being the lowest position and KVSANone the highest; a value outside
    // falls back to the max end.
    if (position < KVSAMaxEnd || position > KVSANone)
        position = KVSAMaxEnd;
    sPtr->flags.arrowsPosition = (unsigned)position;
    paintScroller(sPtr);
}

// One action is held at a time, and a new one replaces it. Null turns reporting off, as callAction
// checks for it.
void KVSetScrollerAction(KVScroller *sPtr, KVAction *action, void *clientData)
{
    CHECK_CLASS(sPtr);
    sPtr->action = action;
    sPtr->clientData = clientData;
}

/* The in-place text field: its text buffer and selection, the keys of a
 * line editor, pointer selection, and drawing with the selection inverted
 * and a one-pixel cursor line. */
#include "core/text.h"

#include <stdlib.h>
#include <string.h>

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "config/font.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

namespace {

/* Font used when the screen has no menu entry font (it failed to load). */
ManagedFont *fallbackFont = nullptr;

// Length in bytes of the character at byte offset at, as mblen sees it in the current locale. A
// byte that mblen refuses (-1) or a zero result counts as one, so loops that step by this value
// move forward each time.
int charLength(const WTextInput *t, int at)
{
    int n = mblen(t->text + at, t->length - at);
    return n < 1 ? 1 : n;
}

// Offset after the character at at, held at length so that Right at the end of the text stays
// there.
int nextPosition(const WTextInput *t, int at)
{
    return at >= t->length ? t->length : at + charLength(t, at);
}

// Walks forward from the start, since a multibyte character's first byte can't be found reliably
// by stepping back. It keeps the last boundary before at: for "abcd" and at 2 it passes 0, stops
// at 1 because the next boundary is 2, and returns 1.
int previousPosition(const WTextInput *t, int at)
{
    int position = 0;
    while (position < at) {
        int next = nextPosition(t, position);
        if (next >= at)
            break;
        position = next;
    }
    return at <= 0 ? 0 : position;
}

// Width in pixels of the bytes from .. to. An empty range or a missing font set gives 0, so
// without a font the cursor line stays at the left margin.
int textWidth(const WTextInput *t, int from, int to)
{
    if (to <= from || !t->font || !t->font->font_set)
        return 0;
    return XmbTextEscapement(t->font->font_set, t->text + from, to - from);
}

/* The character boundary nearest to window position x. */
int positionAt(const WTextInput *t, int x)
{
    int position = 0;
    while (position < t->length) {
        int next = nextPosition(t, position);
        int left = t->left_margin + textWidth(t, 0, position);
        int right = t->left_margin + textWidth(t, 0, next);
        // The middle of each character is the dividing line. With left_margin 2 and a 6 pixel
        // character, x 4 gives offset 0 and x 5 gives the offset after it. An x left of the margin
        // gives 0.
        if (x < (left + right) / 2)
            return position;
        position = next;
    }
    return t->length;
}

// Makes room for extra more bytes and the terminator, which length doesn't count. The size
// doubles, so it must not start at 0: from 64, a 500-byte text needs 501 and gets 512. The buffer
// may move, so pointers into text don't survive this call.
void ensureRoom(WTextInput *t, int extra)
{
    if (t->length + extra + 1 <= t->size)
        return;
    int size = t->size * 2;
    while (size < t->length + extra + 1)
        size *= 2;
    t->text = static_cast<char *>(wrealloc(t->text, size));
    t->size = size;
}

/* Removes the bytes from .. to and leaves cursor and anchor at from. */
void removeRange(WTextInput *t, int from, int to)
{
    // The extra byte moves the terminator along with the tail. The ranges can overlap, hence
    // memmove.
    memmove(t->text + from, t->text + to, t->length - to + 1);
    t->length -= to - from;
    t->cursor = t->anchor = from;
}

// Removes the text between anchor and cursor, whichever comes first. The result tells BackSpace
// and Delete whether a selection was taken, in which case they remove no further character.
bool deleteSelection(WTextInput *t)
{
    int from = t->cursor < t->anchor ? t->cursor : t->anchor;
    int to = t->cursor < t->anchor ? t->anchor : t->cursor;
    if (from == to)
        return false;
    removeRange(t, from, to);
    return true;
}

// Replaces the selection, or inserts at the cursor when there is none. The deletion comes first
// because it sets the cursor to the insertion point and shortens the text that ensureRoom counts.
// bytes must not point into the text buffer, which may be reallocated before the copy.
void insertText(WTextInput *t, const char *bytes, int count)
{
    deleteSelection(t);
    ensureRoom(t, count);
    memmove(t->text + t->cursor + count, t->text + t->cursor, t->length - t->cursor + 1);
    memcpy(t->text + t->cursor, bytes, count);
    t->length += count;
    t->cursor += count;
    t->anchor = t->cursor;
}

// Keys that leave text and selection alone even if XLookupString gives a character for them, as it
// does for keypad digits. The keypad's Enter is among them, so it doesn't end the edit. handleKey
// asks this after its own cases, so Home, End and the arrows never get here.
bool ignoredKey(KeySym sym)
{
    return sym == XK_Tab || sym == XK_Num_Lock || IsFunctionKey(sym) || IsKeypadKey(sym) ||
           (sym >= XK_Select && sym <= XK_Break) || IsPFKey(sym) || (sym & 0x10000000);
}

// Clamps position to the text and sets both ends, which drops the selection.
void moveCursor(WTextInput *t, int position)
{
    t->cursor = t->anchor = position < 0 ? 0 : (position > t->length ? t->length : position);
}

void handleKey(WTextInput *t, XKeyEvent *event)
{
    char buffer[16];
    KeySym sym = NoSymbol;
    int count = XLookupString(event, buffer, sizeof(buffer), &sym, nullptr);

    switch (sym) {
    case XK_Escape:
        // Ending the edit just sets flags; the text stays in the buffer and the field stays alive
        // until its owner calls wTextDestroy.
        t->flags |= WTEXT_DONE | WTEXT_CANCELED;
        return;
    case XK_Return:
        t->flags |= WTEXT_DONE;
        return;
    case XK_BackSpace:
        if (!deleteSelection(t) && t->cursor > 0)
            removeRange(t, previousPosition(t, t->cursor), t->cursor);
        break;
    case XK_Delete:
        if (!deleteSelection(t) && t->cursor < t->length)
            removeRange(t, t->cursor, nextPosition(t, t->cursor));
        break;
    case XK_Home:
    case XK_Begin:
        moveCursor(t, 0);
        break;
    case XK_End:
        moveCursor(t, t->length);
        break;
    case XK_Left:
        // Movement starts from the cursor, not from the selection's edge: with anchor 1 and cursor
        // 3, Left puts both at 2.
        moveCursor(t, previousPosition(t, t->cursor));
        break;
    case XK_Right:
        moveCursor(t, nextPosition(t, t->cursor));
        break;
    default:
        if (ignoredKey(sym))
            return;
        /* One character that is not a control character replaces the
         * selection. */
        unsigned char c = (unsigned char)buffer[0];
        // Control with a letter arrives here as a byte below 0x20, and a bare modifier key gives a
        // count of 0; both leave the selection as it was.
        if (count != 1 || c < 0x20 || (c >= 0x7f && c < 0xa0))
            return;
        insertText(t, buffer, 1);
        break;
    }
    wTextRefresh(t);
}

void handleExpose(ObjDescriptor *descriptor, XEvent *)
{
    wTextRefresh(static_cast<WTextInput *>(descriptor->parent));
}

// Called through the window's descriptor and also directly by wTextHandleEvent. It sets cursor and
// anchor together, so later motion, which moves the cursor alone, selects from this point.
void handleMouseDown(ObjDescriptor *descriptor, XEvent *event)
{
    WTextInput *t = static_cast<WTextInput *>(descriptor->parent);
    moveCursor(t, positionAt(t, event->xbutton.x));
    t->flags |= WTEXT_DRAGGING;
    wTextRefresh(t);
}

GC makeGC(Window window, unsigned long fg, unsigned long bg)
{
    XGCValues v;
    v.foreground = fg;
    v.background = bg;
    v.graphics_exposures = False;
    return XCreateGC(dpy, window, GCForeground | GCBackground | GCGraphicsExposures, &v);
}

} // namespace

// length, cursor, anchor and flags aren't set here, so an empty field with no edit state depends
// on wnew returning a zeroed record.
WTextInput *wTextCreate(CoreWindow *parent, int x, int y, int width, int height)
{
    ManagedScreen *scr = parent->screen;
    WTextInput *t = wnew<WTextInput>();

    t->core = wCoreCreate(parent, x, y, width, height);
    t->core->descriptor.parent_type = WCLASS_TEXTFIELD;
    t->core->descriptor.parent = t;
    t->core->descriptor.handle_expose = handleExpose;
    t->core->descriptor.handle_mousedown = handleMouseDown;

    Window window = t->core->window;
    XSetWindowBackground(dpy, window, scr->white_pixel);
    // The cursor shape and the fallback font are created on first use and shared by later fields,
    // so wTextDestroy must not free them.
    if (!wCursor[WCUR_TEXT])
        wCursor[WCUR_TEXT] = XCreateFontCursor(dpy, XC_xterm);
    XDefineCursor(dpy, window, wCursor[WCUR_TEXT]);

    t->font = scr->menu_entry_font;
    if (!t->font) {
        if (!fallbackFont)
            fallbackFont = wLoadFont(dpy, "fixed");
        t->font = fallbackFont;
    }

    t->size = 64;
    t->text = static_cast<char *>(wmalloc(t->size));
    t->text[0] = 0;
    t->left_margin = 2;
    int font_height = t->font ? t->font->height : 0;
    // Centres the font's height in the field, then goes down by the font's y to the baseline:
    // height 20, font height 13 and y 11 give 3 + 11 = 14.
    t->baseline = (height - font_height) / 2 + (t->font ? t->font->y : 0);

    t->gc = makeGC(window, scr->black_pixel, scr->white_pixel);
    t->inverted_gc = makeGC(window, scr->white_pixel, scr->black_pixel);
    t->cursor_gc = makeGC(window, scr->black_pixel, scr->white_pixel);
    return t;
}

void wTextDestroy(WTextInput *t)
{
    if (!t)
        return;
    XFreeGC(dpy, t->gc);
    XFreeGC(dpy, t->inverted_gc);
    XFreeGC(dpy, t->cursor_gc);
    // The window's descriptor points at t, so the window goes before the record.
    wCoreDestroy(t->core);
    free(t->text);
    wdelete(t);
}

char *wTextGetText(WTextInput *t)
{
    if (t->flags & WTEXT_CANCELED)
        return nullptr;
    return wstrdup(t->text);
}

void wTextPutText(WTextInput *t, const char *string)
{
    int count = string ? (int)strlen(string) : 0;
    // With the old length dropped first, ensureRoom counts just the new string. A null string
    // empties the field.
    t->length = 0;
    ensureRoom(t, count);
    if (count)
        memcpy(t->text, string, count);
    t->text[count] = 0;
    t->length = count;
    t->cursor = t->anchor = count;
    wTextRefresh(t);
}

// Offsets are bytes. start may lie after end, which gives a backward selection with the cursor at
// its left end.
void wTextSetSelection(WTextInput *t, int start, int end)
{
    if (end < 0 || end > t->length)
        end = t->length;
    if (start < 0)
        start = 0;
    if (start > t->length)
        start = t->length;
    t->anchor = start;
    t->cursor = end;
    wTextRefresh(t);
}

void wTextRefresh(WTextInput *t)
{
    Window window = t->core->window;
    // The window is cleared to its white background without causing an Expose event, so a redraw
    // from the expose handler doesn't trigger another.
    XClearWindow(dpy, window);
    int from = t->cursor < t->anchor ? t->cursor : t->anchor;
    int to = t->cursor < t->anchor ? t->anchor : t->cursor;
    XFontSet set = t->font ? t->font->font_set : nullptr;
    int height = t->core->height;

    if (set && t->length > 0)
        XmbDrawString(dpy, window, set, t->gc, t->left_margin, t->baseline, t->text, t->length);
    if (from < to) {
        int x = t->left_margin + textWidth(t, 0, from);
        int width = textWidth(t, from, to);
        // The black box covers the normal text beneath it, so the selected part is drawn again in
        // white at the same x. The cursor line comes last, on top of both.
        XFillRectangle(dpy, window, t->gc, x, 0, width, height);
        if (set)
            XmbDrawString(dpy, window, set, t->inverted_gc, x, t->baseline, t->text + from,
                          to - from);
    }
    int x = t->left_margin + textWidth(t, 0, t->cursor);
    XDrawLine(dpy, window, t->cursor_gc, x, 1, x, height - 2);
}

bool wTextHandleEvent(WTextInput *t, XEvent *event)
{
    if (event->xany.window == t->core->window) {
        switch (event->type) {
        case KeyPress:
            handleKey(t, &event->xkey);
            return true;
        case ButtonPress:
            handleMouseDown(&t->core->descriptor, event);
            return true;
        case MotionNotify:
            // Motion without a held button changes nothing but still counts as used.
            if (t->flags & WTEXT_DRAGGING) {
                t->cursor = positionAt(t, event->xmotion.x);
                wTextRefresh(t);
            }
            return true;
        case ButtonRelease:
            t->flags &= ~WTEXT_DRAGGING;
            return true;
        case Expose:
            // Each redraw covers the whole window, so one at the last Expose of a series is
            // enough.
            if (event->xexpose.count == 0)
                wTextRefresh(t);
            return true;
        default:
            break;
        }
    }
    // The toolkit has already been given the event when false is returned, so the caller should
    // not dispatch it again.
    KVHandleEvent(event);
    return false;
}

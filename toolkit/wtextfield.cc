/* The single-line text field: its UTF-8 text and the cursor, the
 * selection and the horizontal scrolling over it, the editing keys, the
 * mouse, pasting from the X selections, and the notifications that tell
 * its observers when editing begins, changes and ends. */
#include "toolkit/ostrelP.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>
#include <string.h>

#include <string>

// Keeps one line of well-formed UTF-8 in a growable, NUL-terminated buffer, where positions are
// character indexes that byteOf turns into byte offsets. The selection is the span between
// selectionAnchor and cursorPosition, and firstVisible is the character drawn at the left edge.
// Focus, exposure, selection traffic and destruction enter through handleEvents, keys and mouse
// through handleActionEvents. New text passes cleanText before it reaches the buffer; after an
// edit the scroll position is corrected first, then the field is painted, and edits by key or
// paste end with a notification. Pastes run synchronously, waiting a limited time for the
// selection's owner.
const char *KVTextDidBeginEditingNotification = "KVTextDidBeginEditingNotification";
const char *KVTextDidChangeNotification = "KVTextDidChangeNotification";
const char *KVTextDidEndEditingNotification = "KVTextDidEndEditingNotification";

namespace {

/* How long a paste waits for the selection's owner, per answer. */
const int PasteWaitMs = 1000;
/* A paste keeps at most this much of what an owner sends. */
const size_t PasteLimit = 16u << 20;

// The exported functions that take an existing field run this check before they touch its members.
#define CHECK_CLASS(w) wassert(W_CLASS(w) == KVC_TextField)

// Declared ahead because the table below needs its address, while its body depends on
// updateMetrics near the end.
void resizeTextField(KVWidget *widget, unsigned width, unsigned height);

const KVViewProcedureTable textFieldProcedures = {nullptr, resizeTextField, nullptr};

/* ---- UTF-8 ---- */

/* The length of the sequence a lead byte starts; the text is always
 * well-formed, so this is all the decoding the editing needs. */
unsigned sequenceLength(unsigned char c)
{
    // Only a lead byte may be passed: a continuation byte would fall through to 2. Examples: 0x41
    // gives 1, 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4.
    if (c < 0x80)
        return 1;
    if (c >= 0xF0)
        return 4;
    if (c >= 0xE0)
        return 3;
    return 2;
}

/* Decodes one well-formed sequence at s (n bytes left): its length, or 0
 * when the bytes are not one (bad lead, short, overlong, surrogate, past
 * U+10FFFF). */
unsigned decode(const unsigned char *s, size_t n, unsigned *code)
{
    // The first byte is read before n is looked at, so n must be at least 1. *code is written only
    // on success; answerSelectionRequest relies on that to keep its default.
    unsigned char c = s[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    unsigned length, min;
    unsigned value;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. Likewise the last
    // range stops at 0xF4, as higher leads would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, value = c & 0x07;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (unsigned i = 1; i < length; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x02 to 0x82 and
        // then to 0x20AC.
        value = (value << 6) | (s[i] & 0x3F);
    }
    // The lead byte alone cannot rule out all bad values: E0 82 A9 decodes to 0xA9, below the
    // 0x800 a three-byte form must reach, and F4 90 80 80 gives 0x110000.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

// Writes one to four bytes without a NUL and returns their number; out must have the room, and
// code must already be a valid code point, since nothing is checked here. U+00E9 becomes C3 A9.
unsigned encode(unsigned code, char *out)
{
    if (code < 0x80) {
        out[0] = (char)code;
        return 1;
    }
    if (code < 0x800) {
        out[0] = (char)(0xC0 | (code >> 6));
        out[1] = (char)(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = (char)(0xE0 | (code >> 12));
        out[1] = (char)(0x80 | ((code >> 6) & 0x3F));
        out[2] = (char)(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (code >> 18));
    out[1] = (char)(0x80 | ((code >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((code >> 6) & 0x3F));
    out[3] = (char)(0x80 | (code & 0x3F));
    return 4;
}

/* Text as the field keeps it, from any bytes: well-formed UTF-8 without
 * control characters. A new block; *bytes and *chars receive its size. */
char *cleanText(const char *text, size_t length, bool latin1, size_t *bytes, unsigned *chars)
{
    /* at most three bytes come out of each byte that goes in */
    char *out = (char *)wmalloc(length * 3 + 1);
    const unsigned char *s = (const unsigned char *)text;
    size_t o = 0;
    unsigned count = 0;
    for (size_t i = 0; i < length;) {
        unsigned code, used;
        if (latin1) {
            code = s[i];
            used = 1;
        } else {
            used = decode(s + i, length - i, &code);
            if (used == 0) {
                // Only the one bad byte is skipped, so decoding picks up again at the very next
                // one. The bytes 41 FF 42 become A, U+FFFD and B: three characters in five bytes.
                // This replacement is the case where one byte grows to three.
                code = 0xFFFD;
                used = 1;
            }
        }
        i += used;
        // Blanks that would break the line become one space each, so CR LF gives two. The other
        // control characters vanish and are not counted, which is why count is raised only after
        // this test.
        if (code == '\t' || code == '\n' || code == '\r')
            code = ' ';
        else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
            continue;
        o += encode(code, out + o);
        count++;
    }
    // A zero byte in the input was dropped as a control character, so this is the only NUL in the
    // block. *bytes does not include it.
    out[o] = 0;
    *bytes = o;
    *chars = count;
    return out;
}

/* ---- positions and widths ---- */

/* The byte offset of a character index, scanning from the nearest of the
 * start, the end and the last offset found. */
unsigned byteOf(KVTextField *tPtr, unsigned index)
{
    // An index at or past the end maps to the terminating NUL, so callers may use textLen as the
    // end of a range.
    if (index >= tPtr->textLen)
        return tPtr->byteLen;
    unsigned c = 0, b = 0;
    // The start is the default origin, and the cache replaces it only when nearer. With 100
    // characters, a cache at 60 and index 70, the start is 70 steps away, the end 30 and the cache
    // 10, so the walk goes ten characters forward from the cache.
    if (tPtr->cachedChar <= tPtr->textLen) {
        unsigned fromCache =
            index > tPtr->cachedChar ? index - tPtr->cachedChar : tPtr->cachedChar - index;
        if (fromCache < index)
            c = tPtr->cachedChar, b = tPtr->cachedByte;
    }
    if (tPtr->textLen - index < (index > c ? index - c : c - index)) {
        c = tPtr->textLen;
        b = tPtr->byteLen;
    }
    const unsigned char *s = (const unsigned char *)tPtr->text;
    while (c < index) {
        b += sequenceLength(s[b]);
        c++;
    }
    // Going backward there is no lead byte to give the length, so the walk steps over continuation
    // bytes (10xxxxxx) until it stands on a lead byte.
    while (c > index) {
        do
            b--;
        while ((s[b] & 0xC0) == 0x80);
        c--;
    }
    // Remembering the result makes the lookups of neighbouring positions short walks. The pair
    // holds only while the bytes before it stay put.
    tPtr->cachedChar = c;
    tPtr->cachedByte = b;
    return b;
}

// Has to follow each change of the text, or byteOf would start from a pair that no longer matches
// and could land inside a sequence. Character 0 at byte 0 is true of any text, the empty one
// included.
void forgetOffsets(KVTextField *tPtr)
{
    tPtr->cachedChar = 0;
    tPtr->cachedByte = 0;
}

// Needs a font and the offset of a lead byte inside the text; the callers test the font and stop
// before the end.
int charWidth(KVTextField *tPtr, unsigned byte)
{
    return KVWidthOfString(tPtr->font, tPtr->text + byte,
                           (int)sequenceLength((unsigned char)tPtr->text[byte]));
}

// Gives 0 for an empty or reversed range as well as without a font, so painting can ask for the
// distance to the cursor without testing the order first.
int rangeWidth(KVTextField *tPtr, unsigned from, unsigned to)
{
    if (to <= from || !tPtr->font)
        return 0;
    unsigned b0 = byteOf(tPtr, from);
    unsigned b1 = byteOf(tPtr, to);
    return KVWidthOfString(tPtr->font, tPtr->text + b0, (int)(b1 - b0));
}

/* The width of the characters from..to, counted only until it passes
 * limit (then some value above limit): a long text is never measured
 * whole. */
int cappedWidth(KVTextField *tPtr, unsigned from, unsigned to, int limit)
{
    // Without a font everything measures 0 and so counts as fitting.
    if (!tPtr->font)
        return 0;
    int width = 0;
    unsigned b = byteOf(tPtr, from);
    // The sum stops at the first character that passes the limit: with characters 20 wide and a
    // limit of 50 it runs 20, 40, 60 and returns 60. The byte offset moves along with i, so byteOf
    // is needed only once.
    for (unsigned i = from; i < to && width <= limit; i++) {
        width += charWidth(tPtr, b);
        b += sequenceLength((unsigned char)tPtr->text[b]);
    }
    return width;
}

/* The smallest index whose text up to end is narrower than limit (or at
 * most limit when !strict); never past end. */
unsigned fitBackward(KVTextField *tPtr, unsigned end, int limit, bool strict)
{
    if (!tPtr->font)
        return end;
    // Starts with nothing and takes in one character at a time toward the start. With characters 8
    // wide, end 10 and limit 20, the widths 8 and 16 are accepted and 24 is not, so the result is
    // 8. If even the last character is too wide, the result is end itself.
    unsigned first = end;
    unsigned b = byteOf(tPtr, end);
    int width = 0;
    const unsigned char *s = (const unsigned char *)tPtr->text;
    while (first > 0) {
        unsigned prev = b;
        do
            prev--;
        while ((s[prev] & 0xC0) == 0x80);
        int w = width + charWidth(tPtr, prev);
        // The two modes differ only on an exact fit: characters 8 wide against a limit of 16 give
        // two characters when not strict, but one when strict.
        if (strict ? w >= limit : w > limit)
            break;
        width = w;
        b = prev;
        first--;
    }
    return first;
}

/* Scrolls so that the text up to the cursor fits. */
void showCursor(KVTextField *tPtr)
{
    // A cursor left of the view becomes the first character shown. One too far right pulls the
    // view along just enough to fit the text before it. In between, the view stays where it is.
    if (tPtr->cursorPosition < tPtr->firstVisible)
        tPtr->firstVisible = tPtr->cursorPosition;
    else if (cappedWidth(tPtr, tPtr->firstVisible, tPtr->cursorPosition, tPtr->usableWidth) >
             tPtr->usableWidth)
        tPtr->firstVisible = fitBackward(tPtr, tPtr->cursorPosition, tPtr->usableWidth, false);
}

/* After a deletion the text moves right while all of it up to the end fits. */
void fillAfterDelete(KVTextField *tPtr)
{
    // Keeps firstVisible inside the shortened text before anything is measured from it.
    if (tPtr->firstVisible > tPtr->textLen)
        tPtr->firstVisible = tPtr->textLen;
    int width = cappedWidth(tPtr, tPtr->firstVisible, tPtr->textLen, tPtr->usableWidth);
    if (width <= tPtr->usableWidth && tPtr->firstVisible > 0) {
        // Example: six characters 10 wide, a usable width of 50 and firstVisible 4 show only two
        // characters; fitting backward from the end gives 1, so five are shown. The index is only
        // ever lowered here.
        unsigned first = fitBackward(tPtr, tPtr->textLen, tPtr->usableWidth, false);
        if (first < tPtr->firstVisible)
            tPtr->firstVisible = first;
    }
    showCursor(tPtr);
}

/* The character boundary nearest to x (window coordinates), among the
 * characters shown; beyond the text: its end. */
unsigned positionAt(KVTextField *tPtr, int x)
{
    // Positions left of the text give the first character shown, so a click never lands on text
    // scrolled out of view. Dragging handles that side itself in handleButton.
    int left = tPtr->offsetWidth;
    if (x <= left || !tPtr->font)
        return tPtr->firstVisible;
    unsigned index = tPtr->firstVisible;
    unsigned b = byteOf(tPtr, index);
    int at = left;
    while (index < tPtr->textLen) {
        int w = charWidth(tPtr, b);
        // The halfway point decides. For a character 10 wide at 100, x 104 gives 8 < 10 and the
        // boundary before it; x 105 fails this test and returns the boundary after it below.
        if (2 * (x - at) < w)
            return index;
        at += w;
        b += sequenceLength((unsigned char)tPtr->text[b]);
        index++;
        if (x < at)
            return index;
    }
    return tPtr->textLen;
}

// There is no separate flag: an empty selection is an anchor equal to the cursor. Code that moves
// the cursor without extending must therefore move the anchor too.
bool hasSelection(KVTextField *tPtr)
{
    return tPtr->selectionAnchor != tPtr->cursorPosition;
}

// The anchor may lie on either side of the cursor, since a selection can be extended leftward:
// anchor 7 and cursor 3 select 3 up to, but not including, 7.
unsigned selectionStart(KVTextField *tPtr)
{
    return tPtr->selectionAnchor < tPtr->cursorPosition ? tPtr->selectionAnchor
                                                        : tPtr->cursorPosition;
}

unsigned selectionEnd(KVTextField *tPtr)
{
    return tPtr->selectionAnchor > tPtr->cursorPosition ? tPtr->selectionAnchor
                                                        : tPtr->cursorPosition;
}

/* ---- painting ---- */

void paintTextField(KVTextField *tPtr)
{
    // Returning early here lets event handlers call this without testing the view first; what
    // changed meanwhile is drawn at a later paint.
    KVView *view = tPtr->view;
    if (!view->flags.realized || !view->flags.mapped)
        return;
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    unsigned width = view->size.width, height = view->size.height;
    // The field is put together off screen and copied in one step at the end, so a half-drawn
    // state never reaches the window.
    Pixmap d = XCreatePixmap(display, screen->rootWin, width, height, (unsigned)screen->depth);
    XFillRectangle(display, d, KVColorGC(screen->white), 0, 0, width, height);

    // offsetWidth serves as the inset on both axes; updateMetrics derives it from the height so
    // that the line is centred.
    int x0 = tPtr->offsetWidth, y0 = tPtr->offsetWidth;
    // A secure field draws no characters at all, not even placeholders.
    if (!tPtr->flags.secure && tPtr->textLen > 0 && tPtr->font) {
        /* only what can show is drawn: up to the first character past the view */
        unsigned first = tPtr->firstVisible;
        unsigned b0 = byteOf(tPtr, first);
        unsigned last = first, b1 = b0;
        // The loop runs to the full width of the view, not to usableWidth, and includes a
        // character that only partly fits. Whatever spills into the edge is covered by the border,
        // which is drawn later.
        for (int x = x0; last < tPtr->textLen && x < (int)width; last++) {
            x += charWidth(tPtr, b1);
            b1 += sequenceLength((unsigned char)tPtr->text[b1]);
        }
        GC gc = screen->drawStringGC;
        KVColor *color = tPtr->flags.enabled ? screen->black : screen->darkGray;
        // This GC belongs to the screen, not to the field, so its foreground is set before drawing
        // and put back to black after it.
        XSetForeground(display, gc, KVColorPixel(color));
        KVDrawString(screen, d, gc, tPtr->font, x0, y0, tPtr->text + b0, (int)(b1 - b0));
        if (hasSelection(tPtr)) {
            unsigned s0 = selectionStart(tPtr), s1 = selectionEnd(tPtr);
            // The selection is cut to the characters drawn: with 5 to 20 drawn, a selection of 2
            // to 30 becomes 5 to 20. One wholly outside ends up with s0 not below s1 and is
            // skipped.
            if (s0 < first)
                s0 = first;
            if (s1 > last)
                s1 = last;
            if (s0 < s1) {
                int sx = x0 + rangeWidth(tPtr, first, s0);
                int sw = rangeWidth(tPtr, s0, s1);
                unsigned sb = byteOf(tPtr, s0), se = byteOf(tPtr, s1);
                // The gray rectangle covers the characters drawn before, so the selected part is
                // drawn a second time on top of it.
                XFillRectangle(display, d, KVColorGC(screen->gray), sx, y0, (unsigned)sw,
                               KVFontHeight(tPtr->font));
                KVDrawString(screen, d, gc, tPtr->font, sx, y0, tPtr->text + sb, (int)(se - sb));
            }
        }
        XSetForeground(display, gc, KVColorPixel(screen->black));
    }

    // The cursor shows only where typing would have an effect. Its x is measured from
    // firstVisible, so the scroll position must be settled before painting.
    if (tPtr->flags.enabled && tPtr->flags.focused && tPtr->flags.editable) {
        int x = x0 + rangeWidth(tPtr, tPtr->firstVisible, tPtr->cursorPosition);
        XDrawLine(display, d, screen->xorGC, x, y0, x, (int)height - y0 - 1);
    }

    // Two nested one-pixel frames, dark at the top and left, light at the bottom and right, make
    // the field look sunken. The order matters at the corners: the white lines come after the dark
    // ones and win the pixels they share.
    if (tPtr->flags.bordered) {
        int w = (int)width - 1, h = (int)height - 1;
        GC dark = KVColorGC(screen->darkGray);
        XDrawLine(display, d, dark, 0, 0, w, 0);
        XDrawLine(display, d, dark, 0, 0, 0, h);
        XDrawLine(display, d, dark, 1, 1, w - 1, 1);
        XDrawLine(display, d, dark, 1, 1, 1, h - 1);
        GC light = KVColorGC(screen->white);
        XDrawLine(display, d, light, 0, h, w, h);
        XDrawLine(display, d, light, w, 0, w, h);
        GC gray = KVColorGC(screen->gray);
        XDrawLine(display, d, gray, 1, h - 1, w - 1, h - 1);
        XDrawLine(display, d, gray, w - 1, 1, w - 1, h - 1);
    }

    XCopyArea(display, d, view->window, screen->copyGC, 0, 0, width, height, 0, 0);
    XFreePixmap(display, d);
}

/* ---- editing ---- */

void postChange(KVTextField *tPtr)
{
    // Reached from handleKey and insertPasted only. KVSetTextFieldText and KVInsertTextFieldText
    // change the text without this notification.
    KVPostNotificationName(KVTextDidChangeNotification, tPtr, nullptr);
}

// The movement code travels as the pointer value itself, not as an address, so an observer has to
// cast it back to an integer and never follow it.
void postEnd(KVTextField *tPtr, int movement)
{
    KVPostNotificationName(KVTextDidEndEditingNotification, tPtr, (void *)(intptr_t)movement);
}

/* Removes the characters from..to (to excluded). */
void deleteRange(KVTextField *tPtr, unsigned from, unsigned to)
{
    if (to > tPtr->textLen)
        to = tPtr->textLen;
    if (from >= to)
        return;
    unsigned b0 = byteOf(tPtr, from), b1 = byteOf(tPtr, to);
    // The extra byte carries the terminating NUL along. The buffer keeps its size, leaving room
    // for later typing.
    memmove(tPtr->text + b0, tPtr->text + b1, tPtr->byteLen - b1 + 1);
    tPtr->byteLen -= b1 - b0;
    tPtr->textLen -= to - from;
    forgetOffsets(tPtr);
    unsigned count = to - from;
    // The three indexes below follow one rule: at or past the end they shift, inside the range
    // they fall to its start, before it they stay. After deleting 3 to 6, index 8 becomes 5, 4
    // becomes 3 and 2 is unchanged. None can point past the text afterwards.
    if (tPtr->cursorPosition >= to)
        tPtr->cursorPosition -= count;
    else if (tPtr->cursorPosition > from)
        tPtr->cursorPosition = from;
    if (tPtr->selectionAnchor >= to)
        tPtr->selectionAnchor -= count;
    else if (tPtr->selectionAnchor > from)
        tPtr->selectionAnchor = from;
    if (tPtr->firstVisible >= to)
        tPtr->firstVisible -= count;
    else if (tPtr->firstVisible > from)
        tPtr->firstVisible = from;
}

/* Inserts clean text at a character index; the cursor moves past it when
 * it stood there or after. */
void insertClean(KVTextField *tPtr, unsigned at, const char *text, size_t bytes, unsigned chars)
{
    // Expects output of cleanText with its matching counts, since neither the bytes nor the number
    // of characters is checked again.
    if (chars == 0)
        return;
    if (at > tPtr->textLen)
        at = tPtr->textLen;
    size_t need = tPtr->byteLen + bytes + 1;
    // The size needed includes the NUL. A new field has a buffer of 2, so the first ASCII letter
    // fits; the second needs 3 and the buffer grows to 3 + 8 + 1 = 12.
    if (need > tPtr->bufferSize) {
        /* half as much again besides: typing into a long text stays linear */
        size_t size = need + 8 + tPtr->bufferSize / 2;
        tPtr->text = (char *)wrealloc(tPtr->text, size);
        tPtr->bufferSize = (unsigned)size;
    }
    // Looked up after a possible reallocation and before the lengths change, while the index still
    // describes the old text.
    unsigned b = byteOf(tPtr, at);
    memmove(tPtr->text + b + bytes, tPtr->text + b, tPtr->byteLen - b + 1);
    memcpy(tPtr->text + b, text, bytes);
    tPtr->byteLen += (unsigned)bytes;
    tPtr->textLen += chars;
    forgetOffsets(tPtr);
    // An anchor exactly at the insertion point stays while the cursor moves on: with both at 3,
    // two new characters leave anchor 3 and cursor 5. typeText then collapses that span.
    if (tPtr->cursorPosition >= at)
        tPtr->cursorPosition += chars;
    if (tPtr->selectionAnchor > at)
        tPtr->selectionAnchor += chars;
}

/* Replaces the selection (if any) with text given in bytes, at the cursor. */
bool typeText(KVTextField *tPtr, const char *text, size_t length, bool latin1)
{
    size_t bytes;
    unsigned chars;
    // The clean copy is made before the selection is deleted, so the source is no longer needed
    // once the buffer starts to change.
    char *clean = cleanText(text, length, latin1, &bytes, &chars);
    bool changed = false;
    if (hasSelection(tPtr)) {
        deleteRange(tPtr, selectionStart(tPtr), selectionEnd(tPtr));
        changed = true;
    }
    // Keeps the byte length within what an int holds, as the measuring and drawing calls take
    // their lengths as int. Text that would pass this is left out, but the deletion of the
    // selection stands.
    if (chars > 0 && tPtr->byteLen + bytes < 0x7FFFFFF0u) {
        insertClean(tPtr, tPtr->cursorPosition, clean, bytes, chars);
        changed = true;
    }
    free(clean);
    tPtr->selectionAnchor = tPtr->cursorPosition;
    if (changed) {
        // Without new characters only a deletion happened, so text hidden on the left may move
        // back into view. After an insertion it is enough to keep the cursor visible.
        if (chars == 0)
            fillAfterDelete(tPtr);
        else
            showCursor(tPtr);
    }
    return changed;
}

/* ---- pasting ---- */

bool waitForEvent(Display *display, Window window, int type, XEvent *event, int timeoutMs)
{
    uint32_t start = W_CurrentMillis();
    for (;;) {
        // Only events of the wanted type and window leave the queue; keys and clicks that arrive
        // meanwhile stay there for the main loop. When nothing is found Xlib also flushes its
        // output, so a request just made is sent before poll sleeps.
        if (XCheckTypedWindowEvent(display, window, type, event))
            return true;
        // The rest is computed anew on each round, so a stream of unrelated events cannot stretch
        // the wait beyond timeoutMs.
        int left = timeoutMs - (int)(W_CurrentMillis() - start);
        if (left <= 0)
            return false;
        struct pollfd pfd = {ConnectionNumber(display), POLLIN, 0};
        poll(&pfd, 1, left);
        // Moves the arrived bytes into Xlib's queue, where the check at the top of the loop can
        // find them.
        if (pfd.revents & POLLIN)
            XEventsQueued(display, QueuedAfterReading);
    }
}

/* Appends the whole of the property to *data (grown as needed), deleting it. */
bool readProperty(Display *display, Window window, Atom property, char **data, size_t *size,
                  Atom *typeOut, size_t *pieceOut)
{
    // Property offsets and lengths count units of four bytes, so each round asks for up to 1 << 18
    // units, or 1 MiB.
    long offset = 0;
    *pieceOut = 0;
    for (;;) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *bytes = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 18, False, AnyPropertyType,
                               &type, &format, &items, &after, &bytes) != Success)
            return false;
        *typeOut = type;
        // The size as the server counts it, which is what the offset below advances by.
        size_t n = format == 8 ? items : format == 16 ? items * 2 : items * 4;
        *pieceOut += n;
        // Past the limit the data is still read but no longer kept, so the property is consumed to
        // its end and *pieceOut tells its true size. An INCR transfer needs that to recognise the
        // empty last piece.
        if (type != None && *size < PasteLimit) {
            // One byte more than needed is allocated, room for the NUL that fetchSelection adds.
            size_t keep = n < PasteLimit - *size ? n : PasteLimit - *size;
            *data = (char *)wrealloc(*data, *size + keep + 1);
            memcpy(*data + *size, bytes, keep);
            *size += keep;
        }
        if (bytes)
            XFree(bytes);
        if (after == 0 || n == 0)
            break;
        // A full round of 1048576 bytes moves the offset on by 262144 units.
        offset += (long)(n / 4);
    }
    // Deleting the property is also the signal for an INCR owner to send its next piece.
    XDeleteProperty(display, window, property);
    return true;
}

/* Asks the owner of a selection for its text as target; a new block (NUL
 * added) or null when no text came. */
char *fetchSelection(KVTextField *tPtr, Atom selection, Atom target, Time time, size_t *size)
{
    Display *display = tPtr->view->screen->display;
    Window window = tPtr->view->window;
    Atom property = XInternAtom(display, "_OSTREL_PASTE", False);
    Atom incr = XInternAtom(display, "INCR", False);
    // Clears what an earlier paste may have left, so that the value read later comes from this
    // request.
    XDeleteProperty(display, window, property);
    XConvertSelection(display, selection, target, property, window, time);
    XEvent event;
    // A refusal arrives as a SelectionNotify without a property and ends the same way as no answer
    // in time.
    if (!waitForEvent(display, window, SelectionNotify, &event, PasteWaitMs) ||
        event.xselection.property == None)
        return nullptr;
    char *data = nullptr;
    *size = 0;
    Atom type = None;
    size_t piece = 0;
    // Type None means the property does not exist, which is different from an empty one: that
    // counts as an answer.
    if (!readProperty(display, window, property, &data, size, &type, &piece) || type == None) {
        free(data);
        return nullptr;
    }
    if (type == incr) {
        /* the owner sends it in pieces, each after we delete the last one;
         * an empty piece ends it */
        free(data);
        data = nullptr;
        *size = 0;
        // The queue first holds the notice of the INCR property being set, which must not be taken
        // for a piece. The sequence acted on is our deletion, a new value, our deletion, and so
        // on, hence the flag is cleared with each value taken.
        bool deleted = false; /* a new value counts only after our deletion */
        while (waitForEvent(display, window, PropertyNotify, &event, PasteWaitMs)) {
            if (event.xproperty.atom != property)
                continue;
            if (event.xproperty.state == PropertyDelete) {
                deleted = true;
                continue;
            }
            if (!deleted)
                continue;
            deleted = false;
            // Ends on a failed read, on the empty last piece or at the size limit. A timeout ends
            // the loop as well, and in each case the pieces gathered so far are returned.
            if (!readProperty(display, window, property, &data, size, &type, &piece) ||
                piece == 0 || *size >= PasteLimit)
                break;
        }
    }
    // An empty selection still gives a block, so that takeSelection does not mistake it for a
    // missing answer and ask again for STRING.
    if (!data)
        data = (char *)wmalloc(1);
    data[*size] = 0;
    return data;
}

/* The selected text of a field in this program that owns selection, so
 * that a paste from it needs no round trip to ourselves (which would wait
 * for an answer that only this loop could give). Null when the owner is
 * elsewhere or has nothing selected. */
char *localSelection(KVTextField *tPtr, Atom selection, size_t *size)
{
    Display *display = tPtr->view->screen->display;
    Window owner = XGetSelectionOwner(display, selection);
    if (owner == None)
        return nullptr;
    KVView *view = W_GetViewForXWindow(display, owner);
    if (!view || !view->self || W_CLASS(view->self) != KVC_TextField)
        return nullptr;
    KVTextField *from = (KVTextField *)view->self;
    // The window may still be the owner while nothing is selected, so the flag, the secure state
    // and the selection are each tested. The field found may be tPtr itself.
    if (!from->flags.ownsPrimary || from->flags.secure || !hasSelection(from))
        return nullptr;
    unsigned b0 = byteOf(from, selectionStart(from)), b1 = byteOf(from, selectionEnd(from));
    *size = b1 - b0;
    // A copy, because inserting it can delete from or reallocate the very buffer it came from.
    char *data = (char *)wmalloc(*size + 1);
    memcpy(data, from->text + b0, *size);
    data[*size] = 0;
    return data;
}

/* The text of a selection: a new block, or null. */
char *takeSelection(KVTextField *tPtr, Atom selection, Time time, size_t *size, bool *latin1)
{
    Display *display = tPtr->view->screen->display;
    *size = 0;
    *latin1 = false;
    // The order goes from cheap and exact to costly and lossy: a field of this program, then
    // UTF-8, then Latin-1. Each of the two requests can wait up to PasteWaitMs, so a silent owner
    // can hold the program for about two seconds. *latin1 means something only when data is not
    // null.
    char *data = selection == XA_PRIMARY ? localSelection(tPtr, selection, size) : nullptr;
    if (!data)
        data =
            fetchSelection(tPtr, selection, XInternAtom(display, "UTF8_STRING", False), time, size);
    if (!data) {
        data = fetchSelection(tPtr, selection, XA_STRING, time, size);
        *latin1 = true;
    }
    return data;
}

// Takes over data and frees it whether or not the text changed; null is accepted and does nothing.
// The field is painted before the notification goes out.
void insertPasted(KVTextField *tPtr, char *data, size_t size, bool latin1)
{
    if (!data)
        return;
    if (typeText(tPtr, data, size, latin1)) {
        paintTextField(tPtr);
        postChange(tPtr);
    }
    free(data);
}

void paste(KVTextField *tPtr, Atom selection, Time time)
{
    size_t size;
    bool latin1;
    char *data = takeSelection(tPtr, selection, time, &size, &latin1);
    insertPasted(tPtr, data, size, latin1);
}

/* ---- owning PRIMARY ---- */

/* Makes a field's fresh selection the PRIMARY selection, so that other
 * programs paste it. Secure fields never give their text away. */
void claimPrimary(KVTextField *tPtr, Time time)
{
    KVView *view = tPtr->view;
    // A secure field or an empty selection leaves the present owner alone, and without a window
    // there is nothing to own the selection with.
    if (!hasSelection(tPtr) || tPtr->flags.secure || !view->window)
        return;
    Display *display = view->screen->display;
    XSetSelectionOwner(display, XA_PRIMARY, view->window, time);
    // Setting the owner reports no failure, and the server ignores a claim with an outdated time.
    // Asking back is the only way to know whether it took effect.
    tPtr->flags.ownsPrimary = XGetSelectionOwner(display, XA_PRIMARY) == view->window;
}

/* Answers another program's request for the PRIMARY text: UTF8_STRING,
 * STRING (Latin-1, other characters as '?') or the list of TARGETS. */
void answerSelectionRequest(KVTextField *tPtr, XSelectionRequestEvent *request)
{
    Display *display = request->display;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    /* clients of old conventions name no property: the target is used */
    Atom property = request->property != None ? request->property : request->target;
    bool answered = false;
    if (request->selection == XA_PRIMARY && tPtr->flags.ownsPrimary && !tPtr->flags.secure &&
        hasSelection(tPtr)) {
        unsigned b0 = byteOf(tPtr, selectionStart(tPtr)), b1 = byteOf(tPtr, selectionEnd(tPtr));
        /* what one request can carry, less room for its header */
        long units = XExtendedMaxRequestSize(display);
        // The extended size is 0 when the server lacks big requests. Both sizes count units of
        // four bytes: 65535 units give a limit of 262076 bytes.
        if (units == 0)
            units = XMaxRequestSize(display);
        size_t limit = (size_t)units * 4 - 64;
        if (request->target == targets) {
            Atom list[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)list, 3);
            // A text over the limit takes none of the branches, leaves answered false and is
            // refused below.
            answered = true;
        } else if (request->target == utf8 && b1 - b0 <= limit) {
            XChangeProperty(display, request->requestor, property, utf8, 8, PropModeReplace,
                            (const unsigned char *)tPtr->text + b0, (int)(b1 - b0));
            answered = true;
        } else if (request->target == XA_STRING &&
                   selectionEnd(tPtr) - selectionStart(tPtr) <= limit) {
            std::string latin1;
            const unsigned char *s = (const unsigned char *)tPtr->text;
            for (unsigned b = b0; b < b1;) {
                unsigned code = '?';
                unsigned used = decode(s + b, b1 - b, &code);
                if (used == 0)
                    used = 1;
                // Characters above 0xFF have no Latin-1 form. The text é€ takes five bytes in the
                // field and goes out as the two bytes E9 3F.
                latin1 += code <= 0xFF ? (char)code : '?';
                b += used;
            }
            XChangeProperty(display, request->requestor, property, XA_STRING, 8, PropModeReplace,
                            (const unsigned char *)latin1.data(), (int)latin1.size());
            answered = true;
        }
    }
    // A reply goes out even for a refusal, with property None, so that the requestor need not wait
    // for a timeout. It comes after the property is written, because the requestor reads it on
    // receiving this event. Selection, target and time are echoed so that it can match the answer
    // to its request.
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.property = answered ? property : None;
    reply.xselection.time = request->time;
    XSendEvent(display, request->requestor, False, 0, &reply);
}

/* ---- events ---- */

/* The input method that turns keys into UTF-8 whatever the locale; one
 * for the display, opened on the first key and forgotten when the display
 * is closed (a later display may come at the same address). */
XIM inputMethod;
Display *inputMethodDisplay;

/* Called as the display's extension data is freed by XCloseDisplay. */
int forgetInputMethod(XExtData *)
{
    inputMethod = nullptr;
    inputMethodDisplay = nullptr;
    return 0;
}

// Each field keeps its own context, created on first use and destroyed with the field. A failed
// creation leaves the member null, and the next call tries again; until then handleKey works with
// XLookupString.
XIC inputContextOf(KVTextField *tPtr)
{
    Display *display = tPtr->view->screen->display;
    if (tPtr->inputContext)
        return (XIC)tPtr->inputContext;
    // The display is recorded even when no input method opens, so the attempt is not repeated on
    // each key.
    if (inputMethodDisplay != display) {
        inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
        inputMethodDisplay = display;
        // Allocated with the C allocator because Xlib frees the entry itself when it closes the
        // display.
        XExtData *mark = (XExtData *)calloc(1, sizeof(XExtData));
        if (mark) {
            XEDataObject object;
            object.display = display;
            mark->number = XAllocID(display) & 0x7FFFFFFF;
            mark->free_private = forgetInputMethod;
            XAddToExtensionList(XEHeadOfExtensionList(object), mark);
        }
    }
    if (!inputMethod)
        return nullptr;
    // This style asks the input method for neither preedit nor status drawing, so the field has
    // nothing to display for it.
    XIC context =
        XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                  tPtr->view->window, XNFocusWindow, tPtr->view->window, nullptr);
    tPtr->inputContext = context;
    return context;
}

/* The text a key gives, in UTF-8 (count bytes at out, which holds 64). */
int keyText(KeySym keysym, const char *looked, int count, char *out, bool *latin1)
{
    // Used when the text did not come through an input context. Printable Latin-1 keysyms equal
    // their code points, and Unicode keysyms carry theirs above 0x1000000: 0x10020AC gives U+20AC,
    // written as E2 82 AC.
    unsigned code = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        code = (unsigned)keysym;
    else if (keysym >= 0x1000100 && keysym <= 0x110FFFF)
        code = (unsigned)(keysym - 0x1000000);
    if (code) {
        *latin1 = false;
        return (int)encode(code, out);
    }
    /* XLookupString gives Latin-1 */
    *latin1 = true;
    // Other keysyms pass on the bytes of the lookup unchanged; handleKey limits these to 63, so
    // they fit in out.
    memcpy(out, looked, (size_t)count);
    return count;
}

// Clamping at the end lets callers pass the cursor plus one without a test. With extend the anchor
// stays and the selection grows or shrinks. Scrolling and painting are left to the caller.
void moveCursor(KVTextField *tPtr, unsigned position, bool extend)
{
    if (position > tPtr->textLen)
        position = tPtr->textLen;
    tPtr->cursorPosition = position;
    if (!extend)
        tPtr->selectionAnchor = position;
}

void handleKey(KVTextField *tPtr, XEvent *event)
{
    char looked[64];
    KeySym keysym = NoSymbol;
    int count = 0;
    bool utf8 = false;
    XIC context = inputContextOf(tPtr);
    if (context) {
        // The status tells which of the two results is valid, text or keysym; the other one is
        // reset so that it cannot trigger an action or be typed.
        Status status = 0;
        count = Xutf8LookupString(context, &event->xkey, looked, 63, &keysym, &status);
        if (status != XLookupChars && status != XLookupBoth)
            count = 0;
        if (status != XLookupKeySym && status != XLookupBoth)
            keysym = NoSymbol;
        utf8 = true;
        // Composed text longer than the buffer is given up for the plain lookup, whose bytes are
        // Latin-1 and so need keyText.
        if (status == XBufferOverflow) {
            count = XLookupString(&event->xkey, looked, 63, &keysym, nullptr);
            utf8 = false;
        }
    } else {
        count = XLookupString(&event->xkey, looked, 63, &keysym, nullptr);
    }
    if (count < 0)
        count = 0;
    // The lookups were given 63 of the 64 bytes, which leaves room for this NUL.
    looked[count] = 0;
    bool shift = event->xkey.state & ShiftMask;
    bool control = event->xkey.state & ControlMask;

    // The underscore is needed because X.h defines None as a macro.
    enum { None_, Left, Right, Home, End, Back, Del, Return, Tab, PasteKey } action = None_;
    switch (keysym) {
    case XK_Left:
    case XK_KP_Left:
        action = Left;
        break;
    case XK_Right:
    case XK_KP_Right:
        action = Right;
        break;
    case XK_Home:
    case XK_KP_Home:
        action = Home;
        break;
    case XK_End:
    case XK_KP_End:
        action = End;
        break;
    case XK_BackSpace:
        action = Back;
        break;
    case XK_Delete:
    case XK_KP_Delete:
        action = Del;
        break;
    case XK_Return:
    case XK_KP_Enter:
        action = Return;
        break;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        action = Tab;
        break;
    default:
        // These letters act only with Control held. Other Control combinations keep None_ and are
        // barred from typing further down.
        if (control) {
            switch (keysym) {
            case XK_b:
                action = Left;
                break;
            case XK_f:
                action = Right;
                break;
            case XK_a:
                action = Home;
                break;
            case XK_e:
                action = End;
                break;
            case XK_h:
                action = Back;
                break;
            case XK_d:
                action = Del;
                break;
            case XK_v:
                action = PasteKey;
                break;
            default:
                break;
            }
        }
        break;
    }

    bool changed = false, moved = true;
    switch (action) {
    case Left:
        // Without Shift an existing selection collapses to its near end instead of moving one
        // further: with 3 to 7 selected, Left goes to 3 and Right to 7.
        if (hasSelection(tPtr) && !shift)
            moveCursor(tPtr, selectionStart(tPtr), false);
        else if (tPtr->cursorPosition > 0)
            moveCursor(tPtr, tPtr->cursorPosition - 1, shift);
        else
            moveCursor(tPtr, 0, shift);
        if (tPtr->cursorPosition < tPtr->firstVisible)
            tPtr->firstVisible = tPtr->cursorPosition;
        break;
    case Right:
        if (hasSelection(tPtr) && !shift)
            moveCursor(tPtr, selectionEnd(tPtr), false);
        else
            moveCursor(tPtr, tPtr->cursorPosition + 1, shift);
        showCursor(tPtr);
        break;
    case Home:
        moveCursor(tPtr, 0, shift);
        tPtr->firstVisible = 0;
        break;
    case End:
        moveCursor(tPtr, tPtr->textLen, shift);
        // The strict fit keeps the text narrower than the usable width, so the cursor after the
        // last character still lies inside it.
        tPtr->firstVisible = fitBackward(tPtr, tPtr->textLen, tPtr->usableWidth, true);
        break;
    case Back:
    case Del:
        if (!tPtr->flags.editable)
            break;
        // With a selection both keys do the same and remove it; only without one does the
        // direction matter.
        if (hasSelection(tPtr)) {
            deleteRange(tPtr, selectionStart(tPtr), selectionEnd(tPtr));
            changed = true;
        } else if (action == Back && tPtr->cursorPosition > 0) {
            deleteRange(tPtr, tPtr->cursorPosition - 1, tPtr->cursorPosition);
            changed = true;
        } else if (action == Del && tPtr->cursorPosition < tPtr->textLen) {
            deleteRange(tPtr, tPtr->cursorPosition, tPtr->cursorPosition + 1);
            changed = true;
        }
        tPtr->selectionAnchor = tPtr->cursorPosition;
        if (changed)
            fillAfterDelete(tPtr);
        break;
    case Return:
        // Return and Tab leave the text and the focus alone. They only report the movement, and
        // what follows is up to the observers.
        postEnd(tPtr, KVReturnTextMovement);
        return;
    case Tab:
        // Shift with Tab may arrive either as a plain Tab with the modifier or as its own keysym,
        // so both are tested.
        postEnd(tPtr,
                shift || keysym == XK_ISO_Left_Tab ? KVBacktabTextMovement : KVTabTextMovement);
        return;
    case PasteKey:
        // paste paints and notifies by itself, hence the return that skips the common ending.
        if (tPtr->flags.editable)
            paste(tPtr, XInternAtom(tPtr->view->screen->display, "CLIPBOARD", False),
                  event->xkey.time);
        return;
    case None_:
        moved = false;
        if (tPtr->flags.editable && count > 0 && !control) {
            if (utf8) {
                changed = typeText(tPtr, looked, (size_t)count, false);
            } else {
                char text[64];
                bool latin1;
                int n = keyText(keysym, looked, count, text, &latin1);
                changed = typeText(tPtr, text, (size_t)n, latin1);
            }
        }
        break;
    }
    // Painting comes before the notification, so an observer that reacts to it finds the field
    // already up to date.
    if (changed || moved)
        paintTextField(tPtr);
    // moved is also set for the deleting keys, but claimPrimary does nothing without a selection.
    if (moved && shift)
        claimPrimary(tPtr, event->xkey.time);
    if (changed)
        postChange(tPtr);
}

void handleButton(KVTextField *tPtr, XEvent *event)
{
    if (!tPtr->flags.enabled)
        return;
    if (event->type == ButtonPress) {
        unsigned button = event->xbutton.button;
        // A press of another button between two clicks keeps them from counting as a double click.
        if (button != Button1 && button != Button2) {
            tPtr->flags.lastPressFirstButton = 0;
            return;
        }
        /* a double click is two presses of the first button */
        bool doubleClick =
            button == Button1 && tPtr->flags.lastPressFirstButton && KVIsDoubleClick(event);
        // Updated only after the test above, which needs the value left by the previous press.
        tPtr->flags.lastPressFirstButton = button == Button1;
        if (!tPtr->flags.focused)
            KVSetFocusToWidget(tPtr);
        unsigned position = positionAt(tPtr, event->xbutton.x);
        if (button == Button2) {
            /* taken first: the click may collapse the very text it pastes */
            size_t size = 0;
            bool latin1 = false;
            char *data = tPtr->flags.editable
                             ? takeSelection(tPtr, XA_PRIMARY, event->xbutton.time, &size, &latin1)
                             : nullptr;
            // The cursor moves even in a read-only field, where data is null and nothing is
            // inserted. The paint below shows the new position in that case too.
            moveCursor(tPtr, position, false);
            insertPasted(tPtr, data, size, latin1);
            paintTextField(tPtr);
            return;
        }
        if (doubleClick && tPtr->textLen > 0) {
            /* the word under the pointer: the run of non-blanks around it */
            unsigned start = position, end = position;
            // Comparing one byte is enough: no byte of a longer sequence equals a space, and
            // cleanText has turned tabs and newlines into spaces. In "foo bar" a double click at
            // position 5 selects 4 to 7.
            while (start > 0 && tPtr->text[byteOf(tPtr, start - 1)] != ' ')
                start--;
            while (end < tPtr->textLen && tPtr->text[byteOf(tPtr, end)] != ' ')
                end++;
            tPtr->selectionAnchor = start;
            tPtr->cursorPosition = end;
        } else {
            moveCursor(tPtr, position, event->xbutton.state & ShiftMask);
        }
        // Motion counts as a drag from here until the button is released or the focus is lost.
        tPtr->flags.selecting = 1;
        showCursor(tPtr);
        paintTextField(tPtr);
    } else if (event->type == ButtonRelease) {
        // PRIMARY is claimed once at the end of the drag, not at each step of it.
        if (event->xbutton.button == Button1 && tPtr->flags.selecting) {
            tPtr->flags.selecting = 0;
            claimPrimary(tPtr, event->xbutton.time);
        }
    } else if (event->type == MotionNotify && tPtr->flags.selecting) {
        int x = event->xmotion.x;
        unsigned position;
        // Beyond either edge each motion event moves the cursor by one character into the hidden
        // text, and showCursor then scrolls it into view.
        if (x >= tPtr->offsetWidth + tPtr->usableWidth && tPtr->cursorPosition < tPtr->textLen)
            position = tPtr->cursorPosition + 1; /* dragged past the right: scroll on */
        else if (x < tPtr->offsetWidth && tPtr->firstVisible > 0)
            position = tPtr->firstVisible - 1;
        else
            position = positionAt(tPtr, x);
        // Small movements within the same character change nothing and cost no repaint.
        if (position == tPtr->cursorPosition)
            return;
        moveCursor(tPtr, position, true);
        showCursor(tPtr);
        paintTextField(tPtr);
    }
}

void handleEvents(XEvent *event, void *data)
{
    KVTextField *tPtr = (KVTextField *)data;
    switch (event->type) {
    case Expose:
        // A nonzero count means more Expose events follow. As painting covers the whole field,
        // only the last one needs it.
        if (event->xexpose.count == 0)
            paintTextField(tPtr);
        break;
    case FocusIn:
        /* the input method composes only for a context that has the focus */
        if (XIC context = inputContextOf(tPtr))
            XSetICFocus(context);
        tPtr->flags.focused = 1;
        tPtr->flags.notIllegalMovement = 0;
        paintTextField(tPtr);
        KVPostNotificationName(KVTextDidBeginEditingNotification, tPtr, nullptr);
        break;
    case FocusOut:
        if (tPtr->inputContext)
            XUnsetICFocus((XIC)tPtr->inputContext);
        tPtr->flags.focused = 0;
        // Losing the focus also ends a drag, so later motion no longer changes the selection.
        tPtr->flags.selecting = 0;
        paintTextField(tPtr);
        // While this flag is set, leaving the field posts no end notification; gaining the focus
        // clears it.
        if (!tPtr->flags.notIllegalMovement)
            postEnd(tPtr, KVOtherTextMovement);
        break;
    case SelectionRequest:
        answerSelectionRequest(tPtr, &event->xselectionrequest);
        break;
    case SelectionClear:
        /* another program's selection is the one now: ours goes */
        if (event->xselectionclear.selection == XA_PRIMARY && tPtr->flags.ownsPrimary) {
            // The flag is cleared first, so requests that still arrive are refused. The cursor
            // keeps its place and only the highlight goes.
            tPtr->flags.ownsPrimary = 0;
            tPtr->selectionAnchor = tPtr->cursorPosition;
            paintTextField(tPtr);
        }
        break;
    case DestroyNotify:
        // The context, the font reference, the text and the field itself are released here, so no
        // pointer to the field may be used after this event. The input method is shared and stays
        // open.
        if (tPtr->inputContext)
            XDestroyIC((XIC)tPtr->inputContext);
        if (tPtr->font)
            KVReleaseFont(tPtr->font);
        free(tPtr->text);
        free(tPtr);
        break;
    default:
        break;
    }
}

void handleActionEvents(XEvent *event, void *data)
{
    KVTextField *tPtr = (KVTextField *)data;
    switch (event->type) {
    case KeyPress:
        // Keys are filtered for a disabled field here, while handleButton makes the same test
        // itself.
        if (tPtr->flags.enabled)
            handleKey(tPtr, event);
        break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
        handleButton(tPtr, event);
        break;
    default:
        break;
    }
}

// Must run after each change of size or font, since painting, scrolling and hit testing all use
// these two values. A height of 20 with a font of 14 gives an inset of 3, and a width of 60 then
// leaves 54. A font taller than the field gives inset 0.
void updateMetrics(KVTextField *tPtr)
{
    int height = (int)tPtr->view->size.height;
    int fontHeight = tPtr->font ? (int)KVFontHeight(tPtr->font) : 0;
    tPtr->offsetWidth = (short)((height - fontHeight) / 2 > 0 ? (height - fontHeight) / 2 : 0);
    tPtr->usableWidth = (short)((int)tPtr->view->size.width - 2 * tPtr->offsetWidth);
}

void resizeTextField(KVWidget *widget, unsigned width, unsigned height)
{
    KVTextField *tPtr = (KVTextField *)widget;
    // The view is resized first because updateMetrics reads the new size from it.
    W_ResizeView(tPtr->view, width, height);
    updateMetrics(tPtr);
}

} // namespace

KVTextField *KVCreateTextField(KVWidget *parent)
{
    W_RegisterBuiltinViewClass(KVC_TextField, &textFieldProcedures);
    KVTextField *tPtr = (KVTextField *)wmalloc(sizeof(KVTextField));
    // All zero is a valid empty field: cursor, anchor, scroll position, lengths and cached offset
    // agree with one another, and no input context exists yet.
    memset(tPtr, 0, sizeof(*tPtr));
    tPtr->widgetClass = KVC_TextField;
    tPtr->view = W_CreateView(W_VIEW(parent));
    if (!tPtr->view) {
        free(tPtr);
        return nullptr;
    }
    tPtr->view->self = tPtr;
    KVScreen *screen = tPtr->view->screen;
    W_SetViewBackgroundColor(tPtr->view, screen->white);
    // Room for one ASCII character and the NUL; insertClean enlarges it from there.
    tPtr->bufferSize = 2;
    tPtr->text = (char *)wmalloc(tPtr->bufferSize);
    tPtr->text[0] = 0;
    tPtr->flags.bordered = 1;
    tPtr->flags.enabled = 1;
    tPtr->flags.editable = 1;
    // Without a font the field still works and stores text, but measures it as 0 and draws none of
    // it.
    KVFont *font = KVScreenNormalFont(screen);
    tPtr->font = font ? KVRetainFont(font) : nullptr;
    W_ResizeView(tPtr->view, 60, 20);
    updateMetrics(tPtr);
    // Two handlers share the field as their data: this one follows the state of the window and the
    // selections, the next one the user's input.
    KVCreateEventHandler(tPtr->view,
                         ExposureMask | StructureNotifyMask | FocusChangeMask | KVSelectionMask,
                         handleEvents, tPtr);
    KVCreateEventHandler(tPtr->view,
                         KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                             EnterWindowMask | LeaveWindowMask,
                         handleActionEvents, tPtr);
    return tPtr;
}

void KVSetTextFieldText(KVTextField *tPtr, const char *text)
{
    CHECK_CLASS(tPtr);
    size_t bytes = 0;
    unsigned chars = 0;
    // Null is treated as the empty text.
    char *clean = cleanText(text ? text : "", text ? strlen(text) : 0, false, &bytes, &chars);
    free(tPtr->text);
    tPtr->text = clean;
    // Has to equal the size cleanText allocated, three bytes for each byte given plus the NUL,
    // because insertClean trusts it when deciding whether to grow. For "abc" that is 10.
    tPtr->bufferSize = (unsigned)((text ? strlen(text) * 3 : 0) + 1);
    tPtr->byteLen = (unsigned)bytes;
    tPtr->textLen = chars;
    forgetOffsets(tPtr);
    // The cursor stays where it was if the new text is long enough. The selection is dropped, and
    // a scroll position past the end restarts at 0 before showCursor corrects it.
    if (tPtr->cursorPosition > chars)
        tPtr->cursorPosition = chars;
    tPtr->selectionAnchor = tPtr->cursorPosition;
    if (tPtr->firstVisible > chars)
        tPtr->firstVisible = 0;
    showCursor(tPtr);
    if (tPtr->view->flags.realized)
        paintTextField(tPtr);
}

char *KVGetTextFieldText(KVTextField *tPtr)
{
    CHECK_CLASS(tPtr);
    // Hands out what wstrdup makes and not the buffer itself, which later edits may move or free.
    return wstrdup(tPtr->text);
}

void KVInsertTextFieldText(KVTextField *tPtr, const char *text, int position)
{
    CHECK_CLASS(tPtr);
    if (!text)
        return;
    // A position of 0 or more moves the cursor there and drops the selection, so nothing is
    // replaced. A negative one inserts at the cursor and replaces the selection. The editable flag
    // is not consulted: it restricts the user's input, not this call.
    if (position >= 0) {
        moveCursor(tPtr, (unsigned)position, false);
    }
    if (typeText(tPtr, text, strlen(text), false) && tPtr->view->flags.realized)
        paintTextField(tPtr);
}

void KVSetTextFieldAlignment(KVTextField *tPtr, int alignment)
{
    CHECK_CLASS(tPtr);
    // Two bits of the value are kept, though painting does not consult them and starts at the left
    // inset in any case.
    tPtr->flags.alignment = (unsigned)alignment & 3;
    if (alignment != 0)
        wwarning("only left alignment is supported in textfields");
}

void KVSetTextFieldBordered(KVTextField *tPtr, bool bordered)
{
    CHECK_CLASS(tPtr);
    // The border takes no part in the metrics, so the text stays in place when it is switched.
    tPtr->flags.bordered = bordered;
    if (tPtr->view->flags.realized)
        paintTextField(tPtr);
}

void KVSetTextFieldSecure(KVTextField *tPtr, bool secure)
{
    CHECK_CLASS(tPtr);
    // Affects painting and the handing out of the selection; the text itself is kept, and
    // KVGetTextFieldText still returns it.
    tPtr->flags.secure = secure;
    if (tPtr->view->flags.realized)
        paintTextField(tPtr);
}

void KVSetTextFieldEnabled(KVTextField *tPtr, bool enabled)
{
    CHECK_CLASS(tPtr);
    // A disabled field ignores keys and mouse, shows its text in dark gray and has no cursor, but
    // the functions here can still change it.
    tPtr->flags.enabled = enabled;
    if (tPtr->view->flags.realized)
        paintTextField(tPtr);
}

void KVSetTextFieldFont(KVTextField *tPtr, KVFont *font)
{
    CHECK_CLASS(tPtr);
    // The new font is retained before the old one is released, so passing the font already in use
    // cannot drop its last reference in between. Null is accepted and leaves the field without a
    // font.
    if (font)
        KVRetainFont(font);
    if (tPtr->font)
        KVReleaseFont(tPtr->font);
    tPtr->font = font;
    // The widths depend on the font, so the inset comes first, then the scrolling that uses it,
    // then the paint.
    updateMetrics(tPtr);
    showCursor(tPtr);
    if (tPtr->view->flags.realized)
        paintTextField(tPtr);
}

int KVGetTextFieldCursorPosition(KVTextField *tPtr)
{
    CHECK_CLASS(tPtr);
    return (int)tPtr->cursorPosition;
}

void KVSetTextFieldCursorPosition(KVTextField *tPtr, int position)
{
    CHECK_CLASS(tPtr);
    // Negative positions become 0 and moveCursor caps large ones at the end. Any selection is
    // dropped.
    moveCursor(tPtr, position < 0 ? 0 : (unsigned)position, false);
    showCursor(tPtr);
    if (tPtr->view->flags.realized)
        paintTextField(tPtr);
}

void KVSelectTextFieldRange(KVTextField *tPtr, KVRange range)
{
    CHECK_CLASS(tPtr);
    unsigned start = range.position < 0 ? 0 : (unsigned)range.position;
    if (start > tPtr->textLen)
        start = tPtr->textLen;
    // A count of zero or less selects nothing and just places the cursor. In a text of 10
    // characters, position 4 with count 3 gives anchor 4 and cursor 7, while count 20 is cut to
    // the end at 10.
    unsigned end = range.count <= 0 ? start : start + (unsigned)range.count;
    if (end > tPtr->textLen)
        end = tPtr->textLen;
    tPtr->selectionAnchor = start;
    tPtr->cursorPosition = end;
    showCursor(tPtr);
    if (tPtr->view->flags.realized) {
        paintTextField(tPtr);
        /* not the time of the last event: another program may have taken
         * the selection since, and an older claim would be ignored */
        claimPrimary(tPtr, CurrentTime);
    }
}

KVRange KVGetTextFieldSelectedRange(KVTextField *tPtr)
{
    CHECK_CLASS(tPtr);
    KVRange range;
    // The order of anchor and cursor is lost here: the range starts at the lower one. Without a
    // selection the count is 0 and the position is the cursor.
    range.position = (int)selectionStart(tPtr);
    range.count = (int)(selectionEnd(tPtr) - selectionStart(tPtr));
    return range;
}

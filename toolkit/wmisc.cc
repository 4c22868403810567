/* The drawing every widget shares: reliefs around a rectangle, text broken
 * into lines and aligned in a width, and the paint of a view holding text
 * and an image (labels and buttons), done off-screen so that it never
 * flickers. Text is UTF-8: lines are broken between characters, never
 * inside one. */
#include "toolkit/ostrelP.h"

#include <string.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

/* The length in bytes of the UTF-8 character at text (at most left bytes).
 * A stray or cut byte counts as a character of its own, so that any text
 * moves forward. */
int charLength(const char *text, int left)
{
    unsigned char c = (unsigned char)text[0];
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (length > left)
        return 1;
    for (int i = 1; i < length; i++)
        if (((unsigned char)text[i] & 0xC0) != 0x80)
            return 1;
    return length;
}

/* The length in bytes of the first line of text (length bytes) in width
 * pixels; what follows the line is not part of it. Only the line itself is
 * looked at, so that a long text is broken in time linear in its length. */
int lineLength(KVFont *font, const char *text, int length, int width, bool wrap)
{
    if (!wrap) {
        const char *newline = (const char *)memchr(text, '\n', (size_t)length);
        return newline ? (int)(newline - text) : length;
    }

    /* The longest prefix that fits, counted in characters; a first
     * character wider than the width is taken all the same. The widths of
     * X fonts add up character by character. */
    int fit = 0, chars = 0, used = 0;
    while (fit < length && text[fit] != '\n') {
        int step = charLength(text + fit, length - fit);
        int next = used + KVWidthOfString(font, text + fit, step);
        if (chars > 0 && next > width)
            break;
        fit += step;
        used = next;
        chars++;
    }
    if (fit >= length || isBlank(text[fit]) || chars < 2)
        return fit; /* the whole line fits, or it breaks at a blank */
    for (int i = fit - 1; i > 0; i--)
        if (isBlank(text[i]))
            return i + 1;
    return fit; /* a word wider than the width is cut */
}

/* Where the next line starts after a line of lineLength bytes: one blank
 * or newline right after it is eaten. */
int skipAfterLine(const char *text, int length, int at)
{
    if (at < length && isBlank(text[at]))
        at++;
    return at;
}

} // namespace

void KVDrawRelief(KVScreen *screen, Drawable d, int x, int y, unsigned width, unsigned height,
                  int relief)
{
    Display *display = screen->display;
    int w = (int)width, h = (int)height;
    if (relief == KVRFlat || w <= 0 || h <= 0)
        return;
    if (relief == KVRSimple) {
        XDrawRectangle(display, d, screen->black->gc, x, y, width - 1, height - 1);
        return;
    }

    GC t1, t2, b1, b2;
    switch (relief) {
    case KVRRaised:
        t1 = screen->white->gc;
        t2 = nullptr;
        b1 = screen->black->gc;
        b2 = screen->darkGray->gc;
        break;
    case KVRSunken:
        t1 = screen->darkGray->gc;
        t2 = screen->black->gc;
        b1 = screen->white->gc;
        b2 = screen->gray->gc;
        break;
    case KVRGroove:
        t1 = screen->darkGray->gc;
        t2 = screen->white->gc;
        b1 = screen->white->gc;
        b2 = screen->darkGray->gc;
        break;
    case KVRRidge:
        t1 = screen->white->gc;
        t2 = screen->darkGray->gc;
        b1 = screen->darkGray->gc;
        b2 = screen->white->gc;
        break;
    default:
        return;
    }

    XDrawLine(display, d, t1, x, y, x + w - 1, y);
    if (t2 && w > 2)
        XDrawLine(display, d, t2, x + 1, y + 1, x + w - 3, y + 1);
    XDrawLine(display, d, t1, x, y, x, y + h - 1);
    if (t2 && h > 2)
        XDrawLine(display, d, t2, x + 1, y + 1, x + 1, y + h - 3);
    XDrawLine(display, d, b1, x, y + h - 1, x + w - 1, y + h - 1);
    if (w > 2)
        XDrawLine(display, d, b2, x + 1, y + h - 2, x + w - 2, y + h - 2);
    XDrawLine(display, d, b1, x + w - 1, y, x + w - 1, y + h - 1);
    if (h > 2)
        XDrawLine(display, d, b2, x + w - 2, y + 1, x + w - 2, y + h - 3);
}

int KVTextHeight(KVFont *font, const char *text, int width, bool wrap)
{
    if (!text)
        return 0;
    int length = (int)strlen(text);
    int lines = 0;
    int at = 0;
    while (at < length) {
        int line = lineLength(font, text + at, length - at, width, wrap);
        at = skipAfterLine(text, length, at + line);
        lines++;
    }
    return lines * (int)KVFontHeight(font);
}

void KVPaintText(KVView *view, Drawable d, KVFont *font, int x, int y, int width, int alignment,
                 KVColor *color, bool wrap, const char *text, int length)
{
    if (!text)
        return;
    KVScreen *screen = view->screen;
    /* What is drawn is the view's size: lines above its top are only
     * measured, and the first line below its bottom ends the painting, so
     * that a huge text costs no more than what shows. */
    int fontHeight = (int)KVFontHeight(font);
    int bottom = (int)view->size.height;
    int at = 0;
    while (at < length && y < bottom) {
        int line = lineLength(font, text + at, length - at, width, wrap);
        if (y + fontHeight <= 0) {
            at = skipAfterLine(text, length, at + line);
            y += fontHeight;
            continue;
        }
        int lineWidth = KVWidthOfString(font, text + at, line);
        int lineX;
        if (alignment == KVTALeft)
            lineX = x;
        else if (alignment == KVTARight)
            lineX = x + width - lineWidth;
        else
            lineX = x + (width - lineWidth) / 2;
        if (line > 0)
            KVDrawString(screen, d, KVColorGC(color), font, lineX, y, text + at, line);
        y += fontHeight;
        at = skipAfterLine(text, length, at + line);
    }
}

void KVPaintTextAndImage(KVView *view, bool wrap, KVColor *textColor, KVFont *font, int relief,
                         const char *text, int alignment, KVPixmap *image, int position,
                         KVColor *background, int offset)
{
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    int viewWidth = (int)view->size.width, viewHeight = (int)view->size.height;
    if (!view->flags.realized || viewWidth <= 0 || viewHeight <= 0)
        return;

    /* Made on the root, as every buffer of the toolkit: another client may
     * destroy the view's window before the news of it arrives, and then
     * only the copy into it fails, not every drawing into the buffer. */
    Pixmap buffer = XCreatePixmap(display, screen->rootWin, (unsigned)viewWidth,
                                  (unsigned)viewHeight, (unsigned)screen->depth);
    if (background) {
        XFillRectangle(display, buffer, KVColorGC(background), 0, 0, (unsigned)viewWidth,
                       (unsigned)viewHeight);
    } else {
        XSetForeground(display, screen->copyGC, view->attribs.background_pixel);
        XFillRectangle(display, buffer, screen->copyGC, 0, 0, (unsigned)viewWidth,
                       (unsigned)viewHeight);
    }

    int inset = relief == KVRFlat ? 0 : 2;
    int innerWidth = viewWidth - 2 * inset, innerHeight = viewHeight - 2 * inset;
    int boxX = inset, boxY = inset, boxWidth = innerWidth, boxHeight = innerHeight;

    if (image && position != KVIPNoImage) {
        int iw = image->width, ih = image->height;
        int ix, iy;
        switch (position) {
        case KVIPImageLeft:
            ix = inset;
            iy = inset + (innerHeight - ih) / 2;
            boxX += iw + 5;
            boxWidth -= iw + 5;
            boxY = 0;
            break;
        case KVIPImageRight:
            ix = viewWidth - iw - inset;
            iy = inset + (innerHeight - ih) / 2;
            boxWidth -= iw + 5;
            break;
        case KVIPImageBelow:
            ix = (viewWidth - iw) / 2;
            iy = innerHeight - ih;
            boxHeight = iy;
            boxY = 0;
            break;
        case KVIPImageAbove:
            ix = (viewWidth - iw) / 2;
            iy = inset;
            boxY = ih;
            boxHeight -= ih;
            break;
        default: /* image only, overlapping */
            ix = (viewWidth - iw) / 2;
            iy = (viewHeight - ih) / 2;
            break;
        }
        ix += offset;
        iy += offset;
        if (image->depth == 1) {
            /* A bitmap takes the text colour where its bits are set. */
            GC gc = KVColorGC(textColor);
            XSetClipMask(display, gc, image->mask ? image->mask : image->pixmap);
            XSetClipOrigin(display, gc, ix, iy);
            XCopyPlane(display, image->pixmap, buffer, gc, 0, 0, (unsigned)iw, (unsigned)ih, ix, iy,
                       1);
            XSetClipMask(display, gc, None);
            XSetClipOrigin(display, gc, 0, 0);
        } else if (image->mask) {
            XSetClipMask(display, screen->clipGC, image->mask);
            XSetClipOrigin(display, screen->clipGC, ix, iy);
            XCopyArea(display, image->pixmap, buffer, screen->clipGC, 0, 0, (unsigned)iw,
                      (unsigned)ih, ix, iy);
            XSetClipMask(display, screen->clipGC, None);
            XSetClipOrigin(display, screen->clipGC, 0, 0);
        } else {
            XCopyArea(display, image->pixmap, buffer, screen->copyGC, 0, 0, (unsigned)iw,
                      (unsigned)ih, ix, iy);
        }
    }

    if (position != KVIPImageOnly && text && font) {
        int textWidth = boxWidth - 8;
        int textHeight = KVTextHeight(font, text, textWidth, wrap);
        KVPaintText(view, buffer, font, offset + boxX + 4,
                    offset + boxY + (boxHeight - textHeight) / 2, textWidth, alignment, textColor,
                    wrap, text, (int)strlen(text));
    }

    KVDrawRelief(screen, buffer, 0, 0, (unsigned)viewWidth, (unsigned)viewHeight, relief);
    XCopyArea(display, buffer, view->window, screen->copyGC, 0, 0, (unsigned)viewWidth,
              (unsigned)viewHeight, 0, 0);
    XFreePixmap(display, buffer);
}

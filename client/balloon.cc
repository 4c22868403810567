/* The title balloon: which objects get one and with which text, the delay,
 * the placement above or below the object and the shaped window. */
#include "client/balloon.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "client/framewin.h"
#include "config/font.h"
#include "config/preferences.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "toolkit/util/wutil.h"

/* Height of the pointer triangle below or above the body. */
#define BALLOON_POINTER 12

// Narrow text is widened to the body's height, so the body is never taller than it is wide. Text
// 100 wide in a font 14 high gives a body of 18 and a balloon of 116 by 30; empty text in a font
// 20 high gives 24 by 36 instead of 16 by 36.
void wBalloonSize(int text_width, int font_height, int *width, int *height)
{
    int body = font_height <= 11 ? 16 : font_height + 4;
    int w = text_width + 16;
    if (w < body)
        w = body;
    *width = w;
    *height = body + BALLOON_POINTER;
}

char *wBalloonAppIconText(const char *instance, const char *wm_class)
{
    if (instance && wm_class) {
        // The 4 extra bytes hold the space, the two parentheses and the ending zero: "xterm" and
        // "XTerm" need 5 + 5 + 4 = 14.
        size_t size = strlen(instance) + strlen(wm_class) + 4;
        char *text = static_cast<char *>(wmalloc(size));
        snprintf(text, size, "%s (%s)", instance, wm_class);
        return text;
    }
    if (instance)
        return wstrdup(instance);
    if (wm_class)
        return wstrdup(wm_class);
    return nullptr;
}

Balloon *wBalloonCreate(ManagedScreen *scr)
{
    Balloon *balloon = wnew<Balloon>();
    XSetWindowAttributes attribs;
    attribs.override_redirect = True;
    attribs.save_under = True;
    attribs.background_pixel = scr->white_pixel;
    // A border pixel and a colormap are given because the server refuses a window whose depth or
    // visual differs from its parent's without them.
    attribs.border_pixel = scr->black_pixel;
    attribs.colormap = scr->w_colormap;
    /* No events: a balloon under the pointer must not count as entering
     * another object. */
    attribs.event_mask = 0;
    // Position and size are placeholders; showBalloon sets the real geometry before it maps the
    // window.
    balloon->window = XCreateWindow(
        dpy, scr->root_win, 1, 1, 10, 10, 0, scr->w_depth, CopyFromParent, scr->w_visual,
        CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
        &attribs);
    return balloon;
}

namespace {

// Text and object are dropped together, so showBalloon never pairs one object's text with another.
// Only the text is freed, as the descriptor belongs to its object.
void forgetText(Balloon *balloon)
{
    free(balloon->text);
    balloon->text = nullptr;
    balloon->object = nullptr;
    balloon->object_window = None;
}

void cancelTimer(Balloon *balloon)
{
    if (balloon->timer) {
        KVDeleteTimerHandler(balloon->timer);
        // Cleared so that a second cancel does not delete the same handler again.
        balloon->timer = nullptr;
    }
}

/* The text of an object, or null when it gets no balloon. */
char *textFor(ManagedScreen *scr, ObjDescriptor *desc)
{
    if (!desc)
        return nullptr;
    switch (desc->parent_type) {
    case WCLASS_FRAME: {
        FrameWindow *frame = static_cast<FrameWindow *>(desc->parent);
        // Only the title bar itself counts; other parts of the frame share the parent type but
        // give no balloon.
        if (!wPreferences.window_title_balloons || !frame || desc->self != frame->titlebar)
            return nullptr;
        if (!frame->flags3.incomplete_title || !frame->title)
            return nullptr;
        // A copy, because the balloon keeps and later frees its text independently of the frame's
        // title.
        return wstrdup(frame->title);
    }
    case WCLASS_MINIWINDOW: {
        Icon *icon = static_cast<Icon *>(desc->parent);
        if (!wPreferences.miniwindow_title_balloons || !icon || !icon->icon_name)
            return nullptr;
        return wstrdup(icon->icon_name);
    }
    case WCLASS_APPICON:
    case WCLASS_DOCKICON: {
        /* The clip icon names its workspace in a balloon of its own. */
        AppIcon *aicon = static_cast<AppIcon *>(desc->parent);
        if (!wPreferences.appicon_balloons || !aicon || desc->parent == wClipIconOwner(scr))
            return nullptr;
        // Null when the icon has neither name, which the caller takes as no balloon.
        return wBalloonAppIconText(aicon->wm_instance, aicon->wm_class);
    }
    default:
        return nullptr;
    }
}

/* Root geometry of the object's window; false when it is gone. */
bool objectGeometry(ManagedScreen *scr, ObjDescriptor *desc, int *x, int *y, int *width,
                    int *height)
{
    CoreWindow *core = static_cast<CoreWindow *>(desc->self);
    if (!core)
        return false;
    Window child;
    // Translating the window's own origin gives its place on the root, however deeply it is
    // nested.
    if (!XTranslateCoordinates(dpy, core->window, scr->root_win, 0, 0, x, y, &child))
        return false;
    *width = core->width;
    *height = core->height;
    return true;
}

/* The rounded body with the triangular pointer, as the window's shape. */
void shapeBalloon(Balloon *balloon, int body)
{
    int w = balloon->width, h = balloon->height;
    Pixmap mask = XCreatePixmap(dpy, balloon->window, (unsigned)w, (unsigned)h, 1);
    GC gc = XCreateGC(dpy, mask, 0, nullptr);
    // A new pixmap has undefined contents, so the whole mask is cleared before the shape is drawn
    // in ones.
    XSetForeground(dpy, gc, 0);
    XFillRectangle(dpy, mask, gc, 0, 0, (unsigned)w, (unsigned)h);
    XSetForeground(dpy, gc, 1);

    int top = balloon->pointer_up ? BALLOON_POINTER : 0;
    // The corner radius is three tenths of the body's height: a body of 18 gives r = 5 and d = 10.
    int r = body * 3 / 10;
    int d = 2 * r;
    if (d > 0) {
        // Four quarter discs make the corners, with angles in 64ths of a degree; the two crossing
        // rectangles below fill the rest of the body.
        XFillArc(dpy, mask, gc, 0, top, (unsigned)d, (unsigned)d, 90 * 64, 90 * 64);
        XFillArc(dpy, mask, gc, w - d - 1, top, (unsigned)d, (unsigned)d, 0, 90 * 64);
        XFillArc(dpy, mask, gc, 0, top + body - d - 1, (unsigned)d, (unsigned)d, 180 * 64, 90 * 64);
        XFillArc(dpy, mask, gc, w - d - 1, top + body - d - 1, (unsigned)d, (unsigned)d, 270 * 64,
                 90 * 64);
    }
    XFillRectangle(dpy, mask, gc, r, top, (unsigned)(w - d), (unsigned)body);
    XFillRectangle(dpy, mask, gc, 0, top + r, (unsigned)w, (unsigned)(body - d));

    /* The pointer: its tip at the anchor's end of the balloon. */
    int base = w < 3 * BALLOON_POINTER ? w / 3 : BALLOON_POINTER;
    XPoint pts[3];
    // The pointer's base starts r in from the side, clear of the rounded corner. With w = 116, r =
    // 5 and base = 12, the x values are 99, 111 and 115 on the right, or 17, 5 and 0 on the left.
    if (balloon->pointer_right) {
        pts[0] = {(short)(w - base - r), 0};
        pts[1] = {(short)(w - r), 0};
        pts[2] = {(short)(w - 1), 0};
    } else {
        pts[0] = {(short)(r + base), 0};
        pts[1] = {(short)r, 0};
        pts[2] = {0, 0};
    }
    // The base lies on the body's edge and the tip on the window's outer edge: for a body of 18
    // and h = 30 pointing down, y is 18 and 29.
    if (balloon->pointer_up) {
        pts[0].y = pts[1].y = (short)BALLOON_POINTER;
        pts[2].y = 0;
    } else {
        pts[0].y = pts[1].y = (short)body;
        pts[2].y = (short)(h - 1);
    }
    XFillPolygon(dpy, mask, gc, pts, 3, Convex, CoordModeOrigin);
    XFreeGC(dpy, gc);
    if (wShapeSupported)
        XShapeCombineMask(dpy, balloon->window, ShapeBounding, 0, 0, mask, ShapeSet);
    // The server has already taken the shape from the mask, so the pixmap can go.
    XFreePixmap(dpy, mask);
}

void showBalloon(ManagedScreen *scr)
{
    Balloon *balloon = scr->balloon;
    ManagedFont *font = scr->info_text_font;
    if (!balloon->text || !balloon->object || !font || !font->font_set)
        return;
    /* The object may have been destroyed while the balloon waited. */
    if (wDescriptorFor(balloon->object_window) != balloon->object)
        return;
    int ox, oy, ow, oh;
    if (!objectGeometry(scr, balloon->object, &ox, &oy, &ow, &oh))
        return;
    int len = (int)strlen(balloon->text);
    int tw = XmbTextEscapement(font->font_set, balloon->text, len);
    int width, height;
    wBalloonSize(tw, font->height, &width, &height);
    int body = height - BALLOON_POINTER;

    int y;
    // Above the object if it fits: with height 30, an object at 40 puts the balloon at 10. An
    // object at 20 leaves no room, so the balloon starts at the object's own top with the pointer
    // up.
    if (oy - height >= 0) {
        y = oy - height;
        balloon->pointer_up = false;
    } else {
        y = oy;
        balloon->pointer_up = true;
    }
    int centre = ox + ow / 2;
    int x = centre;
    balloon->pointer_right = false;
    // A balloon that would pass the right edge is turned to end at the centre: on a screen 1024
    // wide, centre 1000 and width 116 give x = 884.
    if (x + width > scr->scr_width) {
        x = centre - width;
        balloon->pointer_right = true;
    }
    // Stored before shapeBalloon runs, since it reads the size and pointer direction from the
    // record.
    balloon->x = x;
    balloon->y = y;
    balloon->width = width;
    balloon->height = height;

    XMoveResizeWindow(dpy, balloon->window, x, y, (unsigned)width, (unsigned)height);
    shapeBalloon(balloon, body);
    XMapRaised(dpy, balloon->window);
    // Wipes the previous text when a balloon already shown moves to another object. Drawing
    // follows the mapping because output to an unmapped window is lost.
    XClearWindow(dpy, balloon->window);
    int top = balloon->pointer_up ? BALLOON_POINTER : 0;
    GC gc = scr->info_text_gc;
    XSetForeground(dpy, gc, scr->black_pixel);
    // The 8 is half of the 16 that wBalloonSize adds to the text width, leaving equal margins.
    XmbDrawString(dpy, balloon->window, font->font_set, gc, 8,
                  top + (body - font->height) / 2 + font->y, balloon->text, len);
    XFlush(dpy);
    balloon->mapped = true;
}

void balloonTimeout(void *data)
{
    ManagedScreen *scr = static_cast<ManagedScreen *>(data);
    // The timer has fired, so its handle is cleared before anything can pass it to cancelTimer.
    scr->balloon->timer = nullptr;
    showBalloon(scr);
}

void unmapBalloon(Balloon *balloon)
{
    if (balloon->mapped)
        XUnmapWindow(dpy, balloon->window);
    balloon->mapped = false;
}

} // namespace

void wBalloonEnteredObject(ManagedScreen *scr, ObjDescriptor *descriptor)
{
    Balloon *balloon = scr ? scr->balloon : nullptr;
    if (!balloon)
        return;
    // The mapped flag survives this reset, and it decides below between showing at once and
    // waiting for the delay.
    cancelTimer(balloon);
    forgetText(balloon);
    char *text = textFor(scr, descriptor);
    if (!text) {
        unmapBalloon(balloon);
        return;
    }
    balloon->text = text;
    balloon->object = descriptor;
    // Safe to dereference here, as textFor gives no text for a null descriptor. The window is kept
    // so that showBalloon can check the descriptor is still current.
    balloon->object_window = static_cast<CoreWindow *>(descriptor->self)->window;
    if (balloon->mapped)
        showBalloon(scr);
    else
        balloon->timer = KVAddTimerHandler(BALLOON_DELAY, balloonTimeout, scr);
}

void wBalloonHide(ManagedScreen *scr)
{
    Balloon *balloon = scr ? scr->balloon : nullptr;
    if (!balloon)
        return;
    cancelTimer(balloon);
    forgetText(balloon);
    unmapBalloon(balloon);
}

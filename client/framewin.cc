/* The frame window: its parts and their layout in both title bar styles,
 * the rendered backgrounds per state, painting, the buttons' press loop,
 * the small pixmap record the buttons show, and the mouse bindings of
 * client frames. */
#include "client/framewin.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/balloon.h"
#include "client/moveres.h"
#include "client/netping.h"
#include "client/netwm.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/font.h"
#include "config/preferences.h"
#include "config/texture.h"
#include "config/wconfig.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "raster/lumra.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

/* ---- managed pixmaps ---- */

ManagedPixmap *wFramePixmapWrap(ManagedScreen *scr, Pixmap image, Pixmap mask, unsigned flags)
{
    (void)scr;
    // No image means no record; callers take null as "no picture of its own".
    if (image == None)
        return nullptr;
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    /* A client's pixmap id is untrusted: it must name a pixmap that exists
     * (a failed GetGeometry on a vanished drawable is an ignored error). */
    if (!XGetGeometry(dpy, image, &root, &x, &y, &width, &height, &border, &depth))
        return nullptr;
    // A mask that is gone or is not one bit deep is dropped and the image is kept unmasked, since
    // X accepts just a depth 1 pixmap as a clip mask. The shared x, y and border are scratch here.
    if (mask != None) {
        Window mroot;
        unsigned mw, mh, mdepth;
        if (!XGetGeometry(dpy, mask, &mroot, &x, &y, &mw, &mh, &border, &mdepth) || mdepth != 1)
            mask = None;
    }
    // The record keeps sizes in int16_t: 32767 fits, while 32768 would turn into -32768 and upset
    // the centring in drawButtonImage.
    if (width > 0x7fff || height > 0x7fff)
        return nullptr;
    ManagedPixmap *pixmap = wnew<ManagedPixmap>();
    pixmap->image = image;
    pixmap->mask = mask;
    pixmap->width = (int16_t)width;
    pixmap->height = (int16_t)height;
    pixmap->depth = (int16_t)depth;
    // The flags decide who frees the pixmaps: wFramePixmapDestroy leaves those marked as the
    // client's alone.
    pixmap->flags = flags;
    return pixmap;
}

ManagedPixmap *wFramePixmapFromXpm(ManagedScreen *scr, const char *const *data)
{
    RImage *image = RCreateImageFromXPMData(scr->rcontext, const_cast<char **>(data));
    if (!image)
        return nullptr;
    Pixmap pixmap = None, mask = None;
    // Alpha is cut at 128 to make the one-bit mask.
    bool ok = RConvertImageWithMask(scr->rcontext, image, &pixmap, &mask, 128);
    // The size is read before the image is destroyed; the record made below needs it.
    unsigned width = image->width, height = image->height;
    RDestroyImage(image);
    if (!ok)
        return nullptr;
    // No client or shared flag is set, so the record owns both pixmaps and wFramePixmapDestroy
    // frees them. The depth is the screen's, which drawButtonImage requires for copying.
    ManagedPixmap *result = wnew<ManagedPixmap>();
    result->image = pixmap;
    result->mask = mask;
    result->width = (int16_t)width;
    result->height = (int16_t)height;
    result->depth = (int16_t)scr->w_depth;
    return result;
}

void wFramePixmapDestroy(ManagedPixmap *pixmap)
{
    // A shared record is used by more than one frame, so a frame that lets go of it must leave
    // both the record and its pixmaps.
    if (!pixmap || (pixmap->flags & MPIXMAP_SHARED))
        return;
    // Image and mask are judged separately. Freeing a pixmap marked as the client's would take it
    // away from the client, so just the record goes.
    if (pixmap->mask != None && !(pixmap->flags & MPIXMAP_CLIENT_MASK))
        XFreePixmap(dpy, pixmap->mask);
    if (pixmap->image != None && !(pixmap->flags & MPIXMAP_CLIENT_IMAGE))
        XFreePixmap(dpy, pixmap->image);
    wdelete(pixmap);
}

/* ---- layout ---- */

int wFrameTitleHeight(int font_height)
{
    // Leaves eight pixels beyond the font's height; paintTitle puts four of them above the text. A
    // font 14 high gives a bar of 22.
    return font_height + 8;
}

int wFrameButtonSize(int top_width)
{
    // In the new style the buttons are squares as high as the title bar. In the old style they sit
    // inside it: a bar of 22 gives 15, and bars of 7 or less give 1, since X has no windows of
    // size 0.
    if (wPreferences.new_style)
        return top_width;
    return top_width > 7 ? top_width - 7 : 1;
}

int wFrameCornerWidth(int width, bool created)
{
    // Narrow frames have no room for two full corners, so they are split: at width 60 a new frame
    // gets (60 - 20) / 2 = 20, leaving a middle part, and a resized one gets 30. At width 10 a new
    // frame would get -5, which becomes 0.
    if (width > 75)
        return RESIZEBAR_CORNER_WIDTH;
    int corner = created ? (width - 20) / 2 : width / 2;
    return corner < 0 ? 0 : corner;
}

namespace {

// Bits, so that paintParts can test each part by itself; PAINT_ALL is both.
enum { PAINT_TITLE = 1, PAINT_RESIZEBAR = 2, PAINT_ALL = 3 };

void paintParts(FrameWindow *frame, int parts);

// X refuses a window of width or height 0 with an error, so computed sizes go through here before
// they reach a request.
inline int positive(int value)
{
    return value < 1 ? 1 : value;
}

// A button can exist and still not be shown: hidden on request or dropped for lack of room.
// Layout, rendering and painting ask here so that they agree on the space it takes.
bool leftShown(const FrameWindow *frame)
{
    return frame->left_button && !frame->flags2.hide_left_button && !frame->flags2.lbutton_dont_fit;
}

bool rightShown(const FrameWindow *frame)
{
    return frame->right_button && !frame->flags2.hide_right_button &&
           !frame->flags2.rbutton_dont_fit;
}

int buttonSize(const FrameWindow *frame)
{
    return wFrameButtonSize(frame->top_width);
}

int frameWidth(const FrameWindow *frame)
{
    return frame->core->width;
}

void freeBackgrounds(FrameWindow *frame)
{
    // One set of three pixmaps for each of the three states. Clearing the ids makes a second call
    // harmless and tells renderTextures and setBackground that nothing is there.
    for (int i = 0; i < 3; i++) {
        for (Pixmap *p :
             {&frame->title_back[i], &frame->lbutton_back[i], &frame->rbutton_back[i]}) {
            if (*p != None)
                XFreePixmap(dpy, *p);
            *p = None;
        }
    }
}

/* Which buttons fit the current width: the left one needs three title bar
 * heights (four in the new style), the right one two. */
void updateFit(FrameWindow *frame)
{
    // With a bar of 22 the right button needs a width of 44, and the left one 66, or 88 in the new
    // style. The left button therefore goes first as a frame narrows.
    int w = frameWidth(frame);
    int t = frame->top_width;
    frame->flags2.lbutton_dont_fit = w < (wPreferences.new_style ? 4 : 3) * t;
    frame->flags2.rbutton_dont_fit = w < 2 * t;
}

void showOrHide(CoreWindow *button, bool shown)
{
    if (!button)
        return;
    if (shown)
        XMapWindow(dpy, button->window);
    else
        XUnmapWindow(dpy, button->window);
}

void resizeCore(CoreWindow *core, int width, int height)
{
    // The record is updated together with the request, because layout and painting read the size
    // from the record and not from the server. An unchanged size sends nothing.
    width = positive(width);
    height = positive(height);
    if (core->width == width && core->height == height)
        return;
    core->width = width;
    core->height = height;
    XResizeWindow(dpy, core->window, (unsigned)width, (unsigned)height);
}

/* Places title bar, buttons and resize bar for the frame's current size.
 * The backgrounds are rendered again when the title bar changed. */
void layout(FrameWindow *frame)
{
    int w = frameWidth(frame);
    int t = frame->top_width;
    if (frame->titlebar) {
        // Taken before updateFit changes the fit flags; the comparison further down needs the old
        // values.
        bool leftWas = leftShown(frame), rightWas = rightShown(frame);
        int oldWidth = frame->titlebar->width;
        updateFit(frame);
        int size = buttonSize(frame);
        // New style: the buttons stand beside the title bar, as windows of the frame. At width 200
        // with a bar of 22 and both buttons, the title bar starts at 22 and is 201 - 44 = 157
        // wide, and the right button starts at 179, where the title bar ends.
        if (wPreferences.new_style) {
            int x = leftShown(frame) ? size : 0;
            int width = w + 1 - (leftShown(frame) ? size : 0) - (rightShown(frame) ? size : 0);
            wCoreConfigure(frame->titlebar, x, 0, positive(width), t);
            if (frame->left_button)
                wCoreConfigure(frame->left_button, 0, 0, size, size);
            if (frame->right_button)
                wCoreConfigure(frame->right_button, w - size + 1, 0, size, size);
        } else {
            // Old style: the title bar spans the frame and the buttons lie inside it. At width 200
            // with a bar of 22 the buttons are 15 wide, at y 3, with x 3 on the left and 182 on
            // the right.
            wCoreConfigure(frame->titlebar, 0, 0, w + 1, t);
            int y = (t - size) / 2;
            if (frame->left_button)
                wCoreConfigure(frame->left_button, 3, y, size, size);
            if (frame->right_button)
                wCoreConfigure(frame->right_button, w - size - 3, y, size, size);
        }
        // The rendered pixmaps fit one width and one set of buttons. The flag just marks them
        // stale; renderTextures drops them at the next paint.
        if (frame->titlebar->width != oldWidth || leftWas != leftShown(frame) ||
            rightWas != rightShown(frame))
            frame->flags2.repaint_textures = 1;
        showOrHide(frame->left_button, leftShown(frame));
        showOrHide(frame->right_button, rightShown(frame));
    }
    if (frame->resizebar) {
        // The bar is placed from the frame's bottom edge, so core->height must already be the new
        // one. Lowering it keeps it beneath the frame's other children.
        wCoreConfigure(frame->resizebar, 0, frame->core->height - frame->bottom_width, positive(w),
                       frame->bottom_width);
        XLowerWindow(dpy, frame->resizebar->window);
    }
}

/* ---- event handlers of the parts ---- */

void partExpose(ObjDescriptor *desc, XEvent *)
{
    FrameWindow *frame = static_cast<FrameWindow *>(desc->parent);
    CoreWindow *core = static_cast<CoreWindow *>(desc->self);
    // Must come before paintParts, which does nothing for a frame that has not been exposed.
    frame->flags2.exposed = 1;
    paintParts(frame, core == frame->resizebar ? PAINT_RESIZEBAR : PAINT_TITLE);
}

void buttonExpose(ObjDescriptor *desc, XEvent *);
void buttonMouseDown(ObjDescriptor *desc, XEvent *event);

void barMouseDown(ObjDescriptor *desc, XEvent *event)
{
    FrameWindow *frame = static_cast<FrameWindow *>(desc->parent);
    CoreWindow *core = static_cast<CoreWindow *>(desc->self);
    if (core == frame->titlebar) {
        // A double click without a handler is dropped, not passed on as a plain press. The first
        // press of the pair has already run on_mousedown_titlebar, and a double-click handler has
        // to allow for that.
        if (wIsDoubleClick(frame->screen, event)) {
            if (frame->on_dblclick_titlebar)
                frame->on_dblclick_titlebar(core, frame->child, event);
        } else if (frame->on_mousedown_titlebar) {
            frame->on_mousedown_titlebar(core, frame->child, event);
        }
    } else if (core == frame->resizebar) {
        if (frame->on_mousedown_resizebar)
            frame->on_mousedown_resizebar(core, frame->child, event);
    }
}

// Makes a title bar, resize bar or button and wires its events. The handlers find the frame
// through descriptor.parent and the window through descriptor.self, so one function serves several
// parts and tells them apart by comparing with the frame's pointers.
CoreWindow *newPart(FrameWindow *frame, CoreWindow *parent, int x, int y, int width, int height,
                    bool button)
{
    CoreWindow *core = wCoreCreate(parent, x, y, positive(width), positive(height));
    core->descriptor.parent_type = WCLASS_FRAME;
    core->descriptor.parent = frame;
    if (button) {
        core->descriptor.handle_expose = buttonExpose;
        core->descriptor.handle_mousedown = buttonMouseDown;
    } else {
        core->descriptor.handle_expose = partExpose;
        core->descriptor.handle_mousedown = barMouseDown;
    }
    return core;
}

void destroyPart(CoreWindow **part)
{
    // Clearing the frame's pointer matters: the other functions take a non-null pointer to mean
    // that the part exists.
    if (*part)
        wCoreDestroy(*part);
    *part = nullptr;
}

/* Old style buttons show the widget colour behind their bevel. */
void setOldStyleButtonBackground(FrameWindow *frame, CoreWindow *button)
{
    Texture *widget = frame->screen->widget_texture;
    // The screen's gray stands in while there is no widget texture.
    unsigned long pixel = widget ? widget->color.pixel : frame->screen->gray_pixel;
    XSetWindowBackground(dpy, button->window, pixel);
}

/* ---- painting ---- */

Texture *titleTexture(const FrameWindow *frame, int state)
{
    // Frames with one look have a single entry, so the state must not be used as an index there.
    // The result can be null, which callers check.
    if (!frame->title_texture)
        return nullptr;
    return frame->title_texture[frame->flags2.single_texture ? 0 : state];
}

bool isSolid(const Texture *texture)
{
    return texture && texture->type == WTEX_SOLID;
}

// Turns a vertical strip of a rendered title bar into a pixmap that the caller owns. None means
// there was no width or the rendering failed; setBackground then falls back to the texture's plain
// colour.
Pixmap convertPiece(ManagedScreen *scr, RImage *image, int x, int width)
{
    if (width < 1)
        return None;
    RImage *piece = image;
    // The strip is cropped just when it is not the whole image. The last step relies on this: it
    // destroys the piece unless it is the caller's own image.
    if (x != 0 || (unsigned)width != image->width) {
        piece = RCropImage(image, x, 0, (unsigned)width, image->height);
        if (!piece) {
            wwarning(_("error rendering image:%s"), RErrorText);
            return None;
        }
    }
    Pixmap pixmap = None;
    if (!RConvertImage(scr->rcontext, piece, &pixmap)) {
        wwarning(_("error rendering image:%s"), RErrorText);
        pixmap = None;
    }
    if (piece != image)
        RDestroyImage(piece);
    return pixmap;
}

/* Renders the non-solid title textures of the states in use at the frame's
 * width + 1 by the title bar height; in the new style the two end squares
 * become the buttons' backgrounds. */
/* Renders the title bar background of one state (and in the new style the
 * buttons' pieces of it); the others wait until they are shown, since most
 * windows never show all three. A change of size or parts drops them all
 * (repaint_textures). */
void renderTextures(FrameWindow *frame, int state)
{
    // Stale pixmaps of the three states go at once, and clearing rendered lets each be made again
    // when it is next shown.
    if (frame->flags2.repaint_textures) {
        freeBackgrounds(frame);
        frame->flags2.repaint_textures = 0;
        frame->flags2.rendered = 0;
    }
    if (!frame->titlebar || (frame->flags2.rendered & (1u << state)))
        return;
    // The mark is set before rendering, so a texture that fails is not tried again, with a new
    // warning, at each paint; it waits for the next repaint_textures. Solid textures are marked
    // too and get no pixmap.
    frame->flags2.rendered |= 1u << state;
    ManagedScreen *scr = frame->screen;
    int width = frameWidth(frame) + 1;
    int height = frame->top_width;
    int size = buttonSize(frame);
    // The caller passes state 0 for frames with a single texture, so the index is in range for
    // those as well.
    Texture *texture = frame->title_texture ? frame->title_texture[state] : nullptr;
    if (!texture || isSolid(texture))
        return;
    RImage *image = wTextureRenderImage(texture, width, height, WREL_RAISED);
    if (!image) {
        wwarning(_("could not render gradient: %s"), RErrorText);
        return;
    }
    // The gradient is rendered once over the full width and then cut, so it runs on through
    // buttons and title. At width 200 with squares of 22 the image is 201 wide and the right piece
    // starts at 179, just where layout puts the right button.
    if (wPreferences.new_style) {
        int x = leftShown(frame) ? size : 0;
        frame->title_back[state] = convertPiece(scr, image, x, frame->titlebar->width);
        if (frame->left_button)
            frame->lbutton_back[state] = convertPiece(scr, image, 0, size);
        if (frame->right_button)
            frame->rbutton_back[state] = convertPiece(scr, image, width - size, size);
    } else {
        frame->title_back[state] = convertPiece(scr, image, 0, width);
    }
    RDestroyImage(image);
}

void setBackground(CoreWindow *core, Texture *texture, Pixmap pixmap)
{
    if (!core)
        return;
    // A rendered pixmap comes first and the plain colour is the fallback; with neither, the old
    // background stays. The window does not change until it is cleared or exposed, so callers
    // follow this with XClearWindow.
    if (pixmap != None)
        XSetWindowBackgroundPixmap(dpy, core->window, pixmap);
    else if (texture)
        XSetWindowBackground(dpy, core->window, texture->color.pixel);
}

/* Draws the image of a button, the left half of a two-picture image
 * (the right half when pressed), centred, offset by one when pressed. */
void drawButtonImage(FrameWindow *frame, CoreWindow *button, ManagedPixmap *image, bool pressed)
{
    if (!image || image->image == None)
        return;
    if (image->flags & (MPIXMAP_CLIENT_IMAGE | MPIXMAP_CLIENT_MASK)) {
        /* The client may have freed its pixmaps since. */
        Window root;
        int x, y;
        unsigned w, h, b, d;
        // With the image gone nothing is drawn and the bare button stays. A lost mask is forgotten
        // in the record, and the image is drawn unmasked from then on.
        if (!XGetGeometry(dpy, image->image, &root, &x, &y, &w, &h, &b, &d))
            return;
        if (image->mask != None && !XGetGeometry(dpy, image->mask, &root, &x, &y, &w, &h, &b, &d))
            image->mask = None;
    }
    ManagedScreen *scr = frame->screen;
    int width = image->width, height = image->height;
    int sx = 0;
    // Twice as wide as high means two pictures side by side. A 20 x 10 image is drawn as 10 x 10,
    // from source x 0 when released and 10 when pressed; in a button of 15 it lands at 2, 2.
    bool twoPictures = width >= 2 * height;
    if (twoPictures) {
        width /= 2;
        if (pressed)
            sx = width;
    }
    int size = button->width;
    int x = (size - width) / 2, y = (button->height - height) / 2;
    // A pair has its own pressed picture, so just a single image is shifted to show the press.
    if (pressed && !twoPictures) {
        x++;
        y++;
    }
    if (image->depth == 1) {
        /* A bitmap: its set bits in black. */
        GC gc = scr->draw_gc;
        XSetForeground(dpy, gc, scr->black_pixel);
        // The bitmap itself serves as the clip when it has no mask, so the filled rectangle comes
        // out in its shape.
        XSetClipMask(dpy, gc, image->mask != None ? image->mask : image->image);
        // The mask covers both pictures, so its origin moves left by the part skipped: with x 2
        // and sx 10 it is at -8, which brings the right half over the button.
        XSetClipOrigin(dpy, gc, x - sx, y);
        XFillRectangle(dpy, button->window, gc, x, y, (unsigned)width, (unsigned)height);
        // This GC belongs to the screen and is used by other drawing too; a clip left behind would
        // cut that off.
        XSetClipMask(dpy, gc, None);
        XSetClipOrigin(dpy, gc, 0, 0);
        return;
    }
    // XCopyArea requires source and destination to have the same depth and otherwise raises an
    // error, so such a picture is left out.
    if (image->depth != scr->w_depth)
        return;
    GC gc = scr->copy_gc;
    if (image->mask != None) {
        XSetClipMask(dpy, gc, image->mask);
        XSetClipOrigin(dpy, gc, x - sx, y);
    }
    XCopyArea(dpy, image->image, button->window, gc, sx, 0, (unsigned)width, (unsigned)height, x,
              y);
    if (image->mask != None) {
        XSetClipMask(dpy, gc, None);
        XSetClipOrigin(dpy, gc, 0, 0);
    }
}

void paintButton(FrameWindow *frame, CoreWindow *button, bool pressed)
{
    // Nothing can be seen before the first Expose, and that event paints the button anyway.
    if (!button || !frame->flags2.exposed)
        return;
    ManagedPixmap *image =
        button == frame->left_button ? frame->lbutton_image : frame->rbutton_image;
    ManagedScreen *scr = frame->screen;
    int size = button->width;
    if (pressed) {
        XSetForeground(dpy, scr->draw_gc, scr->white_pixel);
        XFillRectangle(dpy, button->window, scr->draw_gc, 0, 0, (unsigned)size,
                       (unsigned)button->height);
        XSetForeground(dpy, scr->draw_gc, scr->black_pixel);
        // XDrawRectangle covers one pixel more than the size it is given, so a button of 15 is
        // outlined with 14.
        XDrawRectangle(dpy, button->window, scr->draw_gc, 0, 0, (unsigned)(size - 1),
                       (unsigned)(button->height - 1));
    } else {
        // Clearing fills the button with the background that setBackground or
        // setOldStyleButtonBackground gave it.
        XClearWindow(dpy, button->window);
        Texture *bevel = nullptr;
        if (wPreferences.new_style) {
            // In the new style just a solid texture gets its bevel drawn here; a gradient was
            // rendered with WREL_RAISED and has the relief in its pixmap.
            Texture *texture = titleTexture(frame, frame->flags.state);
            if (isSolid(texture))
                bevel = texture;
        } else {
            bevel = scr->widget_texture;
        }
        if (bevel && bevel->light_gc)
            wDrawWindowBevel(dpy, button->window, size, button->height, bevel, WREL_RAISED);
    }
    drawButtonImage(frame, button, image, pressed);
}

/* A client's title cut by its title bar is published as the window's
 * visible name: the whole characters that fit in room. */
void publishVisibleTitle(FrameWindow *frame, ManagedFont *font, int room)
{
    ClientWindow *wwin = static_cast<ClientWindow *>(frame->child);
    if (!frame->flags3.incomplete_title) {
        /* A whole title is the client's own, unless it carries the mark
         * of a client that does not answer. */
        wNetSetVisibleName(wwin, wPingNotResponding(wwin) ? frame->title : nullptr);
        return;
    }
    const char *title = frame->title;
    size_t length = strlen(title);
    // Holds the byte offset after each character, so that a cut made at one of them does not split
    // a multibyte character.
    std::vector<size_t> ends;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (size_t i = 0; i < length;) {
        size_t n = mbrlen(title + i, length - i, &state);
        // A byte that starts no valid character counts as a character of its own. The state is
        // undefined after such an error and must be reset before the next call.
        if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
            n = 1;
            memset(&state, 0, sizeof state);
        }
        i += n;
        ends.push_back(i);
    }
    // Searches for the largest number of characters whose width fits, low being known to fit. The
    // middle is rounded up, or low = mid would stand still when two candidates are left. With
    // three characters of which two fit, it tries 2, then 3, and ends with 2.
    size_t low = 0, high = ends.size();
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        if (XmbTextEscapement(font->font_set, title, (int)ends[mid - 1]) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    // When not even the first character fits, the visible name is an empty string, not null, which
    // would stand for a whole title.
    std::string shown(title, low ? ends[low - 1] : 0);
    wNetSetVisibleName(wwin, shown.c_str());
}

// Draws the bevel and the text over a title bar that the caller has just cleared, and records
// whether the text was cut. The callers check that there is a title bar.
void paintTitle(FrameWindow *frame)
{
    if (!frame->flags2.exposed)
        return;
    CoreWindow *bar = frame->titlebar;
    int state = frame->flags.state;
    Texture *texture = titleTexture(frame, state);
    if (isSolid(texture) && texture->light_gc)
        wDrawWindowBevel(dpy, bar->window, bar->width, bar->height, texture, WREL_RAISED);

    ManagedFont *font = frame->font ? *frame->font : nullptr;
    if (!frame->title || !font || !font->font_set || !frame->title_gc) {
        // Without text nothing is cut, so a mark left by an earlier title is taken back.
        frame->flags3.incomplete_title = 0;
        return;
    }
    int size = buttonSize(frame);
    int lbw = leftShown(frame) ? size : 0;
    int rbw = rightShown(frame) ? size : 0;
    int lofs, rofs;
    // In the new style the buttons lie outside this window, so the margins are fixed. In the old
    // style they cover part of it: a button of 15 starts at 3 and ends at 18, and the text starts
    // at 24.
    if (wPreferences.new_style) {
        lofs = rofs = 6;
    } else {
        lofs = lbw ? lbw + 9 : 6;
        rofs = rbw ? rbw + 9 : 6;
    }
    int width = bar->width;
    int len = (int)strlen(frame->title);
    int tw = XmbTextEscapement(font->font_set, frame->title, len);
    int x;
    switch (frame->flags.justification) {
    case WTJ_LEFT:
        x = lofs;
        break;
    case WTJ_RIGHT:
        x = width - rofs - tw;
        break;
    default:
        // With two buttons the text is centred on the whole bar, with fewer on the space left
        // over. For a bar of 201 with a left button of 15 and a text of 100, that is 24 + (201 -
        // 24 - 6 - 100) / 2 = 59.
        if (lbw && rbw)
            x = (width - tw) / 2;
        else
            x = lofs + (width - lofs - rofs - tw) / 2;
        break;
    }
    // In the old style with both buttons of 15, a bar of 201 has 201 - 30 - 18 = 153 for text, the
    // same as the bar less both margins of 24.
    int room = wPreferences.new_style ? width - 12 : width - (lbw + 15) - (rbw + 3);
    frame->flags3.incomplete_title = tw > room;
    // Frames that are not a client's, and client frames whose child is not yet set, have no client
    // window to publish a name on.
    if (frame->flags3.is_client_window && frame->child)
        publishVisibleTitle(frame, font, room);

    GC gc = *frame->title_gc;
    // Indexed like the title texture, so that the text colour belongs to the background it is
    // drawn on. Without a colour table the text is black.
    unsigned long pixel = frame->title_pixel
                              ? frame->title_pixel[frame->flags2.single_texture ? 0 : state]
                              : frame->screen->black_pixel;
    XSetForeground(dpy, gc, pixel);
    XmbDrawString(dpy, bar->window, font->font_set, gc, x, font->y + 4, frame->title, len);
}

void paintResizebar(FrameWindow *frame)
{
    CoreWindow *bar = frame->resizebar;
    Texture *texture = frame->resizebar_texture ? *frame->resizebar_texture : nullptr;
    // The grooves need both a dark and a light line; without either GC the bar keeps its plain
    // background.
    if (!texture || !texture->light_gc || !texture->dark_gc)
        return;
    int w = bar->width, h = bar->height, cw = frame->resizebar_corner_width;
    Display *d = dpy;
    // A dark line with a light one beside it looks like a groove: one along the top and one at
    // each corner. At width 60 with corners of 20 the upright ones are at 20 and 21 and at 38 and
    // 39, so each corner is 20 wide.
    XDrawLine(d, bar->window, texture->dark_gc, 0, 0, w, 0);
    XDrawLine(d, bar->window, texture->light_gc, 0, 1, w, 1);
    XDrawLine(d, bar->window, texture->dark_gc, cw, 2, cw, h);
    XDrawLine(d, bar->window, texture->light_gc, cw + 1, 2, cw + 1, h);
    XDrawLine(d, bar->window, texture->dark_gc, w - cw - 2, 2, w - cw - 2, h);
    XDrawLine(d, bar->window, texture->light_gc, w - cw - 1, 2, w - cw - 1, h);
}

void paintParts(FrameWindow *frame, int parts)
{
    /* A frame not yet on the screen is painted by its first Expose; what
     * changed meanwhile (textures to render again among it) waits. */
    if (!frame->flags2.exposed)
        return;
    int state = frame->flags2.single_texture ? 0 : frame->flags.state;
    // Rendering comes first because the backgrounds set below are its results, and it also drops
    // the stale pixmaps.
    renderTextures(frame, state);

    if (frame->titlebar && (parts & PAINT_TITLE)) {
        Texture *texture = titleTexture(frame, state);
        setBackground(frame->titlebar, texture, frame->title_back[state]);
        // The old style leaves the buttons out here, as they keep the widget colour given when
        // they were made.
        if (wPreferences.new_style) {
            setBackground(frame->left_button, texture, frame->lbutton_back[state]);
            setBackground(frame->right_button, texture, frame->rbutton_back[state]);
        }
        // The new background shows only after the clear, and the clear wipes the text, so the
        // title is drawn after it.
        XClearWindow(dpy, frame->titlebar->window);
        paintTitle(frame);
        if (leftShown(frame))
            paintButton(frame, frame->left_button, false);
        if (rightShown(frame))
            paintButton(frame, frame->right_button, false);
    }
    if (frame->resizebar && (parts & PAINT_RESIZEBAR)) {
        Texture *texture = frame->resizebar_texture ? *frame->resizebar_texture : nullptr;
        if (texture)
            XSetWindowBackground(dpy, frame->resizebar->window, texture->color.pixel);
        XClearWindow(dpy, frame->resizebar->window);
        paintResizebar(frame);
    }
    frame->flags2.repaint = 0;
}

void buttonExpose(ObjDescriptor *desc, XEvent *)
{
    FrameWindow *frame = static_cast<FrameWindow *>(desc->parent);
    // Set first, as both paths below do nothing for a frame that has not been exposed.
    frame->flags2.exposed = 1;
    /* The button's background comes with the title bar's textures. */
    int state = frame->flags2.single_texture ? 0 : frame->flags.state;
    // When the pixmaps are stale or not yet made, the whole title part is painted, which covers
    // this button too. Otherwise the button alone is enough.
    if (frame->flags2.repaint_textures || !(frame->flags2.rendered & (1u << state)))
        paintParts(frame, PAINT_TITLE);
    else
        paintButton(frame, static_cast<CoreWindow *>(desc->self), false);
}

/* The press follows the pointer: the button shows pressed while the
 * pointer is inside it; releasing inside clicks it. */
void buttonMouseDown(ObjDescriptor *desc, XEvent *event)
{
    FrameWindow *frame = static_cast<FrameWindow *>(desc->parent);
    CoreWindow *button = static_cast<CoreWindow *>(desc->self);
    bool left = button == frame->left_button;

    // Just the right button knows double clicks; two quick clicks on the left one are two separate
    // clicks. A double click without a handler ends here and does not count as a click.
    if (!left && wIsDoubleClick(frame->screen, event)) {
        if (frame->on_dblclick_right)
            frame->on_dblclick_right(button, frame->child, event);
        return;
    }

    // Copied out now, since the loop must compare with them after the dispatcher has run, when the
    // button may no longer exist.
    unsigned pressed = event->xbutton.button;
    Window buttonWindow = button->window;
    paintButton(frame, button, true);
    bool inside = true;
    XEvent ev;
    for (;;) {
        KVMaskEvent(dpy,
                    LeaveWindowMask | EnterWindowMask | ButtonReleaseMask | ButtonPressMask |
                        ExposureMask,
                    &ev);
        if (ev.type == LeaveNotify && ev.xcrossing.window == buttonWindow) {
            inside = false;
            paintButton(frame, button, false);
        } else if (ev.type == EnterNotify && ev.xcrossing.window == buttonWindow) {
            inside = true;
            // Release of another mouse button does not end the press; it falls through to the
            // dispatcher like the other events.
            paintButton(frame, button, true);
        } else if (ev.type == ButtonRelease && ev.xbutton.button == pressed) {
            break;
        } else {
            KVHandleEvent(&ev);
            /* What the toolkit and the dispatcher did may have taken the
             * button (or its whole frame) away. */
            if (wDescriptorFor(buttonWindow) != desc)
                return;
        }
    }
    paintButton(frame, button, false);
    if (!inside)
        return;
    // The handler gets the release event, not the press. It may destroy the frame, so nothing
    // follows the call.
    WFrameProc *click = left ? frame->on_click_left : frame->on_click_right;
    if (click)
        click(button, frame->child, &ev);
}

} // namespace

/* ---- public operations ---- */

FrameWindow *wFrameWindowCreate(ManagedScreen *scr, int level, int x, int y, int width, int height,
                                int flags, Texture **title_texture, Texture **resizebar_texture,
                                unsigned long *title_pixel, GC *title_gc, ManagedFont **font)
{
    // The textures, pixel table, GC and font are kept as pointers to the caller's variables, not
    // copied. They must outlive the frame, and a change of theme or font shows at the next paint
    // without telling each frame.
    FrameWindow *frame = wnew<FrameWindow>();
    frame->screen = scr;
    frame->window_level = (int16_t)level;
    frame->title_texture = title_texture;
    frame->resizebar_texture = resizebar_texture;
    frame->title_pixel = title_pixel;
    frame->title_gc = title_gc;
    frame->font = font;
    frame->flags.state = WS_UNFOCUSED;
    frame->flags.justification = wPreferences.title_justify;
    // A single-state frame uses entry 0 of its tables whatever its state is, and
    // wFrameWindowChangeState does not repaint it.
    frame->flags2.single_texture = (flags & WFF_SINGLE_STATE) != 0;
    if (frame->flags2.single_texture)
        frame->flags.state = WS_FOCUSED;

    frame->core = wCoreCreateTopLevel(scr, x, y, positive(width), positive(height), 1);
    if (wPreferences.use_save_unders) {
        XSetWindowAttributes attribs;
        attribs.save_under = True;
        XChangeWindowAttributes(dpy, frame->core->window, CWSaveUnder, &attribs);
    }
    frame->core->descriptor.parent_type = WCLASS_FRAME;
    frame->core->descriptor.parent = frame;

    // The stacking record gets its level before the frame joins the stack list.
    frame->core->stacking = wnew<WStacking>();
    frame->core->stacking->window_level = (int16_t)level;
    wAddToStackList(frame->core);

    frame->resizebar_corner_width = (int16_t)wFrameCornerWidth(positive(width), true);
    // Makes the parts, grows the frame by their height and paints. The core must exist by now,
    // because its size is the starting point.
    wFrameWindowUpdateParts(frame, flags);
    return frame;
}

void wFrameWindowUpdateParts(FrameWindow *frame, int flags)
{
    ManagedScreen *scr = frame->screen;
    // The height inside the frame, taken before any part comes or goes, so that the client's area
    // stays the same and the frame grows or shrinks around it. A frame without parts and 100 high
    // that gets a title bar of 22 becomes 122 high.
    int inner = frame->core->height - frame->top_width - frame->bottom_width;
    if (inner < 0)
        inner = 0;
    int w = frameWidth(frame);
    bool changed = false;

    bool wantTitle = (flags & WFF_TITLEBAR) != 0;
    if (wantTitle && !frame->titlebar) {
        ManagedFont *font = frame->font ? *frame->font : nullptr;
        // The height is set before the bar is made, since the bar, the buttons and the resize
        // bar's position below are computed from it.
        frame->top_width = (int16_t)wFrameTitleHeight(font ? font->height : 0);
        frame->titlebar = newPart(frame, frame->core, 0, 0, w + 1, frame->top_width, false);
        frame->flags.has_titlebar = 1;
        changed = true;
    } else if (wantTitle) {
        /* The title font may have changed since. */
        ManagedFont *font = frame->font ? *frame->font : nullptr;
        int top = wFrameTitleHeight(font ? font->height : 0);
        if (top != frame->top_width) {
            // The bar and its buttons are not made again: layout gives them their new size further
            // down.
            frame->top_width = (int16_t)top;
            changed = true;
        }
    } else if (frame->titlebar) {
        // The buttons go before the title bar because in the old style they are its child windows,
        // and X destroys children with their parent.
        destroyPart(&frame->left_button);
        destroyPart(&frame->right_button);
        destroyPart(&frame->titlebar);
        frame->flags.has_titlebar = frame->flags.has_left_button = frame->flags.has_right_button =
            0;
        frame->top_width = 0;
        changed = true;
    }

    // Computed after the title bar was settled, since it depends on top_width.
    int size = buttonSize(frame);
    CoreWindow *buttonParent = wPreferences.new_style ? frame->core : frame->titlebar;
    // Buttons need a title bar: without one the wish is ignored and existing buttons are removed.
    // This also keeps the null parent of the old style from being used.
    bool wantLeft = frame->titlebar && (flags & WFF_LEFT_BUTTON);
    if (wantLeft && !frame->left_button) {
        frame->left_button = newPart(frame, buttonParent, 0, 0, size, size, true);
        if (!wPreferences.new_style)
            setOldStyleButtonBackground(frame, frame->left_button);
        frame->flags.has_left_button = 1;
        changed = true;
    } else if (!wantLeft && frame->left_button) {
        destroyPart(&frame->left_button);
        frame->flags.has_left_button = 0;
        changed = true;
    }
    bool wantRight = frame->titlebar && (flags & WFF_RIGHT_BUTTON);
    if (wantRight && !frame->right_button) {
        frame->right_button = newPart(frame, buttonParent, 0, 0, size, size, true);
        if (!wPreferences.new_style)
            setOldStyleButtonBackground(frame, frame->right_button);
        frame->flags.has_right_button = 1;
        changed = true;
    } else if (!wantRight && frame->right_button) {
        destroyPart(&frame->right_button);
        frame->flags.has_right_button = 0;
        changed = true;
    }

    bool wantResizebar = (flags & WFF_RESIZEBAR) != 0;
    if (wantResizebar && !frame->resizebar) {
        frame->bottom_width = RESIZEBAR_HEIGHT;
        frame->resizebar =
            newPart(frame, frame->core, 0, inner + frame->top_width, w, RESIZEBAR_HEIGHT, false);
        frame->flags.has_resizebar = 1;
        changed = true;
    } else if (!wantResizebar && frame->resizebar) {
        destroyPart(&frame->resizebar);
        frame->bottom_width = 0;
        frame->flags.has_resizebar = 0;
        changed = true;
    }
    (void)scr;

    // The order matters: the frame gets its new height first, because layout places the resize bar
    // from the frame's bottom edge.
    resizeCore(frame->core, w, inner + frame->top_width + frame->bottom_width);
    layout(frame);
    if (frame->titlebar)
        XMapWindow(dpy, frame->titlebar->window);
    if (frame->resizebar)
        XMapWindow(dpy, frame->resizebar->window);
    // layout sees a change of width or of shown buttons, but not one of height from a new font, so
    // the flag is set here as well.
    if (changed)
        frame->flags2.repaint_textures = 1;
    wFrameWindowPaint(frame);
}

void wFrameWindowDestroy(FrameWindow *frame)
{
    if (!frame)
        return;
    /* A balloon for this title bar goes with it. */
    Balloon *balloon = frame->screen->balloon;
    // Compared by the descriptor's address, so this has to happen while the title bar still
    // exists.
    if (balloon && frame->titlebar && balloon->object == &frame->titlebar->descriptor)
        wBalloonHide(frame->screen);
    // Children first, then the frame's own window, after it has left the stack list, so the list
    // does not keep a window that is gone.
    destroyPart(&frame->left_button);
    destroyPart(&frame->right_button);
    destroyPart(&frame->titlebar);
    destroyPart(&frame->resizebar);
    if (frame->core->stacking)
        wRemoveFromStackList(frame->core);
    wCoreDestroy(frame->core);
    freeBackgrounds(frame);
    // Gives up the frame's hold on the images; shared ones stay for the other frames.
    wFramePixmapDestroy(frame->lbutton_image);
    wFramePixmapDestroy(frame->rbutton_image);
    free(frame->title);
    wdelete(frame);
}

void wFrameWindowChangeState(FrameWindow *frame, int state)
{
    // There are three states, 0 to 2, used as indices and as bits in rendered. Others are ignored,
    // and so is the current one.
    if (state < 0 || state > 2 || (int)frame->flags.state == state)
        return;
    frame->flags.state = (unsigned)state;
    if (frame->flags2.single_texture)
        return;
    // The first paint in a state renders its pixmaps; coming back to it later uses them again
    // unless they have gone stale.
    wFrameWindowPaint(frame);
}

void wFrameWindowResize(FrameWindow *frame, int width, int height)
{
    width = positive(width);
    height = positive(height);
    int oldWidth = frame->core->width;
    // Takes the size of the whole frame, parts included. The core is resized before layout, which
    // reads its size.
    resizeCore(frame->core, width, height);
    frame->resizebar_corner_width = (int16_t)wFrameCornerWidth(width, false);
    layout(frame);
    // A change of height alone leaves the title bar as it is, so the costly rendering is skipped
    // and just the resize bar, which has moved, is painted.
    if (width != oldWidth || frame->flags2.repaint_textures) {
        frame->flags2.repaint_textures = 1;
        wFrameWindowPaint(frame);
    } else if (frame->resizebar) {
        paintParts(frame, PAINT_RESIZEBAR);
    }
}

void wFrameWindowResizeInternal(FrameWindow *frame, int width, int height)
{
    // For callers that know the size inside the frame: 100 high with a title bar of 22 and no
    // resize bar makes a frame of 122.
    wFrameWindowResize(frame, width, height + frame->top_width + frame->bottom_width);
}

bool wFrameWindowChangeTitle(FrameWindow *frame, const char *text)
{
    // True is returned just for a real change, which lets callers skip what follows from one. Null
    // and an empty string are different titles here.
    if (!text && !frame->title)
        return false;
    if (text && frame->title && strcmp(text, frame->title) == 0)
        return false;
    free(frame->title);
    frame->title = text ? wstrdup(text) : nullptr;
    if (frame->titlebar) {
        // The old text has to be wiped first, as paintTitle draws over what is there. The
        // background itself has not changed and is not rendered again.
        XClearWindow(dpy, frame->titlebar->window);
        paintTitle(frame);
    }
    return true;
}

void wFrameWindowHideButton(FrameWindow *frame, int which)
{
    /* Nothing to lay out again when the buttons are hidden already. */
    if ((!(which & WFF_LEFT_BUTTON) || frame->flags2.hide_left_button) &&
        (!(which & WFF_RIGHT_BUTTON) || frame->flags2.hide_right_button))
        return;
    if (which & WFF_LEFT_BUTTON)
        frame->flags2.hide_left_button = 1;
    if (which & WFF_RIGHT_BUTTON)
        frame->flags2.hide_right_button = 1;
    if (frame->titlebar) {
        layout(frame);
        // layout compares the buttons before and after its fit check, but the hide flag was
        // already set before the call. In the old style the title bar keeps its width too, so
        // layout would see no change and the flag must be set here.
        frame->flags2.repaint_textures = 1;
        wFrameWindowPaint(frame);
    }
}

void wFrameWindowShowButton(FrameWindow *frame, int which)
{
    // Returns when each button asked for is already visible as far as the hide flag goes; one that
    // does not fit stays unmapped whatever is asked here.
    if ((!(which & WFF_LEFT_BUTTON) || !frame->flags2.hide_left_button) &&
        (!(which & WFF_RIGHT_BUTTON) || !frame->flags2.hide_right_button))
        return;
    if (which & WFF_LEFT_BUTTON)
        frame->flags2.hide_left_button = 0;
    if (which & WFF_RIGHT_BUTTON)
        frame->flags2.hide_right_button = 0;
    if (frame->titlebar) {
        layout(frame);
        frame->flags2.repaint_textures = 1;
        wFrameWindowPaint(frame);
    }
}

void wFrameWindowPaint(FrameWindow *frame)
{
    paintParts(frame, PAINT_ALL);
}

void wFrameWindowChangeButtonImage(FrameWindow *frame, int which, ManagedPixmap *image)
{
    ManagedPixmap **place =
        which == WFF_LEFT_BUTTON ? &frame->lbutton_image : &frame->rbutton_image;
    // The frame takes over the new image and lets go of the old one. The same pointer given again
    // must be kept, or the frame would be left with a freed record.
    if (*place != image)
        wFramePixmapDestroy(*place);
    *place = image;
    CoreWindow *button = which == WFF_LEFT_BUTTON ? frame->left_button : frame->right_button;
    // A button that is hidden or does not fit is not drawn; it gets the new image when it is next
    // painted.
    if (button && (which == WFF_LEFT_BUTTON ? leftShown(frame) : rightShown(frame)))
        paintButton(frame, button, false);
}

/* ---- client frames: button images and mouse bindings ---- */

namespace {

/* A client's own picture for a button (GNUstep attributes), or null. */
ManagedPixmap *clientPicture(ClientWindow *wwin, bool close)
{
    GNUstepWMAttributes *attr = wwin->wm_gnustep_attr;
    if (!attr)
        return nullptr;
    unsigned pixmapFlag = close ? GSClosePixmapAttr : GSMiniaturizePixmapAttr;
    unsigned maskFlag = close ? GSCloseMaskAttr : GSMiniaturizeMaskAttr;
    // Without the picture's own flag the pixmap field has no meaning. The mask is optional and
    // counts just when its flag is set.
    if (!(attr->flags & pixmapFlag))
        return nullptr;
    Pixmap image = close ? attr->close_pixmap : attr->miniaturize_pixmap;
    Pixmap mask =
        (attr->flags & maskFlag) ? (close ? attr->close_mask : attr->miniaturize_mask) : None;
    // Makes a new record on each call, with pixmaps that still belong to the client. Null also
    // comes back when the pixmap does not exist, and the callers then use the stock image.
    return wFramePixmapWrap(wwin->screen, image, mask, MPIXMAP_CLIENT_IMAGE | MPIXMAP_CLIENT_MASK);
}

/* The press goes on in the window menu just opened: the release on an
 * entry chooses it. */
void openWindowMenu(ClientWindow *wwin, int x, int y, XEvent *event)
{
    wShowWindowMenu(wwin, x, y, false);
    Menu *menu = wwin->screen->window_menu;
    Window menuWindow = wMenuWindow(menu);
    // No menu window means that there is nothing to hand the press to.
    if (menuWindow == None)
        return;
    // The press is redirected to the menu's window before its own handler gets it, so that the
    // handler finds an event of its own.
    event->xbutton.window = menuWindow;
    if (ObjDescriptor *desc = wDescriptorFor(menuWindow))
        if (desc->handle_mousedown)
            desc->handle_mousedown(desc, event);
}

ClientWindow *clientOf(void *child)
{
    return static_cast<ClientWindow *>(child);
}

/* Every binding starts here: the lock modifiers do not count, and an open
 * window menu closes. */
void begin(ClientWindow *wwin, XEvent *event)
{
    // Changes the event itself, so the tests of state after this, such as state == 0, see the
    // masked value. A handler must read the state after calling this.
    event->xbutton.state &= ValidModMask;
    wCloseWindowMenu(wwin->screen);
}

bool withModifier(XEvent *event)
{
    // With no modifier configured the mask is 0 and the answer is false, so the bindings that need
    // the modifier are off.
    return wPreferences.modifier_mask && (event->xbutton.state & wPreferences.modifier_mask);
}

/* Focus in click-to-focus mode unless Control is held; button 1 raises,
 * or, when lower is allowed and the modifier is held, lowers. */
void focusAndRaise(ClientWindow *wwin, XEvent *event, bool lowerWithModifier)
{
    if (wPreferences.focus_mode == WKF_CLICK && !(event->xbutton.state & ControlMask) &&
        !WATTR(wwin, WATTR_NO_FOCUSABLE))
        wSetFocusTo(wwin->screen, wwin);
    // Other buttons leave the stacking order as it is, so a window can be moved with button 2
    // without coming to the front.
    if (event->xbutton.button == Button1 && wwin->frame) {
        if (lowerWithModifier && withModifier(event))
            wLowerFrame(wwin->frame->core);
        else
            wRaiseFrame(wwin->frame->core);
    }
}

bool grabForLoop(Window on, bool ownerEvents, const char *failure)
{
    // Both modes are asynchronous, so events keep flowing while the loop runs. The grab sends
    // motion and the release here even when the pointer leaves the window.
    int status = XGrabPointer(dpy, on, ownerEvents ? True : False,
                              ButtonMotionMask | ButtonReleaseMask | ButtonPressMask, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime);
    if (status != GrabSuccess) {
        wwarning("%s", failure);
        return false;
    }
    return true;
}

void moveLoop(ClientWindow *wwin, XEvent *event, Window on, bool ownerEvents)
{
    // Without the grab the loop could miss the release that ends it, so a refused grab gives a
    // warning and no move.
    if (!grabForLoop(on, ownerEvents, _("pointer grab failed for window move")))
        return;
    wMouseMoveWindow(wwin, event);
    XUngrabPointer(dpy, CurrentTime);
}

void resizeLoop(ClientWindow *wwin, XEvent *event, Window on, const char *failure)
{
    if (!grabForLoop(on, true, failure))
        return;
    // Runs until the resize is over; the pointer is let go afterwards.
    wMouseResizeWindow(wwin, event);
    XUngrabPointer(dpy, CurrentTime);
}

void titlebarMouseDown(CoreWindow *core, void *child, XEvent *event)
{
    ClientWindow *wwin = clientOf(child);
    begin(wwin, event);
    focusAndRaise(wwin, event, true);
    unsigned state = event->xbutton.state;
    unsigned button = event->xbutton.button;
    if (button == Button1 || button == Button2) {
        // Shift alone selects. With Control held too the press starts a move, and the Control also
        // keeps focusAndRaise from setting the focus.
        if ((state & ShiftMask) && !(state & ControlMask))
            wSelectWindow(wwin);
        else
            moveLoop(wwin, event, core->window, false);
    } else if (button == Button3 && state == 0 && !(wwin->flags3 & WFLAG3_INTERNAL_WINDOW)) {
        // The menu opens at the pointer's x but just below the title bar: with the frame at 100
        // and a bar of 22, at y 122.
        openWindowMenu(wwin, event->xbutton.x_root, wwin->frame_y + wwin->frame->top_width, event);
    }
}

void titlebarDblClick(CoreWindow *, void *child, XEvent *event)
{
    ClientWindow *wwin = clientOf(child);
    begin(wwin, event);
    unsigned state = event->xbutton.state;
    switch (event->xbutton.button) {
    case Button1:
        // Shading needs a double click with no modifier. One held that is neither Control nor
        // Shift gives no direction below, and nothing happens.
        if (state == 0) {
            if (!WATTR(wwin, WATTR_NO_SHADEABLE)) {
                if (wwin->flags & WFLAG_SHADED)
                    wUnshadeWindow(wwin);
                else
                    wShadeWindow(wwin);
            }
        } else {
            // The directions add up: Control gives 2, Shift 1 and both 3. On a window already
            // maximized any of them restores it, whatever direction it was maximized in.
            int directions = 0;
            if (state & ControlMask)
                directions |= 2; /* vertical */
            if (state & ShiftMask)
                directions |= 1; /* horizontal */
            if (directions && !WATTR(wwin, WATTR_NO_RESIZABLE)) {
                if (wwin->flags & WFLAG_MAXIMIZED)
                    wUnmaximizeWindow(wwin);
                else
                    wMaximizeWindow(wwin, directions);
            }
            /* The first press of the pair toggled the selection. */
            if (state == ShiftMask)
                wSelectWindow(wwin);
        }
        break;
    case Button2:
        wSelectWindow(wwin);
        break;
    case Button3:
        if (withModifier(event))
            wHideOtherApplications(wwin);
        break;
    default:
        break;
    }
}

void resizebarMouseDown(CoreWindow *core, void *child, XEvent *event)
{
    ClientWindow *wwin = clientOf(child);
    begin(wwin, event);
    // The modifier does not lower the window here, as it does on the title bar, since on the
    // resize bar it turns the resize into a move.
    focusAndRaise(wwin, event, false);
    if (withModifier(event))
        moveLoop(wwin, event, core->window, true);
    else
        resizeLoop(wwin, event, core->window, _("pointer grab failed for window resize"));
}

void miniaturizeClick(CoreWindow *, void *child, XEvent *event)
{
    ClientWindow *wwin = clientOf(child);
    begin(wwin, event);
    unsigned state = event->xbutton.state;
    // Button 3 or Control hides the whole application. Other modifiers with button 1 or 2 do
    // nothing.
    if (event->xbutton.button == Button3 || (state & ControlMask)) {
        if (!WATTR(wwin, WATTR_NO_APPICON)) {
            Application *app = wAppLookup(wwin->main_window);
            if (app)
                wHideApplication(app);
        }
    } else if (state == 0) {
        // A client that takes part in the protocol is sent a message and does the rest itself; the
        // others are iconified here.
        if (wwin->protocols & WPROTO_MINIATURIZE_WINDOW)
            wClientSendProtocol(wwin, wAtoms.corvane_wm_miniaturize_window, LastTimestamp);
        else
            wIconifyWindow(wwin);
    }
}

void closeClick(CoreWindow *, void *child, XEvent *event)
{
    ClientWindow *wwin = clientOf(child);
    begin(wwin, event);
    unsigned state = event->xbutton.state;
    // Control kills the client, and no modifier asks for an ordinary close. With another modifier
    // the click is ignored.
    if (state & ControlMask)
        wWindowKill(wwin);
    else if (state == 0)
        wWindowClose(wwin, LastTimestamp);
}

void closeDblClick(CoreWindow *, void *child, XEvent *event)
{
    ClientWindow *wwin = clientOf(child);
    begin(wwin, event);
    // The first click of the pair has already gone through closeClick. A second one is an
    // insistent user: when the close cannot be asked for, the client is killed.
    if (!wWindowClose(wwin, LastTimestamp))
        wWindowKill(wwin);
}

void clientMouseDown(ObjDescriptor *desc, XEvent *event)
{
    wFrameClientMouseDown(static_cast<ClientWindow *>(desc->parent), event);
}

} // namespace

ManagedPixmap *wFrameCloseImageFor(ClientWindow *wwin)
{
    // The client's own picture wins over the stock ones, then the kill mark, then the mark for an
    // edited document. Just the client's picture is a new record; the rest belong to the screen.
    if (ManagedPixmap *own = clientPicture(wwin, true))
        return own;
    ManagedScreen *scr = wwin->screen;
    if (WATTR(wwin, WATTR_KILL_CLOSE))
        return scr->button_images[WBUT_KILL];
    if (WATTR(wwin, WATTR_DOCUMENT_EDITED))
        return scr->button_images[WBUT_BROKENCLOSE];
    return scr->button_images[WBUT_CLOSE];
}

void wFrameWindowSetClientBindings(FrameWindow *frame, ClientWindow *wwin)
{
    // The child and the client mark are set before the images, since changing an image can already
    // paint, and the handlers get this child as their window.
    frame->child = wwin;
    frame->flags3.is_client_window = 1;
    frame->on_mousedown_titlebar = titlebarMouseDown;
    frame->on_dblclick_titlebar = titlebarDblClick;
    frame->on_mousedown_resizebar = resizebarMouseDown;
    frame->on_click_left = miniaturizeClick;
    frame->on_click_right = closeClick;
    frame->on_dblclick_right = closeDblClick;
    wwin->client_descriptor.handle_mousedown = clientMouseDown;

    // A picture from the client becomes the frame's own record and is freed with it or when it is
    // replaced.
    ManagedPixmap *mini = clientPicture(wwin, false);
    wFrameWindowChangeButtonImage(frame, WFF_LEFT_BUTTON,
                                  mini ? mini : wwin->screen->button_images[WBUT_ICONIFY]);
    wFrameWindowChangeButtonImage(frame, WFF_RIGHT_BUTTON, wFrameCloseImageFor(wwin));
}

void wFrameClientMouseDown(ClientWindow *wwin, XEvent *event)
{
    // A press can arrive for a window that has no frame, and raising, moving and resizing need
    // one.
    if (!wwin->frame)
        return;
    begin(wwin, event);
    focusAndRaise(wwin, event, false);
    /* Without the modifier this is the click-to-focus press, replayed to
     * the client. */
    if (!withModifier(event))
        return;
    // Button 3 resizes, and the other buttons move the window. The grab is on the client's window,
    // where the press happened.
    if (event->xbutton.button == Button3) {
        if (!WATTR(wwin, WATTR_NO_RESIZABLE))
            resizeLoop(wwin, event, wwin->client_win, _("pointer grab failed for window move"));
    } else {
        moveLoop(wwin, event, wwin->client_win, false);
    }
}

void wFrameUpdateCloseButton(ClientWindow *wwin)
{
    // To be called when something that wFrameCloseImageFor looks at has changed. A client's own
    // picture is wrapped anew each time, and the old record is freed by the change.
    if (wwin->frame)
        wFrameWindowChangeButtonImage(wwin->frame, WFF_RIGHT_BUTTON, wFrameCloseImageFor(wwin));
}

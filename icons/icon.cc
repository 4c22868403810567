/* Icons: the miniwindow of a miniaturized window and the picture record
 * that application icons share; composing the picture, the title and the
 * selection frame, the mouse on a miniwindow, the free-slot search and the
 * arranging of icons, and the managed pixmaps. */
#include "icons/icon.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/client.h"
#include "client/framewin.h"
#include "client/moveres.h"
#include "client/netwm.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/font.h"
#include "config/preferences.h"
#include "config/texture.h"
#include "config/wconfig.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/startup.h"
#include "icons/appicon.h"
#include "icons/application.h"
#include "icons/dock.h"
#include "state/wdefaults.h"
#include "toolkit/util/wutil.h"

namespace {

/* A title longer than this is cut (at a character) before it is kept: an
 * icon shows a few words, and a megabyte of text would only cost time. */
constexpr size_t kMaxTitleBytes = 512;

/* The default icon's two pictures, drawn on the current icon tile. */
struct DefaultPixmaps {
    ManagedScreen *scr = nullptr;
    RImage *image = nullptr; /* the default icon's picture, fitted, or null */
    Pixmap untitled = None, titled = None;
    bool tried = false;
    /* Each picture is made when first shown: the titled one needs the
     * icon title font, which start-up does not load for the dock. */
    bool untitled_made = false, titled_made = false;
};
DefaultPixmaps defaults;

void setPicture(Icon *icon);

int iconSize()
{
    return wPreferences.icon_size > 0 ? wPreferences.icon_size : 64;
}

int titleHeight(ManagedScreen *scr)
{
    ManagedFont *font = scr->icon_title_font;
    if (!font || !wFontReady(dpy, font))
        return 0;
    return font->height;
}

/* The title bar strip at the top of an icon picture. */
void drawTitleBar(ManagedScreen *scr, Drawable d, int th)
{
    int s = iconSize();
    Texture *texture = scr->window_title_texture[WS_UNFOCUSED];
    if (!texture)
        texture = scr->icon_back_texture;
    GC fill = texture && texture->gc ? texture->gc : scr->copy_gc;
    XFillRectangle(dpy, d, fill, 0, 0, (unsigned)s, (unsigned)th + 1);
    if (texture && texture->light_gc) {
        XDrawLine(dpy, d, texture->light_gc, 0, 0, s, 0);
        XDrawLine(dpy, d, texture->light_gc, 0, 0, 0, th + 1);
    }
    if (texture && texture->dark_gc)
        XDrawLine(dpy, d, texture->dark_gc, s - 1, 0, s - 1, th + 1);
}

/* The picture of an image over the tile, as a pixmap (None on failure). */
Pixmap composeImage(ManagedScreen *scr, RImage *image, bool with_title, bool shadowed, int tile)
{
    RImage *base = tile == ICON_TILE_CLIP && scr->clip_tile ? scr->clip_tile : scr->icon_tile;
    if (!base)
        return None;
    int s = iconSize();
    int th = with_title ? titleHeight(scr) : 0;
    RImage *clone = RCloneImage(base);
    if (!clone)
        return None;
    if (image) {
        int cw = std::min((int)image->width, s);
        int dx = (s - cw) / 2, sx = ((int)image->width - cw) / 2;
        int ch, dy;
        if (!with_title) {
            ch = std::min((int)image->height, s);
            dy = (s - ch) / 2;
        } else {
            ch = th + (int)image->height > s ? s - th : (int)image->height;
            dy = th + (s - th - ch) / 2;
        }
        int sy = ((int)image->height - ch) / 2;
        if (cw > 0 && ch > 0)
            RBlendArea(clone, image, sx, sy, (unsigned)cw, (unsigned)ch, dx, dy);
    }
    if (shadowed && scr->icon_back_texture) {
        RColor color;
        color.red = (unsigned char)(scr->icon_back_texture->light.red >> 8);
        color.green = (unsigned char)(scr->icon_back_texture->light.green >> 8);
        color.blue = (unsigned char)(scr->icon_back_texture->light.blue >> 8);
        color.alpha = 150;
        RImage *shade = RCreateImage(clone->width, clone->height, 1);
        if (shade) {
            RFillImage(shade, &color);
            RBlendArea(clone, shade, 0, 0, clone->width, clone->height, 0, 0);
            RDestroyImage(shade);
        }
    }
    Pixmap pixmap = None;
    if (!RConvertImage(scr->rcontext, clone, &pixmap)) {
        wwarning(_("error rendering image:%s"), RErrorText);
        pixmap = None;
    }
    RDestroyImage(clone);
    if (pixmap != None && with_title && th > 0)
        drawTitleBar(scr, pixmap, th);
    return pixmap;
}

void freeDefaults()
{
    if (defaults.untitled != None)
        XFreePixmap(dpy, defaults.untitled);
    if (defaults.titled != None)
        XFreePixmap(dpy, defaults.titled);
    if (defaults.image)
        RDestroyImage(defaults.image);
    defaults = DefaultPixmaps{};
}

/* The default icon's picture, read on first use. */
void ensureDefaultImage(ManagedScreen *scr)
{
    if (defaults.scr == scr && defaults.tried)
        return;
    freeDefaults();
    defaults.scr = scr;
    defaults.tried = true;
    RImage *image = nullptr;
    const char *name = wDefaultGetIconFile(scr, nullptr, nullptr, false);
    if (name) {
        std::string file = name;
        char *path = wIconFindFile(file.c_str());
        if (!path) {
            wwarning(_("could not find default icon \"%s\""), file.c_str());
        } else {
            unsigned side = (unsigned)std::max(iconSize(), 16);
            bool too_large = false;
            image = RLoadImageWithin(scr->rcontext, path, 0, side, side, 256UL * side * side,
                                     &too_large);
            if (!image)
                wwarning(_("could not load default icon \"%s\":%s"), file.c_str(), RErrorText);
            free(path);
        }
    }
    defaults.image = wIconFitImage(scr, image);
}

/* The shared picture of the default icon over the normal tile, with or
 * without the title bar. */
Pixmap defaultPixmap(ManagedScreen *scr, bool titled)
{
    ensureDefaultImage(scr);
    bool &made = titled ? defaults.titled_made : defaults.untitled_made;
    Pixmap &pixmap = titled ? defaults.titled : defaults.untitled;
    if (!made) {
        made = true;
        pixmap = composeImage(scr, defaults.image, titled, false, ICON_TILE_NORMAL);
    }
    return pixmap;
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* The folders searched for icon images: IconPath, with a theme folder
 * replaced by its SIZE/apps folders, the size nearest IconSize first. */
std::vector<std::string> iconFolders()
{
    std::vector<std::string> folders;
    if (!wPreferences.icon_path)
        return folders;
    for (char **p = wPreferences.icon_path; *p; p++) {
        char *expanded = wexpandpath(*p);
        if (!expanded)
            continue;
        std::string folder = expanded;
        free(expanded);
        struct stat st;
        if (stat((folder + "/index.theme").c_str(), &st) != 0) {
            folders.push_back(folder);
            continue;
        }
        static const int sizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
        std::vector<int> order(std::begin(sizes), std::end(sizes));
        int want = iconSize();
        std::stable_sort(order.begin(), order.end(),
                         [want](int a, int b) { return abs(a - want) < abs(b - want); });
        for (int size : order) {
            std::string apps =
                folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
            if (isDirectory(apps))
                folders.push_back(apps);
        }
    }
    return folders;
}

/* The X text of an icon name as locale text, bounded, never invalid. */
char *readIconName(Window window)
{
    char *name = wNetGetIconName(window);
    if (!name)
        name = wClientGetTextProperty(window, XA_WM_ICON_NAME);
    if (!name)
        return nullptr;
    size_t length = strlen(name);
    if (length > kMaxTitleBytes) {
        /* Cut at a character start so that the text stays whole. */
        size_t cut = kMaxTitleBytes;
        while (cut > 0 && ((unsigned char)name[cut] & 0xc0) == 0x80)
            cut--;
        name[cut] = 0;
    }
    return name;
}

void blink(void *data)
{
    Icon *icon = static_cast<Icon *>(data);
    ManagedScreen *scr = icon->core->screen;
    icon->step = !icon->step;
    GC gc = scr->dash_gc;
    if (icon->step) {
        XSetForeground(dpy, gc, scr->white_pixel);
        XSetBackground(dpy, gc, scr->black_pixel);
    } else {
        XSetForeground(dpy, gc, scr->black_pixel);
        XSetBackground(dpy, gc, scr->white_pixel);
    }
    XDrawRectangle(dpy, icon->core->window, gc, 0, 0, (unsigned)icon->core->width - 1,
                   (unsigned)icon->core->height - 1);
    XFlush(dpy);
    icon->blink_timer = KVAddTimerHandler(300, blink, icon);
}

void onExpose(ObjDescriptor *desc, XEvent *)
{
    wIconRepaint(static_cast<Icon *>(desc->parent));
}

bool onWorkspaceShown(ClientWindow *wwin)
{
    ManagedScreen *scr = wwin->screen;
    return WATTR(wwin, WATTR_OMNIPRESENT) || wPreferences.sticky_icons ||
           (wwin->frame && wwin->frame->workspace == scr->current_workspace);
}

/* Follows the pointer with the icon after a press on it, until the button
 * is released; only exposures are served meanwhile. */
void dragIcon(Icon *icon, XEvent *press)
{
    ManagedScreen *scr = icon->core->screen;
    ClientWindow *wwin = icon->owner;
    Window win = icon->core->window;
    if (XGrabPointer(dpy, win, False, ButtonMotionMask | ButtonReleaseMask | ButtonPressMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        wwarning(_("pointer grab failed for icon move"));
    int ofs_x = press->xbutton.x, ofs_y = press->xbutton.y;
    int start_x = press->xbutton.x_root, start_y = press->xbutton.y_root;
    int x = wwin->icon_x, y = wwin->icon_y;
    bool moving = false;
    unsigned button = press->xbutton.button;
    for (;;) {
        XEvent ev;
        XMaskEvent(dpy,
                   ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | PointerMotionMask |
                       ExposureMask,
                   &ev);
        if (ev.type == Expose) {
            wDispatchEvent(&ev);
            continue;
        }
        if (ev.type == MotionNotify) {
            /* A motion without the button held comes after a release that
             * went elsewhere (before the grab was taken): the drag is over. */
            if (!(ev.xmotion.state & (Button1Mask << (button - 1))))
                break;
            /* Only the motions queued right behind this one are skipped: one
             * taken from past the release would move the icon after it. */
            while (XPending(dpy) > 0) {
                XEvent next;
                XPeekEvent(dpy, &next);
                if (next.type != MotionNotify)
                    break;
                XNextEvent(dpy, &ev);
            }
            if (!moving) {
                if (abs(ev.xmotion.x_root - start_x) <= 2 && abs(ev.xmotion.y_root - start_y) <= 2)
                    continue;
                moving = true;
                XChangeActivePointerGrab(dpy,
                                         ButtonMotionMask | ButtonReleaseMask | ButtonPressMask,
                                         wCursor[WCUR_MOVE], CurrentTime);
            }
            x = ev.xmotion.x_root - ofs_x;
            y = ev.xmotion.y_root - ofs_y;
            XMoveWindow(dpy, win, x, y);
            continue;
        }
        if (ev.type == ButtonRelease && ev.xbutton.button == button)
            break;
    }
    if (moving && (x != wwin->icon_x || y != wwin->icon_y))
        wwin->flags3 |= WFLAG3_ICON_MOVED;
    wwin->icon_x = x;
    wwin->icon_y = y;
    XUngrabPointer(dpy, CurrentTime);
    XFlush(dpy);
    (void)scr;
}

void onMouseDown(ObjDescriptor *desc, XEvent *event)
{
    Icon *icon = static_cast<Icon *>(desc->parent);
    ManagedScreen *scr = icon->core->screen;
    /* The modifier grab over a client's icon window holds the pointer. */
    XAllowEvents(dpy, AsyncPointer, CurrentTime);
    ClientWindow *wwin = icon->owner;
    if (!wwin)
        return;
    if (event->xbutton.button == Button1 && wIsDoubleClick(scr, event)) {
        wDeiconifyWindow(wwin);
        return;
    }
    if (event->xbutton.button != Button1)
        return;
    unsigned state = event->xbutton.state;
    if (wPreferences.modifier_mask && (state & wPreferences.modifier_mask))
        wLowerFrame(icon->core);
    else
        wRaiseFrame(icon->core);
    /* Selecting the window marks its miniwindow too. */
    if (state & ShiftMask)
        wSelectWindow(wwin);
    dragIcon(icon, event);
}

CoreWindow *newIconCore(ManagedScreen *scr, int x, int y, Icon *icon)
{
    int s = iconSize();
    CoreWindow *core = wCoreCreateTopLevel(scr, x, y, s, s, 0);
    XSetWindowAttributes attribs;
    attribs.border_pixel = scr->white_pixel;
    attribs.save_under = wPreferences.use_save_unders ? True : False;
    XChangeWindowAttributes(dpy, core->window, CWBorderPixel | CWSaveUnder, &attribs);
    core->descriptor.handle_expose = onExpose;
    core->descriptor.handle_mousedown = onMouseDown;
    core->descriptor.parent_type = WCLASS_MINIWINDOW;
    core->descriptor.parent = icon;
    core->stacking = wnew<WStacking>();
    core->stacking->window_level = WMNormalLevel;
    return core;
}

/* The client's icon window inside the core window; false when it is gone. */
bool showIconWindow(Icon *icon)
{
    ManagedScreen *scr = icon->core->screen;
    int s = iconSize();
    Window root;
    int gx, gy;
    unsigned width, height, border, depth;
    if (!XGetGeometry(dpy, icon->icon_win, &root, &gx, &gy, &width, &height, &border, &depth))
        return false;
    bool clamped = false;
    if ((int)width > s)
        width = (unsigned)s, clamped = true;
    if ((int)height > s)
        height = (unsigned)s, clamped = true;
    int th = titleHeight(scr);
    if (icon->show_title && (int)height + th < s) {
        Pixmap pixmap = XCreatePixmap(dpy, scr->w_win, (unsigned)s, (unsigned)s, scr->w_depth);
        if (scr->icon_tile_pixmap)
            XCopyArea(dpy, scr->icon_tile_pixmap, pixmap, scr->copy_gc, 0, 0, (unsigned)s,
                      (unsigned)s, 0, 0);
        drawTitleBar(scr, pixmap, th);
        icon->pixmap = pixmap;
    } else {
        if (scr->icon_tile_pixmap)
            XSetWindowBackgroundPixmap(dpy, icon->core->window, scr->icon_tile_pixmap);
        th = 0;
    }
    XSetWindowBorderWidth(dpy, icon->icon_win, 0);
    XReparentWindow(dpy, icon->icon_win, icon->core->window, (s - (int)width) / 2,
                    th + (s - (int)height - th) / 2);
    if (clamped)
        XResizeWindow(dpy, icon->icon_win, width, height);
    XMapWindow(dpy, icon->icon_win);
    XAddToSaveSet(dpy, icon->icon_win);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, icon->icon_win, &attributes) &&
        (attributes.all_event_masks & ButtonPressMask) && wPreferences.modifier_mask &&
        !icon->grabbed_modifier) {
        unsigned mods[] = {0, LockMask};
        for (unsigned extra : mods)
            XGrabButton(dpy, Button1, wPreferences.modifier_mask | extra, icon->core->window, True,
                        ButtonPressMask, GrabModeSync, GrabModeAsync, None, wCursor[WCUR_NORMAL]);
        /* Num Lock or Scroll Lock on must not send the click to the client. */
        wGrabButtonAllLocks(Button1, wPreferences.modifier_mask, icon->core->window, True,
                            ButtonPressMask, GrabModeSync, GrabModeAsync, None,
                            wCursor[WCUR_NORMAL]);
        icon->grabbed_modifier = 1;
    }
    return true;
}

/* The icon pixmap of the client's WM_HINTS over the tile; false when it
 * cannot be read (the hint is then forgotten). */
bool showIconPixmap(Icon *icon, XWMHints *hints)
{
    ManagedScreen *scr = icon->core->screen;
    int s = iconSize();
    /* The server is held so that the client cannot free the pixmap between
     * reading its size and copying it. */
    wGrabServer();
    Window root;
    int gx, gy;
    unsigned width, height, border, depth;
    if (!XGetGeometry(dpy, hints->icon_pixmap, &root, &gx, &gy, &width, &height, &border, &depth) ||
        width == 0 || height == 0) {
        wUngrabServer();
        hints->flags &= ~IconPixmapHint;
        return false;
    }
    Pixmap mask = None;
    if (hints->flags & IconMaskHint) {
        unsigned mw, mh, mdepth;
        if (XGetGeometry(dpy, hints->icon_mask, &root, &gx, &gy, &mw, &mh, &border, &mdepth) &&
            mdepth == 1)
            mask = hints->icon_mask;
    }
    Pixmap pixmap = XCreatePixmap(dpy, scr->w_win, (unsigned)s, (unsigned)s, scr->w_depth);
    if (scr->icon_tile_pixmap)
        XCopyArea(dpy, scr->icon_tile_pixmap, pixmap, scr->copy_gc, 0, 0, (unsigned)s, (unsigned)s,
                  0, 0);
    if ((int)width > s)
        width = (unsigned)s;
    int x = (s - (int)width) / 2, y;
    int th = titleHeight(scr);
    if (icon->show_title && th < s) {
        drawTitleBar(scr, pixmap, th);
        if ((int)height > s - th - 2) {
            height = (unsigned)std::max(s - th - 2, 0);
            y = th + 1;
        } else {
            y = th + 1 + (s - (int)height - th) / 2;
        }
    } else {
        if ((int)height > s)
            height = (unsigned)s;
        y = (s - (int)height) / 2;
    }
    GC gc = scr->copy_gc;
    if (mask != None) {
        XSetClipMask(dpy, gc, mask);
        XSetClipOrigin(dpy, gc, x, y);
    }
    if (height > 0) {
        if ((int)depth != scr->w_depth) {
            XSetForeground(dpy, gc, scr->black_pixel);
            XSetBackground(dpy, gc, scr->white_pixel);
            XCopyPlane(dpy, hints->icon_pixmap, pixmap, gc, 0, 0, width, height, x, y, 1);
        } else {
            XCopyArea(dpy, hints->icon_pixmap, pixmap, gc, 0, 0, width, height, x, y);
        }
    }
    if (mask != None) {
        XSetClipMask(dpy, gc, None);
        XSetClipOrigin(dpy, gc, 0, 0);
    }
    wUngrabServer();
    icon->pixmap = pixmap;
    return true;
}

/* The image a miniwindow shows when its client gives none itself: the
 * configured one of its instance and class, the packaged one of the
 * application, the client's _NET_WM_ICON. */
RImage *configuredImage(ClientWindow *wwin, char **file)
{
    ManagedScreen *scr = wwin->screen;
    const char *instance = wwin->wm_instance, *wclass = wwin->wm_class;
    *file = nullptr;
    if (const char *name = wDefaultGetIconFile(scr, instance, wclass, true)) {
        *file = wstrdup(name);
        return wDefaultGetImage(scr, instance, wclass);
    }
    if (RImage *image = wIconSystemImage(scr, instance, wclass))
        return image;
    if (wwin->net && wwin->net->icon) {
        RImage *copy = RCloneImage(wwin->net->icon);
        return wIconFitImage(scr, copy);
    }
    return nullptr;
}

/* A client may name any window as its icon window: only one of its own
 * kind is taken, a top-level window that the window manager neither made
 * nor manages (never the root, another client's window or a frame), nor
 * the leader itself. */
bool acceptableIconWindow(Icon *icon, Window w, Window leader)
{
    ManagedScreen *scr = icon->core->screen;
    if (w == None || w == scr->root_win || w == leader ||
        (icon->owner && w == icon->owner->client_win) || wDescriptorFor(w))
        return false;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    return parent == scr->root_win;
}

/* Toolkits put the application's icon on its unmapped leader: an
 * application icon takes the leader's WM_HINTS when they name an icon
 * pixmap or window, else its owner's, as a miniwindow always does. The
 * leader is given whenever the icon stands for a running application. */
XWMHints *pictureHints(Icon *icon, Window *leader)
{
    *leader = None;
    const ObjDescriptor &desc = icon->core->descriptor;
    if ((desc.parent_type == WCLASS_APPICON || desc.parent_type == WCLASS_DOCKICON) &&
        desc.parent) {
        AppIcon *aicon = static_cast<AppIcon *>(desc.parent);
        if (Application *app = wAppLookup(aicon->main_window)) {
            *leader = app->main_window;
            XWMHints *hints = app->main_window_desc.wm_hints;
            if (hints && (((hints->flags & IconPixmapHint) && hints->icon_pixmap != None) ||
                          ((hints->flags & IconWindowHint) && hints->icon_window != None)))
                return hints;
        }
    }
    return icon->owner ? icon->owner->wm_hints : nullptr;
}

/* AlwaysUserIcon of the owner, or of the leader whose hints come first. */
bool userIconOnly(Icon *icon, Window leader)
{
    if (icon->owner && WATTR(icon->owner, WATTR_ALWAYS_USER_ICON))
        return true;
    Application *app = leader != None ? wAppLookup(leader) : nullptr;
    return app && (app->main_window_desc.window_flags & WATTR_ALWAYS_USER_ICON);
}

} // namespace

/* ---- building ---- */

Icon *wIconForWindow(ClientWindow *wwin)
{
    if (!wwin || !wwin->screen)
        return nullptr;
    ManagedScreen *scr = wwin->screen;
    if (!scr->icon_tile || !scr->rcontext)
        return nullptr;
    if (!(wwin->flags3 & WFLAG3_ICON_MOVED))
        wFindIconSlot(scr, &wwin->icon_x, &wwin->icon_y);
    Icon *icon = wnew<Icon>();
    icon->owner = wwin;
    icon->core = newIconCore(scr, wwin->icon_x, wwin->icon_y, icon);
    if (wwin->wm_hints && (wwin->wm_hints->flags & IconWindowHint) &&
        acceptableIconWindow(icon, wwin->wm_hints->icon_window, None)) {
        /* An application icon, once there are any, takes the leader's. */
        icon->icon_win = wwin->wm_hints->icon_window;
    }
    icon->show_title = 1;
    icon->image = configuredImage(wwin, &icon->file);
    icon->icon_name = readIconName(wwin->client_win);
    icon->tile_type = ICON_TILE_NORMAL;
    wIconRebuild(icon);
    XFlush(dpy);
    return icon;
}

Icon *wIconFromFile(ManagedScreen *scr, const char *file, int tile_type)
{
    if (!scr || !scr->icon_tile)
        return nullptr;
    Icon *icon = wnew<Icon>();
    icon->core = newIconCore(scr, 0, 0, icon);
    if (file) {
        char *path = wIconFindFile(file);
        RImage *image = path ? RLoadImage(scr->rcontext, path, 0) : nullptr;
        if (!image)
            wwarning(_("error loading image file \"%s\""), file);
        free(path);
        icon->image = wIconFitImage(scr, image);
        icon->file = wstrdup(file);
    }
    icon->tile_type = (int16_t)tile_type;
    /* The window is not mapped yet: what would be drawn on it now is lost,
     * and its first exposure paints it. A dock restored with many icons,
     * most of them in clips of other workspaces, would otherwise send two
     * clears and the drawing of each for nothing. */
    setPicture(icon);
    return icon;
}

void wIconFree(Icon *icon)
{
    if (!icon)
        return;
    ManagedScreen *scr = icon->core->screen;
    if (icon->blink_timer)
        KVDeleteTimerHandler(icon->blink_timer);
    if (icon->icon_win != None) {
        int x = icon->owner ? icon->owner->icon_x : 0, y = icon->owner ? icon->owner->icon_y : 0;
        XUnmapWindow(dpy, icon->icon_win);
        XReparentWindow(dpy, icon->icon_win, scr->root_win, x, y);
        XRemoveFromSaveSet(dpy, icon->icon_win);
    }
    if (icon->core->stacking && wIsInStackList(icon->core))
        wRemoveFromStackList(icon->core);
    if (icon->pixmap != None)
        XFreePixmap(dpy, icon->pixmap);
    free(icon->icon_name);
    free(icon->file);
    if (icon->image)
        RDestroyImage(icon->image);
    wCoreDestroy(icon->core);
    wdelete(icon);
}

CoreWindow *wIconCore(Icon *icon)
{
    return icon ? icon->core : nullptr;
}

namespace {

/* Makes the icon's picture and sets it as the window's background; the
 * server shows it from then on, whether the window is drawn over or not. */
void setPicture(Icon *icon)
{
    ManagedScreen *scr = icon->core->screen;
    if (icon->pixmap != None) {
        XFreePixmap(dpy, icon->pixmap);
        icon->pixmap = None;
    }
    Window leader;
    XWMHints *hints = pictureHints(icon, &leader);
    bool done = false;
    if (!userIconOnly(icon, leader)) {
        if (icon->icon_win != None) {
            done = showIconWindow(icon);
            if (!done)
                icon->icon_win = None;
        }
        if (!done && hints && (hints->flags & IconPixmapHint) && hints->icon_pixmap != None)
            done = showIconPixmap(icon, hints);
    }
    if (!done) {
        if (icon->image) {
            icon->pixmap =
                composeImage(scr, icon->image, icon->show_title, icon->shadowed, icon->tile_type);
        } else {
            /* The shared pictures are of the normal tile and not shadowed:
             * a clip tile or a shadowed icon gets a picture of its own. */
            Pixmap shared = None;
            if (icon->tile_type == ICON_TILE_NORMAL && !icon->shadowed) {
                shared = defaultPixmap(scr, icon->show_title);
            } else {
                ensureDefaultImage(scr);
                icon->pixmap = composeImage(scr, defaults.image, icon->show_title, icon->shadowed,
                                            icon->tile_type);
            }
            if (shared != None)
                XSetWindowBackgroundPixmap(dpy, icon->core->window, shared);
            else if (icon->pixmap == None && scr->icon_tile_pixmap)
                XSetWindowBackgroundPixmap(dpy, icon->core->window, scr->icon_tile_pixmap);
        }
    }
    if (icon->pixmap != None)
        XSetWindowBackgroundPixmap(dpy, icon->core->window, icon->pixmap);
}

} // namespace

void wIconRebuild(Icon *icon)
{
    if (!icon)
        return;
    setPicture(icon);
    /* The repaint clears the window to the new background first. */
    wIconRepaint(icon);
}

void wIconRepaint(Icon *icon)
{
    if (!icon)
        return;
    if (icon->force_paint) {
        icon->force_paint = 0;
        wIconRebuild(icon);
        return;
    }
    ManagedScreen *scr = icon->core->screen;
    XClearWindow(dpy, icon->core->window);
    int w = icon->core->width, h = icon->core->height;
    ManagedFont *font = scr->icon_title_font;
    if (icon->show_title && icon->icon_name && font && wFontReady(dpy, font) && font->font_set) {
        /* The longest start of the title, by whole characters, that fits. */
        const char *text = icon->icon_name;
        int room = iconSize() - 4;
        int length = (int)strlen(text);
        int tw = XmbTextEscapement(font->font_set, text, length);
        if (tw > room) {
            std::vector<int> ends;
            mblen(nullptr, 0);
            for (int i = 0; i < length;) {
                int n = mblen(text + i, (size_t)(length - i));
                i += n > 0 ? n : 1;
                ends.push_back(i);
            }
            size_t low = 0, high = ends.size();
            while (low < high) {
                size_t mid = (low + high + 1) / 2;
                if (XmbTextEscapement(font->font_set, text, ends[mid - 1]) <= room)
                    low = mid;
                else
                    high = mid - 1;
            }
            length = low ? ends[low - 1] : 0;
            tw = XmbTextEscapement(font->font_set, text, length);
        }
        int x = tw > w - 4 ? w - tw - 4 : (w - tw) / 2;
        if (length > 0)
            XmbDrawString(dpy, icon->core->window, font->font_set, scr->icon_title_gc, x,
                          font->y + 1, text, length);
    }
    if (icon->selected)
        XDrawRectangle(dpy, icon->core->window, scr->dash_gc, 0, 0, (unsigned)w - 1,
                       (unsigned)h - 1);
}

void wIconSetTitle(Icon *icon, char *title)
{
    if (!icon) {
        free(title);
        return;
    }
    if ((icon->icon_name == nullptr) != (title == nullptr))
        icon->force_paint = 1;
    free(icon->icon_name);
    icon->icon_name = title;
    wIconRepaint(icon);
}

void wIconSetImage(Icon *icon, RImage *image)
{
    if (!icon) {
        if (image)
            RDestroyImage(image);
        return;
    }
    if (icon->image)
        RDestroyImage(icon->image);
    icon->image = wIconFitImage(icon->core->screen, image);
    wIconRebuild(icon);
}

bool wIconSetImageFile(Icon *icon, const char *file)
{
    if (!icon)
        return false;
    if (!file) {
        wIconSetImage(icon, nullptr);
        return true;
    }
    char *path = wIconFindFile(file);
    if (!path)
        return false;
    RImage *image = RLoadImage(icon->core->screen->rcontext, path, 0);
    free(path);
    if (!image)
        return false;
    wIconSetImage(icon, image);
    return true;
}

bool wIconIsSelected(Icon *icon)
{
    return icon && icon->selected;
}

void wIconToggleSelection(Icon *icon)
{
    if (!icon)
        return;
    icon->selected = !icon->selected;
    ManagedScreen *scr = icon->core->screen;
    if (icon->selected) {
        icon->step = 0;
        if (wPreferences.disable_blinking)
            XDrawRectangle(dpy, icon->core->window, scr->dash_gc, 0, 0,
                           (unsigned)icon->core->width - 1, (unsigned)icon->core->height - 1);
        else
            icon->blink_timer = KVAddTimerHandler(10, blink, icon);
    } else {
        if (icon->blink_timer) {
            KVDeleteTimerHandler(icon->blink_timer);
            icon->blink_timer = nullptr;
        }
        XClearArea(dpy, icon->core->window, 0, 0, 0, 0, True);
    }
}

ClientWindow *wMiniwindowOwner(void *icon)
{
    return icon ? static_cast<Icon *>(icon)->owner : nullptr;
}

Window wIconClientWindow(ObjDescriptor *desc)
{
    if (!desc || !desc->parent)
        return None;
    if (desc->parent_type == WCLASS_APPICON || desc->parent_type == WCLASS_DOCKICON) {
        /* An application or docked icon that shows its client's own icon
         * window covers it: what is sent to the icon (a drop above all)
         * goes on to that window, where the client would have had it. */
        Icon *icon = static_cast<AppIcon *>(desc->parent)->icon;
        return icon ? icon->icon_win : None;
    }
    if (desc->parent_type != WCLASS_MINIWINDOW)
        return None;
    ClientWindow *wwin = static_cast<Icon *>(desc->parent)->owner;
    return wwin ? wwin->client_win : None;
}

void wIconUpdateFromHints(Icon *icon)
{
    if (!icon)
        return;
    Window leader;
    XWMHints *hints = pictureHints(icon, &leader);
    if (!icon->owner && leader == None)
        return;
    ClientWindow *wwin = icon->owner;
    Window want = icon->icon_win;
    if (!hints || !(hints->flags & IconWindowHint))
        want = None;
    else if (hints->icon_window != icon->icon_win)
        want = acceptableIconWindow(icon, hints->icon_window, leader) ? hints->icon_window : None;
    if (want != icon->icon_win && icon->icon_win != None) {
        XUnmapWindow(dpy, icon->icon_win);
        XReparentWindow(dpy, icon->icon_win, icon->core->screen->root_win, wwin ? wwin->icon_x : 0,
                        wwin ? wwin->icon_y : 0);
        XRemoveFromSaveSet(dpy, icon->icon_win);
    }
    icon->icon_win = want;
    wIconRebuild(icon);
}

void wIconClientImageChanged(ClientWindow *wwin)
{
    if (!wwin)
        return;
    /* A configured image comes first and stays; otherwise the image is
     * chosen again, the client's new one among the sources. */
    if (Icon *icon = wwin->icon; icon && !icon->file) {
        char *file = nullptr;
        RImage *image = configuredImage(wwin, &file);
        free(file);
        if (image)
            wIconSetImage(icon, image);
        else
            wIconRebuild(icon);
    }
    if (Application *app = wAppLookup(wwin->main_window))
        if (app->app_icon && app->app_icon->icon)
            wIconRebuild(app->app_icon->icon);
}

void wIconChooseImage(Icon *icon)
{
    if (!icon)
        return;
    free(icon->file);
    icon->file = nullptr;
    RImage *image = icon->owner ? configuredImage(icon->owner, &icon->file) : nullptr;
    if (icon->image)
        RDestroyImage(icon->image);
    icon->image = image;
    wIconRebuild(icon);
}

void wIconUpdateTitle(Icon *icon)
{
    if (!icon || !icon->owner)
        return;
    wIconSetTitle(icon, readIconName(icon->owner->client_win));
}

RImage *wIconFitImage(ManagedScreen *, RImage *image)
{
    if (!image)
        return nullptr;
    unsigned s = (unsigned)iconSize();
    if (image->width <= s && image->height <= s)
        return image;
    unsigned l = s > 4 ? s - 4 : 1;
    unsigned w, h;
    if (image->width > image->height) {
        w = l;
        h = (unsigned)((unsigned long)image->height * l / image->width);
    } else {
        w = (unsigned)((unsigned long)image->width * l / image->height);
        h = l;
    }
    RImage *scaled = RScaleImage(image, w ? w : 1, h ? h : 1);
    RDestroyImage(image);
    return scaled;
}

void wIconDropDefaultPixmaps(ManagedScreen *)
{
    freeDefaults();
}

/* ---- placement ---- */

namespace {

struct IconArea {
    int left, right, height, size;
    int xcount, ycount;
    int x0, y0, dx, dy;
    bool vertical;
};

IconArea iconArea(ManagedScreen *scr)
{
    IconArea a;
    a.size = iconSize();
    a.left = 0;
    a.right = scr->scr_width;
    /* Icons keep out of the dock's column. */
    if (scr->dock) {
        if (scr->dock->on_right_side)
            a.right = scr->scr_width - a.size - 2;
        else
            a.left = a.size + 2;
    }
    a.height = scr->scr_height;
    a.xcount = std::max((a.right - a.left) / a.size, 0);
    a.ycount = std::max(a.height / a.size, 0);
    int pos = wPreferences.icon_position;
    a.vertical = pos & IY_VERT;
    if (pos & IY_RIGHT) {
        a.x0 = a.right - a.size;
        a.dx = -a.size;
    } else {
        a.x0 = a.left;
        a.dx = a.size;
    }
    if (pos & IY_TOP) {
        a.y0 = 0;
        a.dy = a.size;
    } else {
        a.y0 = a.height - a.size;
        a.dy = -a.size;
    }
    return a;
}

/* The slot of line n, place k. */
void slotPosition(const IconArea &a, int n, int k, int *x, int *y)
{
    if (a.vertical) {
        *x = a.x0 + n * a.dx;
        *y = a.y0 + k * a.dy;
    } else {
        *x = a.x0 + k * a.dx;
        *y = a.y0 + n * a.dy;
    }
}

} // namespace

void wFindIconSlot(ManagedScreen *scr, int *px, int *py)
{
    *px = *py = 0;
    if (!scr)
        return;
    IconArea a = iconArea(scr);
    int s = a.size;
    if (a.xcount <= 0 || a.ycount <= 0)
        return;
    /* One byte per cell with a margin of one cell all round. */
    int cols = a.xcount + 2, rows = a.ycount + 2;
    std::vector<unsigned char> taken((size_t)cols * (size_t)rows, 0);
    auto mark = [&](int x, int y) {
        int cx = (x - a.left) / s + 1, cy = y / s + 1;
        if (cx >= 0 && cx < cols && cy >= 0 && cy < rows)
            taken[(size_t)cy * (size_t)cols + (size_t)cx] = 1;
    };
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (!wwin->icon || !(wwin->flags & WFLAG_MINIATURIZED) || !onWorkspaceShown(wwin))
            continue;
        int x = wwin->icon_x, y = wwin->icon_y;
        if (x < a.left - s || x > a.right || y < -s || y > a.height)
            continue;
        mark(x, y);
        mark(x + s / 2, y);
        mark(x, y + s / 2);
        mark(x + s / 2, y + s / 2);
    }
    /* Application icons on the root take their cells as miniwindows do. */
    for (AppIcon *aicon = scr->app_icon_list; aicon; aicon = aicon->next) {
        if (aicon->docked)
            continue;
        int x = aicon->x_pos, y = aicon->y_pos;
        if (x < a.left - s || x > a.right || y < -s || y > a.height)
            continue;
        mark(x, y);
        mark(x + s / 2, y);
        mark(x, y + s / 2);
        mark(x + s / 2, y + s / 2);
    }
    int lines = a.vertical ? a.xcount : a.ycount;
    int places = a.vertical ? a.ycount : a.xcount;
    for (int n = 0; n < lines; n++)
        for (int k = 0; k < places; k++) {
            int x, y;
            slotPosition(a, n, k, &x, &y);
            int cx = (x - a.left) / s + 1, cy = y / s + 1;
            if (!taken[(size_t)cy * (size_t)cols + (size_t)cx]) {
                *px = x;
                *py = y;
                return;
            }
        }
}

void wTidyIcons(ManagedScreen *scr, bool arrange_all)
{
    if (!scr || !dpy)
        return;
    IconArea a = iconArea(scr);
    int places = a.vertical ? a.ycount : a.xcount;
    if (places <= 0)
        return;
    int n = 0, k = 0;
    /* Application icons come first, the oldest first; then the
     * miniwindows, from the window focused longest ago. */
    AppIcon *oldest = scr->app_icon_list;
    while (oldest && oldest->next)
        oldest = oldest->next;
    for (AppIcon *aicon = oldest; aicon; aicon = aicon->prev) {
        if (aicon->docked)
            continue;
        int x, y;
        slotPosition(a, n, k, &x, &y);
        if (x != aicon->x_pos || y != aicon->y_pos)
            wAppIconMoveTo(aicon, x, y);
        if (++k >= places) {
            k = 0;
            n++;
        }
    }
    for (ClientWindow *wwin = scr->window_list_tail; wwin; wwin = wwin->prev) {
        if (!wwin->icon || !(wwin->flags & WFLAG_MINIATURIZED) || !onWorkspaceShown(wwin))
            continue;
        if (!arrange_all && (wwin->flags3 & WFLAG3_ICON_MOVED))
            continue;
        int x, y;
        slotPosition(a, n, k, &x, &y);
        if (x != wwin->icon_x || y != wwin->icon_y)
            XMoveWindow(dpy, wwin->icon->core->window, x, y);
        wwin->icon_x = x;
        wwin->icon_y = y;
        wwin->flags3 &= ~WFLAG3_ICON_MOVED;
        if (++k >= places) {
            k = 0;
            n++;
        }
    }
    XFlush(dpy);
}

/* ---- images along the icon path ---- */

char *wIconFindFile(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    if (name[0] == '/' || name[0] == '~' || name[0] == '$') {
        char *expanded = wexpandpath(name);
        if (expanded && access(expanded, R_OK) == 0)
            return expanded;
        free(expanded);
        return nullptr;
    }
    for (const std::string &folder : iconFolders()) {
        std::string path = folder + "/" + name;
        if (access(path.c_str(), R_OK) == 0)
            return wstrdup(path.c_str());
    }
    return nullptr;
}

RImage *wIconSystemImage(ManagedScreen *scr, const char *instance, const char *wclass)
{
    if (!scr || !scr->rcontext)
        return nullptr;
    const char *names[2] = {instance, wclass};
    static const char *const suffixes[] = {".png", ".xpm"};
    for (const char *name : names) {
        if (!name || !name[0] || strchr(name, '/') || strcmp(name, ".") == 0 ||
            strcmp(name, "..") == 0)
            continue;
        std::string variants[2] = {name, name};
        for (char &c : variants[1])
            c = (char)tolower((unsigned char)c);
        for (const std::string &base : variants)
            for (const char *suffix : suffixes) {
                char *path = wIconFindFile((base + suffix).c_str());
                if (!path)
                    continue;
                unsigned side = (unsigned)std::max(iconSize(), 16);
                bool too_large = false;
                RImage *image = RLoadImageWithin(scr->rcontext, path, 0, side, side,
                                                 256UL * side * side, &too_large);
                free(path);
                if (image)
                    return wIconFitImage(scr, image);
            }
    }
    return nullptr;
}

/* ---- managed pixmaps ---- */

ManagedPixmap *wPixmapCreate(ManagedScreen *scr, Pixmap pixmap, Pixmap mask)
{
    ManagedPixmap *result = wFramePixmapWrap(scr, pixmap, mask, 0);
    if (!result)
        wwarning(_("XGetGeometry() failed during wPixmapCreate()"));
    return result;
}

ManagedPixmap *wPixmapFromBitmapData(ManagedScreen *scr, const unsigned char *bits,
                                     const unsigned char *mask_bits, int width, int height,
                                     unsigned long foreground, unsigned long background)
{
    if (!scr || !bits || width <= 0 || height <= 0)
        return nullptr;
    Pixmap pixmap = XCreatePixmapFromBitmapData(
        dpy, scr->w_win, reinterpret_cast<char *>(const_cast<unsigned char *>(bits)),
        (unsigned)width, (unsigned)height, foreground, background, (unsigned)scr->w_depth);
    if (pixmap == None)
        return nullptr;
    Pixmap mask = None;
    if (mask_bits)
        mask = XCreateBitmapFromData(
            dpy, scr->w_win, reinterpret_cast<char *>(const_cast<unsigned char *>(mask_bits)),
            (unsigned)width, (unsigned)height);
    ManagedPixmap *result = wnew<ManagedPixmap>();
    result->image = pixmap;
    result->mask = mask;
    result->width = (int16_t)width;
    result->height = (int16_t)height;
    result->depth = (int16_t)scr->w_depth;
    return result;
}

ManagedPixmap *wPixmapFromXpmData(ManagedScreen *scr, const char *const *data)
{
    ManagedPixmap *pixmap = wFramePixmapFromXpm(scr, data);
    if (pixmap)
        pixmap->flags |= MPIXMAP_SHARED;
    return pixmap;
}

void wPixmapDestroy(ManagedPixmap *pixmap)
{
    wFramePixmapDestroy(pixmap);
}

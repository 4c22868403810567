/* The mouse on docked icons and on the main icons of the dock and the
 * clip (clicks, double clicks, dragging the dock, a clip and their icons,
 * the clip's workspace arrows) and the dock and clip menus. */
#include "icons/dock.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/moveres.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/corewin.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/appicon.h"
#include "icons/application.h"
#include "icons/icon.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "raster/lumra.h"
#include "toolkit/util/wutil.h"

namespace {

int iconSize()
{
    return wPreferences.icon_size;
}

// An empty modifier_mask never counts as held, so every test for it is false when no modifier is
// configured.
bool modifierHeld(unsigned state)
{
    return wPreferences.modifier_mask && (state & ValidModMask & wPreferences.modifier_mask);
}

bool clipsEnabled()
{
    return !(wPreferences.flags & WPREF_NOCLIP);
}

// Button1Mask shifted by the button's distance from 1: button 3 gives 256 << 2 = 1024, which is
// Button3Mask. Other buttons give 0, and LoopEvents then takes the first motion it sees as the end
// of the drag.
unsigned buttonMaskOf(unsigned button)
{
    return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
}

Window iconWindow(AppIcon *aicon)
{
    return aicon->icon->core->window;
}

/* The dock or clip an icon's press belongs to: the shared clip icon
 * stands for the clip of the shown workspace. */
Dock *dockOf(ManagedScreen *scr, AppIcon *aicon)
{
    // Without a clip for the current workspace the clip icon falls through to its own dock field,
    // which may be null; wDockIconMouseDown checks for that.
    if (aicon == scr->clip_icon)
        if (Dock *clip = wClipCurrent(scr))
            return clip;
    return aicon->dock;
}

// Cell (0, 0) holds the icon that stands for the whole dock or clip. Pressing it moves all of
// them, and it cannot be taken out, kept or handed over through the menus.
bool isMainIcon(AppIcon *aicon)
{
    return aicon->xindex == 0 && aicon->yindex == 0;
}

/* Panels run a loop of their own, in which workspaces (with their clips)
 * and applications (with the icons that go with them) may go away: what
 * a menu action holds is looked up again after asking. */
bool dockAlive(ManagedScreen *scr, Dock *dock)
{
    // The pointer is only compared, never followed, so a dock that has already been freed may be
    // passed in.
    if (!dock)
        return false;
    if (dock == scr->dock)
        return true;
    for (int i = 0; i < scr->workspace_count; i++)
        if (scr->workspaces[i] && scr->workspaces[i]->clip == dock)
            return true;
    return false;
}

// The icon is only compared by address, but the dock is followed: call dockAlive on it first when
// it may have gone.
bool holds(Dock *dock, AppIcon *aicon)
{
    if (!dock || !aicon)
        return false;
    for (int i = 0; i < dock->max_icons; i++)
        if (dock->icon_array[i] == aicon)
            return true;
    return false;
}

/* The icons of a clip marked selected, slot 1 on. */
std::vector<AppIcon *> selectionOf(Dock *dock)
{
    std::vector<AppIcon *> out;
    // Slot 0 is skipped because the main icon takes no part in selections.
    for (int i = 1; i < dock->max_icons; i++) {
        AppIcon *aicon = dock->icon_array[i];
        if (aicon && wIconIsSelected(aicon->icon))
            out.push_back(aicon);
    }
    return out;
}

/* ---- what the loops share ---- */

/* The events of a mouse loop that follows the button of its press. When
 * the button is found up without its release in the queue, the loop first
 * gets a motion to where the pointer is and then the release there, so
 * that what follows the pointer ends where it was let go. */
struct LoopEvents {
    // The loops read all their events through next(); release_due means that a made-up release is
    // stored and will be the answer to the following call.
    Window root;
    unsigned button;
    bool release_due = false;
    XEvent release = {};

    LoopEvents(Window root_win, unsigned loop_button) : root(root_win), button(loop_button) {}

    void next(long mask, XEvent *ev)
    {
        // The stored release goes out before anything is read from the queue, so the loop cannot
        // block waiting for a release that will not come.
        if (release_due) {
            release_due = false;
            *ev = release;
            return;
        }
        if (wLoopNextEvent(root, button, mask, ev)) {
            /* A motion without the button comes after a release that went
             * elsewhere (before the grab was in place): the loop is over. */
            if (ev->type == MotionNotify && !(ev->xmotion.state & buttonMaskOf(button))) {
                XEvent motion = *ev;
                makeRelease(motion.xmotion.x_root, motion.xmotion.y_root, motion.xmotion.time,
                            motion.xmotion.state);
            }
            return;
        }
        // No event was to be had and the button is up: ev carries the pointer's place in its
        // button fields. The release is stored for the next call, and a motion to the same place
        // is built from it for this one.
        makeRelease(ev->xbutton.x_root, ev->xbutton.y_root, ev->xbutton.time, ev->xbutton.state);
        XEvent made = {};
        made.xmotion.type = MotionNotify;
        made.xmotion.display = dpy;
        made.xmotion.window = root;
        made.xmotion.root = root;
        made.xmotion.time = release.xbutton.time;
        made.xmotion.x = made.xmotion.x_root = release.xbutton.x_root;
        made.xmotion.y = made.xmotion.y_root = release.xbutton.y_root;
        made.xmotion.state = release.xbutton.state;
        made.xmotion.same_screen = True;
        *ev = made;
    }

    void makeRelease(int x, int y, Time time, unsigned state)
    {
        release = XEvent{};
        release.xbutton.type = ButtonRelease;
        release.xbutton.display = dpy;
        release.xbutton.window = root;
        release.xbutton.root = root;
        release.xbutton.time = time;
        release.xbutton.x = release.xbutton.x_root = x;
        release.xbutton.y = release.xbutton.y_root = y;
        // X reports the state as it was just before an event, so a real release still has its own
        // button's bit set. The made one keeps to that.
        release.xbutton.state = state | buttonMaskOf(button);
        release.xbutton.button = button;
        release.xbutton.same_screen = True;
        release_due = true;
    }
};

/* Only the motions queued right behind this one are skipped: one taken
 * from past the release would move things after it. */
void skipQueuedMotions(XEvent *ev)
{
    // Each round puts the newer motion over ev, so the caller goes on with the latest position. A
    // press, release or expose at the head of the queue stops the skipping and stays queued.
    while (XPending(dpy) > 0) {
        XEvent next;
        XPeekEvent(dpy, &next);
        if (next.type != MotionNotify)
            break;
        XNextEvent(dpy, ev);
    }
}

// Exposures are part of the mask because the moved windows uncover others; the loops hand them to
// wDispatchEvent so that these are repainted during the drag.
const long loopMask = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask;

// A failed grab is only reported and the caller's loop runs all the same. It still ends, since
// LoopEvents notices when the button is up without a release having arrived.
void grabFor(Window window, const char *failure)
{
    if (XGrabPointer(dpy, window, False, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        wwarning("%s", failure);
}

/* ---- the shadow and its ghost ---- */

/* What is on the screen at (x, y, width, height), washed towards white,
 * as the shadow's background; false when it cannot be read. */
bool setGhost(ManagedScreen *scr, int x, int y, int width, int height)
{
    /* The root is read as pictures of the context's visual. */
    if (!scr->rcontext || width <= 0 || height <= 0 || scr->w_depth != scr->root_depth)
        return false;
    // XGetImage fails with BadMatch for a rectangle reaching past the root window, so only the
    // part on the screen is read. With x = -10 and width 64, x0 is 0 and x1 is 54.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, scr->scr_width), y1 = std::min(y + height, scr->scr_height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    XImage *shot = XGetImage(dpy, scr->root_win, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0),
                             AllPlanes, ZPixmap);
    if (!shot)
        return false;
    RImage *part = RCreateImageFromXImage(scr->rcontext, shot);
    XDestroyImage(shot);
    if (!part)
        return false;
    RImage *image = RCreateImage((unsigned)width, (unsigned)height, 0);
    if (!image) {
        RDestroyImage(part);
        return false;
    }
    // What lies off the screen has no picture and stays plain white; the part that was read is
    // laid in at its offset, 10 pixels from the left in the case of x = -10.
    RColor white = {0xff, 0xff, 0xff, 0xff};
    RFillImage(image, &white);
    RBlendArea(image, part, 0, 0, part->width, part->height, x0 - x, y0 - y);
    RDestroyImage(part);
    /* White laid over the picture at alpha 200 of 255. */
    size_t count = (size_t)image->width * image->height;
    // Only the three colour planes are changed. Black (0) becomes 200, 128 becomes 227 and white
    // stays 255, so the ghost is pale but its shapes can still be made out.
    for (int plane = 0; plane < 3; plane++)
        for (size_t i = 0; i < count; i++)
            image->data[plane][i] =
                (unsigned char)((image->data[plane][i] * (255 - 200) + 255 * 200) / 255);
    Pixmap pixmap = None;
    bool ok = RConvertImage(scr->rcontext, image, &pixmap);
    RDestroyImage(image);
    if (!ok)
        return false;
    // A new background does not show on a mapped window until it is cleared, hence the
    // XClearWindow after it.
    XSetWindowBackgroundPixmap(dpy, scr->dock_shadow, pixmap);
    XClearWindow(dpy, scr->dock_shadow);
    /* The window keeps its own copy of the background. */
    XFreePixmap(dpy, pixmap);
    return true;
}

// Undoes what a drag did to the shared shadow window: the dock's height and the ghost picture.
// Both drags end with it, so the next one starts from a hidden, white window of one icon's size.
void resetShadow(ManagedScreen *scr)
{
    XUnmapWindow(dpy, scr->dock_shadow);
    XResizeWindow(dpy, scr->dock_shadow, (unsigned)iconSize(), (unsigned)iconSize());
    XSetWindowBackground(dpy, scr->dock_shadow, scr->white_pixel);
    XClearWindow(dpy, scr->dock_shadow);
}

// Keeps the shadow below the dragged icon, which would otherwise be covered by it whenever the two
// overlap.
void stackShadowUnder(ManagedScreen *scr, Window sibling)
{
    XWindowChanges changes;
    changes.sibling = sibling;
    changes.stack_mode = Below;
    XConfigureWindow(dpy, scr->dock_shadow, CWSibling | CWStackMode, &changes);
}

/* ---- animations ---- */

/* The icon at (x, y) breaks into pieces that fly apart: windows of their
 * own, gone when it ends. */
void explodeIcon(ManagedScreen *scr, AppIcon *aicon, int x, int y)
{
    const int grid = 4, frames = 10;
    int s = iconSize(), piece = std::max(s / grid, 1);
    // The icon's picture is copied while its window is still mapped, as an unmapped window has no
    // contents to copy. The pieces are then cut from the copy.
    Pixmap picture =
        XCreatePixmap(dpy, scr->w_win, (unsigned)s, (unsigned)s, (unsigned)scr->w_depth);
    XCopyArea(dpy, iconWindow(aicon), picture, scr->copy_gc, 0, 0, (unsigned)s, (unsigned)s, 0, 0);
    XUnmapWindow(dpy, iconWindow(aicon));
    struct Piece {
        Window window;
        int x, y, dx, dy;
    };
    std::vector<Piece> pieces;
    for (int row = 0; row < grid; row++)
        for (int col = 0; col < grid; col++) {
            Pixmap part = XCreatePixmap(dpy, scr->w_win, (unsigned)piece, (unsigned)piece,
                                        (unsigned)scr->w_depth);
            XCopyArea(dpy, picture, part, scr->copy_gc, col * piece, row * piece, (unsigned)piece,
                      (unsigned)piece, 0, 0);
            XSetWindowAttributes attributes;
            attributes.override_redirect = True;
            attributes.background_pixmap = part;
            attributes.save_under = True;
            // Colormap and border pixel are given because the window's visual and depth may differ
            // from the root's; the defaults taken from the parent would then make XCreateWindow
            // fail with BadMatch.
            attributes.colormap = scr->w_colormap;
            attributes.border_pixel = 0;
            Piece p;
            p.x = x + col * piece;
            p.y = y + row * piece;
            p.window = XCreateWindow(dpy, scr->root_win, p.x, p.y, (unsigned)piece, (unsigned)piece,
                                     0, scr->w_depth, InputOutput, scr->w_visual,
                                     CWOverrideRedirect | CWBackPixmap | CWSaveUnder | CWColormap |
                                         CWBorderPixel,
                                     &attributes);
            XFreePixmap(dpy, part);
            // Columns spread evenly to both sides and rows likewise, with a push upwards added.
            // For 64 pixel icons, piece is 16: dx runs from -16 in column 0 to 16 in column 3, and
            // dy from -24 in the top row to 8 in the bottom one.
            p.dx = (2 * col - grid + 1) * piece / 3;
            p.dy = (2 * row - grid + 1) * piece / 3 - piece / 2;
            XMapRaised(dpy, p.window);
            pieces.push_back(p);
        }
    XFreePixmap(dpy, picture);
    XFlush(dpy);
    for (int f = 0; f < frames; f++) {
        for (Piece &p : pieces) {
            p.x += p.dx;
            p.y += p.dy;
            // The downward pull: a top piece starting at -24 has slowed to -4 after the ten
            // frames, while the bottom row falls faster and faster.
            p.dy += 2;
            XMoveWindow(dpy, p.window, p.x, p.y);
        }
        // The requests have to leave before the sleep or the frames would not be seen one by one.
        // The whole animation blocks: no events are handled until it is over.
        XFlush(dpy);
        wusleep(15000);
    }
    for (Piece &p : pieces)
        XDestroyWindow(dpy, p.window);
    XFlush(dpy);
}

/* ---- the clip's arrows ---- */

/* What wClipArrowAt answers. */
enum { ARROW_NONE = 0, ARROW_NEXT = 1, ARROW_PREVIOUS = 2 };

// At most one of the two flags is set; ARROW_NONE clears both, which is how an arrow pops out
// again when the pointer leaves it.
void showPushed(Dock *clip, AppIcon *aicon, int arrow)
{
    clip->right_arrow_pushed = arrow == ARROW_NEXT;
    clip->left_arrow_pushed = arrow == ARROW_PREVIOUS;
    wClipRepaint(aicon);
}

/* A workspace change runs (and with it the clip of the new workspace
 * shows) while the arrows wait: a press that comes in meanwhile from a
 * nested loop does not start another. */
bool switching = false;

/* The workspace an arrow leads to from current of count, or -1 for none;
 * advance allows a new workspace past the last, up to the last index. */
int arrowTarget(int arrow, int current, int count, bool advance, bool cycle)
{
    // A new workspace goes before wrapping round. With count 4 and current 3, next gives 4 with
    // advance, otherwise 0 with cycle, otherwise -1. At the highest index allowed, advance no
    // longer helps and only cycle leads on. Previous never makes a workspace: from 0 it is 3 or
    // -1.
    if (arrow == ARROW_NEXT) {
        if (current < count - 1 || (advance && current < MAX_WORKSPACES - 1))
            return current + 1;
        return cycle ? 0 : -1;
    }
    if (arrow == ARROW_PREVIOUS) {
        if (current > 0)
            return current - 1;
        return cycle ? count - 1 : -1;
    }
    return -1;
}

// Follows a press on the clip icon until its button is let go, showing whichever arrow is under
// the pointer as pushed. The workspace changes only after the release, so moving off the arrow
// first cancels it.
void trackArrows(Dock *clip, AppIcon *aicon, XEvent *press)
{
    ManagedScreen *scr = clip->screen;
    if (switching)
        return;
    unsigned button = press->xbutton.button;
    /* The press came on the icon: where the icon is, from the press. */
    int origin_x = press->xbutton.x_root - press->xbutton.x;
    int origin_y = press->xbutton.y_root - press->xbutton.y;
    // Root coordinates are turned back into places within the icon, since the events the loop
    // makes up are relative to the root window, not to the icon.
    auto arrowOfEvent = [&](AppIcon *, int x_root, int y_root) {
        return wClipArrowAt(clip, x_root - origin_x, y_root - origin_y);
    };
    int arrow = arrowOfEvent(aicon, press->xbutton.x_root, press->xbutton.y_root);
    showPushed(clip, aicon, arrow);
    grabFor(iconWindow(aicon), _("pointer grab failed for clip arrows"));
    // Modifiers of the press and of the release are put together: Control held at either end is
    // enough to allow a new workspace.
    unsigned state = press->xbutton.state;
    LoopEvents events(scr->root_win, button);
    for (;;) {
        XEvent ev;
        events.next(loopMask, &ev);
        if (ev.type == Expose) {
            wDispatchEvent(&ev);
        } else if (ev.type == MotionNotify) {
            skipQueuedMotions(&ev);
            int now = arrowOfEvent(aicon, ev.xmotion.x_root, ev.xmotion.y_root);
            if (now != arrow) {
                arrow = now;
                showPushed(clip, aicon, arrow);
            }
        } else if (ev.type == ButtonRelease && ev.xbutton.button == button) {
            // The place of the release decides, not the last motion, which may have been at
            // another spot.
            arrow = arrowOfEvent(aicon, ev.xbutton.x_root, ev.xbutton.y_root);
            state |= ev.xbutton.state;
            break;
        }
    }
    XUngrabPointer(dpy, CurrentTime);
    // Popped out before the workspace changes, so that this clip is not left with a pushed arrow
    // when it is shown again.
    clip->left_arrow_pushed = clip->right_arrow_pushed = 0;
    bool advance = wPreferences.advance_to_new_workspace || (state & ControlMask);
    int target = arrowTarget(arrow, scr->current_workspace, scr->workspace_count, advance,
                             wPreferences.cycle_workspaces);
    if (target >= 0) {
        switching = true;
        wChangeWorkspace(scr, target);
        switching = false;
    }
    // The screen's clip icon is read again here rather than using aicon, because the workspace
    // change has run in between.
    if (scr->clip_icon)
        wClipRepaint(scr->clip_icon);
}

/* ---- moving the dock and the clips ---- */

void moveDock(Dock *dock, AppIcon *aicon, XEvent *press)
{
    ManagedScreen *scr = dock->screen;
    int s = iconSize();
    unsigned button = press->xbutton.button;
    grabFor(iconWindow(aicon), _("pointer grab failed for dock move"));
    // The shadow stands for the whole column, so it is as high as the lowest icon reaches: icons
    // down to row 4 make it five icons high, even with gaps between them.
    int rows = 0;
    for (int i = 0; i < dock->max_icons; i++)
        if (dock->icon_array[i])
            rows = std::max(rows, (int)dock->icon_array[i]->yindex);
    XResizeWindow(dpy, scr->dock_shadow, (unsigned)s, (unsigned)(s * (rows + 1)));

    int start_x = press->xbutton.x_root, start_y = press->xbutton.y_root;
    /* The main icon is at the dock's place: the press's offset in it
     * is kept. */
    int ofs_x = press->xbutton.x, ofs_y = press->xbutton.y;
    bool moving = false, side_pending = false, ghosted = false;
    LoopEvents events(scr->root_win, button);
    for (;;) {
        XEvent ev;
        events.next(loopMask, &ev);
        if (ev.type == Expose) {
            wDispatchEvent(&ev);
            continue;
        }
        if (ev.type == ButtonRelease && ev.xbutton.button == button)
            break;
        if (ev.type != MotionNotify)
            continue;
        skipQueuedMotions(&ev);
        int px = ev.xmotion.x_root, py = ev.xmotion.y_root;
        if (!moving) {
            // Up to 2 pixels either way count as a shaky click and leave everything where it is.
            // Once past that, the test is not made again, so small moves back also count.
            if (abs(px - start_x) <= 2 && abs(py - start_y) <= 2)
                continue;
            moving = true;
            XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                                     wCursor[WCUR_MOVE], CurrentTime);
        }
        if (dock->type == WM_CLIP) {
            // The main icon stays wholly on the screen. The inner max keeps the upper bound from
            // falling below 0, as std::clamp needs its bounds in order.
            int x = std::clamp(px - ofs_x, 0, std::max(scr->scr_width - s, 0));
            int y = std::clamp(py - ofs_y, 0, std::max(scr->scr_height - s, 0));
            if (x != dock->x_pos || y != dock->y_pos)
                wDockPlaceAt(dock, x, y);
            continue;
        }
        // The dock keeps its side while the pointer is within about an icon of it. With 64 pixel
        // icons and x_pos 1854 on the right, the change is offered left of 1790; on the left with
        // x_pos 2, right of 130.
        bool near = dock->on_right_side ? px >= dock->x_pos - s : px <= dock->x_pos + 2 * s;
        if (near) {
            if (side_pending) {
                XUnmapWindow(dpy, scr->dock_shadow);
                side_pending = false;
            }
            int y = std::clamp(py - ofs_y, 0, std::max(scr->scr_height - s, 0));
            if (y != dock->y_pos)
                wDockPlaceAt(dock, dock->x_pos, y);
        } else if (!side_pending) {
            // The ghost is read before the shadow is mapped, so the shadow is not in its own
            // picture, and once it has been read it is kept for the rest of the drag.
            if (wPreferences.superfluous && !ghosted)
                ghosted = setGhost(scr, dock->x_pos, dock->y_pos, s, s * (rows + 1));
            // The place on the opposite edge, with a gap of 2 pixels, at the dock's present
            // height.
            int x = dock->on_right_side ? 2 : scr->scr_width - s - 2;
            XMoveWindow(dpy, scr->dock_shadow, x, dock->y_pos);
            XMapRaised(dpy, scr->dock_shadow);
            side_pending = true;
        }
    }
    XUngrabPointer(dpy, CurrentTime);
    resetShadow(scr);
    // A shadow still showing at the release means the pointer was last seen away from the dock's
    // edge. The flag has to be turned before wDockPlaceSide, and the free icons are tidied once
    // the dock has its new place.
    if (side_pending) {
        dock->on_right_side = !dock->on_right_side;
        wDockPlaceSide(dock);
        wTidyIcons(scr, false);
    }
    XFlush(dpy);
}

/* ---- dragging a docked icon ---- */

/* The other dock an icon can be handed over to: the shown clip from the
 * dock, the dock from a clip. */
Dock *handOverTarget(ManagedScreen *scr, Dock *dock)
{
    // Null when the other kind is switched off in the preferences; the drag then knows only its
    // own dock.
    if (dock->type == WM_DOCK)
        return clipsEnabled() ? wClipCurrent(scr) : nullptr;
    return !(wPreferences.flags & WPREF_NODOCK) ? scr->dock : nullptr;
}

/* A collapsed clip under a drag opens while the drag is over it, and
 * closes again when the drag leaves it or ends. */
struct Expanded {
    Dock *dock = nullptr;

    void enter(Dock *target)
    {
        // Nothing to do while the drag stays over the clip opened here; closing and opening it
        // again would make it flicker.
        if (target == dock)
            return;
        leave();
        // Only a clip that was found collapsed is remembered, so leave() does not close one that
        // was open before the drag.
        if (target && target->collapsed) {
            wDockToggleCollapsed(target);
            dock = target;
        }
    }
    void leave()
    {
        // The clip may have been collapsed by something else meanwhile; toggling it then would
        // open it.
        if (dock && !dock->collapsed)
            wDockToggleCollapsed(dock);
        dock = nullptr;
    }
};

// Drags one icon out of its cell. The loop keeps the last cell the icon could snap to in target,
// column and row, and over_cell, which follows the shadow; at the release over_cell alone decides
// between putting the icon there and taking it off the dock.
void dragDockedIcon(Dock *dock, AppIcon *aicon, XEvent *press)
{
    ManagedScreen *scr = dock->screen;
    int s = iconSize();
    unsigned button = press->xbutton.button;
    Window win = iconWindow(aicon);
    grabFor(win, _("pointer grab failed for icon move"));
    wRaiseFrame(aicon->icon->core);
    Dock *other = handOverTarget(scr, dock);

    int old_column = aicon->xindex, old_row = aicon->yindex;
    // The cell's place on the screen, kept for the way back when the icon cannot be handed over or
    // leaves the dock.
    int old_x = dock->x_pos + old_column * s, old_y = dock->y_pos + old_row * s;
    stackShadowUnder(scr, win);
    XMoveWindow(dpy, scr->dock_shadow, old_x, old_y);
    if (wPreferences.superfluous)
        setGhost(scr, old_x, old_y, s, s);
    XMapWindow(dpy, scr->dock_shadow);

    // target stays on the last dock that offered a cell, and last_snap notes changes of dock for
    // expanded. Both start at the icon's own dock, so a press let go without a drag ends in the
    // old cell.
    Dock *target = dock, *last_snap = dock;
    int column = old_column, row = old_row;
    bool over_cell = true, moving = false;
    int start_x = press->xbutton.x_root, start_y = press->xbutton.y_root;
    int ofs_x = press->xbutton.x, ofs_y = press->xbutton.y;
    int x = start_x - ofs_x, y = start_y - ofs_y;
    Expanded expanded;
    LoopEvents events(scr->root_win, button);
    for (;;) {
        XEvent ev;
        events.next(loopMask, &ev);
        if (ev.type == Expose) {
            wDispatchEvent(&ev);
            continue;
        }
        if (ev.type == ButtonRelease && ev.xbutton.button == button)
            break;
        if (ev.type != MotionNotify)
            continue;
        skipQueuedMotions(&ev);
        int px = ev.xmotion.x_root, py = ev.xmotion.y_root;
        if (!moving) {
            if (abs(px - start_x) <= 2 && abs(py - start_y) <= 2)
                continue;
            moving = true;
            XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                                     wCursor[WCUR_MOVE], CurrentTime);
        }
        x = px - ofs_x;
        y = py - ofs_y;
        XMoveWindow(dpy, win, x, y);

        int c = 0, r = 0;
        Dock *snap = nullptr;
        // The icon's own dock is tried first and wins where both could take it. The last argument
        // tells whether aicon already belongs to the dock asked.
        if (wDockSnapCell(dock, aicon, x, y, &c, &r, true))
            snap = dock;
        else if (other && wDockSnapCell(other, aicon, x, y, &c, &r, false))
            snap = other;
        // Called only when another dock offers a cell, so a clip opened by the drag stays open
        // while the pointer drifts over empty screen.
        if (snap && snap != last_snap) {
            expanded.enter(snap);
            last_snap = snap;
        }
        if (snap) {
            target = snap;
            column = c;
            row = r;
        }
        // Three cases keep the icon docked: it is launching; it is running and the modifier is not
        // held; or it is not running but over a cell. So a running icon pulled away without the
        // modifier goes back to its last cell, while one that is not running comes off.
        bool show = aicon->launching || (aicon->running && !modifierHeld(ev.xmotion.state)) ||
                    (!aicon->running && snap);
        if (show) {
            XMoveWindow(dpy, scr->dock_shadow, target->x_pos + column * s, target->y_pos + row * s);
            if (!over_cell)
                XMapWindow(dpy, scr->dock_shadow);
            over_cell = true;
        } else if (over_cell) {
            XUnmapWindow(dpy, scr->dock_shadow);
            over_cell = false;
        }
    }
    // The grab ends before the slide, the hand-over and the explosion, so the pointer is free
    // while they run.
    XUngrabPointer(dpy, CurrentTime);

    if (over_cell) {
        int to_x = target->x_pos + column * s, to_y = target->y_pos + row * s;
        wSlideWindow(win, x, y, to_x, to_y);
        XUnmapWindow(dpy, scr->dock_shadow);
        if (target != dock) {
            // A refused hand-over leaves the icon with its old dock: the window slides back, and
            // wAppIconMoveTo puts the icon at its old place too.
            if (!wDockHandOver(dock, target, aicon, column, row)) {
                wSlideWindow(win, to_x, to_y, old_x, old_y);
                wAppIconMoveTo(aicon, old_x, old_y);
            }
        } else {
            wDockMoveIcon(dock, aicon, column, row);
        }
    } else {
        wAppIconMoveTo(aicon, old_x, old_y);
        // The running flag is checked against the known applications, so an icon whose application
        // has gone counts as not running. Only such icons explode.
        bool running = aicon->running && aicon->main_window && wAppLookup(aicon->main_window);
        if (wPreferences.superfluous && !running && !wPreferences.disable_animations) {
            if (wIconIsSelected(aicon->icon))
                wIconToggleSelection(aicon->icon);
            // This comes before wDockTakeIcon because it still needs the icon's window. Nothing
            // below touches aicon once the dock has given it up.
            explodeIcon(scr, aicon, old_x, old_y);
        }
        wDockTakeIcon(dock, aicon);
    }
    // The clip closes only after the drop is done, so the icon slides into an open clip.
    expanded.leave();
    resetShadow(scr);
    XFlush(dpy);
}

/* ---- double clicks ---- */

void doubleClick(Dock *dock, AppIcon *aicon, XEvent *event)
{
    ManagedScreen *scr = dock->screen;
    unsigned state = event->xbutton.state;
    unsigned button = event->xbutton.button;
    if (!aicon->icon->owner || (state & ControlMask)) {
        if (button != Button1)
            return;
        if (modifierHeld(state)) {
            wDockToggleFloating(dock);
        } else if (aicon == scr->clip_icon) {
            if (wClipArrowAt(dock, event->xbutton.x, event->xbutton.y) != ARROW_NONE)
                trackArrows(dock, aicon, event);
            else
                wDockToggleCollapsed(dock);
        } else if (aicon->command && !aicon->launching &&
                   (!aicon->running || (state & ControlMask))) {
            wDockLaunch(aicon);
        }
        return;
    }
    Application *app = wAppLookup(aicon->icon->owner->main_window);
    if (!app)
        return;
    // The workspace change and the unhiding may make the application go away, so its window is
    // kept and looked up again after each of them.
    Window leader = app->main_window;
    // Shift brings the application to the current workspace; without it the screen goes to the
    // workspace the application was last on.
    if (!(state & ShiftMask) && app->last_workspace != scr->current_workspace) {
        wChangeWorkspace(scr, app->last_workspace);
        if (!(app = wAppLookup(leader)))
            return;
    }
    wUnhideApplication(app, button == Button2, (state & ShiftMask) != 0);
    if (modifierHeld(state) && (app = wAppLookup(leader)))
        wAppHideOthers(app);
}

/* ---- the menus ---- */

/* What the open menu was opened on. The dock's menu and the clip menu
 * are never open together: opening one closes the other. */
struct Clicked {
    ManagedScreen *scr = nullptr;
    Dock *dock = nullptr;
    AppIcon *icon = nullptr;
    int workspace = 0;
};
// These pointers are not cleared when a dock or icon goes away, so the callbacks reach them
// through entryDock, entryIcon or the same checks, which compare addresses before following them.
Clicked clicked;

/* Entry positions of the clip menu and its options. */
enum {
    // The positions must match the order of the wAddMenuEntry calls in makeClipMenu: openMenu
    // enables entries by these numbers, so a new entry has to go into both places.
    CLIP_OPTIONS = 0,
    CLIP_RENAME,
    CLIP_SELECT,
    CLIP_SELECT_ALL,
    CLIP_KEEP,
    CLIP_MOVE_TO,
    CLIP_REMOVE,
    CLIP_ATTRACT,
    CLIP_COMMON
};
enum { OPT_FLOATING = 0, OPT_COLLAPSED, OPT_AUTO_COLLAPSE, OPT_AUTO_ATTRACT, OPT_KEEP_ATTRACTED };
enum { DOCK_FLOATING = 0, DOCK_COMMON };
// Offsets from CLIP_COMMON or DOCK_COMMON, in the order of addCommonEntries. Kill is entry 8 + 4 =
// 12 of the clip menu and 1 + 4 = 5 of the dock's.
enum { COMMON_LAUNCH = 0, COMMON_UNHIDE_HERE, COMMON_HIDE, COMMON_SETTINGS, COMMON_KILL };

/* The clicked icon and its dock, both still there; false otherwise. */
bool clickedValid()
{
    return clicked.scr && dockAlive(clicked.scr, clicked.dock) && holds(clicked.dock, clicked.icon);
}

// Asks only for the dock, so actions on the whole clip still work when the clicked icon has gone.
Dock *entryDock(MenuEntry *)
{
    return clicked.scr && dockAlive(clicked.scr, clicked.dock) ? clicked.dock : nullptr;
}

AppIcon *entryIcon(MenuEntry *)
{
    return clickedValid() ? clicked.icon : nullptr;
}

void setCheck(Menu *menu, int index, bool on)
{
    if (menu && index < menu->entry_no)
        wMenuEntrySetIndicator(menu, index, on);
}

void addCheckEntry(Menu *menu, const char *text, WMenuCallback *callback)
{
    // The entry's kind bits are cleared before the check kind is put in, as or-ing it over another
    // kind would give a mixed value.
    if (MenuEntry *entry = wAddMenuEntry(menu, -1, text, callback, nullptr))
        entry->flags = (entry->flags & ~MENU_ENTRY_KIND_MASK) | MENU_ENTRY_INDICATOR |
                       ((unsigned)MI_CHECK << MENU_ENTRY_KIND_SHIFT);
}

void doToggleFloating(Menu *menu, MenuEntry *entry)
{
    if (Dock *dock = entryDock(entry)) {
        wDockToggleFloating(dock);
        // The mark is read back from the dock after the toggle. Floating is the opposite of
        // lowered, hence the negation, as in openMenu.
        setCheck(menu, entry->order, !dock->lowered);
    }
}

void doToggleCollapsed(Menu *menu, MenuEntry *entry)
{
    if (Dock *dock = entryDock(entry)) {
        wDockToggleCollapsed(dock);
        setCheck(menu, entry->order, dock->collapsed);
    }
}

void doToggleAutoCollapse(Menu *menu, MenuEntry *entry)
{
    if (Dock *dock = entryDock(entry)) {
        dock->auto_collapse = !dock->auto_collapse;
        // A collapse already waiting was set under the old choice; its timer is removed and the
        // pointer cleared, so it is not deleted a second time later.
        if (dock->collapse_timer) {
            KVDeleteTimerHandler(dock->collapse_timer);
            dock->collapse_timer = nullptr;
        }
        setCheck(menu, entry->order, dock->auto_collapse);
    }
}

void doToggleAutoAttract(Menu *menu, MenuEntry *entry)
{
    if (Dock *dock = entryDock(entry)) {
        dock->attract_icons = !dock->attract_icons;
        setCheck(menu, entry->order, dock->attract_icons);
    }
}

/* An attracted icon with a command stays in its clip for good. */
void makePermanent(AppIcon *aicon)
{
    // Without a command the icon could not be launched again, so it stays merely attracted.
    if (!aicon->attracted || !aicon->command)
        return;
    aicon->attracted = 0;
    // force_paint is needed only when the shaded look changes.
    if (aicon->icon->shadowed) {
        aicon->icon->shadowed = 0;
        aicon->icon->force_paint = 1;
    }
    wAppIconRepaint(aicon);
}

void doToggleKeepAttracted(Menu *menu, MenuEntry *entry)
{
    Dock *dock = entryDock(entry);
    if (!dock)
        return;
    dock->keep_attracted = !dock->keep_attracted;
    // Switching it on makes the icons already attracted permanent at once; switching it off leaves
    // them permanent.
    if (dock->keep_attracted)
        for (int i = 1; i < dock->max_icons; i++)
            if (AppIcon *aicon = dock->icon_array[i])
                makePermanent(aicon);
    setCheck(menu, entry->order, dock->keep_attracted);
}

void doRenameWorkspace(Menu *menu, MenuEntry *)
{
    ManagedScreen *scr = menu->screen;
    int workspace = clicked.workspace;
    // The workspace is the one current when the menu was opened; the count may have shrunk since
    // then.
    if (workspace < 0 || workspace >= scr->workspace_count)
        return;
    char prompt[64];
    snprintf(prompt, sizeof prompt, _("Type the name for workspace %i:"), workspace + 1);
    // The panel gets a copy and may put another string in its place through the pointer, so
    // whatever name points to afterwards is freed here, also after a cancel.
    char *name = wstrdup(scr->workspaces[workspace]->name);
    if (wInputPanel(scr, _("Rename Workspace"), prompt, &name) == 0)
        wRenameWorkspace(scr, workspace, name);
    free(name);
}

void doSelectIcon(Menu *, MenuEntry *entry)
{
    if (AppIcon *aicon = entryIcon(entry))
        if (aicon != clicked.scr->clip_icon)
            wIconToggleSelection(aicon->icon);
}

void doSelectAll(Menu *, MenuEntry *entry)
{
    Dock *dock = entryDock(entry);
    if (!dock)
        return;
    std::vector<AppIcon *> selected = selectionOf(dock);
    // If even one icon is selected, this clears the selection; only with none selected does it
    // select all. Two of five selected thus become none, and a second call then selects all five.
    if (!selected.empty()) {
        for (AppIcon *aicon : selected)
            wIconToggleSelection(aicon->icon);
        return;
    }
    for (int i = 1; i < dock->max_icons; i++)
        if (AppIcon *aicon = dock->icon_array[i])
            wIconToggleSelection(aicon->icon);
}

/* The selection of the clip, or else the clicked icon unless it is the
 * clip icon. */
std::vector<AppIcon *> concerned(Dock *dock, AppIcon *aicon, bool *had_selection)
{
    // had_selection tells the callers which of the two cases it was: doRemoveIcons asks only for a
    // selection, and doKeepIcons asks for a command only for a clicked icon.
    std::vector<AppIcon *> out = selectionOf(dock);
    *had_selection = !out.empty();
    if (out.empty() && aicon && aicon != dock->screen->clip_icon && !isMainIcon(aicon))
        out.push_back(aicon);
    return out;
}

void doKeepIcons(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    Dock *dock = entryDock(entry);
    if (!dock)
        return;
    bool had_selection = false;
    std::vector<AppIcon *> icons = concerned(dock, entryIcon(entry), &had_selection);
    // A command is asked for only when one clicked icon lacks it. Selected icons are not asked
    // about; those without a command stay attracted.
    if (!had_selection && icons.size() == 1 && !icons[0]->command) {
        AppIcon *aicon = icons[0];
        char *command = nullptr;
        if (wInputPanel(scr, _("Keep Icon"), _("Type the command used to launch the application"),
                        &command) != 0) {
            free(command);
            return;
        }
        /* The panel ran a loop of its own: the icon may have gone. */
        if (!dockAlive(scr, dock) || !holds(dock, aicon)) {
            free(command);
            return;
        }
        // An empty answer or a lone "-" means no command. The null stored then makes makePermanent
        // leave the icon as it is.
        if (command && (command[0] == '\0' || strcmp(command, "-") == 0)) {
            free(command);
            command = nullptr;
        }
        // The icon takes over the panel's string, so command is not freed on this path.
        free(aicon->command);
        aicon->command = command;
    }
    for (AppIcon *aicon : icons) {
        if (wIconIsSelected(aicon->icon))
            wIconToggleSelection(aicon->icon);
        makePermanent(aicon);
    }
}

void doMoveToWorkspace(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    // The index was stored in clientdata when the entry was made. That is why openMenu does not
    // run pointEntries over this submenu: it would overwrite the numbers.
    int workspace = (int)(intptr_t)entry->clientdata;
    Dock *dock = clicked.scr == scr && dockAlive(scr, clicked.dock) ? clicked.dock : nullptr;
    if (!dock || workspace == scr->current_workspace)
        return;
    Dock *dest = wWorkspaceClip(scr, workspace);
    if (!dest || dest == dock)
        return;
    bool had_selection = false;
    AppIcon *aicon = holds(dock, clicked.icon) ? clicked.icon : nullptr;
    for (AppIcon *moved : concerned(dock, aicon, &had_selection)) {
        int column = 0, row = 0;
        // The target clip is full: the icons moved so far stay there and the rest remain in this
        // clip.
        if (!wClipFindSlot(dest, &column, &row))
            break;
        // The target clip belongs to a workspace that is not shown, so the icon's window must not
        // stay on the screen. A refused icon keeps its window.
        if (wDockHandOver(dock, dest, moved, column, row))
            XUnmapWindow(dpy, iconWindow(moved));
    }
}

void doRemoveIcons(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    Dock *dock = entryDock(entry);
    if (!dock)
        return;
    AppIcon *clicked_icon = entryIcon(entry);
    bool had_selection = false;
    std::vector<AppIcon *> icons = concerned(dock, clicked_icon, &had_selection);
    if (icons.empty())
        return;
    if (had_selection) {
        if (wMessagePanel(scr, _("Workspace Clip"), _("All selected icons will be removed!"),
                          WMP_OK_CANCEL) != WAPR_OK)
            return;
        // The dock may have gone while the panel was open, and the list may hold icons that have
        // gone, so it is built anew from the current selection.
        if (!dockAlive(scr, dock))
            return;
        icons = selectionOf(dock);
    }
    bool shown = dock->mapped && !dock->collapsed;
    for (AppIcon *aicon : icons) {
        if (!holds(dock, aicon))
            continue;
        // Read before wDockTakeIcon: afterwards only an icon with a live application is used
        // again, and for the others aicon is not touched.
        bool stays = aicon->running && aicon->main_window && wAppLookup(aicon->main_window);
        wDockTakeIcon(dock, aicon);
        if (!stays)
            continue;
        int x = 0, y = 0;
        wFindIconSlot(scr, &x, &y);
        wLowerFrame(aicon->icon->core);
        wAppIconMoveTo(aicon, x, y);
        // In a hidden or collapsed clip the icon's window was not on the screen, so it has to be
        // mapped now that the icon stands on its own.
        if (!shown)
            XMapWindow(dpy, iconWindow(aicon));
    }
    if (wPreferences.auto_arrange_icons)
        wTidyIcons(scr, true);
}

void doAttractIcons(Menu *menu, MenuEntry *entry)
{
    ManagedScreen *scr = menu->screen;
    Dock *clip = entryDock(entry);
    if (!clip || clip->type != WM_CLIP)
        return;
    int s = iconSize();
    // The free icons are collected first because docking changes them while the loop runs; the
    // screen's list is not walked meanwhile.
    std::vector<AppIcon *> free_icons;
    for (AppIcon *aicon = scr->app_icon_list; aicon; aicon = aicon->next)
        if (!aicon->docked)
            free_icons.push_back(aicon);
    bool shown = clip->mapped && !clip->collapsed;
    for (AppIcon *aicon : free_icons) {
        int column = 0, row = 0;
        if (!wClipFindSlot(clip, &column, &row))
            break;
        int x = clip->x_pos + column * s, y = clip->y_pos + row * s;
        wSlideWindow(iconWindow(aicon), aicon->x_pos, aicon->y_pos, x, y);
        // Marked before wDockPutIcon, so the icon is already attracted and shaded when the clip
        // takes it; a refusal takes both marks back.
        aicon->attracted = 1;
        if (!clip->keep_attracted) {
            aicon->icon->shadowed = 1;
            aicon->icon->force_paint = 1;
        }
        if (!wDockPutIcon(clip, aicon, column, row)) {
            aicon->attracted = 0;
            aicon->icon->shadowed = 0;
            continue;
        }
        if (!shown)
            XUnmapWindow(dpy, iconWindow(aicon));
    }
}

void doLaunch(Menu *, MenuEntry *entry)
{
    if (AppIcon *aicon = entryIcon(entry))
        wDockLaunch(aicon);
}

// Accepts a null icon, so the callbacks can pass entryIcon's answer straight in; null also comes
// back when the application is no longer known.
Application *applicationOf(AppIcon *aicon)
{
    if (!aicon || !aicon->running || !aicon->main_window)
        return nullptr;
    return wAppLookup(aicon->main_window);
}

void doUnhideHere(Menu *, MenuEntry *entry)
{
    if (Application *app = applicationOf(entryIcon(entry)))
        wUnhideApplication(app, false, true);
}

void doHideToggle(Menu *, MenuEntry *entry)
{
    wAppToggleHidden(applicationOf(entryIcon(entry)));
}

void doSettings(Menu *, MenuEntry *entry)
{
    if (AppIcon *aicon = entryIcon(entry))
        if (!aicon->editing)
            wShowDockAppSettingsPanel(aicon);
}

void doKill(Menu *menu, MenuEntry *entry)
{
    AppIcon *aicon = entryIcon(entry);
    if (!aicon || !aicon->icon->owner)
        return;
    // Kept to recognise the application after the question: the same icon may by then stand for
    // another one, which must not be killed in its place.
    Window leader = aicon->main_window;
    if (!wAppConfirmKill(menu->screen))
        return;
    /* The question ran a loop of its own: look again. */
    if (!(aicon = entryIcon(entry)) || aicon->main_window != leader || !aicon->icon->owner)
        return;
    wClientKill(aicon->icon->owner);
}

void addCommonEntries(Menu *menu)
{
    wAddMenuEntry(menu, -1, _("Launch"), doLaunch, nullptr);
    wAddMenuEntry(menu, -1, _("Unhide Here"), doUnhideHere, nullptr);
    wAddMenuEntry(menu, -1, _("(Un)Hide"), doHideToggle, nullptr);
    wAddMenuEntry(menu, -1, _("Settings..."), doSettings, nullptr);
    wAddMenuEntry(menu, -1, _("Kill"), doKill, nullptr);
}

Menu *makeDockMenu(ManagedScreen *scr)
{
    Menu *menu = wCreateMenu(scr, nullptr, false);
    if (!menu)
        return nullptr;
    addCheckEntry(menu, _("Floating Dock"), doToggleFloating);
    addCommonEntries(menu);
    return menu;
}

Menu *makeClipMenu(ManagedScreen *scr)
{
    Menu *menu = wCreateMenu(scr, nullptr, false);
    if (!menu)
        return nullptr;
    MenuEntry *options = wAddMenuEntry(menu, -1, _("Clip Options"), nullptr, nullptr);
    Menu *options_menu = wCreateMenu(scr, nullptr, false);
    if (options_menu) {
        addCheckEntry(options_menu, _("Floating Clip"), doToggleFloating);
        addCheckEntry(options_menu, _("Collapsed"), doToggleCollapsed);
        addCheckEntry(options_menu, _("AutoCollapse"), doToggleAutoCollapse);
        addCheckEntry(options_menu, _("AutoAttract Icons"), doToggleAutoAttract);
        addCheckEntry(options_menu, _("Keep Attracted Icons"), doToggleKeepAttracted);
        if (options)
            wSetEntryCascade(menu, options, options_menu);
    } else {
        wwarning(_("could not create options submenu for Clip menu"));
    }
    // Stored even when it could not be made; openMenu and pointEntries check for null, and the
    // clip menu works without its options.
    scr->clip_options_menu = options_menu;
    wAddMenuEntry(menu, -1, _("Rename Workspace"), doRenameWorkspace, nullptr);
    wAddMenuEntry(menu, -1, _("(Un)Select Icon"), doSelectIcon, nullptr);
    wAddMenuEntry(menu, -1, _("(Un)Select All Icons"), doSelectAll, nullptr);
    wAddMenuEntry(menu, -1, _("Keep Icon(s)"), doKeepIcons, nullptr);
    MenuEntry *move = wAddMenuEntry(menu, -1, _("Move Icon(s) To"), nullptr, nullptr);
    Menu *workspaces = wCreateMenu(scr, nullptr, false);
    if (workspaces) {
        if (move)
            wSetEntryCascade(menu, move, workspaces);
    } else {
        wwarning(_("could not create workspace submenu for Clip menu"));
    }
    scr->clip_submenu = workspaces;
    wAddMenuEntry(menu, -1, _("Remove Icon(s)"), doRemoveIcons, nullptr);
    wAddMenuEntry(menu, -1, _("Attract Icons"), doAttractIcons, nullptr);
    addCommonEntries(menu);
    return menu;
}

// first is where the common entries start in this menu. Unhide, hide and kill need a running
// application with a window behind the icon; launching needs only a command.
void setCommonStates(Menu *menu, int first, AppIcon *aicon)
{
    bool owned = aicon->running && aicon->icon->owner;
    wEnableMenuEntry(menu, first + COMMON_LAUNCH, aicon->command != nullptr);
    wEnableMenuEntry(menu, first + COMMON_UNHIDE_HERE, owned);
    wEnableMenuEntry(menu, first + COMMON_HIDE, owned);
    wEnableMenuEntry(menu, first + COMMON_SETTINGS, !aicon->editing);
    wEnableMenuEntry(menu, first + COMMON_KILL, owned);
}

/* Points the entries at what was clicked; the menu's own callbacks read
 * it back. */
void pointEntries(Menu *menu, void *data)
{
    if (!menu)
        return;
    // Entries without a callback, such as those that open a submenu, are left alone.
    for (int i = 0; i < menu->entry_no; i++)
        if (menu->entries[i]->callback)
            menu->entries[i]->clientdata = data;
}

/* The press goes on in the menu, which follows the pointer at once. */
void passPress(Menu *menu, XEvent *event)
{
    Window window = wMenuWindow(menu);
    ObjDescriptor *desc = window != None ? wDescriptorFor(window) : nullptr;
    if (desc && desc->handle_mousedown) {
        // The handler gets a copy in which the menu's window replaces the icon's, so that it takes
        // the press as one of its own; the caller's event is not changed.
        XEvent press = *event;
        press.xbutton.send_event = True;
        press.xbutton.window = window;
        desc->handle_mousedown(desc, &press);
    }
}

void closeIfMapped(Menu *menu)
{
    if (menu && (menu->flags & MENU_MAPPED))
        wHideMenu(menu);
}

void openMenu(Dock *dock, AppIcon *aicon, XEvent *event)
{
    ManagedScreen *scr = dock->screen;
    // All clips share one menu, while the dock keeps its own and makes it at the first use. The
    // marks and greyed entries may therefore stem from another clip or icon and are all set again
    // below.
    Menu *menu = dock->type == WM_DOCK ? dock->menu : wDockMakeMenu(scr, WM_CLIP);
    if (dock->type == WM_DOCK && !menu)
        menu = dock->menu = wDockMakeMenu(scr, WM_DOCK);
    if (!menu)
        return;
    clicked.scr = scr;
    clicked.dock = dock;
    clicked.icon = aicon;
    clicked.workspace = scr->current_workspace;
    // The callbacks in this menu find their dock and icon through clicked, which must be filled in
    // before the menu is shown.
    pointEntries(menu, dock->type == WM_DOCK ? (void *)dock : (void *)aicon);
    int common = DOCK_COMMON;
    if (dock->type == WM_CLIP) {
        common = CLIP_COMMON;
        Menu *options = scr->clip_options_menu;
        pointEntries(options, dock);
        if (options) {
            setCheck(options, OPT_FLOATING, !dock->lowered);
            setCheck(options, OPT_COLLAPSED, dock->collapsed);
            setCheck(options, OPT_AUTO_COLLAPSE, dock->auto_collapse);
            setCheck(options, OPT_AUTO_ATTRACT, dock->attract_icons);
            setCheck(options, OPT_KEEP_ATTRACTED, dock->keep_attracted);
        }
        wEnableMenuEntry(menu, CLIP_SELECT, aicon != scr->clip_icon);
        // The main icon cannot be selected, kept or removed, so these entries need at least one
        // icon besides it.
        bool more = dock->icon_count > 1;
        wEnableMenuEntry(menu, CLIP_SELECT_ALL, more);
        wEnableMenuEntry(menu, CLIP_KEEP, more);
        wEnableMenuEntry(menu, CLIP_REMOVE, more);
        wDockUpdateWorkspaceMenu(scr);
    } else {
        setCheck(menu, DOCK_FLOATING, !dock->lowered);
    }
    setCommonStates(menu, common, aicon);
    // The layout comes before wMenuWidth is asked: the names and marks set above may have changed
    // the width, and a dock on the right places the menu by it.
    wLayoutMenu(menu);
    int x = event->xbutton.x_root + 2, y = event->xbutton.y_root + 2;
    // The dock's menu opens at the dock's screen edge, not at the pointer: on a screen 1920 wide,
    // a menu 150 wide goes to x = 1768.
    if (dock->type == WM_DOCK)
        x = dock->on_right_side ? scr->scr_width - wMenuWidth(menu) - 2 : 0;
    wShowMenuAt(menu, x, y, false);
    passPress(menu, event);
}

void openClipWorkspaceMenu(ManagedScreen *scr, XEvent *event)
{
    Menu *menu = wClipWorkspaceMenu(scr, true);
    if (!menu)
        return;
    wUpdateWorkspaceMenu(scr, menu);
    // A menu still open from an earlier click is closed first, so that it opens afresh at the
    // pointer.
    closeIfMapped(menu);
    wShowMenuAt(menu, event->xbutton.x_root + 2, event->xbutton.y_root + 2, false);
    passPress(menu, event);
}

} // namespace

void wDockIconMouseDown(ObjDescriptor *desc, XEvent *event)
{
    AppIcon *aicon = static_cast<AppIcon *>(desc->parent);
    if (!aicon || !aicon->icon)
        return;
    ManagedScreen *scr = aicon->icon->core->screen;
    Dock *dock = dockOf(scr, aicon);
    if (!dock)
        return;
    scr->last_dock = dock;
    // Both menus are closed before anything else, which keeps clicked from being changed under an
    // open menu.
    closeIfMapped(scr->clip_menu);
    if (scr->dock)
        closeIfMapped(scr->dock->menu);

    bool clip_icon = aicon == scr->clip_icon;
    // Arrows are left out of the double click test, so quick clicks on one change the workspace
    // each time instead of collapsing the clip.
    bool on_arrow =
        clip_icon && wClipArrowAt(dock, event->xbutton.x, event->xbutton.y) != ARROW_NONE;
    if (!on_arrow && wIsDoubleClick(scr, event)) {
        doubleClick(dock, aicon, event);
        return;
    }
    if (clip_icon)
        wClipHideBalloon(scr);

    unsigned state = event->xbutton.state;
    switch (event->xbutton.button) {
    case Button1:
        // Raising or lowering happens at the press, before any drag, so a plain click does it too.
        if (modifierHeld(state))
            wDockLowerAll(dock);
        else
            wDockRaiseAll(dock);
        // Shift selects icons of a clip only. In the dock, and on the clip icon, it is ignored
        // here and the press goes on as a drag.
        if ((state & ShiftMask) && dock->type == WM_CLIP && !clip_icon) {
            wIconToggleSelection(aicon->icon);
            return;
        }
        if (isMainIcon(aicon)) {
            if (on_arrow)
                trackArrows(dock, aicon, event);
            else
                moveDock(dock, aicon, event);
        } else {
            dragDockedIcon(dock, aicon, event);
        }
        break;
    case Button2:
        if (clip_icon)
            openClipWorkspaceMenu(scr, event);
        break;
    case Button3:
        openMenu(dock, aicon, event);
        break;
    default:
        break;
    }
}

// A dock menu is made anew at each call and belongs to the caller, who stores it as openMenu does.
// The clip menu is made once for the screen and handed out again after that.
Menu *wDockMakeMenu(ManagedScreen *scr, int type)
{
    if (!scr)
        return nullptr;
    if (type == WM_DOCK)
        return makeDockMenu(scr);
    if (!scr->clip_menu) {
        scr->clip_menu = makeClipMenu(scr);
        wDockUpdateWorkspaceMenu(scr);
    }
    return scr->clip_menu;
}

void wDockUpdateWorkspaceMenu(ManagedScreen *scr)
{
    if (!scr || !scr->clip_submenu)
        return;
    Menu *menu = scr->clip_submenu;
    // Entries are only removed from and added at the end, so the entry at position i always
    // carries workspace i in its clientdata.
    while (menu->entry_no > scr->workspace_count)
        wRemoveMenuEntry(menu, menu->entry_no - 1);
    for (int i = 0; i < scr->workspace_count; i++) {
        const char *name = scr->workspaces[i]->name ? scr->workspaces[i]->name : "";
        if (i < menu->entry_no) {
            // The text is replaced only when it differs, since this runs each time the clip menu
            // opens.
            if (strcmp(menu->entries[i]->text, name) != 0)
                wMenuEntrySetText(menu, i, name);
        } else {
            wAddMenuEntry(menu, -1, name, doMoveToWorkspace, (void *)(intptr_t)i);
        }
    }
    wLayoutMenu(menu);
    // The current workspace is greyed out, as its clip is the one the icons would come from. This
    // depends on the workspace shown, so openMenu calls here at every opening.
    for (int i = 0; i < menu->entry_no; i++)
        wEnableMenuEntry(menu, i, i != scr->current_workspace);
}

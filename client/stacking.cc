/* The stacking list: per slot a doubly linked list of top-level core
 * windows, the slot's top window kept in the screen record, and the
 * requests that make the server's order follow it. Each change restacks
 * only the window that moved, relative to its new neighbour: with the
 * server already in the list's order that gives the same order as
 * restacking everything, at a cost that does not grow with the number of
 * windows; a client's own stacking request is answered the same way.
 * wRestackAll (after a rebuild) puts everything in order. */
#include "client/stacking.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "client/framewin.h"
#include "client/netwm.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/screen.h"
#include "toolkit/util/wutil.h"

int wStackingSlot(int level)
{
    switch (level) {
    case WMFloatingLevel:
        return 1;
    case WMDockLevel:
        return 2;
    case WMMenuLevel:
        return 3;
    case WMTopLevel:
        return 4;
    default:
        return 0;
    }
}

static int slotOf(CoreWindow *core)
{
    return wStackingSlot(core->stacking->window_level);
}

static CoreWindow *lowestOfSlot(ManagedScreen *scr, int slot)
{
    CoreWindow *w = scr->stacking_list[slot];
    while (w && w->stacking->under)
        w = w->stacking->under;
    return w;
}

/* The lowest window of the nearest non-empty slot above slot, or null. */
static CoreWindow *lowestAbove(ManagedScreen *scr, int slot)
{
    for (int s = slot + 1; s < WM_LEVEL_COUNT; s++)
        if (scr->stacking_list[s])
            return lowestOfSlot(scr, s);
    return nullptr;
}

/* The owner's frame of a transient frame. A client frame follows its
 * window's WM_TRANSIENT_FOR as it is now (the record is kept in child_of);
 * other windows keep what their owner put in child_of. */
static CoreWindow *ownerCore(CoreWindow *core)
{
    WStacking *st = core->stacking;
    if (core->descriptor.parent_type == WCLASS_WINDOW && core->descriptor.parent) {
        ClientWindow *wwin = static_cast<ClientWindow *>(core->descriptor.parent);
        if (wwin->frame && wwin->frame->core == core && !(wwin->flags3 & WFLAG3_DESTROYED)) {
            ClientWindow *owner = wWindowTransientOwner(wwin);
            st->child_of = owner && owner->frame ? owner->frame->core : nullptr;
        }
    }
    return st->child_of;
}

/* Puts core directly below upper on the server. */
static void restackPair(CoreWindow *upper, CoreWindow *core)
{
    Window pair[2] = {upper->window, core->window};
    XRestackWindows(dpy, pair, 2);
}

/* The server follows the list for one window: directly below the window
 * above it in its slot, else below the lowest window of the nearest higher
 * slot, else on top of everything. */
static void restackOne(CoreWindow *core)
{
    ManagedScreen *scr = core->screen;
    if (core->stacking->above) {
        restackPair(core->stacking->above, core);
        return;
    }
    if (CoreWindow *upper = lowestAbove(scr, slotOf(core)))
        restackPair(upper, core);
    else
        XRaiseWindow(dpy, core->window);
}

/* Unlinks core from its slot without uncounting it. */
static void unlink(CoreWindow *core)
{
    ManagedScreen *scr = core->screen;
    WStacking *st = core->stacking;
    int slot = slotOf(core);
    if (st->under)
        st->under->stacking->above = st->above;
    if (st->above)
        st->above->stacking->under = st->under;
    else if (scr->stacking_list[slot] == core)
        scr->stacking_list[slot] = st->under;
    st->above = st->under = nullptr;
}

static void linkTop(CoreWindow *core)
{
    ManagedScreen *scr = core->screen;
    int slot = slotOf(core);
    CoreWindow *top = scr->stacking_list[slot];
    core->stacking->under = top;
    core->stacking->above = nullptr;
    if (top)
        top->stacking->above = core;
    scr->stacking_list[slot] = core;
}

static void linkBottom(CoreWindow *core)
{
    ManagedScreen *scr = core->screen;
    CoreWindow *bottom = lowestOfSlot(scr, slotOf(core));
    if (!bottom) {
        linkTop(core);
        return;
    }
    bottom->stacking->under = core;
    core->stacking->above = bottom;
    core->stacking->under = nullptr;
}

/* Links core directly above other (same slot). */
static void linkAbove(CoreWindow *other, CoreWindow *core)
{
    ManagedScreen *scr = core->screen;
    CoreWindow *above = other->stacking->above;
    core->stacking->under = other;
    core->stacking->above = above;
    other->stacking->above = core;
    if (above)
        above->stacking->under = core;
    else
        scr->stacking_list[slotOf(core)] = core;
}

/* Links core directly below other (same slot). */
static void linkBelow(CoreWindow *other, CoreWindow *core)
{
    CoreWindow *under = other->stacking->under;
    core->stacking->above = other;
    core->stacking->under = under;
    other->stacking->under = core;
    if (under)
        under->stacking->above = core;
}

bool wIsInStackList(CoreWindow *core)
{
    XPointer data = nullptr;
    return core && XFindContext(dpy, core->window, stacking_context, &data) == 0;
}

void wAddToStackList(CoreWindow *core)
{
    if (!core || !core->stacking)
        return;
    ManagedScreen *scr = core->screen;
    int slot = slotOf(core);
    scr->window_count++;
    scr->window_level_count[slot]++;
    XSaveContext(dpy, core->window, stacking_context, reinterpret_cast<XPointer>(core));

    core->stacking->above = core->stacking->under = nullptr;
    CoreWindow *lowestChild = nullptr;
    if (wPreferences.on_top_transients)
        for (CoreWindow *w = scr->stacking_list[slot]; w; w = w->stacking->under)
            if (ownerCore(w) == core)
                lowestChild = w;
    if (lowestChild)
        linkBelow(lowestChild, core);
    else
        linkTop(core);
    restackOne(core);
    wNetStackingChanged(scr);
}

static bool removeFromList(CoreWindow *core)
{
    ManagedScreen *scr = core->screen;
    if (XDeleteContext(dpy, core->window, stacking_context) != 0) {
        wwarning(_("RemoveFromStackingList(): window not in list 0x%lx"), core->window);
        return false;
    }
    int slot = slotOf(core);
    unlink(core);
    scr->window_count--;
    scr->window_level_count[slot]--;
    return true;
}

void wRemoveFromStackList(CoreWindow *core)
{
    if (!core || !core->stacking || !removeFromList(core))
        return;
    /* The transients of a window that goes away no longer follow it (and
     * never a new window that reuses its record). */
    ManagedScreen *scr = core->screen;
    for (int s = 0; s < WM_LEVEL_COUNT; s++)
        for (CoreWindow *w = scr->stacking_list[s]; w; w = w->stacking->under)
            if (w->stacking->child_of == core)
                w->stacking->child_of = nullptr;
    wNetStackingChanged(scr);
}

/* chain holds the windows being raised further up the recursion: a
 * transient cycle (A for B, B for A) must not raise forever. */
static void raiseFrame(CoreWindow *core, std::vector<CoreWindow *> &chain)
{
    if (!core->stacking->above)
        return;
    unlink(core);
    linkTop(core);

    if (wPreferences.on_top_transients) {
        chain.push_back(core);
        for (;;) {
            CoreWindow *child = nullptr;
            for (CoreWindow *w = core->stacking->under; w; w = w->stacking->under) {
                if (ownerCore(w) != core)
                    continue;
                bool inChain = false;
                for (CoreWindow *c : chain)
                    inChain = inChain || c == w;
                if (!inChain) {
                    child = w;
                    break;
                }
            }
            if (!child)
                break;
            raiseFrame(child, chain);
        }
        chain.pop_back();
    }
    restackOne(core);
}

/* The client window a frame belongs to, or null for other windows. */
static ClientWindow *frameClient(CoreWindow *core)
{
    if (core->descriptor.parent_type != WCLASS_WINDOW || !core->descriptor.parent)
        return nullptr;
    ClientWindow *wwin = static_cast<ClientWindow *>(core->descriptor.parent);
    return wwin->frame && wwin->frame->core == core ? wwin : nullptr;
}

void wRaiseFrame(CoreWindow *core)
{
    if (!core || !core->stacking || !wIsInStackList(core))
        return;
    /* A desktop window stays under the others of its level. */
    if (wNetKeepsLow(frameClient(core)))
        return;
    std::vector<CoreWindow *> chain;
    raiseFrame(core, chain);
    wNetStackingChanged(core->screen);
}

void wLowerFrame(CoreWindow *core)
{
    if (!core || !core->stacking || !wIsInStackList(core))
        return;
    WStacking *st = core->stacking;
    CoreWindow *owner = wPreferences.on_top_transients ? ownerCore(core) : nullptr;
    if (!st->under || (owner && st->under == owner))
        return;
    unlink(core);
    CoreWindow *found = nullptr;
    if (owner)
        for (CoreWindow *w = core->screen->stacking_list[slotOf(core)]; w; w = w->stacking->under)
            if (w == owner) {
                found = w;
                break;
            }
    if (found)
        linkAbove(found, core);
    else
        linkBottom(core);
    restackOne(core);
    wNetStackingChanged(core->screen);
}

void wRaiseLowerFrame(CoreWindow *core)
{
    if (!core || !core->stacking)
        return;
    if (core->stacking->above)
        wRaiseFrame(core);
    else
        wLowerFrame(core);
}

/* Moves core into the slot of level, at no particular place yet. */
static void takeLevel(CoreWindow *core, int level)
{
    ManagedScreen *scr = core->screen;
    int old = slotOf(core);
    unlink(core);
    scr->window_level_count[old]--;
    core->stacking->window_level = (int16_t)level;
    scr->window_level_count[slotOf(core)]++;
}

void wStackAbove(CoreWindow *sibling, CoreWindow *core)
{
    if (!sibling || !core || sibling == core || !core->stacking || !sibling->stacking)
        return;
    if (!wIsInStackList(core) || !wIsInStackList(sibling))
        return;
    if (core->stacking->under == sibling)
        return;
    if (core->stacking->window_level != sibling->stacking->window_level)
        takeLevel(core, sibling->stacking->window_level);
    else
        unlink(core);
    linkAbove(sibling, core);
    restackOne(core);
    wNetStackingChanged(core->screen);
}

void wStackBelow(CoreWindow *sibling, CoreWindow *core)
{
    if (!sibling || !core || sibling == core || !core->stacking || !sibling->stacking)
        return;
    if (!wIsInStackList(core) || !wIsInStackList(sibling))
        return;
    if (core->stacking->above == sibling)
        return;
    if (core->stacking->window_level != sibling->stacking->window_level)
        takeLevel(core, sibling->stacking->window_level);
    else
        unlink(core);
    linkBelow(sibling, core);
    restackOne(core);
    wNetStackingChanged(core->screen);
}

/* Whether upper lies somewhere above core in their slot. */
static bool liesAbove(CoreWindow *upper, CoreWindow *core)
{
    for (CoreWindow *w = core->stacking->above; w; w = w->stacking->above)
        if (w == upper)
            return true;
    return false;
}

/* With OnTopTransients, the transients of core follow it to directly
 * above it, in the order they had, theirs above them. chain guards against
 * an ownership cycle, as in raiseFrame. */
static void liftTransients(CoreWindow *core, std::vector<CoreWindow *> &chain)
{
    chain.push_back(core);
    std::vector<CoreWindow *> children;
    for (CoreWindow *w = core->screen->stacking_list[slotOf(core)]; w; w = w->stacking->under)
        if (w != core && ownerCore(w) == core &&
            std::find(chain.begin(), chain.end(), w) == chain.end())
            children.push_back(w);
    /* From the highest down, each directly above the owner, so that the
     * highest stays highest. */
    for (CoreWindow *child : children) {
        if (child->stacking->under != core) {
            unlink(child);
            linkAbove(core, child);
            restackOne(child);
        }
        liftTransients(child, chain);
    }
    chain.pop_back();
}

/* core directly above or below sibling, both of one slot, the level of
 * core left as it is. A transient never goes under its owner: it stops
 * directly above it. */
static void stackNextTo(CoreWindow *sibling, CoreWindow *core, bool above)
{
    CoreWindow *wasAbove = core->stacking->above;
    CoreWindow *wasUnder = core->stacking->under;
    unlink(core);
    if (above)
        linkAbove(sibling, core);
    else
        linkBelow(sibling, core);
    if (wPreferences.on_top_transients) {
        CoreWindow *owner = ownerCore(core);
        if (owner && owner != core && wIsInStackList(owner) && slotOf(owner) == slotOf(core) &&
            liesAbove(owner, core)) {
            unlink(core);
            linkAbove(owner, core);
        }
    }
    if (core->stacking->above != wasAbove || core->stacking->under != wasUnder)
        restackOne(core);
    if (wPreferences.on_top_transients) {
        std::vector<CoreWindow *> chain;
        liftTransients(core, chain);
    }
    wNetStackingChanged(core->screen);
}

/* The first window of the list found in order among children (bottom to
 * top) from index from, stepping by step; null when there is none. */
static CoreWindow *listedAt(Window *children, int count, int from, int step)
{
    for (int i = from; i >= 0 && i < count; i += step) {
        XPointer data = nullptr;
        if (XFindContext(dpy, children[i], stacking_context, &data) == 0 && data) {
            CoreWindow *found = reinterpret_cast<CoreWindow *>(data);
            if (found->stacking)
                return found;
        }
    }
    return nullptr;
}

/* The server has just restacked core itself (a request whose outcome
 * depends on what overlaps the window, which only the server knows): the
 * list takes its new place within its slot, and the server puts it back
 * in its level only when it left it. */
static void followServer(CoreWindow *core)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    int at = -1;
    if (XQueryTree(dpy, core->screen->root_win, &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && at < 0; i++)
            if (children[i] == core->window)
                at = (int)i;
    CoreWindow *upper = at < 0 ? nullptr : listedAt(children, (int)count, at + 1, 1);
    CoreWindow *lower = at < 0 ? nullptr : listedAt(children, (int)count, at - 1, -1);
    if (children)
        XFree(children);
    if (at < 0)
        return;
    int slot = slotOf(core);
    unlink(core);
    if (upper && slotOf(upper) == slot)
        linkBelow(upper, core);
    else if (lower && slotOf(lower) == slot)
        linkAbove(lower, core);
    else if (upper && slotOf(upper) < slot)
        linkBottom(core);
    else
        linkTop(core);
    CoreWindow *wanted =
        core->stacking->above ? core->stacking->above : lowestAbove(core->screen, slot);
    if (wanted != upper)
        restackOne(core);
}

void wStackAsRequested(CoreWindow *core, CoreWindow *sibling, int mode)
{
    if (!core || !core->stacking || !wIsInStackList(core))
        return;
    if (sibling && (sibling == core || !sibling->stacking || !wIsInStackList(sibling)))
        sibling = nullptr;
    int near = sibling ? slotOf(sibling) - slotOf(core) : 0;
    switch (mode) {
    case Above:
    case Below:
        /* A sibling of a higher level stands for the top of this one, of a
         * lower level for its bottom. */
        if (near > 0 || (!sibling && mode == Above))
            wRaiseFrame(core);
        else if (near < 0 || !sibling)
            wLowerFrame(core);
        else if (mode == Above ? core->stacking->under != sibling
                               : core->stacking->above != sibling)
            stackNextTo(sibling, core, mode == Above);
        return;
    case TopIf:
    case BottomIf:
    case Opposite: {
        XWindowChanges changes;
        unsigned mask = CWStackMode;
        changes.stack_mode = mode;
        changes.sibling = None;
        if (sibling) {
            changes.sibling = sibling->window;
            mask |= CWSibling;
        }
        XConfigureWindow(dpy, core->window, mask, &changes);
        followServer(core);
        wNetStackingChanged(core->screen);
        return;
    }
    default:
        return;
    }
}

void wChangeStackingLevel(CoreWindow *core, int level)
{
    if (!core || !core->stacking)
        return;
    int old = core->stacking->window_level;
    if (old == level)
        return;
    bool listed = wIsInStackList(core) && removeFromList(core);
    core->stacking->window_level = (int16_t)level;
    /* A client frame keeps its level in the frame record too. */
    if (core->descriptor.parent_type == WCLASS_WINDOW && core->descriptor.parent) {
        ClientWindow *wwin = static_cast<ClientWindow *>(core->descriptor.parent);
        if (wwin->frame && wwin->frame->core == core)
            wwin->frame->window_level = (int16_t)level;
    }
    if (!listed)
        return;
    wAddToStackList(core);
    if (level < old)
        wRaiseFrame(core);
    else
        wLowerFrame(core);
}

int wStackingOrder(ManagedScreen *scr, CoreWindow **out, int max)
{
    int n = 0;
    for (int s = WM_LEVEL_COUNT - 1; s >= 0; s--)
        for (CoreWindow *w = scr->stacking_list[s]; w; w = w->stacking->under) {
            if (out && n < max)
                out[n] = w;
            n++;
        }
    return n;
}

void wRestackAll(ManagedScreen *scr)
{
    std::vector<Window> windows;
    windows.reserve((size_t)(scr->window_count > 0 ? scr->window_count : 0));
    for (int s = WM_LEVEL_COUNT - 1; s >= 0; s--)
        for (CoreWindow *w = scr->stacking_list[s]; w; w = w->stacking->under) {
            windows.push_back(w->window);
            if ((int)windows.size() > scr->window_count) {
                printf("Internal inconsistency! window_count is incorrect!!!\n");
                printf("window_count says %i windows\n", scr->window_count);
                fflush(stdout);
                return;
            }
        }
    if (!windows.empty())
        XRestackWindows(dpy, windows.data(), (int)windows.size());
    wNetStackingChanged(scr);
}

void wRebuildStackingList(ManagedScreen *scr)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, scr->root_win, &root, &parent, &children, &count)) {
        wwarning(_("could not get window list!!"));
        children = nullptr;
        count = 0;
    }
    for (int s = 0; s < WM_LEVEL_COUNT; s++) {
        scr->stacking_list[s] = nullptr;
        scr->window_level_count[s] = 0;
    }
    int found = 0;
    for (unsigned i = 0; i < count; i++) {
        XPointer data = nullptr;
        if (XFindContext(dpy, children[i], stacking_context, &data) != 0)
            continue;
        CoreWindow *core = reinterpret_cast<CoreWindow *>(data);
        if (!core->stacking)
            continue;
        linkTop(core);
        scr->window_level_count[slotOf(core)]++;
        found++;
    }
    if (children)
        XFree(children);
    if (found != scr->window_count) {
        printf("Found different number of windows than in window lists!!!\n");
        fflush(stdout);
        scr->window_count = found;
    }
    wRestackAll(scr);
}

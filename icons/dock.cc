/* The dock and the clips: their record, the main icons, the cells of
 * docked icons, icons coming in, moving, changing dock and leaving, the
 * clip's workspace switching, and the state domain's dictionaries. */
#include "icons/dock.h"

/* No dock or clip is made yet: every call that takes one does nothing. */

void wDockFree(Dock *) {}

void wClipSwitchWorkspace(ManagedScreen *, int) {}

void wClipRepaint(AppIcon *) {}

void wClipUpdateTile(ManagedScreen *) {}

void wClipHideBalloon(ManagedScreen *) {}

Dock *wClipCurrent(ManagedScreen *)
{
    return nullptr;
}

void wClipShowCurrent(ManagedScreen *) {}

void wClipLower(ManagedScreen *) {}

void wClipRaise(ManagedScreen *) {}

void wClipRaiseLower(ManagedScreen *) {}

void *wClipIconOwner(ManagedScreen *scr)
{
    return scr ? scr->clip_icon : nullptr;
}

int wDockColumnSide(Dock *)
{
    return 0;
}

proplist_t wDockSaveState(Dock *)
{
    return nullptr;
}

proplist_t wClipIconSaveState(ManagedScreen *)
{
    return nullptr;
}

Dock *wDockRestoreState(ManagedScreen *, proplist_t, int)
{
    return nullptr;
}

AppIcon *wClipIconRestoreState(ManagedScreen *, proplist_t)
{
    return nullptr;
}

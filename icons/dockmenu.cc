/* The mouse on docked icons and on the main icons of the dock and the
 * clip (clicks, double clicks, dragging the dock, a clip and their icons,
 * the clip's workspace arrows) and the dock and clip menus. */
#include "icons/dock.h"

void wDockIconMouseDown(ObjDescriptor *, XEvent *) {}

Menu *wDockMakeMenu(ManagedScreen *, int)
{
    return nullptr;
}

void wDockUpdateWorkspaceMenu(ManagedScreen *) {}

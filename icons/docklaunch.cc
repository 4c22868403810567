/* Launching docked applications: by the icon, at start, by a drop; the
 * windows that appear bound to the icons that launched them, and the
 * children that end. */
#include "icons/dock.h"

void wDockLaunch(AppIcon *) {}

void wDockAutoLaunch(Dock *, int) {}

bool wDockDropLaunch(ManagedScreen *, XClientMessageEvent *)
{
    return false;
}

void wDockBindWindow(Dock *, Window) {}

bool wDockLaunchWithState(Dock *, const char *, const char *, const char *, SavedWindowState *)
{
    return false;
}

void wDockForgetLaunch(pid_t) {}

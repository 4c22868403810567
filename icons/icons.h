/* Miniwindows, applications and their icons, application menus, the dock
 * and the clips, as the rest of the window manager calls them: miniwindows
 * and the managed pixmaps (icons/icon.h), the applications
 * (icons/application.h), their icons (icons/appicon.h) and menus
 * (icons/appmenu.h), the dock and the clips (icons/dock.h). */
#ifndef CORVANE_ICONS_H
#define CORVANE_ICONS_H

#include <stdbool.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include "client/framewin.h"
#include "core/corewin.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/appicon.h"
#include "icons/application.h"
#include "icons/appmenu.h"
#include "icons/dock.h"
#include "icons/icon.h"
#include "raster/lumra.h"

typedef struct ClientWindow ClientWindow;
typedef struct Icon Icon;
typedef struct Dock Dock;
typedef struct SavedWindowState SavedWindowState;

/* Windows can be shown as miniwindows (icons/icon.h) and are hidden and
 * shown back with their applications (icons/application.h). */
inline constexpr bool wHaveMiniwindows = true;
inline constexpr bool wHaveApplications = true;

#endif

/* The option changes that belong to icons, the clip, workspaces, frames,
 * menus and window key grabs; see options_seams.h for what each will do. */
#include "options_seams.h"

void wOptionsSeamTidyIcons(struct ManagedScreen *, int) {}

void wOptionsSeamReenterWorkspace(struct ManagedScreen *) {}

void wOptionsSeamRebuildClipTile(struct ManagedScreen *) {}

void wOptionsSeamDropDefaultIconPixmaps(struct ManagedScreen *) {}

void wOptionsSeamRegrabShortcuts(struct ManagedScreen *) {}

void wOptionsSeamRefreshMenus(struct ManagedScreen *, unsigned) {}

void wOptionsSeamRefreshWindows(struct ManagedScreen *, unsigned) {}

void wOptionsSeamRefreshAppIcons(struct ManagedScreen *) {}

/* Where option changes reach the parts of the window manager that keep
 * their own copies of the looks and settings: icons, the clip, workspaces,
 * frames, menus and the key grabs of managed windows. Each function does
 * what can be done with the records the screen holds today; its comment
 * says what it does once its owner exists. */
#ifndef CORVANE_OPTIONS_SEAMS_H
#define CORVANE_OPTIONS_SEAMS_H

struct ManagedScreen;

/* Rearranges the icons of the screen for a new IconPosition; with
 * arrangeAll also those the user placed. Will call wTidyIcons. Today no
 * icon exists, so there is nothing to arrange. */
void wOptionsSeamTidyIcons(struct ManagedScreen *scr, int arrangeAll);

/* Changes to the current workspace again (wForceChangeWorkspace), which
 * shows or hides the miniwindows under a new StickyIcons. */
void wOptionsSeamReenterWorkspace(struct ManagedScreen *scr);

/* Rebuilds clip_tile from a new icon_tile. Will draw the clip's tile from
 * the icon tile as the clip does. Today the clip is not drawn, and the old
 * clip tile is kept. */
void wOptionsSeamRebuildClipTile(struct ManagedScreen *scr);

/* Drops the two cached pixmaps of the default icon, drawn on the old tile.
 * Will release them in the icon module. Today no such cache exists. */
void wOptionsSeamDropDefaultIconPixmaps(struct ManagedScreen *scr);

/* For every managed window: removes all key grabs on its frame and, unless
 * the window has the no-key-bindings attribute, places its shortcut grabs
 * again from the shortcut table. */
void wOptionsSeamRegrabShortcuts(struct ManagedScreen *scr);

/* Refreshes every menu of the screen: new textures (0x02), new title font
 * (0x08), new item font (0x10). Will call the menu refresh of each menu and
 * its twin. Today no menu exists. */
void wOptionsSeamRefreshMenus(struct ManagedScreen *scr, unsigned flags);

/* For every managed window: 0x04 re-lays out the frame for the new title
 * font; 0x01 marks its title bar for repaint (0x01 or 0x40 will also mark a
 * miniaturized window's miniwindow, once miniwindows exist); colours repaint
 * the frame. */
void wOptionsSeamRefreshWindows(struct ManagedScreen *scr, unsigned bits);

/* Marks every application icon for repaint after a new icon tile. Will walk
 * app_icon_list. Today no application icon exists. */
void wOptionsSeamRefreshAppIcons(struct ManagedScreen *scr);

#endif

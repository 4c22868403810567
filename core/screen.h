/* The one managed screen: the record that owns everything the window manager
 * shows (windows, applications, menus, dock and clips, fonts, colours,
 * textures, GCs) and the take-over of its root window. */
#ifndef CORVANE_SCREEN_H
#define CORVANE_SCREEN_H

#include <X11/Xlib.h>

#include "defaults.h"
#include "ostrel.h"
#include "wraster.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records owned by the modules that define them. */
typedef struct ClientWindow ClientWindow;
typedef struct CoreWindow CoreWindow;
typedef struct Application Application;
typedef struct AppIcon AppIcon;
typedef struct Workspace Workspace;
typedef struct ManagedFont ManagedFont;
typedef struct Texture Texture;
typedef struct ManagedPixmap ManagedPixmap;
typedef struct Menu Menu;
typedef struct Dock Dock;
typedef struct Balloon Balloon;

/* Stacking levels, lowest first. */
#define WM_LEVEL_COUNT 5

/* ManagedScreen.flags */
#define SCREEN_STARTING_UP 0x01
#define SCREEN_DND_FAILED 0x04
#define SCREEN_ROOT_MENU_CHANGED 0x08
#define SCREEN_PROCESSING_INITIAL_EVENTS 0x20
#define SCREEN_SUPPORTS_TIFF 0x40
#define SCREEN_CLIP_BALLOON_MAPPED 0x80

/* ManagedScreen.flags2 */
#define SCREEN_DOUBLE_CLICK 0x01

/* Title colours by window state. */
enum { WS_FOCUSED = 0, WS_UNFOCUSED = 1, WS_PFOCUSED = 2 };

typedef struct ManagedScreen {
    int screen_number;
    int scr_width, scr_height;
    Window root_win;
    int root_depth;
    Colormap root_colormap;

    Drawable w_win; /* the raster context's drawable: pixmaps and GCs */
    Visual *w_visual;
    int w_depth;
    Colormap w_colormap;

    Window no_focus_win;

    ClientWindow *focused_window; /* head of the focus-order list */
    AppIcon *app_icon_list;
    Application *wapp_list;

    CoreWindow *stacking_list[WM_LEVEL_COUNT]; /* topmost frame of each level */
    int window_level_count[WM_LEVEL_COUNT];
    int window_count;

    int workspace_count;
    Workspace **workspaces;
    int current_workspace;

    unsigned long black_pixel, white_pixel;
    unsigned long gray_pixel, darkgray_pixel;
    Pixmap stipple;

    ManagedFont *title_font;
    ManagedFont *menu_title_font;
    ManagedFont *menu_entry_font;
    ManagedFont *icon_title_font;
    ManagedFont *clip_title_font;
    ManagedFont *info_text_font;

    unsigned long select_pixel, select_text_pixel;
    unsigned long window_title_pixel[3];
    unsigned long menu_title_pixel;
    unsigned long clip_title_pixel[2];
    unsigned long mtext_pixel, dtext_pixel;
    unsigned long line_pixel;
    unsigned long frame_border_pixel;

    Texture *menu_title_texture;
    Texture *window_title_texture[3];
    Texture *resizebar_texture;
    Texture *menu_item_texture, *menu_item_auxtex;
    Texture *focused_resizebar_texture;
    Texture *widget_texture;
    Texture *icon_back_texture;

    GC draw_gc, menu_title_gc, window_title_gc, info_text_gc, menu_entry_gc, select_gc, disabled_gc,
        icon_title_gc, frame_gc, line_gc, copy_gc, stipple_gc, dash_gc, clip_title_gc;

    ManagedPixmap *button_images[4];
    ManagedPixmap *menu_indicators[5];
    int menu_title_height, menu_entry_height;

    Menu *root_menu, *workspace_menu, *switch_menu, *window_menu;
    Menu *icon_menu;
    Menu *workspace_submenu;

    Dock *dock;
    ManagedPixmap *dock_dots;
    Window dock_shadow;
    AppIcon *clip_icon;
    Menu *clip_menu, *clip_options_menu, *clip_submenu;
    Dock *last_dock;
    Window clip_balloon;

    Window geometry_display;
    int geometry_display_width, geometry_display_height;

    RContext *rcontext;
    KVScreen *wmscreen;

    RImage *icon_tile;
    Pixmap icon_tile_pixmap;
    RImage *clip_tile;
    Pixmap clip_tile_pixmap;

    DefaultsDomain *domain;
    DefaultsDomain *root_menu_domain;
    DefaultsDomain *window_attributes_domain;
    DefaultsWatch defaults_watch;
    proplist_t session_state;

    Time last_click_time;
    Window last_click_window;
    int last_click_button;

    short cascade_index;
    Balloon *balloon;

    KVHandlerID autoraise_timer;
    Window autoraise_window;

    unsigned flags;
    unsigned flags2;
} ManagedScreen;

#ifdef __cplusplus
}
#endif

#endif

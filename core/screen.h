/* The one managed screen: the record that owns everything the window manager
 * shows (windows, applications, menus, dock and clips, fonts, colours,
 * textures, GCs) and the take-over of its root window. */
#ifndef CORVANE_SCREEN_H
#define CORVANE_SCREEN_H

#include <X11/Xlib.h>

#include "config/defaults.h"
#include "raster/lumra.h"
#include "toolkit/ostrel.h"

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
typedef struct MonitorRect MonitorRect;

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
    MonitorRect *monitors; /* never empty once set up: the whole screen at least */
    int monitor_count;
    Window root_win;
    int root_depth;
    Colormap root_colormap;

    Drawable w_win; /* the raster context's drawable: pixmaps and GCs */
    Visual *w_visual;
    int w_depth;
    Colormap w_colormap;

    Window no_focus_win;

    ClientWindow *focused_window;   /* head of the focus-order list */
    ClientWindow *window_list_tail; /* its last window */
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
    /* Made when first drawn with: wFontReady before measuring or drawing. */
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

    KVHandlerID defaults_timer; /* the pending check of the defaults domains */
} ManagedScreen;

/* Takes over the root window of the given screen of dpy (globals.h) and sets up
 * everything the screen owns, in this order: the main defaults domain and
 * the static options, the root take-over (a running window manager is fatal:
 * exit status 1), the raster context, the toolkit screen, colours, GCs, the
 * dynamic options, the root menu and window attributes domains, the first
 * workspace, the auxiliary windows, the built-in images, the icon sizes and
 * protocols on the root, the balloon, the root menu, and the defaults watch.
 * Called once; the record lives until the process ends. */
ManagedScreen *wScreenInit(int screen_number);

/* The event mask selected on the root window by the take-over. */
long wScreenRootEventMask(void);

/* Draws the three-dot mark of docked icons whose application is not running
 * into a new icon_size square pixmap of the screen's depth and a matching
 * depth-1 mask. False when the server refuses. */
bool wScreenDrawDockDots(ManagedScreen *scr, int icon_size, Pixmap *pixmap, Pixmap *mask);

/* Built-in images: the four title bar buttons (XPM text) and the five 9x9
 * menu indicators (bitmaps, least significant bit first). */
enum {
    WBUT_CLOSE = 0,
    WBUT_BROKENCLOSE = 1,
    WBUT_ICONIFY = 2,
    WBUT_KILL = 3,
};
enum {
    MI_DIAMOND = 0,    /* a diamond ring */
    MI_CHECK = 1,      /* a check mark */
    MI_MINIWINDOW = 2, /* a window outline with a thick top */
    MI_HIDDEN = 3,     /* a dashed window outline */
    MI_SHADED = 4,     /* a bare title bar */
};
#define MENU_INDICATOR_SIZE 9
extern const char *const *const wScreenButtonXpm[4];
extern const unsigned char wScreenIndicatorBits[5][18];

#ifdef __cplusplus
}
#endif

#endif

/* The Preferences record: the option values that the whole window manager
 * reads. It is cleared at start, filled from the Corvane domain by the
 * option tables (options.h) and changed live when the user file changes. */
#ifndef CORVANE_PREFERENCES_H
#define CORVANE_PREFERENCES_H

#include <stdint.h>

/* Focus codes (focus_mode; colormap_mode takes only the first two). */
enum {
    WKF_CLICK = 0,   /* "manual", "clicktofocus" */
    WKF_POINTER = 1, /* "auto", "focusfollowsmouse" */
    WKF_SLOPPY = 2   /* "semiauto", "sloppy" */
};

/* Placement codes (window_placement). */
enum {
    WPM_MANUAL = 0,
    WPM_CASCADE = 1,
    WPM_SMART = 2, /* "auto", "smart" */
    WPM_RANDOM = 3
};

/* Geometry display codes (resize_display, move_display). */
enum { WDIS_LINE = 0, WDIS_CENTER = 1, WDIS_CORNER = 2, WDIS_FLOATING = 3 };

/* Justification codes (title_justify). */
enum { WTJ_CENTER = 0, WTJ_LEFT = 1, WTJ_RIGHT = 2 };

/* Speed codes (menu_scroll_speed, icon_slide_speed, shade_speed). */
enum { SPEED_ULTRAFAST = 0, SPEED_FAST = 1, SPEED_MEDIUM = 2, SPEED_SLOW = 3, SPEED_ULTRASLOW = 4 };

/* Icon position bits (icon_position); zero is bottom, left, horizontal. */
#define IY_VERT 1  /* icons fill vertical rows */
#define IY_TOP 2   /* from the top edge */
#define IY_RIGHT 4 /* from the right edge */

/* Preferences.flags */
#define WPREF_NODOCK 1
#define WPREF_NOCLIP 2
#define WPREF_NOCPP 4

typedef struct Preferences {
    char **pixmap_path; /* null-terminated list of texts, owned */
    char **icon_path;   /* null-terminated list of texts, owned */

    uint8_t resize_display;   /* geometry display code */
    uint8_t move_display;     /* geometry display code */
    uint8_t window_placement; /* placement code */
    uint8_t colormap_mode;    /* WKF_CLICK or WKF_POINTER */
    uint8_t focus_mode;       /* focus code */

    uint8_t opaque_move;
    uint8_t wrap_menus;
    uint8_t scrollable_menus;
    uint8_t align_submenus;
    uint8_t use_save_unders;
    uint8_t no_window_under_dock;
    uint8_t no_window_over_icons;

    struct {
        int32_t x, y;
    } window_place_origin;

    uint8_t circulate_raise;
    uint8_t ignore_focus_click;
    uint8_t on_top_transients;
    uint8_t title_justify; /* justification code */
    uint8_t disable_dithering;
    uint8_t disable_sound;
    uint8_t disable_animations;
    uint8_t dont_link_workspaces;
    uint8_t auto_arrange_icons;
    uint8_t disable_ws_mouse_actions;
    uint8_t auto_focus;

    int32_t icon_position; /* IY_* bits */
    int32_t raise_delay;   /* milliseconds */
    int32_t colormap_size; /* colours per channel of the render context */
    int32_t icon_size;     /* pixels */

    uint8_t advance_to_new_workspace;
    uint8_t cycle_workspaces;

    uint32_t modifier_mask; /* X modifier mask of ModifierKey */

    uint8_t save_session_on_exit;
    uint8_t sticky_icons;
    uint8_t dont_confirm_kill;
    uint8_t disable_blinking;
    uint8_t new_style;
    uint8_t superfluous;

    uint8_t select_windows_button; /* mouse button numbers 1 to 5 */
    uint8_t window_list_button;
    uint8_t app_menu_button;

    uint8_t window_title_balloons;
    uint8_t miniwindow_title_balloons;
    uint8_t appicon_balloons;

    int32_t double_click_time; /* milliseconds, at least 1 */

    int32_t menu_scroll_speed; /* speed codes */
    int32_t icon_slide_speed;
    int32_t shade_speed;

    uint32_t flags; /* WPREF_* */
} Preferences;

/* The one record of the process. */
extern Preferences wPreferences;

#endif

/* The frame: the decoration around a client window, an internal panel or a
 * menu. A top-level window with an optional title bar, the miniaturize
 * (left) and close (right) buttons and an optional resize bar; its layout in
 * both title bar styles, its painting in the three states, the buttons'
 * reaction to the mouse, and the mouse bindings of client frames. Also the
 * small pixmap record the buttons show. */
#ifndef CORVANE_FRAMEWIN_H
#define CORVANE_FRAMEWIN_H

#include <stdbool.h>
#include <stdint.h>

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ManagedScreen;
struct CoreWindow;
struct Texture;
struct ManagedFont;
typedef struct ClientWindow ClientWindow;

/* A pixmap with its mask, size and depth: the built-in button images and
 * the button pictures a client supplies. The icon module will take this
 * record over with the rest of its pixmap operations. */
#define MPIXMAP_SHARED 0x01       /* never free the pixmaps (built-in images) */
#define MPIXMAP_CLIENT_IMAGE 0x02 /* the pixmap is the client's: not freed */
#define MPIXMAP_CLIENT_MASK 0x04  /* the mask is the client's: not freed */

typedef struct ManagedPixmap {
    Pixmap image;
    Pixmap mask; /* or None */
    int16_t width, height;
    int16_t depth;
    unsigned flags; /* MPIXMAP_* */
} ManagedPixmap;

/* Wraps existing pixmaps, reading their size and depth from the server;
 * null when the pixmap is not one. The flags say which parts the record
 * must not free. */
ManagedPixmap *wFramePixmapWrap(struct ManagedScreen *scr, Pixmap image, Pixmap mask,
                                unsigned flags);
/* Decodes built-in XPM text into a pixmap and a mask (alpha threshold
 * 128); null on failure. */
ManagedPixmap *wFramePixmapFromXpm(struct ManagedScreen *scr, const char *const *data);
/* Frees what the record owns, and the record; null and shared records are
 * accepted (a shared record is left alone entirely). */
void wFramePixmapDestroy(ManagedPixmap *pixmap);

/* Part flags given at creation and to wFrameWindowUpdateParts. */
#define WFF_TITLEBAR 0x01
#define WFF_LEFT_BUTTON 0x02
#define WFF_RIGHT_BUTTON 0x04
#define WFF_RESIZEBAR 0x08
#define WFF_SINGLE_STATE 0x20

/* Height of the resize bar. */
#define RESIZEBAR_HEIGHT 8
/* Width of each corner handle of the resize bar of a wide frame. */
#define RESIZEBAR_CORNER_WIDTH 28

/* Delay before a title balloon shows, milliseconds. */
#define BALLOON_DELAY 1000

typedef struct FrameWindow FrameWindow;

/* Callbacks the owner installs: core is the part the press was on. */
typedef void WFrameProc(struct CoreWindow *core, void *child, XEvent *event);

struct FrameWindow {
    struct ManagedScreen *screen;
    int16_t window_level; /* stacking level */
    int16_t workspace;    /* workspace of the owner */

    struct CoreWindow *core; /* the top-level window, border 1 */
    struct CoreWindow *titlebar;
    struct CoreWindow *left_button;  /* miniaturize */
    struct CoreWindow *right_button; /* close */

    int16_t top_width;    /* title bar height; 0 without a title bar */
    int16_t bottom_width; /* resize bar height; 0 without one */

    struct CoreWindow *resizebar;

    Pixmap title_back[3];   /* rendered title bar backgrounds per state, or None */
    Pixmap lbutton_back[3]; /* rendered button backgrounds per state (NewStyle) */
    Pixmap rbutton_back[3];

    ManagedPixmap *lbutton_image;
    ManagedPixmap *rbutton_image;

    struct Texture **title_texture;     /* 3 textures, the screen's */
    struct Texture **resizebar_texture; /* 1 texture, the screen's */
    unsigned long *title_pixel;         /* 3 title colours */
    GC *title_gc;
    struct ManagedFont **font;

    int16_t resizebar_corner_width;

    char *title; /* owned, or null */

    void *child; /* the owner: ClientWindow or Menu */

    WFrameProc *on_click_left;
    WFrameProc *on_click_right;
    WFrameProc *on_dblclick_right;
    WFrameProc *on_mousedown_titlebar;
    WFrameProc *on_dblclick_titlebar;
    WFrameProc *on_mousedown_resizebar;

    struct {
        unsigned state : 2;         /* WS_FOCUSED, WS_UNFOCUSED, WS_PFOCUSED */
        unsigned justification : 2; /* WTJ_* */
        unsigned has_titlebar : 1;
        unsigned has_resizebar : 1;
        unsigned has_left_button : 1;
        unsigned has_right_button : 1;
    } flags;
    struct {
        unsigned repaint_textures : 1;
        unsigned single_texture : 1;
        unsigned hide_left_button : 1;
        unsigned hide_right_button : 1;
        unsigned repaint : 1;
        unsigned lbutton_dont_fit : 1;
        unsigned rbutton_dont_fit : 1;
        /* Set by the frame's first Expose: until the frame is on the
         * screen, painting (and rendering its textures) waits for it. */
        unsigned exposed : 1;
        /* Which states' title backgrounds are rendered (bit per state):
         * a state is rendered when it is first shown. */
        unsigned rendered : 3;
    } flags2;
    struct {
        unsigned is_client_window : 1;
        unsigned incomplete_title : 1;
    } flags3;
};

/* Creates the frame window (override-redirect top level, border 1,
 * save-under with UseSaveUnders), stacks it at level, then its parts.
 * textures, pixels, gc and font are the screen's and stay the screen's;
 * the frame keeps the pointers. width and height are the frame's own. */
FrameWindow *wFrameWindowCreate(struct ManagedScreen *scr, int level, int x, int y, int width,
                                int height, int flags, struct Texture **title_texture,
                                struct Texture **resizebar_texture, unsigned long *title_pixel,
                                GC *title_gc, struct ManagedFont **font);

/* Creates, moves or destroys title bar, buttons and resize bar to match
 * the part flags; the frame's height changes with the bars it gains or
 * loses, the inner area stays. */
void wFrameWindowUpdateParts(FrameWindow *frame, int flags);

/* Destroys the parts and the frame window, unstacks it, frees pixmaps,
 * button images that are not shared, the title and the record. */
void wFrameWindowDestroy(FrameWindow *frame);

/* Repaints in state (WS_*) when it differs from the current one. */
void wFrameWindowChangeState(FrameWindow *frame, int state);

/* Resizes the frame (outer size, without the border) and lays the parts
 * out again; the backgrounds are rendered again when the width changed. */
void wFrameWindowResize(FrameWindow *frame, int width, int height);

/* The same for the inner area: the frame is height + top_width +
 * bottom_width high. */
void wFrameWindowResizeInternal(FrameWindow *frame, int width, int height);

/* Replaces the title (copied; null for none). True when it changed; then
 * the title bar is cleared and repainted. */
bool wFrameWindowChangeTitle(FrameWindow *frame, const char *text);

/* Hides or shows a button (WFF_LEFT_BUTTON or WFF_RIGHT_BUTTON). */
void wFrameWindowHideButton(FrameWindow *frame, int which);
void wFrameWindowShowButton(FrameWindow *frame, int which);

/* Paints title bar, buttons and resize bar in the current state. */
void wFrameWindowPaint(FrameWindow *frame);

/* Replaces a button's image (WFF_LEFT_BUTTON or WFF_RIGHT_BUTTON); the old
 * image is destroyed unless shared; the button is repainted. */
void wFrameWindowChangeButtonImage(FrameWindow *frame, int which, ManagedPixmap *image);

/* Layout arithmetic shared by creation, resizing and the tests. */
int wFrameTitleHeight(int font_height); /* font height + 8 */
int wFrameButtonSize(int top_width);    /* top_width, or top_width - 7 in old style */
int wFrameCornerWidth(int width, bool created);

/* ---- client frames ---- */

/* The image the close button of a client window shows: kill with
 * kill_close, else close-edited when its document is edited, else close;
 * a client-supplied close picture first. */
ManagedPixmap *wFrameCloseImageFor(ClientWindow *wwin);

/* Makes frame the frame of a client window: sets child, is_client_window
 * and the client frame mouse bindings (title bar, resize bar, buttons). */
void wFrameWindowSetClientBindings(FrameWindow *frame, ClientWindow *wwin);

/* The press handler of a client window's own X window: reached through the
 * passive grab of the modifier and the buttons. Focuses, raises, then
 * moves or resizes the window. */
void wFrameClientMouseDown(ClientWindow *wwin, XEvent *event);

/* The close button's image follows the window's kill_close and
 * document_edited flags. */
void wFrameUpdateCloseButton(ClientWindow *wwin);

#ifdef __cplusplus
}
#endif

#endif

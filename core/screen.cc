/* The one managed screen: taking over the root window, the raster context
 * and toolkit screen, the colours, GCs and auxiliary windows, the built-in
 * images, what the root window advertises to clients, and the arming of the
 * defaults watch. */
#include "core/screen.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include "client/balloon.h"
#include "config/color.h"
#include "config/font.h"
#include "config/options.h"
#include "config/preferences.h"
#include "config/texture.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/monitors.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/rootmenu.h"
#include "menus/workspace.h"
#include "state/wdefaults.h"
#include "toolkit/util/wutil.h"

/* The display connection; the program's entry opens it. */
Display *dpy = nullptr;

/* ---- built-in images ---- */

const unsigned char wScreenIndicatorBits[5][18] = {
    /* MI_DIAMOND
     *   ....#....
     *   ...#.#...
     *   ..#...#..
     *   .#.....#.
     *   #.......#
     *   .#.....#.
     *   ..#...#..
     *   ...#.#...
     *   ....#....
     */
    {0x10, 0x00, 0x28, 0x00, 0x44, 0x00, 0x82, 0x00, 0x01, 0x01, 0x82, 0x00, 0x44, 0x00, 0x28, 0x00,
     0x10, 0x00},
    /* MI_CHECK
     *   ........#
     *   .......##
     *   ......##.
     *   #....##..
     *   ##..##...
     *   .####....
     *   ..##.....
     *   .........
     *   .........
     */
    {0x00, 0x01, 0x80, 0x01, 0xc0, 0x00, 0x61, 0x00, 0x33, 0x00, 0x1e, 0x00, 0x0c, 0x00, 0x00, 0x00,
     0x00, 0x00},
    /* MI_MINIWINDOW
     *   #########
     *   #########
     *   #########
     *   #.......#
     *   #.......#
     *   #.......#
     *   #.......#
     *   #.......#
     *   #########
     */
    {0xff, 0x01, 0xff, 0x01, 0xff, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
     0xff, 0x01},
    /* MI_HIDDEN
     *   #.#.#.#.#
     *   .........
     *   #.......#
     *   .........
     *   #.......#
     *   .........
     *   #.......#
     *   .........
     *   #.#.#.#.#
     */
    {0x55, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
     0x55, 0x01},
    /* MI_SHADED
     *   .........
     *   .........
     *   .........
     *   #########
     *   #########
     *   #########
     *   .........
     *   .........
     *   .........
     */
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x01, 0xff, 0x01, 0xff, 0x01, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00},
};

/* Title bar buttons: black line art on a transparent ground. */
static const char *const closeXpm[] = {
    "10 10 2 1",  "  c None",   "# c #000000", "##      ##", "###    ###",
    " ###  ### ", "  ######  ", "   ####   ",  "   ####   ", "  ######  ",
    " ###  ### ", "###    ###", "##      ##",
};
/* The close button of a window whose document is edited: a broken cross. */
static const char *const brokenCloseXpm[] = {
    "10 10 2 1",  "  c None",   "# c #000000", "##      ##", "###    ###",
    " ###  ### ", "  ##  ##  ", "          ",  "          ", "  ##  ##  ",
    " ###  ### ", "###    ###", "##      ##",
};
// The header string gives width 10, height 10, 2 colours and 1 character per pixel, so two colour
// lines and exactly ten rows of ten characters must follow it.
static const char *const iconifyXpm[] = {
    "10 10 2 1",  "  c None",   "# c #000000", "##########", "##########",
    "#        #", "#        #", "#        #",  "#        #", "#        #",
    "#        #", "#        #", "##########",
};
static const char *const killXpm[] = {
    "10 10 2 1",  "  c None",   "# c #000000", "##########", "#        #",
    "# ##  ## #", "#  ####  #", "#   ##   #",  "#   ##   #", "#  ####  #",
    "# ##  ## #", "#        #", "##########",
};

// The position in this table is the slot number: loadBuiltinImages stores entry i in
// button_images[i], so reordering the entries changes which picture each slot shows.
const char *const *const wScreenButtonXpm[4] = {closeXpm, brokenCloseXpm, iconifyXpm, killXpm};

/* ---- the root take-over ---- */

namespace {

// Installed by wScreenInit only around the event selection on the root and the sync after it. Any
// X error in that span is taken to mean another manager, and the process ends here, so there is no
// value to return to Xlib.
int alreadyRunning(Display *, XErrorEvent *)
{
    wfatal(_("it seems that there already is a window manager running"));
    exit(1);
}

/* The icon size with the bounds that keep icon windows and pixmaps small. */
int checkedIconSize(int size)
{
    // The floor of 16 is also the smallest size wScreenDrawDockDots accepts. A configured 12 gives
    // a warning and becomes 16.
    if (size < 16) {
        wwarning(_("icon size is configured to %i, but it's too small. Using 16, instead\n"), size);
        return 16;
    }
    /* The option converter lowers larger values with its own warning. */
    if (size > WOPTION_MAX_ICON_SIZE)
        return WOPTION_MAX_ICON_SIZE;
    return size;
}

Cursor normalCursor()
{
    /* The start-up makes the cursors before the screen; a screen set up on
     * its own (as in tests) makes the one it needs. */
    if (!wCursor[WCUR_NORMAL])
        wCursor[WCUR_NORMAL] = XCreateFontCursor(dpy, XC_left_ptr);
    return wCursor[WCUR_NORMAL];
}

// Returns null when the library cannot set up a context; wScreenInit tests for that. The flags
// tell the library which attribute fields to read, so a field set without its flag has no effect.
RContext *createRContext(int screen_number)
{
    RContextAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.flags = RC_RenderMode | RC_ColorsPerChannel;
    attributes.renderMode = wPreferences.disable_dithering ? RRenderBestMatch : RRenderDithered;
    // At least two levels per channel are requested: 0 or 1 becomes 2, while 4 stays 4.
    attributes.colorsPerChannel = wPreferences.colormap_size < 2 ? 2 : wPreferences.colormap_size;
    // A value of -1 means that no particular visual was asked for. The flag then stays off and the
    // library picks the visual itself.
    if (wVisualID != -1) {
        attributes.flags |= RC_VisualID;
        attributes.visualID = (unsigned)wVisualID;
    }
    return RCreateContext(dpy, screen_number, &attributes);
}

// One XGCValues is reused throughout, so fields carry over from one GC to the next and the mask
// alone decides which of them count. The pixel fields of the screen, w_win and root_win must be
// set before the call. A GC works only with drawables of the depth it was made for, which is why
// some are made on w_win and others on the root.
void createGCs(ManagedScreen *scr)
{
    // The lowest bit is the leftmost pixel, so 0x01 sets the left pixel of the first row and 0x02
    // the right pixel of the second, giving a checkerboard.
    static const char stippleBits[] = {0x01, 0x02}; /* 10 / 01 */
    scr->stipple = XCreateBitmapFromData(dpy, scr->w_win, stippleBits, 2, 2);

    XGCValues v;
    unsigned long mask;

    // With this off, copies made through the GC do not flood the event queue with GraphicsExpose
    // and NoExpose events.
    v.graphics_exposures = False;
    v.function = GXcopy;
    v.foreground = scr->white_pixel;
    // Only pixels under a set stipple bit are painted, so a fill with this GC covers every second
    // pixel and leaves the rest as they were.
    v.fill_style = FillStippled;
    v.stipple = scr->stipple;
    mask = GCGraphicsExposures | GCFunction | GCForeground | GCFillStyle | GCStipple;
    scr->stipple_gc = XCreateGC(dpy, scr->w_win, mask, &v);

    v.graphics_exposures = False;
    v.function = GXcopy;
    v.foreground = scr->white_pixel;
    v.background = scr->black_pixel;
    v.line_width = 1;
    // Double dashing paints the gaps in the background colour as well: 4 white pixels, then 4
    // black ones, so the line shows up on both light and dark ground.
    v.line_style = LineDoubleDash;
    v.dash_offset = 0;
    v.dashes = 4;
    mask = GCGraphicsExposures | GCFunction | GCForeground | GCBackground | GCLineWidth |
           GCLineStyle | GCDashOffset | GCDashList;
    scr->dash_gc = XCreateGC(dpy, scr->w_win, mask, &v);

    v.graphics_exposures = False;
    v.function = GXcopy;
    v.foreground = scr->menu_title_pixel;
    mask = GCGraphicsExposures | GCFunction | GCForeground;
    scr->menu_title_gc = XCreateGC(dpy, scr->w_win, mask, &v);

    v.foreground = scr->mtext_pixel;
    scr->menu_entry_gc = XCreateGC(dpy, scr->w_win, mask, &v);

    v.foreground = scr->white_pixel;
    v.background = scr->white_pixel;
    scr->select_gc = XCreateGC(dpy, scr->w_win, mask | GCBackground, &v);

    /* Colours and fill are chosen by the menu text colour options. */
    v.foreground = scr->dtext_pixel;
    v.background = scr->white_pixel;
    v.stipple = scr->stipple;
    // The stipple is attached but GCFillStyle is not in the mask, so the GC starts with a solid
    // fill, whatever v.fill_style still holds from above. The stipple takes effect only once the
    // fill style is changed.
    scr->disabled_gc = XCreateGC(dpy, scr->w_win, mask | GCBackground | GCStipple, &v);

    /* Outlines of moves, resizes and rubber bands are drawn on the root. */
    v.graphics_exposures = False;
    // XOR makes drawing reversible: the same outline drawn a second time restores the pixels
    // beneath, so no repaint is needed. Each outline must therefore be erased with exactly the
    // coordinates it was drawn with.
    v.function = GXxor;
    v.foreground = WhitePixel(dpy, scr->screen_number);
    v.line_width = 1;
    // Without this, drawing on the root would be clipped by its child windows and outlines would
    // vanish behind them.
    v.subwindow_mode = IncludeInferiors;
    mask = GCGraphicsExposures | GCFunction | GCForeground | GCLineWidth | GCSubwindowMode;
    scr->frame_gc = XCreateGC(dpy, scr->root_win, mask, &v);

    // The XOR function, the line width and the subwindow mode carry over from frame_gc through the
    // shared mask; only the colour and the round line ends differ.
    v.foreground = scr->line_pixel;
    v.cap_style = CapRound;
    scr->line_gc = XCreateGC(dpy, scr->root_win, mask | GCCapStyle, &v);

    v.graphics_exposures = False;
    v.function = GXcopy;
    v.foreground = scr->white_pixel;
    v.background = scr->black_pixel;
    mask = GCGraphicsExposures | GCFunction | GCForeground | GCBackground;
    scr->copy_gc = XCreateGC(dpy, scr->w_win, mask, &v);

    v.graphics_exposures = False;
    // These five start with the protocol's default colours, foreground 0 and background 1, so code
    // drawing with them has to set the colours it wants.
    mask = GCGraphicsExposures;
    scr->draw_gc = XCreateGC(dpy, scr->w_win, mask, &v);
    scr->window_title_gc = XCreateGC(dpy, scr->w_win, mask, &v);
    scr->info_text_gc = XCreateGC(dpy, scr->w_win, mask, &v);
    scr->icon_title_gc = XCreateGC(dpy, scr->w_win, mask, &v);
    scr->clip_title_gc = XCreateGC(dpy, scr->w_win, mask, &v);
}

/* An override-redirect, save-under window of the raster context's visual. */
Window createAuxWindow(ManagedScreen *scr, int x, int y, int width, int height, int border,
                       unsigned long background, long events)
{
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.save_under = True;
    a.background_pixel = background;
    // The border pixel and colormap are given explicitly because the context's visual or depth may
    // differ from the root's. Inheriting them from the parent would then fail with BadMatch.
    a.border_pixel = scr->frame_border_pixel;
    a.colormap = scr->w_colormap;
    a.event_mask = events;
    unsigned long mask =
        CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask;
    // The window is returned unmapped; showing it is left to whoever uses it.
    return XCreateWindow(dpy, scr->root_win, x, y, width, height, border, scr->w_depth, InputOutput,
                         scr->w_visual, mask, &a);
}

// Runs after wReadDefaults, because the font, the resize bar texture and the icon size decide the
// sizes and colours here.
void createAuxWindows(ManagedScreen *scr)
{
    // A sample of wide geometry text sets the width, plus 4 pixels of room; sizeof minus 1 leaves
    // out the terminating NUL. A font height of 14 gives a window 21 high. A height of 0 is raised
    // to 1, since X rejects windows without extent. Without a font set the size stays 100 by 20.
    static const char sample[] = "-8888 x -8888";
    int width = 100, height = 20;
    if (scr->info_text_font && scr->info_text_font->font_set) {
        width = XmbTextEscapement(scr->info_text_font->font_set, sample, sizeof(sample) - 1) + 4;
        height = scr->info_text_font->height * 3 / 2;
        if (height < 1)
            height = 1;
    }
    scr->geometry_display_width = width;
    scr->geometry_display_height = height;
    unsigned long background =
        scr->resizebar_texture ? scr->resizebar_texture->color.pixel : scr->gray_pixel;
    scr->geometry_display = createAuxWindow(scr, 0, 0, width, height, 1, background, 0);

    XSetWindowAttributes a;
    a.override_redirect = True;
    a.event_mask = KeyPressMask | KeyReleaseMask;
    // This window takes the keyboard focus when no client should have it. It is 4 by 4 at -10,-10
    // and so lies wholly outside the screen. An InputOnly window must have depth 0 and border 0.
    scr->no_focus_win = XCreateWindow(dpy, scr->root_win, -10, -10, 4, 4, 0, 0, InputOnly,
                                      CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
    XMapWindow(dpy, scr->no_focus_win);
    // The window has to be mapped first: giving the focus to a window that is not viewable is a
    // BadMatch error.
    XSetInputFocus(dpy, scr->no_focus_win, RevertToParent, CurrentTime);

    int size = wPreferences.icon_size;
    scr->dock_shadow = createAuxWindow(scr, 0, 0, size, size, 0, scr->white_pixel, 0);
    scr->clip_balloon = createAuxWindow(scr, 0, 0, 10, 10, 0, scr->black_pixel, ButtonPressMask);
}

// A missing logo or a failed conversion costs only a warning, and start-up goes on. The loaded
// image is destroyed on both paths after loading, and this function's hold on the pixmap is
// released once the toolkit has been given it.
void loadPanelLogo(ManagedScreen *scr)
{
    RImage *image = wDefaultGetImage(scr, "Logo", "KVPanel");
    if (!image) {
        wwarning(_("could not load logo image for panels"));
        return;
    }
    KVPixmap *pixmap = KVCreatePixmapFromRImage(scr->wmscreen, image, 128);
    if (!pixmap) {
        wwarning(_("error making logo image for panel:%s"), RErrorText);
    } else {
        KVSetApplicationIconImage(scr->wmscreen, pixmap);
        KVReleasePixmap(pixmap);
    }
    RDestroyImage(image);
}

void loadBuiltinImages(ManagedScreen *scr)
{
    // Each bitmap is passed both as the picture and as its mask, so only the set bits of an
    // indicator show.
    for (int i = 0; i < 5; i++)
        scr->menu_indicators[i] = wPixmapFromBitmapData(
            scr, wScreenIndicatorBits[i], wScreenIndicatorBits[i], MENU_INDICATOR_SIZE,
            MENU_INDICATOR_SIZE, scr->black_pixel, scr->white_pixel);

    loadPanelLogo(scr);

    // The dots are skipped only when the dock and the clip are both turned off; either one alone
    // still needs them.
    if ((wPreferences.flags & (WPREF_NODOCK | WPREF_NOCLIP)) != (WPREF_NODOCK | WPREF_NOCLIP)) {
        Pixmap pixmap, mask;
        if (wScreenDrawDockDots(scr, wPreferences.icon_size, &pixmap, &mask)) {
            scr->dock_dots = wPixmapCreate(scr, pixmap, mask);
            // If no wrapper could be made, the two server pixmaps still belong to this function
            // and must be freed here.
            if (!scr->dock_dots) {
                XFreePixmap(dpy, pixmap);
                XFreePixmap(dpy, mask);
            }
        }
    }

    for (int i = 0; i < 4; i++)
        scr->button_images[i] = wPixmapFromXpmData(scr, wScreenButtonXpm[i]);
}

// Also stored as the watch's arm_timer callback. client_data must already point to the screen. The
// timer is handed the watch itself, so the watch has to live as long as a timer is pending.
void armDefaultsTimer(DefaultsWatch *watch, int delay_ms)
{
    ManagedScreen *scr = static_cast<ManagedScreen *>(watch->client_data);
    scr->defaults_timer = KVAddTimerHandler(delay_ms, wDefaultsCheckDomains, watch);
}

// A domain whose dictionary could not be read is still returned after the warning, so callers can
// receive one with a null dictionary.
DefaultsDomain *initDomain(const char *name, int requireDictionary)
{
    DefaultsDomain *domain = wDefaultsInitDomain(name, requireDictionary);
    if (!domain->dictionary)
        wwarning(_("could not read domain \"%s\" from defaults database"), name);
    return domain;
}

} // namespace

long wScreenRootEventMask(void)
{
    long mask = SubstructureRedirectMask | SubstructureNotifyMask | ColormapChangeMask |
                KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                EnterWindowMask | LeaveWindowMask | PointerMotionMask | StructureNotifyMask;
    // X lets only one client at a time select button presses on a window. Leaving them out here
    // keeps them free for another program, such as a desktop that handles root clicks.
    if (wPreferences.disable_ws_mouse_actions)
        mask &= ~(ButtonPressMask | ButtonReleaseMask);
    return mask;
}

// On success the caller owns both pixmaps. A size below 16 returns false before either output is
// written, so they must not be used then.
bool wScreenDrawDockDots(ManagedScreen *scr, int icon_size, Pixmap *pixmap, Pixmap *mask)
{
    if (icon_size < 16)
        return false;
    *pixmap = XCreatePixmap(dpy, scr->w_win, icon_size, icon_size, scr->w_depth);
    *mask = XCreatePixmap(dpy, scr->w_win, icon_size, icon_size, 1);
    if (!*pixmap || !*mask)
        return false;

    XGCValues v;
    v.graphics_exposures = False;
    v.foreground = scr->black_pixel;
    GC gc = XCreateGC(dpy, *pixmap, GCGraphicsExposures | GCForeground, &v);
    XFillRectangle(dpy, *pixmap, gc, 0, 0, icon_size, icon_size);
    XFreeGC(dpy, gc);

    // A new pixmap has undefined contents, so the mask is cleared before the dots are set. It
    // needs a GC of its own because its depth is 1.
    v.foreground = 0;
    gc = XCreateGC(dpy, *mask, GCGraphicsExposures | GCForeground, &v);
    XFillRectangle(dpy, *mask, gc, 0, 0, icon_size, icon_size);
    XSetForeground(dpy, gc, 1);
    // For size 64 the dots fill rows 58 and 59, in columns 4-5, 9-10 and 14-15. The last column,
    // 15, just fits the minimum size of 16.
    int y = icon_size - 6;
    for (int x : {4, 9, 14})
        XFillRectangle(dpy, *mask, gc, x, y, 2, 2);
    XFreeGC(dpy, gc);
    return true;
}

// The order of steps matters: static options, root take-over, raster context, pixels and GCs,
// remaining options, then the windows and images that depend on them. Failure to take the root or
// to create the context or toolkit screen ends the program instead of returning null.
ManagedScreen *wScreenInit(int screen_number)
{
    DefaultsDomain *domain = initDomain(WDEFAULTS_MAIN_DOMAIN, 1);
    wReadStaticDefaults(domain->dictionary);

    wPreferences.icon_size = checkedIconSize(wPreferences.icon_size);

    ManagedScreen *scr = wnew<ManagedScreen>();
    scr->domain = domain;
    scr->screen_number = screen_number;
    scr->root_win = RootWindow(dpy, screen_number);
    scr->root_depth = DefaultDepth(dpy, screen_number);
    scr->root_colormap = DefaultColormap(dpy, screen_number);
    scr->scr_width = WidthOfScreen(ScreenOfDisplay(dpy, screen_number));
    scr->scr_height = HeightOfScreen(ScreenOfDisplay(dpy, screen_number));

    /* Only one client may select SubstructureRedirect on a root window: a
     * BadAccess here means another window manager holds it. */
    XErrorHandler previous = XSetErrorHandler(alreadyRunning);
    XSelectInput(dpy, scr->root_win, wScreenRootEventMask());
    // Xlib only queues the request above. The sync makes the server answer while alreadyRunning is
    // still installed; otherwise the error would reach the restored handler at some later point.
    XSync(dpy, False);
    XSetErrorHandler(previous);

    /* Asked for once the root is held, so that a second window manager is
     * refused without the extension's round trips; the balloon below is the
     * first to need it. */
    int shapeError = 0;
    wShapeSupported = XShapeQueryExtension(dpy, &wShapeEventBase, &shapeError);

    /* Xlib reads its locale database (several files) for the font sets
     * made below; that too waits until the root is held. */
    if (!XSupportsLocale())
        wwarning(_("X server does not support locale"));
    if (XSetLocaleModifiers("") == nullptr)
        wwarning(_("cannot set locale modifiers"));

    XDefineCursor(dpy, scr->root_win, normalCursor());
    wMonitorsInit(scr);

    scr->rcontext = createRContext(screen_number);
    if (!scr->rcontext) {
        wwarning(_("could not initialize graphics library context: %s"), RErrorText);
        wAbort(0);
    }

    // The list ends with a null pointer and belongs to this function, which frees it after looking
    // for TIFF.
    if (char **formats = RSupportedFileFormats()) {
        for (char **f = formats; *f; f++)
            if (strcmp(*f, "TIFF") == 0)
                scr->flags |= SCREEN_SUPPORTS_TIFF;
        RFreeStringList(formats);
    }

    // Windows, pixmaps and colours made from here on follow the context's depth, visual and
    // colormap, which need not match the root_depth and root_colormap recorded above.
    scr->w_win = scr->rcontext->drawable;
    scr->w_visual = scr->rcontext->visual;
    scr->w_depth = scr->rcontext->depth;
    scr->w_colormap = scr->rcontext->colormap;
    scr->black_pixel = scr->rcontext->blackPixel;
    scr->white_pixel = scr->rcontext->whitePixel;

    scr->wmscreen = KVCreateScreenWithRContext(dpy, screen_number, scr->rcontext);
    if (!scr->wmscreen) {
        wfatal(_("could not initialize toolkit screen"));
        wAbort(0);
    }
    scr->gray_pixel = KVColorPixel(KVGrayColor(scr->wmscreen));
    scr->darkgray_pixel = KVColorPixel(KVDarkGrayColor(scr->wmscreen));

    // Allocation can fail when a colormap is full; the border then uses the context's own black.
    XColor black;
    if (XParseColor(dpy, scr->w_colormap, "black", &black) &&
        XAllocColor(dpy, scr->w_colormap, &black))
        scr->frame_border_pixel = black.pixel;
    else
        scr->frame_border_pixel = scr->black_pixel;

    /* Colours that the options set later; XOR with pixel 0 draws nothing. */
    scr->menu_title_pixel = scr->white_pixel;
    scr->mtext_pixel = scr->black_pixel;
    scr->dtext_pixel = scr->black_pixel;
    scr->line_pixel = scr->white_pixel ? scr->white_pixel : 17;
    createGCs(scr);

    // Comes after the GCs and the toolkit screen exist, and before createAuxWindows, which looks
    // at the font and texture chosen by the options.
    wReadDefaults(scr, scr->domain->dictionary);

    scr->root_menu_domain = initDomain(WDEFAULTS_ROOT_MENU_DOMAIN, 0);
    scr->window_attributes_domain = initDomain(WDEFAULTS_WINDOW_ATTRIBUTES_DOMAIN, 1);

    wCreateWorkspace(scr);

    createAuxWindows(scr);

    loadBuiltinImages(scr);

    // Tells clients which icon sizes are welcome: with an icon size of 64, anything from 1 to 64
    // in steps of 1. If the allocation fails the hint is simply not set.
    XIconSize *sizes = XAllocIconSize();
    if (sizes) {
        sizes->min_width = sizes->min_height = 1;
        sizes->max_width = sizes->max_height = wPreferences.icon_size;
        sizes->width_inc = sizes->height_inc = 1;
        XSetIconSizes(dpy, scr->root_win, sizes, 1);
        XFree(sizes);
    }

    Atom protocols[2] = {XInternAtom(dpy, "_CORVANE_MENU", False),
                         XInternAtom(dpy, "_CORVANE_WM_FUNCTION", False)};
    // Format 32 data is passed to Xlib as an array of longs, which is the size of an Atom, so the
    // array can be handed over directly. Replace mode discards any list left by an earlier
    // manager.
    XChangeProperty(dpy, scr->root_win, XInternAtom(dpy, "_CORVANE_WM_PROTOCOLS", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<unsigned char *>(protocols), 2);

    scr->balloon = wBalloonCreate(scr);

    /* The root menu is built off screen and unmapped, so that its keyboard
     * shortcuts are grabbed from the start. */
    if (Menu *menu = wOpenRootMenu(scr, -10000, -10000, false))
        wHideMenu(menu);

    // The watch is part of the screen structure, so the pointer given to the timer stays valid as
    // long as the screen does.
    DefaultsWatch *watch = &scr->defaults_watch;
    watch->domain = scr->domain;
    watch->root_menu_domain = scr->root_menu_domain;
    watch->window_attributes_domain = scr->window_attributes_domain;
    watch->client_data = scr;
    watch->apply_options = wOptionsApplyFromWatch;
    watch->update_icons = wDefaultUpdateIcons;
    watch->arm_timer = armDefaultsTimer;
    // Armed last, once the callbacks are filled in and everything that a changed option may touch
    // has been built.
    armDefaultsTimer(watch, WDEFAULTS_FIRST_CHECK_DELAY);

    return scr;
}

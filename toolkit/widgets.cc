/* The toolkit screen with its colours, graphics contexts, fonts, built-in
 * images and atoms; the widget class registry with its procedure tables;
 * and the operations every widget shares through its view. */
#include "toolkit/ostrelP.h"

#include "platform/pathroot/pathroot.h"

#include <X11/cursorfont.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Sets up what widgets share and passes general widget operations on to their views. Classes
// register a table of procedures under a number; moving, resizing and colouring a widget look that
// table up first and fall back to the plain view operation. Creating a screen fills in one
// structure step by step: colours come first, then the graphics contexts that need their pixel
// values, then the images drawn with both, and at the end the root view. Built-in images are
// painted point by point from rows of characters, and callers who ask for one by code get a
// reference of their own.
const int BuiltinClassCount = 128;
// Static storage starts out null, so a class that never registered has no table; those who look
// one up must allow for that.
const KVViewProcedureTable *builtinProcedures[BuiltinClassCount];

// Grows by one entry with each registration. Entry 0 belongs to the number KVC_UserWidget, entry 1
// to the next, and so on.
KVViewProcedureTable **userProcedures = nullptr;
int userClassCount = 0;

} // namespace

// Stores the pointer and not a copy, so the table has to outlive its use. Registering the same
// number again replaces the earlier table.
void W_RegisterBuiltinViewClass(int classId, const KVViewProcedureTable *procedures)
{
    wassert(classId >= 0 && classId < BuiltinClassCount);
    builtinProcedures[classId] = procedures;
}

// Returns null for a number outside both ranges and for a built-in class without a table.
const KVViewProcedureTable *W_ProceduresOfClass(int classId)
{
    // The window class is answered before the array is looked at, so it needs no registration.
    if (classId == KVC_Window)
        return &KVWindowViewProcedures;
    if (classId >= 0 && classId < BuiltinClassCount)
        return builtinProcedures[classId];
    if (classId >= KVC_UserWidget && classId < KVC_UserWidget + userClassCount)
        return userProcedures[classId - KVC_UserWidget];
    return nullptr;
}

// Returns the number of the new class: the first caller gets KVC_UserWidget, the second
// KVC_UserWidget + 1. The table is kept by pointer and must stay valid.
int KVRegisterViewClass(KVViewProcedureTable *procedures)
{
    // The array may move when it grows, so pointers into it must not be kept; the tables it points
    // to stay where they are.
    KVViewProcedureTable **grown = (KVViewProcedureTable **)wrealloc(
        userProcedures, sizeof(KVViewProcedureTable *) * (size_t)(userClassCount + 1));
    wassert(grown != nullptr);
    userProcedures = grown;
    userProcedures[userClassCount] = procedures;
    // The count goes up after its old value has been used, so the number returned matches the
    // entry just written.
    return KVC_UserWidget + userClassCount++;
}

// This and the following operations, up to lowering, go straight to the view; a class cannot
// replace them through its procedure table.
void KVRealizeWidget(KVWidget *widget)
{
    W_RealizeView(W_VIEW(widget));
}
void KVMapWidget(KVWidget *widget)
{
    W_MapView(W_VIEW(widget));
}
void KVUnmapWidget(KVWidget *widget)
{
    W_UnmapView(W_VIEW(widget));
}
void KVMapSubwidgets(KVWidget *widget)
{
    W_MapSubviews(W_VIEW(widget));
}
void KVUnmapSubwidgets(KVWidget *widget)
{
    W_UnmapSubviews(W_VIEW(widget));
}
void KVRaiseWidget(KVWidget *widget)
{
    W_RaiseView(W_VIEW(widget));
}
void KVLowerWidget(KVWidget *widget)
{
    W_LowerView(W_VIEW(widget));
}

// A class with a move procedure takes over the whole job: the view is not moved here as well, so
// that procedure has to see to it. Resizing and the background colour work the same way.
void KVMoveWidget(KVWidget *widget, int x, int y)
{
    const KVViewProcedureTable *procedures = W_ProceduresOfClass(W_CLASS(widget));
    if (procedures && procedures->move)
        procedures->move(widget, x, y);
    else
        W_MoveView(W_VIEW(widget), x, y);
}

void KVResizeWidget(KVWidget *widget, unsigned width, unsigned height)
{
    const KVViewProcedureTable *procedures = W_ProceduresOfClass(W_CLASS(widget));
    if (procedures && procedures->resize)
        procedures->resize(widget, width, height);
    else
        W_ResizeView(W_VIEW(widget), width, height);
}

void KVSetWidgetBackgroundColor(KVWidget *widget, KVColor *color)
{
    const KVViewProcedureTable *procedures = W_ProceduresOfClass(W_CLASS(widget));
    if (procedures && procedures->setBackgroundColor)
        procedures->setBackgroundColor(widget, color);
    else
        W_SetViewBackgroundColor(W_VIEW(widget), color);
}

// Position (0, 0) asks for no move, so the widget then stays where W_ReparentView puts it. Another
// position goes through KVMoveWidget, and with it through the class's own move procedure.
void KVReparentWidget(KVWidget *widget, KVWidget *newParent, int x, int y)
{
    W_ReparentView(W_VIEW(widget), W_VIEW(newParent));
    if (x != 0 || y != 0)
        KVMoveWidget(widget, x, y);
}

// Drops a reference to the view and frees nothing of the widget here. A widget's own memory is the
// business of its class; a frame, for instance, frees itself on DestroyNotify.
void KVDestroyWidget(KVWidget *widget)
{
    W_ReleaseView(W_VIEW(widget));
}

// Focus is kept for each top-level view, so the one above the widget is found first.
void KVSetFocusToWidget(KVWidget *widget)
{
    KVView *view = W_VIEW(widget);
    W_SetFocusOfTopLevel(W_TopLevelOfView(view), view);
}

// Repaints by making up an Expose event and handing it directly to the event handling, without a
// trip through the X server. An unmapped view is passed over, since it has nothing to show.
void KVRedisplayWidget(KVWidget *widget)
{
    KVView *view = W_VIEW(widget);
    if (!view->flags.mapped)
        return;
    XEvent event;
    // Also sets x and y to 0, so that the event covers the view from its top-left corner.
    memset(&event, 0, sizeof(event));
    event.xexpose.type = Expose;
    event.xexpose.send_event = True;
    event.xexpose.display = view->screen->display;
    event.xexpose.window = view->window;
    event.xexpose.width = (int)view->size.width;
    event.xexpose.height = (int)view->size.height;
    // A count of 0 marks the last event of a series, the one on which handlers such as the frame's
    // do their painting.
    event.xexpose.count = 0;
    KVHandleEvent(&event);
}

KVScreen *KVWidgetScreen(KVWidget *widget)
{
    return W_VIEW(widget)->screen;
}
KVView *KVWidgetView(KVWidget *widget)
{
    return W_VIEW(widget);
}
Window KVWidgetXID(KVWidget *widget)
{
    return W_VIEW(widget)->window;
}
unsigned KVWidgetWidth(KVWidget *widget)
{
    return W_VIEW(widget)->size.width;
}
unsigned KVWidgetHeight(KVWidget *widget)
{
    return W_VIEW(widget)->size.height;
}
int KVWidgetClass(KVWidget *widget)
{
    return W_CLASS(widget);
}
int KVWidgetIsMapped(KVWidget *widget)
{
    return W_VIEW(widget)->flags.mapped;
}
int KVWidgetIsRealized(KVWidget *widget)
{
    return W_VIEW(widget)->flags.realized;
}
void KVSetWidgetClientData(KVWidget *widget, void *clientData)
{
    W_VIEW(widget)->clientData = clientData;
}
void *KVGetWidgetClientData(KVWidget *widget)
{
    return W_VIEW(widget)->clientData;
}

/* ---- the screen ---- */

namespace {

// Describes one image as rows of characters, one character to a pixel. The width and height rule
// the drawing loops, so there must be at least as many rows as the height says.
struct BuiltinImage {
    unsigned width, height;
    bool withMask;
    bool reversed; /* the rows of the image before it, bottom up */
    const char *const *rows;
};

// In these rows a space is white, '%' dark grey, '.' grey and '#' black. '=' is grey too, but
// becomes a hole in images that have a mask.
const char *const checkOnRows[] = {
    "               %", " .............%#", " ........... .%#", " .......... #.%#",
    " ......... #%.%#", " ........ #%..%#", " ... #.. #%...%#", " ... #% #%....%#",
    " ... % #%.....%#", " ...  #%......%#", " ... #%.......%#", " ...#%........%#",
    " .............%#", " .............%#", " %%%%%%%%%%%%%%#", "%###############"};

const char *const checkOffRows[] = {
    "               %", " .............%#", " .............%#", " .............%#",
    " .............%#", " .............%#", " .............%#", " .............%#",
    " .............%#", " .............%#", " .............%#", " .............%#",
    " .............%#", " .............%#", " %%%%%%%%%%%%%%#", "%###############"};

const char *const radioOnRows[] = {
    ".....%%%%%.....", "...%%#####%%...", "..%##.....%.%..", ".%#%..    .....", ".%#.        ...",
    "%#..        .. ", "%#.          . ", "%#.          . ", "%#.          . ", "%#.          . ",
    ".%%.        . .", ".%..        . .", "..%...    .. ..", ".... .....  ...", ".....     ....."};

const char *const radioOffRows[] = {
    ".....%%%%%.....", "...%%#####%%...", "..%##.......%..", ".%#%...........", ".%#............",
    "%#............ ", "%#............ ", "%#............ ", "%#............ ", "%#............ ",
    ".%%.......... .", ".%........... .", "..%......... ..", ".... .....  ...", ".....     ....."};

// Rows may be shorter than the image is wide: those of this arrow have 18 characters, and a
// missing one would be drawn black.
const char *const returnArrowRows[] = {
    "..................", "....##....#### ...", "...#.%....#... ...", "..#..%#####... ...",
    ".#............ ...", "#............. ...", ".#............ ...", "..#..          ...",
    "...#. ............", "....# ............"};

const char *const hiReturnArrowRows[] = {
    "                 ", "    ##    ####.  ", "   # %    #   .  ", "  #  %#####   .  ",
    " #            .  ", "#             .  ", " #            .  ", "  #  ..........  ",
    "   # .           ", "    #.           "};

const char *const dimpleRows[] = {".%###.", "%#%%%%", "#%%...", "#%..  ", "#%.   ", ".%.  ."};

const char *const upArrowRows[] = {"....%....", "....#....", "...%#%...", "...###...", "..%###%..",
                                   "..#####..", ".%#####%.", ".#######.", "%#######%"};

const char *const leftArrowRows[] = {"........%", "......%##", "....%####",
                                     "..%######", "%########", "..%######",
                                     "....%####", "......%##", "........%"};

const char *const rightArrowRows[] = {"%........", "##%......", "####%....",
                                      "######%..", "########%", "######%..",
                                      "####%....", "##%......", "%........"};

const char *const hiUpArrowRows[] = {"    %    ", "    %    ", "   %%%   ",
                                     "   %%%   ", "  %%%%%  ", "  %%%%%  ",
                                     " %%%%%%% ", " %%%%%%% ", "%%%%%%%%%"};

const char *const hiLeftArrowRows[] = {"        %", "      %%%", "    %%%%%",
                                       "  %%%%%%%", "%%%%%%%%%", "  %%%%%%%",
                                       "    %%%%%", "      %%%", "        %"};

const char *const hiRightArrowRows[] = {"%        ", "%%%      ", "%%%%%    ",
                                        "%%%%%%%  ", "%%%%%%%%%", "%%%%%%%  ",
                                        "%%%%%    ", "%%%      ", "%        "};

// The '=' corners are transparent, which lets the shadow stand out from the indicator's body.
const char *const popUpIndicatorRows[] = {"        #==", " ......%#==", " ......%#%%",
                                          " ......%#%%", " %%%%%%%#%%", "#########%%",
                                          "==%%%%%%%%%", "==%%%%%%%%%"};

const char *const pullDownIndicatorRows[] = {
    "=#######=", "=%===== =", "==%=== ==", "==%=== ==", "===%= ===", "===%= ===", "====%===="};

// Counts the entries at compile time. It works on the arrays themselves and not on pointers to
// them, so the checks have to name the arrays.
#define ROWS(a) (sizeof(a) / sizeof((a)[0]))
// The drawing loop trusts the height in the image table, and an array with fewer rows would be
// read past its end; these checks catch a lost row when compiling.
static_assert(ROWS(checkOnRows) == 16 && ROWS(checkOffRows) == 16, "check box rows");
static_assert(ROWS(radioOnRows) == 15 && ROWS(radioOffRows) == 15, "radio rows");
static_assert(ROWS(returnArrowRows) == 10 && ROWS(hiReturnArrowRows) == 10, "return arrow rows");
static_assert(ROWS(dimpleRows) == 6, "dimple rows");
static_assert(ROWS(upArrowRows) == 9 && ROWS(leftArrowRows) == 9 && ROWS(rightArrowRows) == 9 &&
                  ROWS(hiUpArrowRows) == 9 && ROWS(hiLeftArrowRows) == 9 &&
                  ROWS(hiRightArrowRows) == 9,
              "arrow rows");
static_assert(ROWS(popUpIndicatorRows) == 8 && ROWS(pullDownIndicatorRows) == 7, "indicator rows");
#undef ROWS

/* In the order the screen makes them. */
const BuiltinImage builtinImages[17] = {
    {16, 16, false, false, checkOnRows},
    {16, 16, false, false, checkOffRows},
    {15, 15, false, false, radioOnRows},
    {15, 15, false, false, radioOffRows},
    {18, 10, false, false, returnArrowRows},
    {18, 10, false, false, hiReturnArrowRows},
    {6, 6, false, false, dimpleRows},
    {9, 9, true, false, upArrowRows},
    {9, 9, true, true, upArrowRows},
    {9, 9, true, false, leftArrowRows},
    {9, 9, true, false, rightArrowRows},
    {9, 9, true, false, hiUpArrowRows},
    {9, 9, true, true, hiUpArrowRows},
    {9, 9, true, false, hiLeftArrowRows},
    {9, 9, true, false, hiRightArrowRows},
    {11, 8, true, false, popUpIndicatorRows},
    {9, 7, true, false, pullDownIndicatorRows},
};

// Makes the pixmap, and for images with holes a mask of depth 1, then wraps both in a KVPixmap.
// The screen's four colours, its bitmapGC and its depth must be set up before this is called.
KVPixmap *makeBuiltinImage(KVScreen *screen, const BuiltinImage &image)
{
    Display *display = screen->display;
    Drawable drawable = screen->rcontext->drawable;
    Pixmap pixmap =
        XCreatePixmap(display, drawable, image.width, image.height, (unsigned)screen->depth);
    // None stands for an image without holes, which is opaque throughout.
    Pixmap mask = None;
    if (image.withMask) {
        /* Mask bits are 1 where the image is opaque, whatever pixel values
         * the screen's white and black have. */
        mask = XCreatePixmap(display, drawable, image.width, image.height, 1);
        XSetForeground(display, screen->bitmapGC, 1);
        XFillRectangle(display, mask, screen->bitmapGC, 0, 0, image.width, image.height);
        // The mask starts out as all ones; from here on the same context draws zeros, which punch
        // the holes. It is left with foreground 0, and so the next image sets it to 1 again.
        XSetForeground(display, screen->bitmapGC, 0);
    }

    for (unsigned y = 0; y < image.height; y++) {
        // With a height of 9, a reversed image takes its row 0 from row 8 and its row 8 from row
        // 0, which turns an up arrow into a down arrow.
        const char *row = image.rows[image.reversed ? image.height - 1 - y : y];
        size_t length = strlen(row);
        for (unsigned x = 0; x < image.width; x++) {
            // A row that ends early is filled up with black.
            char c = x < length ? row[x] : '#';
            GC gc;
            switch (c) {
            case ' ':
            case 'w':
                gc = screen->white->gc;
                break;
            case '%':
            case 'd':
                gc = screen->darkGray->gc;
                break;
            case '.':
            case 'l':
            case '=':
                gc = screen->gray->gc;
                break;
            default:
                gc = screen->black->gc;
                break;
            }
            XDrawPoint(display, pixmap, gc, (int)x, (int)y);
            // The point was drawn grey in the image as well, so without a mask '=' is simply grey.
            if (c == '=' && mask)
                XDrawPoint(display, mask, screen->bitmapGC, (int)x, (int)y);
        }
    }
    return KVCreatePixmapFromXPixmaps(screen, pixmap, mask, image.width, image.height,
                                      (unsigned)screen->depth);
}

// Takes the top-left 24 by 24 pixels of the image file as the screen's widget image. A failure on
// the way is no error for the caller: the field keeps its null and the screen works on, so users
// of that image must expect null.
void loadWidgetImage(KVScreen *screen)
{
    char path[1024];
    x11RootPath("/XFree86/lib/X11/Ostrel/Images.tiff", path, sizeof(path));
    RImage *image = RLoadImage(screen->rcontext, path, 0);
    if (!image) {
        wwarning("Ostrel: could not load widget images file: %s", RErrorText);
        return;
    }
    RColor gray = {174, 170, 174, 0};
    // Blends the image with the grey first, because the pixmap is made without a mask and could
    // not show transparency.
    RFlattenImage(image, &gray);
    RImage *corner = RCropImage(image, 0, 0, 24, 24);
    // The crop is an image of its own, so the full one can go whether or not cropping worked.
    RDestroyImage(image);
    if (!corner) {
        wwarning("Ostrel: could not load widget images file: %s", RErrorText);
        return;
    }
    Pixmap pixmap;
    if (RConvertImage(screen->rcontext, corner, &pixmap))
        screen->widgetImage = KVCreatePixmapFromXPixmaps(screen, pixmap, None, corner->width,
                                                         corner->height, (unsigned)screen->depth);
    RDestroyImage(corner);
}

} // namespace

// Builds a screen on an existing image context, which is kept by pointer and so has to live as
// long as the screen. Returns null when there is no memory for the structure. The application must
// have been initialized.
KVScreen *KVCreateScreenWithRContext(Display *display, int screen, RContext *context)
{
    wassert(KVApplication.initialized);

    // Zeroed memory matters here: fonts not yet made and a widget image that failed to load are
    // both told by their null.
    KVScreen *scr = (KVScreen *)calloc(1, sizeof(KVScreen));
    if (!scr)
        return nullptr;
    scr->display = display;
    scr->screenNumber = screen;
    scr->rcontext = context;
    scr->depth = context->depth;
    scr->visual = context->visual;
    scr->colormap = context->colormap;
    scr->rootWin = RootWindow(display, screen);

    // Each colour is asked for once so that the screen holds it, and the reference handed out is
    // given back. The code below reads scr->white and the others directly, so these four lines
    // must stay ahead of it.
    KVReleaseColor(KVWhiteColor(scr));
    KVReleaseColor(KVBlackColor(scr));
    KVReleaseColor(KVGrayColor(scr));
    KVReleaseColor(KVDarkGrayColor(scr));

    Drawable drawable = context->drawable;
    XGCValues gcv;
    // Drawing the same shape twice with xor brings the old pixels back, so it can be wiped without
    // a repaint.
    gcv.function = GXxor;
    gcv.foreground = KVColorPixel(scr->white);
    gcv.graphics_exposures = False;
    scr->xorGC =
        XCreateGC(display, drawable, GCFunction | GCForeground | GCGraphicsExposures, &gcv);

    gcv.function = GXxor;
    gcv.foreground = KVColorPixel(scr->gray);
    // Lets the drawing go over child windows, which would otherwise clip it.
    gcv.subwindow_mode = IncludeInferiors;
    gcv.graphics_exposures = False;
    scr->frameGC = XCreateGC(
        display, drawable, GCFunction | GCForeground | GCSubwindowMode | GCGraphicsExposures, &gcv);

    gcv.function = GXcopy;
    gcv.graphics_exposures = False;
    // The mask names the fields that count, so values left in gcv from the contexts above have no
    // effect.
    scr->copyGC = XCreateGC(display, drawable, GCFunction | GCGraphicsExposures, &gcv);
    // Starts out equal to copyGC but is a context of its own, so a clip set on it does not disturb
    // plain copies.
    scr->clipGC = XCreateGC(display, drawable, GCFunction | GCGraphicsExposures, &gcv);

    // The bits of 0x55 and 0xaa alternate and are shifted by one against each other, so the rows
    // make a checkerboard. The casts are needed because 0xaa does not fit a signed char.
    static const char stippleBits[8] = {0x55, (char)0xaa, 0x55, (char)0xaa,
                                        0x55, (char)0xaa, 0x55, (char)0xaa};
    Pixmap stipple = XCreateBitmapFromData(display, drawable, stippleBits, 8, 8);
    gcv.foreground = KVColorPixel(scr->darkGray);
    gcv.background = KVColorPixel(scr->gray);
    // FillStippled paints the set bits in dark grey and leaves the other pixels alone; the
    // background colour would count with FillOpaqueStippled.
    gcv.fill_style = FillStippled;
    gcv.stipple = stipple;
    gcv.graphics_exposures = False;
    scr->stippleGC = XCreateGC(
        display, drawable,
        GCForeground | GCBackground | GCStipple | GCFillStyle | GCGraphicsExposures, &gcv);

    gcv.foreground = KVColorPixel(scr->black);
    gcv.background = KVColorPixel(scr->white);
    scr->drawStringGC = XCreateGC(display, drawable, GCForeground | GCBackground, &gcv);

    // A graphics context fits drawables of one depth. The stipple is a bitmap, so the context made
    // from it can draw on the masks of depth 1, which the others cannot.
    scr->bitmapGC = XCreateGC(display, stipple, 0, nullptr);
    // The server keeps the bitmap for as long as stippleGC refers to it; just the name is given up
    // here.
    XFreePixmap(display, stipple);

    /* The system fonts wait for their first use (a font set is the dearest
     * thing a screen could make here, and the window manager starts with
     * no panel shown). */

    KVPixmap **slots[17] = {&scr->checkButtonImageOn, &scr->checkButtonImageOff,
                            &scr->radioButtonImageOn, &scr->radioButtonImageOff,
                            &scr->buttonArrow,        &scr->pushedButtonArrow,
                            &scr->scrollerDimple,     &scr->upArrow,
                            &scr->downArrow,          &scr->leftArrow,
                            &scr->rightArrow,         &scr->hiUpArrow,
                            &scr->hiDownArrow,        &scr->hiLeftArrow,
                            &scr->hiRightArrow,       &scr->popUpIndicator,
                            &scr->pullDownIndicator};
    // Slots and images are paired by index alone, so both lists must keep the same order. Index 8,
    // for instance, is downArrow here and the reversed up arrow there.
    for (int i = 0; i < 17; i++)
        *slots[i] = makeBuiltinImage(scr, builtinImages[i]);

    loadWidgetImage(scr);

    scr->defaultCursor = XCreateFontCursor(display, XC_left_ptr);

    // False makes the server create the atom if no client has done so yet, so the result can be
    // used without a check for None.
    scr->ostrelMessageAtom = XInternAtom(display, "_OSTREL_MESSAGE", False);
    scr->gnustepWMAttrAtom = XInternAtom(display, "_GNUSTEP_WM_ATTR", False);
    scr->deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    scr->protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);

    scr->rootView = W_CreateRootView(scr);
    // Set last, once the root view and everything before it are in place.
    scr->flags.initialized = 1;
    return scr;
}

Display *KVScreenDisplay(KVScreen *screen)
{
    return screen->display;
}
RContext *KVScreenRContext(KVScreen *screen)
{
    return screen->rcontext;
}

// Hands out one of the screen's images with a reference added, which the caller releases when
// done; the screen's own reference stays. An unknown code gives null.
KVPixmap *KVGetSystemPixmap(KVScreen *screen, int code)
{
    switch (code) {
    case KVSIReturnArrow:
        return KVRetainPixmap(screen->buttonArrow);
    case KVSIHighlightedReturnArrow:
        return KVRetainPixmap(screen->pushedButtonArrow);
    case KVSIScrollerDimple:
        return KVRetainPixmap(screen->scrollerDimple);
    case KVSIArrowLeft:
        return KVRetainPixmap(screen->leftArrow);
    case KVSIHighlightedArrowLeft:
        return KVRetainPixmap(screen->hiLeftArrow);
    case KVSIArrowRight:
        return KVRetainPixmap(screen->rightArrow);
    case KVSIHighlightedArrowRight:
        return KVRetainPixmap(screen->hiRightArrow);
    case KVSIArrowUp:
        return KVRetainPixmap(screen->upArrow);
    case KVSIHighlightedArrowUp:
        return KVRetainPixmap(screen->hiUpArrow);
    case KVSIArrowDown:
        return KVRetainPixmap(screen->downArrow);
    case KVSIHighlightedArrowDown:
        return KVRetainPixmap(screen->hiDownArrow);
    default:
        return nullptr;
    }
}

/* Ostrel's private records: the screen, views, event handlers, colours,
 * fonts, pixmaps and windows as the toolkit's own modules and widgets see
 * them, and the view operations the widgets are built on. */
#ifndef OSTRELP_H
#define OSTRELP_H

#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

#include <stdlib.h>

#include <X11/Xresource.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- application (wapplication.cc) ---- */

typedef struct W_Application {
    char *applicationName;
    int argc;
    char **argv; /* copies, null-terminated */
    bool initialized;
} W_Application;

extern W_Application KVApplication;

/* The toolkit configuration from the user defaults. */
typedef struct W_Configuration {
    char *systemFont;
    char *boldSystemFont;
    int doubleClickDelay; /* milliseconds */
} W_Configuration;

extern W_Configuration KVConfiguration;

void W_ReadConfigurations(void);
/* Drops the cached standard user defaults; the next use reads them again. */
void W_ResetStandardUserDefaults(void);
/* Marks the application domain changed: it is saved at exit, under the
 * lock of the domain file's writers. */
void W_MarkStandardUserDefaultsChanged(void);

/* ---- the screen ---- */

typedef struct W_FocusInfo {
    KVView *toplevel;
    KVView *focused; /* null when nothing has the focus */
    struct W_FocusInfo *next;
} W_FocusInfo;

struct KVScreen {
    Display *display;
    int screenNumber;
    int depth;
    Colormap colormap;
    Visual *visual;
    Time lastEventTime;
    Window rootWin;
    KVView *rootView;
    RContext *rcontext;
    W_FocusInfo *focusList;
    KVPixmap *applicationIconImage;
    KVWindow *windowList;
    Window groupLeader;

    struct {
        unsigned initialized : 1;
        unsigned noGroupLeader : 1;
    } flags;

    KVColor *white;
    KVColor *black;
    KVColor *gray;
    KVColor *darkGray;

    GC stippleGC;
    GC copyGC;
    GC clipGC;
    GC bitmapGC;
    GC xorGC;
    GC frameGC;
    GC drawStringGC;

    /* Made on first use, by KVScreenNormalFont and KVScreenBoldFont. */
    KVFont *normalFont;
    KVFont *boldFont;

    /* the built-in images, in the order they are made */
    KVPixmap *checkButtonImageOn;
    KVPixmap *checkButtonImageOff;
    KVPixmap *radioButtonImageOn;
    KVPixmap *radioButtonImageOff;
    KVPixmap *buttonArrow;
    KVPixmap *pushedButtonArrow;
    KVPixmap *scrollerDimple;
    KVPixmap *upArrow;
    KVPixmap *downArrow;
    KVPixmap *leftArrow;
    KVPixmap *rightArrow;
    KVPixmap *hiUpArrow;
    KVPixmap *hiDownArrow;
    KVPixmap *hiLeftArrow;
    KVPixmap *hiRightArrow;
    KVPixmap *popUpIndicator;
    KVPixmap *pullDownIndicator;

    KVPixmap *widgetImage; /* 24 x 24 from the widget images file, or null */

    Cursor defaultCursor;

    Atom ostrelMessageAtom;
    Atom gnustepWMAttrAtom;
    Atom deleteWindowAtom;
    Atom protocolsAtom;

    Time lastClickTime;
    Window lastClickWindow;
    bool ignoreNextClick; /* a double click was taken; the press is not a first click */

    KVView *modalView;
    bool modalLoop;
};

/* ---- views (wview.cc) ---- */

typedef struct W_EventHandler {
    unsigned long eventMask;
    KVEventProc *proc;
    void *clientData;
    struct W_EventHandler *next;
} W_EventHandler;

struct KVView {
    KVScreen *screen;
    KVWidget *self;
    Window window;
    KVSize size;
    KVPoint pos;
    KVView *parent;
    KVView *childrenList;
    KVView *nextSister;
    W_EventHandler *eventHandlers;
    unsigned long attribFlags;
    XSetWindowAttributes attribs;
    void *clientData;

    struct {
        unsigned realized : 1;
        unsigned mapped : 1;
        unsigned parentDying : 1;
        unsigned topLevel : 1;
        unsigned root : 1;
        unsigned mapWhenRealized : 1;
        unsigned destroying : 1;
    } flags;

    struct {
        unsigned dontCompressMotion : 1;
        unsigned notifySizeChanged : 1;
        unsigned dontCompressExpose : 1;
        unsigned worksWhenModal : 1;
    } flags2;

    int refCount;

    /* Handlers deleted while this view's handlers run are only marked, and
     * swept when the outermost delivery ends. */
    int dispatchDepth;
    bool handlersDirty;
};

/* The head every widget record starts with. */
typedef struct W_WidgetHead {
    int32_t widgetClass;
    KVView *view;
} W_WidgetHead;

#define W_VIEW(widget) (((W_WidgetHead *)(widget))->view)
#define W_CLASS(widget) (((W_WidgetHead *)(widget))->widgetClass)

/* The event mask every child view selects, before StructureNotify. */
#define W_DEFAULT_VIEW_EVENTS 0x79807FL

extern XContext W_ViewContext;

KVView *W_CreateView(KVView *parent);
KVView *W_CreateTopView(KVScreen *screen);
KVView *W_CreateRootView(KVScreen *screen);
KVView *W_RetainView(KVView *view);
void W_ReleaseView(KVView *view);
void W_DestroyView(KVView *view);
void W_RealizeView(KVView *view);
void W_MapView(KVView *view);
void W_UnmapView(KVView *view);
void W_MapSubviews(KVView *view);
void W_UnmapSubviews(KVView *view);
void W_RaiseView(KVView *view);
void W_LowerView(KVView *view);
void W_MoveView(KVView *view, int x, int y);
void W_ResizeView(KVView *view, unsigned width, unsigned height);
void W_ReparentView(KVView *view, KVView *newParent);
void W_SetViewBackgroundColor(KVView *view, KVColor *color);
KVView *W_TopLevelOfView(KVView *view);
KVView *W_GetViewForXWindow(Display *display, Window window);
/* Calls the view's handlers whose mask meets mask with event (no lookup). */
void W_CallViewHandlers(KVView *view, XEvent *event, unsigned long mask);

/* ---- widget classes and focus (widgets.cc) ---- */

/* Procedures of a built-in class (0 to 127); a widget module registers its
 * table once, before creating its first widget. */
void W_RegisterBuiltinViewClass(int classId, const KVViewProcedureTable *procedures);
const KVViewProcedureTable *W_ProceduresOfClass(int classId);
void W_SetFocusOfTopLevel(KVView *toplevel, KVView *view);
KVView *W_FocusedViewOfToplevel(KVView *toplevel);
void W_CleanUpFocus(KVView *view); /* called while view is destroyed */

/* ---- events (wevent.cc) ---- */

unsigned long W_EventMaskOfEvent(const XEvent *event);
/* Prepares the loop's wake-up for signal handlers (before they are set). */
void W_InitEventLoop(void);
/* Milliseconds of the toolkit's clock, as the timers count them. */
uint32_t W_CurrentMillis(void);

/* ---- colours (wcolor.cc) ---- */

struct KVColor {
    KVScreen *screen;
    XColor color;
    unsigned short refCount;
    GC gc;
    struct {
        unsigned allocated : 1; /* the cell is ours and is freed with the colour */
    } flags;
};

/* ---- fonts (wfont.cc) ---- */

struct KVFont {
    KVScreen *screen;
    union {
        XFontSet set;
        XFontStruct *normal;
    } font;
    short height;
    short y; /* ascent */
    short refCount;
    unsigned notFontSet : 1;
};

/* The system font name for a size: each comma-ended element of pattern with
 * its "%d" replaced. A new block. */
char *W_MakeFontName(const char *pattern, int size);
/* The screen's system fonts at size 12, made on the first call and kept
 * with the screen. */
KVFont *KVScreenNormalFont(KVScreen *screen);
KVFont *KVScreenBoldFont(KVScreen *screen);

/* ---- pixmaps (wpixmap.cc) ---- */

struct KVPixmap {
    KVScreen *screen;
    Pixmap pixmap;
    Pixmap mask;
    unsigned short width;
    unsigned short height;
    unsigned short depth;
    unsigned short refCount;
};

/* ---- windows (wwindow.cc) ---- */

struct KVWindow {
    int32_t widgetClass;
    KVView *view;
    KVWindow *nextPtr;
    char *title;
    KVPixmap *miniImage;
    char *miniTitle;
    char *wname;
    KVSize resizeIncrement;
    KVSize baseSize;
    KVSize minSize;
    KVSize maxSize;
    KVAction *closeAction;
    void *closeData;
    int level;
    struct {
        unsigned style : 4;
        unsigned : 1;
        unsigned documentEdited : 1;
    } flags;
};

extern const KVViewProcedureTable KVWindowViewProcedures;

/* ==== widget records of buttons, labels and frames ==== */

/* Stops the process naming the file and the class expected when a typed
 * operation is given a widget of another class. */
#define W_CHECK_CLASS(widget, classId) wassert(W_CLASS(widget) == classId)

struct KVButton {
    int32_t widgetClass;
    KVView *view;
    char *caption;
    char *altCaption;
    KVFont *font; /* null: the screen's normal font */
    KVPixmap *image;
    KVPixmap *altImage;
    void *clientData;
    KVAction *action;
    int32_t tag;
    int32_t groupIndex; /* 0: in no radio group */
    float periodicDelay;
    float periodicInterval;
    KVHandlerID timer;
    struct {
        unsigned type : 4;
        unsigned imagePosition : 4;
        unsigned alignment : 2;
        unsigned selected : 1;
        unsigned enabled : 1;
        unsigned bordered : 1;
        unsigned behaviour : 8; /* the mask as given (0x10 is never set) */
        unsigned continuous : 1;
        unsigned pushed : 1;
        unsigned wasPushed : 1;
        unsigned prevSelected : 1;
    } flags;
};

struct KVLabel {
    int32_t widgetClass;
    KVView *view;
    char *caption;
    KVColor *textColor;
    KVFont *font; /* null: the screen's normal font */
    KVPixmap *image;
    struct {
        unsigned relief : 3;
        unsigned imagePosition : 4;
        unsigned alignment : 2;
        unsigned noWrap : 1;
    } flags;
};

struct KVFrame {
    int32_t widgetClass;
    KVView *view;
    char *caption;
    struct {
        unsigned relief : 3;
        unsigned titlePosition : 3;
    } flags;
};

/* ==== end of widget records of buttons, labels and frames ==== */

/* ==== pop-up button record ==== */

typedef struct W_PopUpItem {
    char *text;
    bool disabled;
} W_PopUpItem;

struct KVPopUpButton {
    int32_t widgetClass;
    KVView *view;
    KVAction *action;
    void *clientData;
    char *caption; /* the title */
    W_PopUpItem *items;
    short itemCount;
    short selectedItemIndex; /* -1: none */
    short highlightedItem;   /* while the menu is shown; -1: none */
    KVView *menuView;        /* override-redirect, mapped only during a press */
    struct {
        unsigned pullsDown : 1;
        unsigned insideMenu : 1;
    } flags;
};

/* ==== end of pop-up button record ==== */

/* ---- text fields, scrollers and lists (wtextfield.cc, wscroller.cc, wlist.cc) ---- */

struct KVTextField {
    int32_t widgetClass;
    KVView *view;
    char *text;            /* UTF-8, NUL-terminated */
    unsigned textLen;      /* characters */
    unsigned bufferSize;   /* bytes */
    unsigned firstVisible; /* character index */
    unsigned cursorPosition;
    short usableWidth;
    short offsetWidth; /* the margin */
    unsigned byteLen;
    /* the selection runs between the anchor and the cursor */
    unsigned selectionAnchor;
    /* the last character index turned into a byte offset */
    unsigned cachedChar;
    unsigned cachedByte;
    KVFont *font;
    void *inputContext; /* the XIC that turns its keys into UTF-8, or null */
    struct {
        unsigned alignment : 2;
        unsigned bordered : 1;
        unsigned enabled : 1;
        unsigned focused : 1;
        unsigned editable : 1;
        unsigned secure : 1;
        unsigned notIllegalMovement : 1; /* the end notification is suppressed */
        unsigned selecting : 1;          /* mouse button 1 is held */
        unsigned lastPressFirstButton : 1;
        unsigned ownsPrimary : 1; /* its selection is the PRIMARY selection */
    } flags;
};

struct KVScroller {
    int32_t widgetClass;
    KVView *view;
    void *clientData;
    KVAction *action;
    KVHandlerID timerID;
    float knobProportion;
    float floatValue;
    int pushX, pushY; /* where the knob was grabbed, from its start */
    struct {
        unsigned arrowsPosition : 2;
        unsigned horizontal : 1;
        unsigned hitPart : 3;
        unsigned documentFullyVisible : 1;
        unsigned decrDown : 1;
        unsigned incrDown : 1;
        unsigned draggingKnob : 1;
        unsigned repeatPart : 3; /* the part the repeat timer steps */
    } flags;
};

struct KVList {
    int32_t widgetClass;
    KVView *view;
    KVListItem **items; /* an array, for rows far down a long list */
    int itemCount;
    int itemsCapacity;
    int selectedItem;
    short itemHeight;
    int topItem;
    short fullFitLines;
    void *clientData;
    KVAction *action;
    void *doubleClientData;
    KVAction *doubleAction;
    KVListDrawProc *draw;
    KVHandlerID idleID;
    KVScroller *vScroller;
    int pressedRow; /* the row the held button last selected */
    struct {
        unsigned userDrawn : 1;
        unsigned userItemHeight : 1;
        unsigned hasPartialRow : 1;
        unsigned buttonPressed : 1;
        unsigned buttonWasPressed : 1;
        unsigned doubleClicked : 1; /* the held press was the second of a double click */
        unsigned sorted : 1;        /* the items are in byte order */
        unsigned lastPressFirstButton : 1;
    } flags;
};

/* ---- the alert and input panels (wpanel.cc) ---- */

struct KVAlertPanel {
    KVWindow *win;
    KVButton *defBtn; /* each button null when it has no text */
    KVButton *altBtn;
    KVButton *othBtn;
    KVLabel *iLbl; /* null without an application icon */
    KVLabel *tLbl;
    KVLabel *mLbl;
    KVFrame *line;
    int16_t result;
    int16_t done;
    KeyCode retKey;
};

struct KVInputPanel {
    KVWindow *win;
    KVButton *defBtn;
    KVButton *altBtn;
    KVLabel *tLbl;
    KVLabel *mLbl;
    KVTextField *text;
    int16_t result;
    int16_t done;
    KeyCode retKey;
};

#ifdef __cplusplus
}
#endif

#endif

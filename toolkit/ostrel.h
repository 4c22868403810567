/* Ostrel, the widget toolkit: the interface its users see. The application
 * and its screens, views and widgets, events and the event loop, timers and
 * idle callbacks, notifications, user defaults, colours, fonts, pixmaps and
 * top-level windows. The widgets themselves add their own declarations. */
#ifndef OSTREL_H
#define OSTREL_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>

#include "raster/lumra.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KVScreen KVScreen;
typedef struct KVView KVView;
typedef struct KVColor KVColor;
typedef struct KVFont KVFont;
typedef struct KVPixmap KVPixmap;
typedef struct KVWindow KVWindow;
typedef struct KVNotification KVNotification;
typedef struct KVUserDefaults KVUserDefaults;

/* Any widget record; each begins with its class id and its view. */
typedef void KVWidget;

typedef struct KVSize {
    unsigned width;
    unsigned height;
} KVSize;

typedef struct KVPoint {
    int x;
    int y;
} KVPoint;

/* Class ids of the built-in widgets; registered classes start at 128. */
enum {
    KVC_Window = 0,
    KVC_Frame = 1,
    KVC_Label = 2,
    KVC_Button = 3,
    KVC_TextField = 4,
    KVC_Scroller = 5,
    KVC_ScrollView = 6,
    KVC_List = 7,
    KVC_Browser = 8,
    KVC_PopUpButton = 9,
    KVC_ColorWell = 10,
    KVC_Slider = 11,
    KVC_SplitView = 13,
    KVC_UserWidget = 128,
};

/* Codes of KVGetSystemPixmap. */
enum {
    KVSIReturnArrow = 1,
    KVSIHighlightedReturnArrow = 2,
    KVSIScrollerDimple = 3,
    KVSIArrowLeft = 4,
    KVSIHighlightedArrowLeft = 5,
    KVSIArrowRight = 6,
    KVSIHighlightedArrowRight = 7,
    KVSIArrowUp = 8,
    KVSIHighlightedArrowUp = 9,
    KVSIArrowDown = 10,
    KVSIHighlightedArrowDown = 11,
};

/* Style bits of top-level windows. */
enum {
    KVTitledWindowMask = 1,
    KVClosableWindowMask = 2,
    KVMiniaturizableWindowMask = 4,
    KVResizableWindowMask = 8,
};

/* The event mask bit under which handlers receive ClientMessage events. */
#define KVClientMessageMask (1L << 30)
/* The event mask bit under which handlers receive SelectionRequest,
 * SelectionClear and SelectionNotify events, which X gives no mask of
 * their own. */
#define KVSelectionMask (1L << 29)

typedef void KVEventProc(XEvent *event, void *clientData);
typedef void KVEventHook(XEvent *event);
typedef void KVCallback(void *clientData);
typedef void KVAction(void *self, void *clientData);
typedef void *KVHandlerID;

typedef struct KVViewProcedureTable {
    void (*setBackgroundColor)(KVWidget *widget, KVColor *color);
    void (*resize)(KVWidget *widget, unsigned width, unsigned height);
    void (*move)(KVWidget *widget, int x, int y);
} KVViewProcedureTable;

/* ---- application and screen ---- */

void KVInitializeApplication(const char *applicationName, int *argc, char **argv);
const char *KVApplicationName(void);
KVScreen *KVCreateScreenWithRContext(Display *display, int screen, RContext *context);
Display *KVScreenDisplay(KVScreen *screen);
RContext *KVScreenRContext(KVScreen *screen);
/* A new reference to a built-in image, or null for an unknown code. */
KVPixmap *KVGetSystemPixmap(KVScreen *screen, int code);
void KVScreenMainLoop(KVScreen *screen) __attribute__((noreturn));

/* ---- views and widgets ---- */

void KVRealizeWidget(KVWidget *widget);
void KVMapWidget(KVWidget *widget);
void KVUnmapWidget(KVWidget *widget);
void KVMapSubwidgets(KVWidget *widget);
void KVUnmapSubwidgets(KVWidget *widget);
void KVRaiseWidget(KVWidget *widget);
void KVLowerWidget(KVWidget *widget);
void KVMoveWidget(KVWidget *widget, int x, int y);
void KVResizeWidget(KVWidget *widget, unsigned width, unsigned height);
void KVSetWidgetBackgroundColor(KVWidget *widget, KVColor *color);
/* Moves the widget's view to the end of newParent's children, at (x, y). */
void KVReparentWidget(KVWidget *widget, KVWidget *newParent, int x, int y);
void KVDestroyWidget(KVWidget *widget);
void KVSetFocusToWidget(KVWidget *widget);
void KVRedisplayWidget(KVWidget *widget);
int KVRegisterViewClass(KVViewProcedureTable *procedures);

KVScreen *KVWidgetScreen(KVWidget *widget);
KVView *KVWidgetView(KVWidget *widget);
Window KVWidgetXID(KVWidget *widget);
unsigned KVWidgetWidth(KVWidget *widget);
unsigned KVWidgetHeight(KVWidget *widget);
int KVWidgetClass(KVWidget *widget);
int KVWidgetIsMapped(KVWidget *widget);
int KVWidgetIsRealized(KVWidget *widget);
void KVSetWidgetClientData(KVWidget *widget, void *clientData);
void *KVGetWidgetClientData(KVWidget *widget);

/* ---- events and the loop ---- */

void KVCreateEventHandler(KVView *view, unsigned long mask, KVEventProc *proc, void *clientData);
void KVDeleteEventHandler(KVView *view, unsigned long mask, KVEventProc *proc, void *clientData);
/* True when a view took the event (or it was a keyboard mapping change). */
bool KVHandleEvent(XEvent *event);
/* Installs the handler of events of windows without a view; returns the previous one. */
KVEventHook *KVHookEventHandler(KVEventHook *handler);
bool KVIsDoubleClick(XEvent *event);
/* The longest time between two clicks of a double click, in milliseconds. */
void KVSetDoubleClickDelay(int milliseconds);
int KVGetDoubleClickDelay(void);
void KVNextEvent(Display *display, XEvent *event);
void KVMaskEvent(Display *display, long mask, XEvent *event);

KVHandlerID KVAddTimerHandler(int milliseconds, KVCallback *callback, void *clientData);
void KVDeleteTimerWithClientData(void *clientData);
void KVDeleteTimerHandler(KVHandlerID handlerID);
KVHandlerID KVAddIdleHandler(KVCallback *callback, void *clientData);
void KVDeleteIdleHandler(KVHandlerID handlerID);
/* The form of KVAddIdleHandler for signal handlers: it allocates nothing,
 * touches no list the loop is walking, and wakes a waiting KVNextEvent.
 * False when its few slots are all taken. */
bool KVAddIdleHandlerFromSignal(KVCallback *callback, void *clientData);

/* ---- notifications ---- */

typedef void KVNotificationObserverAction(void *observer, KVNotification *notification);

extern const char *KVViewRealizedNotification;
extern const char *KVViewSizeDidChangeNotification;
extern const char *KVViewFocusDidChangeNotification;

KVNotification *KVCreateNotification(const char *name, void *object, void *clientData);
KVNotification *KVRetainNotification(KVNotification *notification);
void KVReleaseNotification(KVNotification *notification);
const char *KVGetNotificationName(KVNotification *notification);
void *KVGetNotificationObject(KVNotification *notification);
void *KVGetNotificationClientData(KVNotification *notification);
/* name and object may be null: null matches any. */
void KVAddNotificationObserver(KVNotificationObserverAction *observerAction, void *observer,
                               const char *name, void *object);
void KVRemoveNotificationObserver(void *observer);
void KVPostNotification(KVNotification *notification);
void KVPostNotificationName(const char *name, void *object, void *clientData);

/* ---- user defaults ---- */

KVUserDefaults *KVStandardUserDefaults(void);
/* A new copy of the string value, or null. */
char *KVGetUDStringForKey(KVUserDefaults *database, const char *defaultName);
int KVGetUDIntegerForKey(KVUserDefaults *database, const char *defaultName);

/* ---- colours ---- */

KVColor *KVCreateRGBColor(KVScreen *screen, unsigned short red, unsigned short green,
                          unsigned short blue, bool exact);
KVColor *KVWhiteColor(KVScreen *screen);
KVColor *KVBlackColor(KVScreen *screen);
KVColor *KVGrayColor(KVScreen *screen);
KVColor *KVDarkGrayColor(KVScreen *screen);
KVColor *KVRetainColor(KVColor *color);
void KVReleaseColor(KVColor *color);
unsigned long KVColorPixel(KVColor *color);
GC KVColorGC(KVColor *color);
void KVPaintColorRectangle(KVColor *color, Drawable d, int x, int y, unsigned width,
                           unsigned height);
void KVSetColorInGC(KVColor *color, GC gc);

/* ---- fonts ---- */

KVFont *KVCreateFontSet(KVScreen *screen, const char *fontName);
KVFont *KVCreateNormalFont(KVScreen *screen, const char *fontName);
KVFont *KVSystemFontOfSize(KVScreen *screen, int size);
KVFont *KVBoldSystemFontOfSize(KVScreen *screen, int size);
KVFont *KVRetainFont(KVFont *font);
void KVReleaseFont(KVFont *font);
unsigned KVFontHeight(KVFont *font);
unsigned KVFontAscent(KVFont *font);
int KVWidthOfString(KVFont *font, const char *text, int length);
/* (x, y) is the top-left corner; the baseline is at y + the font's ascent. */
void KVDrawString(KVScreen *screen, Drawable d, GC gc, KVFont *font, int x, int y, const char *text,
                  int length);
void KVDrawImageString(KVScreen *screen, Drawable d, GC gc, KVFont *font, int x, int y,
                       const char *text, int length);

/* ---- pixmaps ---- */

KVPixmap *KVCreatePixmapFromXPixmaps(KVScreen *screen, Pixmap pixmap, Pixmap mask, unsigned width,
                                     unsigned height, unsigned depth);
KVPixmap *KVCreatePixmapFromRImage(KVScreen *screen, RImage *image, int threshold);
KVPixmap *KVCreatePixmapFromFile(KVScreen *screen, const char *fileName);
KVPixmap *KVCreateBlendedPixmapFromFile(KVScreen *screen, const char *fileName, RColor *color);
KVPixmap *KVRetainPixmap(KVPixmap *pixmap);
void KVReleasePixmap(KVPixmap *pixmap);
Pixmap KVGetPixmapXID(KVPixmap *pixmap);
Pixmap KVGetPixmapMaskXID(KVPixmap *pixmap);
KVSize KVGetPixmapSize(KVPixmap *pixmap);
/* Copies the pixmap into d at (x, y), through its mask when it has one. */
void KVDrawPixmap(KVPixmap *pixmap, Drawable d, int x, int y);

/* ---- top-level windows ---- */

KVWindow *KVCreateWindow(KVScreen *screen, const char *name);
KVWindow *KVCreateWindowWithStyle(KVScreen *screen, const char *name, int style);
void KVSetWindowTitle(KVWindow *window, const char *title);
void KVSetWindowCloseAction(KVWindow *window, KVAction *action, void *clientData);
void KVSetWindowMinSize(KVWindow *window, unsigned width, unsigned height);
void KVSetWindowMaxSize(KVWindow *window, unsigned width, unsigned height);
void KVSetWindowLevel(KVWindow *window, int level);
void KVSetApplicationIconImage(KVScreen *screen, KVPixmap *icon);
KVPixmap *KVGetApplicationIconImage(KVScreen *screen);

/* ==== shared widget drawing (wmisc.cc) ==== */

/* Reliefs drawn around a rectangle. */
enum {
    KVRFlat = 0,
    KVRSimple = 1, /* a one-pixel black rectangle */
    KVRRaised = 2,
    KVRSunken = 3,
    KVRGroove = 4, /* etched in */
    KVRRidge = 5,  /* etched out */
};

/* Where an image goes beside a text. */
enum {
    KVIPNoImage = 0,
    KVIPImageOnly = 1,
    KVIPImageLeft = 2,
    KVIPImageRight = 3,
    KVIPImageBelow = 4,
    KVIPImageAbove = 5,
    KVIPImageOverlaps = 6,
};

/* Text alignments; justified text is drawn centred. */
enum {
    KVTALeft = 0,
    KVTACenter = 1,
    KVTARight = 2,
    KVTAJustified = 3,
};

void KVDrawRelief(KVScreen *screen, Drawable d, int x, int y, unsigned width, unsigned height,
                  int relief);
/* Draws UTF-8 text in lines of width pixels from the top-left corner (x, y),
 * broken at blanks when wrap is set (a word wider than the width is cut),
 * else only at newlines. d has the view's coordinates: lines outside the
 * view's height are not drawn. */
void KVPaintText(KVView *view, Drawable d, KVFont *font, int x, int y, int width, int alignment,
                 KVColor *color, bool wrap, const char *text, int length);
/* The height of the lines KVPaintText draws for text in width pixels. */
int KVTextHeight(KVFont *font, const char *text, int width, bool wrap);
/* Paints the whole view: background (the view's own when background is
 * null), image, text and relief; offset moves text and image (1 for a
 * pressed look). */
void KVPaintTextAndImage(KVView *view, bool wrap, KVColor *textColor, KVFont *font, int relief,
                         const char *text, int alignment, KVPixmap *image, int position,
                         KVColor *background, int offset);

/* ==== end of shared widget drawing ==== */

/* ==== buttons (wbutton.cc) ==== */

typedef struct KVButton KVButton;

/* Behaviour bits of a custom button: what pressing does and how the state
 * shows. */
enum {
    KVBBSpringLoadedMask = 1, /* the press is taken back on release */
    KVBBPushInMask = 2,       /* pressed look while held */
    KVBBPushChangeMask = 4,   /* alternate caption and image while held */
    KVBBPushLightMask = 8,    /* white background while held */
    KVBBStateLightMask = 0x20,
    KVBBStateChangeMask = 0x40,
    KVBBStatePushMask = 0x80,
};

/* Button types of KVCreateButton. */
enum {
    KVBTMomentaryPush = 1,
    KVBTPushOnPushOff = 2,
    KVBTToggle = 3,
    KVBTSwitch = 4, /* a check box */
    KVBTRadio = 5,
    KVBTMomentaryChange = 6,
    KVBTOnOff = 7,
    KVBTMomentaryLight = 8,
};

/* Posted with the radio button that became selected. */
extern const char *KVPushedRadioNotification;

KVButton *KVCreateCustomButton(KVWidget *parent, int behaviourMask);
KVButton *KVCreateButton(KVWidget *parent, int type);
/* Captions are copied; null removes one. */
void KVSetButtonText(KVButton *button, const char *text);
void KVSetButtonAltText(KVButton *button, const char *text);
void KVSetButtonImage(KVButton *button, KVPixmap *image);
void KVSetButtonAltImage(KVButton *button, KVPixmap *image);
void KVSetButtonImagePosition(KVButton *button, int position);
void KVSetButtonTextAlignment(KVButton *button, int alignment);
void KVSetButtonSelected(KVButton *button, int selected);
int KVGetButtonSelected(KVButton *button);
void KVSetButtonBordered(KVButton *button, bool bordered);
/* Null: the screen's normal font. */
void KVSetButtonFont(KVButton *button, KVFont *font);
void KVSetButtonTag(KVButton *button, int tag);
int KVGetButtonTag(KVButton *button);
void KVSetButtonEnabled(KVButton *button, bool enabled);
int KVGetButtonEnabled(KVButton *button);
void KVSetButtonAction(KVButton *button, KVAction *action, void *clientData);
/* Acts as a click of mouse button 1 would, showing the press briefly. */
void KVPerformButtonClick(KVButton *button);
/* Puts both buttons into one radio group: selecting one clears the others. */
void KVGroupButtons(KVButton *button, KVButton *newMember);
/* While held, a continuous button repeats its action: first after the
 * delay, then every interval (both in seconds). */
void KVSetButtonContinuous(KVButton *button, bool continuous);
void KVSetButtonPeriodicDelay(KVButton *button, float delay, float interval);

/* ==== end of buttons ==== */

/* ==== labels (wlabel.cc) and frames (wframe.cc) ==== */

typedef struct KVLabel KVLabel;
typedef struct KVFrame KVFrame;

/* Where a frame's title goes. */
enum {
    KVTPNoTitle = 0,
    KVTPAboveTop = 1,
    KVTPAtTop = 2,
    KVTPBelowTop = 3,
    KVTPAboveBottom = 4,
    KVTPAtBottom = 5,
    KVTPBelowBottom = 6,
};

KVLabel *KVCreateLabel(KVWidget *parent);
/* The text is copied; null removes it. */
void KVSetLabelText(KVLabel *label, const char *text);
const char *KVGetLabelText(KVLabel *label);
void KVSetLabelImage(KVLabel *label, KVPixmap *image);
void KVSetLabelImagePosition(KVLabel *label, int position);
void KVSetLabelTextAlignment(KVLabel *label, int alignment);
void KVSetLabelRelief(KVLabel *label, int relief);
/* Null: the screen's normal font. */
void KVSetLabelFont(KVLabel *label, KVFont *font);
/* Null: black. */
void KVSetLabelTextColor(KVLabel *label, KVColor *color);
void KVSetLabelWraps(KVLabel *label, bool wraps);

KVFrame *KVCreateFrame(KVWidget *parent);
/* The title is copied; null removes it. */
void KVSetFrameTitle(KVFrame *frame, const char *title);
void KVSetFrameRelief(KVFrame *frame, int relief);
void KVSetFrameTitlePosition(KVFrame *frame, int position);

/* ==== end of labels and frames ==== */

/* ==== pop-up buttons (wpopupbutton.cc) ==== */

typedef struct KVPopUpButton KVPopUpButton;

/* A button that opens a menu of items under the pointer: in pop-up mode it
 * shows the chosen item and its menu opens over it; in pull-down mode it
 * shows its title and the menu opens below it. */
KVPopUpButton *KVCreatePopUpButton(KVWidget *parent);
/* The action is called with the button when an item is chosen. */
void KVSetPopUpButtonAction(KVPopUpButton *button, KVAction *action, void *clientData);
/* Items are copied; an index beyond the end appends. */
void KVAddPopUpButtonItem(KVPopUpButton *button, const char *text);
void KVInsertPopUpButtonItem(KVPopUpButton *button, int index, const char *text);
void KVRemovePopUpButtonItem(KVPopUpButton *button, int index);
/* -1: none. */
void KVSetPopUpButtonSelectedItem(KVPopUpButton *button, int index);
int KVGetPopUpButtonSelectedItem(KVPopUpButton *button);
/* The title, shown in pull-down mode and while nothing is chosen. */
void KVSetPopUpButtonText(KVPopUpButton *button, const char *text);
void KVSetPopUpButtonItemEnabled(KVPopUpButton *button, int index, bool enabled);
bool KVGetPopUpButtonItemEnabled(KVPopUpButton *button, int index);
/* On: nothing is chosen; off: the first item is. */
void KVSetPopUpButtonPullsDown(KVPopUpButton *button, bool pullsDown);
int KVGetPopUpButtonNumberOfItems(KVPopUpButton *button);
/* The text of an item, or null for an index out of range. */
const char *KVGetPopUpButtonItem(KVPopUpButton *button, int index);

/* ==== end of pop-up buttons ==== */

/* ---- text fields, lists, scrollers and the alert and input panels ---- */

typedef struct KVTextField KVTextField;
typedef struct KVScroller KVScroller;
typedef struct KVList KVList;
typedef struct KVAlertPanel KVAlertPanel;
typedef struct KVInputPanel KVInputPanel;

/* A run of characters (not bytes) of a text field. */
typedef struct KVRange {
    int position;
    int count;
} KVRange;

/* The movement of KVTextDidEndEditingNotification, its client data. */
enum {
    KVOtherTextMovement = 0,
    KVReturnTextMovement = 1,
    KVTabTextMovement = 2,
    KVBacktabTextMovement = 3,
};

extern const char *KVTextDidBeginEditingNotification;
extern const char *KVTextDidChangeNotification;
extern const char *KVTextDidEndEditingNotification;

/* The text is UTF-8; positions and counts are in characters. Text that
 * comes in (set, typed or pasted) is cleaned first: a byte that does not
 * start a well-formed UTF-8 sequence becomes U+FFFD, tab, newline and
 * carriage return become a blank, other control characters are dropped. */
KVTextField *KVCreateTextField(KVWidget *parent);
void KVSetTextFieldText(KVTextField *field, const char *text); /* null empties it */
char *KVGetTextFieldText(KVTextField *field);                  /* a new copy */
/* Inserts at position (-1: at the cursor, over the selection), as a paste does. */
void KVInsertTextFieldText(KVTextField *field, const char *text, int position);
void KVSetTextFieldAlignment(KVTextField *field, int alignment);
void KVSetTextFieldBordered(KVTextField *field, bool bordered);
void KVSetTextFieldSecure(KVTextField *field, bool secure);
void KVSetTextFieldEnabled(KVTextField *field, bool enabled);
void KVSetTextFieldFont(KVTextField *field, KVFont *font);
int KVGetTextFieldCursorPosition(KVTextField *field);
void KVSetTextFieldCursorPosition(KVTextField *field, int position);
void KVSelectTextFieldRange(KVTextField *field, KVRange range);
KVRange KVGetTextFieldSelectedRange(KVTextField *field); /* count 0: none */

/* Scroller hit parts. */
enum {
    KVSNoPart = 0,
    KVSDecrementPage = 1,
    KVSIncrementPage = 2,
    KVSDecrementLine = 3,
    KVSIncrementLine = 4,
    KVSKnob = 5,
    KVSKnobSlot = 6,
};

/* Scroller arrow positions. */
enum {
    KVSAMaxEnd = 0,
    KVSAMinEnd = 1,
    KVSANone = 2,
};

KVScroller *KVCreateScroller(KVWidget *parent);
void KVSetScrollerParameters(KVScroller *scroller, float value, float knobProportion);
float KVGetScrollerValue(KVScroller *scroller);
float KVGetScrollerKnobProportion(KVScroller *scroller);
int KVGetScrollerHitPart(KVScroller *scroller);
void KVSetScrollerArrowsPosition(KVScroller *scroller, int position);
void KVSetScrollerAction(KVScroller *scroller, KVAction *action, void *clientData);

typedef struct KVListItem {
    char *text;
    int tag;
    struct {
        unsigned selected : 1;
        unsigned disabled : 1;
    } flags;
} KVListItem;

/* state bits given to a list's draw procedure */
enum {
    KVLDSSelected = 0x10000,
    KVLDSDisabled = 0x20000,
};

typedef void KVListDrawProc(KVList *list, int index, Drawable d, const char *text, int state,
                            XRectangle *rect);

KVList *KVCreateList(KVWidget *parent);
KVListItem *KVAddSortedListItem(KVList *list, const char *text);
KVListItem *KVInsertListItem(KVList *list, int row, const char *text); /* row -1 appends */
void KVRemoveListItem(KVList *list, int row);
void KVClearList(KVList *list);
KVListItem *KVGetListItem(KVList *list, int row);
int KVGetListNumberOfRows(KVList *list);
void KVSetListAction(KVList *list, KVAction *action, void *clientData);
void KVSetListDoubleAction(KVList *list, KVAction *action, void *clientData);
KVListItem *KVGetListSelectedItem(KVList *list);
int KVGetListSelectedItemRow(KVList *list); /* -1 for none */
void KVSelectListItem(KVList *list, int row);
void KVSetListPosition(KVList *list, int row);
void KVSetListBottomPosition(KVList *list, int row);
int KVGetListPosition(KVList *list);
void KVSetListUserDrawProc(KVList *list, KVListDrawProc *proc);

/* Results of the alert panel's buttons. */
enum {
    KVAPRDefault = 0,
    KVAPRAlternate = 1,
    KVAPROther = -1,
    KVAPRError = -2,
};

/* Each text may be null. Return answers with the default button, Escape
 * with the alternate one (else the other one). */
KVAlertPanel *KVCreateAlertPanel(KVScreen *screen, const char *title, const char *message,
                                 const char *defaultButton, const char *alternateButton,
                                 const char *otherButton);
int KVRunAlertPanel(KVScreen *screen, const char *title, const char *message,
                    const char *defaultButton, const char *alternateButton,
                    const char *otherButton);
void KVDestroyAlertPanel(KVAlertPanel *panel);

/* Return answers OK, Escape Cancel. KVRunInputPanel gives a new copy of
 * the text after OK and null after Cancel. */
KVInputPanel *KVCreateInputPanel(KVScreen *screen, const char *title, const char *message,
                                 const char *defaultText, const char *okButton,
                                 const char *cancelButton);
char *KVRunInputPanel(KVScreen *screen, const char *title, const char *message,
                      const char *defaultText, const char *okButton, const char *cancelButton);
void KVDestroyInputPanel(KVInputPanel *panel);

#ifdef __cplusplus
}
#endif

#endif

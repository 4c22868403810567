/* The two ready-made panels: the alert panel (a title, a message and up to
 * three buttons) and the input panel (a title, a message, a text field,
 * OK and Cancel). Each can be built and shown by the caller's own loop or
 * run at once, modally: while one runs, the keys and the mouse of every
 * other toolkit window are dropped. */
#include "toolkit/ostrelP.h"

#include <X11/keysym.h>
#include <string.h>

namespace {

/* ---- shared pieces ---- */

/* Runs the loop until done is set and nothing more is queued, with view
 * as the screen's modal view; a panel run from inside another one gives
 * the outer one its mark back. */
void runModal(KVScreen *screen, KVView *view, int16_t *done)
{
    // The outer values sit in locals, so nested runs unwind in reverse order: the inner run puts
    // back the outer panel's view and flag, and the outermost puts back what stood before any
    // panel ran.
    KVView *outerView = screen->modalView;
    bool outerLoop = screen->modalLoop;
    screen->modalView = view;
    screen->modalLoop = true;
    // This reference pairs with the release after the loop. It is held because handlers called
    // from inside the loop may drop others on the same view.
    W_RetainView(view);
    // While done is 0 the loop goes on even with an empty queue, and KVNextEvent waits. Once a
    // button action has set done from inside KVHandleEvent, the loop still drains what XPending
    // reports. Those leftover events are thus handled while the modal marks stand, not after
    // another window may take input again.
    while (!*done || XPending(screen->display)) {
        XEvent event;
        KVNextEvent(screen->display, &event);
        KVHandleEvent(&event);
    }
    W_ReleaseView(view);
    screen->modalView = outerView;
    screen->modalLoop = outerLoop;
}

// A missing font or caption measures 0, so a button that was not asked for cannot widen the others
// when the callers take the maximum.
int textWidth(KVFont *font, const char *text)
{
    return font && text ? KVWidthOfString(font, text, (int)strlen(text)) : 0;
}

// A negative y asks for the title to be centred in the 80 pixels above the alert panel's groove:
// with a font height of 24 it lands at (80 - 24) / 2 = 28. Without a bold font the height is taken
// as 24 and the label keeps the font it was created with. The height used goes back through
// fontHeight, which must not be null.
KVLabel *makeTitleLabel(KVWidget *parent, KVScreen *screen, const char *title, int x, int y,
                        unsigned width, int *fontHeight)
{
    KVFont *bold = KVBoldSystemFontOfSize(screen, 24);
    int f = bold ? (int)KVFontHeight(bold) : 24;
    *fontHeight = f;
    KVLabel *label = KVCreateLabel(parent);
    KVMoveWidget(label, x, y < 0 ? (80 - f) / 2 : y);
    KVResizeWidget(label, width, (unsigned)(f + 4));
    KVSetLabelTextAlignment(label, KVTALeft);
    if (bold) {
        KVSetLabelFont(label, bold);
        // Gives back the reference obtained above; from here on the label's own hold on the font
        // has to do.
        KVReleaseFont(bold);
    }
    KVSetLabelText(label, title);
    return label;
}

// Both pixmaps are fetched with a reference that belongs to this function, so each is released
// once the button has it. Either may be null, and is then passed on as null and not released.
void giveReturnArrow(KVScreen *screen, KVButton *button)
{
    KVPixmap *arrow = KVGetSystemPixmap(screen, KVSIReturnArrow);
    KVPixmap *pushed = KVGetSystemPixmap(screen, KVSIHighlightedReturnArrow);
    KVSetButtonImage(button, arrow);
    KVSetButtonAltImage(button, pushed);
    KVSetButtonImagePosition(button, KVIPImageRight);
    if (arrow)
        KVReleasePixmap(arrow);
    if (pushed)
        KVReleasePixmap(pushed);
}

int returnArrowWidth(KVScreen *screen)
{
    return screen->buttonArrow ? (int)screen->buttonArrow->width : 0;
}

// The type is tested first because xkey is meaningful just for key events. Index 0 looks up the
// unshifted symbol, so Shift+Return still counts as Return.
bool isKey(XEvent *event, KeySym keysym)
{
    return event->type == KeyPress && XLookupKeysym(&event->xkey, 0) == keysym;
}

/* ---- the alert panel ---- */

void alertButtonAction(void *self, void *data)
{
    // The button is told by its pointer. A button the panel lacks is a null field and never equals
    // self, so whatever is neither default nor alternate must be the other one. The result is
    // stored before done, which is what ends runModal.
    KVAlertPanel *panel = (KVAlertPanel *)data;
    KVButton *button = (KVButton *)self;
    if (button == panel->defBtn)
        panel->result = KVAPRDefault;
    else if (button == panel->altBtn)
        panel->result = KVAPRAlternate;
    else
        panel->result = KVAPROther;
    panel->done = 1;
}

// Keys are turned into button clicks, so they set result and done through alertButtonAction just
// as the mouse does. Return does nothing without a default button. Escape prefers the alternate,
// falls back to the other, and does nothing on a panel that has a default alone.
void alertKeys(XEvent *event, void *data)
{
    KVAlertPanel *panel = (KVAlertPanel *)data;
    if (isKey(event, XK_Return) || isKey(event, XK_KP_Enter)) {
        if (panel->defBtn)
            KVPerformButtonClick(panel->defBtn);
    } else if (isKey(event, XK_Escape)) {
        if (panel->altBtn)
            KVPerformButtonClick(panel->altBtn);
        else if (panel->othBtn)
            KVPerformButtonClick(panel->othBtn);
    }
}

// The panel goes along as the action's data, which is how alertButtonAction finds where to store
// the answer.
KVButton *makeButton(KVAlertPanel *panel, int behaviour, const char *text, int x, int y, int width,
                     KVAction *action)
{
    KVButton *button = KVCreateCustomButton(panel->win, behaviour);
    KVMoveWidget(button, x, y);
    KVResizeWidget(button, (unsigned)width, 24);
    KVSetButtonText(button, text);
    KVSetButtonAction(button, action, panel);
    return button;
}

/* ---- the input panel ---- */

void inputButtonAction(void *self, void *data)
{
    // Cancel is recorded as KVAPRAlternate, and KVRunInputPanel turns that into a null text.
    KVInputPanel *panel = (KVInputPanel *)data;
    panel->result = (KVButton *)self == panel->defBtn ? KVAPRDefault : KVAPRAlternate;
    panel->done = 1;
}

/* Keys that reach the window itself (the field takes its own Return). */
void inputWindowKeys(XEvent *event, void *data)
{
    KVInputPanel *panel = (KVInputPanel *)data;
    if (isKey(event, XK_Return) || isKey(event, XK_KP_Enter))
        KVPerformButtonClick(panel->defBtn);
    else if (isKey(event, XK_Escape))
        KVPerformButtonClick(panel->altBtn);
}

// Escape alone is handled here. Return in the field arrives through inputEndEditing instead, and
// answering it in both places would click OK twice.
void inputFieldKeys(XEvent *event, void *data)
{
    KVInputPanel *panel = (KVInputPanel *)data;
    if (isKey(event, XK_Escape))
        KVPerformButtonClick(panel->altBtn);
}

void inputEndEditing(void *observer, KVNotification *notification)
{
    // The client data is a number carried in a pointer: the movement that ended the editing.
    // Editing that ends in another way than by Return leaves the panel open.
    KVInputPanel *panel = (KVInputPanel *)observer;
    if ((intptr_t)KVGetNotificationClientData(notification) == KVReturnTextMovement)
        KVPerformButtonClick(panel->defBtn);
}

} // namespace

// Builds the panel without showing its window: the caller maps panel->win, as KVRunAlertPanel
// does, and later hands the panel to KVDestroyAlertPanel. A null caption means no such button.
// Returns null when the window cannot be made.
KVAlertPanel *KVCreateAlertPanel(KVScreen *screen, const char *title, const char *message,
                                 const char *defaultButton, const char *alternateButton,
                                 const char *otherButton)
{
    KVAlertPanel *panel = (KVAlertPanel *)wmalloc(sizeof(KVAlertPanel));
    // The zeroes matter later: done starts at 0, and a button or icon label that is not created
    // stays null, which alertKeys and alertButtonAction rely on.
    memset(panel, 0, sizeof(*panel));
    panel->win = KVCreateWindowWithStyle(screen, "alertPanel", KVTitledWindowMask);
    if (!panel->win) {
        free(panel);
        return nullptr;
    }
    KVSetWindowTitle(panel->win, "");
    KVResizeWidget(panel->win, 400, 180);
    KVFont *font = KVScreenNormalFont(screen);

    KVPixmap *icon = KVGetApplicationIconImage(screen);
    if (icon) {
        panel->iLbl = KVCreateLabel(panel->win);
        KVResizeWidget(panel->iLbl, icon->width, icon->height);
        // Centres the icon in a box 64 wide and 75 high, moved 8 to the right. An 18 x 10 icon
        // lands at (64 - 18) / 2 + 8 = 31 and (75 - 10) / 2 = 32.
        KVMoveWidget(panel->iLbl, (64 - (int)icon->width) / 2 + 8, (75 - (int)icon->height) / 2);
        KVSetLabelImage(panel->iLbl, icon);
        KVSetLabelImagePosition(panel->iLbl, KVIPImageOnly);
    }

    int f;
    panel->tLbl = makeTitleLabel(panel->win, screen, title, 80, -1, 330, &f);

    panel->mLbl = KVCreateLabel(panel->win);
    KVMoveWidget(panel->mLbl, 10, 83);
    KVResizeWidget(panel->mLbl, 380, (unsigned)(4 * (font ? (int)KVFontHeight(font) : 13)));
    KVSetLabelTextAlignment(panel->mLbl, KVTACenter);
    KVSetLabelWraps(panel->mLbl, true);
    KVSetLabelText(panel->mLbl, message);

    panel->line = KVCreateFrame(panel->win);
    KVMoveWidget(panel->line, 0, 80);
    KVResizeWidget(panel->line, 400, 2);
    KVSetFrameRelief(panel->line, KVRGroove);

    // All buttons share one width, set by the widest caption; the default's also counts its arrow.
    // With captions of 40, 50 and 45 and an arrow of 18, c is 58: the buttons are 88 wide and
    // stand at x = 302, 204 and 106, which leaves 10 pixels between them and 10 at the right edge.
    int c = textWidth(font, defaultButton) + returnArrowWidth(screen);
    int w = textWidth(font, alternateButton);
    if (w > c)
        c = w;
    w = textWidth(font, otherButton);
    if (w > c)
        c = w;
    /* from the right: default, alternate, other, each c + 40 left of the last */
    int x = 360 - c;
    if (defaultButton) {
        panel->defBtn = makeButton(panel, 0x0F, defaultButton, x, 144, c + 30, alertButtonAction);
        giveReturnArrow(screen, panel->defBtn);
        x -= c + 40;
    }
    // x has moved only if a default was made, so without one the alternate takes the rightmost
    // place.
    if (alternateButton) {
        panel->altBtn = makeButton(panel, 0x0F, alternateButton, x, 144, c + 30, alertButtonAction);
        x -= c + 40;
    }
    if (otherButton)
        panel->othBtn = makeButton(panel, 0x0F, otherButton, x, 144, c + 30, alertButtonAction);

    panel->retKey = XKeysymToKeycode(screen->display, XK_Return);
    KVCreateEventHandler(W_VIEW(panel->win), KeyPressMask, alertKeys, panel);
    KVRealizeWidget(panel->win);
    KVMapSubwidgets(panel->win);
    return panel;
}

int KVRunAlertPanel(KVScreen *screen, const char *title, const char *message,
                    const char *defaultButton, const char *alternateButton, const char *otherButton)
{
    /* a modal panel without a button could never be answered */
    if (!defaultButton && !alternateButton && !otherButton)
        defaultButton = "OK";
    KVAlertPanel *panel =
        KVCreateAlertPanel(screen, title, message, defaultButton, alternateButton, otherButton);
    if (!panel)
        return KVAPRError;
    KVMapWidget(panel->win);
    runModal(screen, W_VIEW(panel->win), &panel->done);
    // Copied out first, because the destroy call frees the panel.
    int result = panel->result;
    KVDestroyAlertPanel(panel);
    return result;
}

void KVDestroyAlertPanel(KVAlertPanel *panel)
{
    KVUnmapWidget(panel->win);
    KVDestroyWidget(panel->win);
    free(panel);
}

// Like the alert panel, this comes back realized but unmapped, or null when there is no window.
// Unlike there, both buttons always exist, since null captions become "OK" and "Cancel"; the key
// handlers click them without a null check.
KVInputPanel *KVCreateInputPanel(KVScreen *screen, const char *title, const char *message,
                                 const char *defaultText, const char *okButton,
                                 const char *cancelButton)
{
    KVInputPanel *panel = (KVInputPanel *)wmalloc(sizeof(KVInputPanel));
    memset(panel, 0, sizeof(*panel));
    panel->win = KVCreateWindowWithStyle(screen, "inputPanel", KVTitledWindowMask);
    if (!panel->win) {
        free(panel);
        return nullptr;
    }
    KVSetWindowTitle(panel->win, "");
    KVResizeWidget(panel->win, 320, 160);
    KVFont *font = KVScreenNormalFont(screen);
    int fh = font ? (int)KVFontHeight(font) : 13;

    int f;
    panel->tLbl = makeTitleLabel(panel->win, screen, title, 20, 16, 280, &f);
    panel->mLbl = KVCreateLabel(panel->win);
    KVMoveWidget(panel->mLbl, 20, 50);
    KVResizeWidget(panel->mLbl, 280, (unsigned)(2 * fh));
    KVSetLabelTextAlignment(panel->mLbl, KVTALeft);
    KVSetLabelText(panel->mLbl, message);

    panel->text = KVCreateTextField(panel->win);
    KVMoveWidget(panel->text, 20, 85);
    KVResizeWidget(panel->text, 280, KVWidgetHeight(panel->text));
    KVSetTextFieldText(panel->text, defaultText);
    /* typing goes on after what is offered, as when it was typed */
    KVSetTextFieldCursorPosition(panel->text, (int)panel->text->textLen);
    // The panel pointer is the observer's identity, and KVDestroyInputPanel removes the
    // registration by that same pointer.
    KVAddNotificationObserver(inputEndEditing, panel, KVTextDidEndEditingNotification, panel->text);

    const char *ok = okButton ? okButton : "OK";
    const char *cancel = cancelButton ? cancelButton : "Cancel";
    int c = textWidth(font, ok) + returnArrowWidth(screen);
    int w = textWidth(font, cancel);
    if (w > c)
        c = w;
    // The right edge is fixed at 270 - c + c + 30 = 300, 20 short of the window's 320. With c =
    // 58, OK starts at 212 and Cancel at 114, ending at 202, 10 before OK.
    panel->defBtn = KVCreateCustomButton(panel->win, 0x0E);
    KVMoveWidget(panel->defBtn, 270 - c, 124);
    KVResizeWidget(panel->defBtn, (unsigned)(c + 30), 24);
    KVSetButtonText(panel->defBtn, ok);
    KVSetButtonAction(panel->defBtn, inputButtonAction, panel);
    giveReturnArrow(screen, panel->defBtn);

    panel->altBtn = KVCreateCustomButton(panel->win, 0x0F);
    KVMoveWidget(panel->altBtn, 270 - c - (c + 40), 124);
    KVResizeWidget(panel->altBtn, (unsigned)(c + 30), 24);
    KVSetButtonText(panel->altBtn, cancel);
    KVSetButtonAction(panel->altBtn, inputButtonAction, panel);

    panel->retKey = XKeysymToKeycode(screen->display, XK_Return);
    KVCreateEventHandler(W_VIEW(panel->win), KeyPressMask, inputWindowKeys, panel);
    KVCreateEventHandler(W_VIEW(panel->text), KeyPressMask, inputFieldKeys, panel);
    KVRealizeWidget(panel->win);
    KVMapSubwidgets(panel->win);
    KVSetFocusToWidget(panel->text);
    return panel;
}

// The returned text is the caller's to free. Null stands both for Cancel and for a panel that
// could not be created.
char *KVRunInputPanel(KVScreen *screen, const char *title, const char *message,
                      const char *defaultText, const char *okButton, const char *cancelButton)
{
    KVInputPanel *panel =
        KVCreateInputPanel(screen, title, message, defaultText, okButton, cancelButton);
    if (!panel)
        return nullptr;
    KVMapWidget(panel->win);
    runModal(screen, W_VIEW(panel->win), &panel->done);
    // The text has to be fetched while the field still exists, before the panel is destroyed.
    char *text = panel->result == KVAPRDefault ? KVGetTextFieldText(panel->text) : nullptr;
    KVDestroyInputPanel(panel);
    return text;
}

void KVDestroyInputPanel(KVInputPanel *panel)
{
    // The observer goes first, so that no end-of-editing notice sent during the teardown can click
    // a button of a panel that is going away.
    KVRemoveNotificationObserver(panel);
    KVUnmapWidget(panel->win);
    KVDestroyWidget(panel->win);
    free(panel);
}

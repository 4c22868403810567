/* Buttons: push buttons, toggles, check boxes and radio buttons with their
 * groups, built from one record whose behaviour bits say what a press does
 * and how the state shows; the continuous mode that repeats the action
 * while the button is held. */
#include "toolkit/ostrelP.h"

#include <string.h>

// Posted by runAction when a selected member of a group acts, with that button as the object;
// radioPushed receives it in the other members and deselects them.
const char *KVPushedRadioNotification = "KVPushedRadioNotification";

namespace {

/* Group ids only need to differ between groups: the counter is never reset. */
int32_t lastGroupIndex = 0;

// Both are in seconds and are multiplied by 1000 for the timers: the first repeat comes after 400
// ms, later ones every 75 ms.
const float DefaultPeriodicDelay = 0.4f;
const float DefaultPeriodicInterval = 0.075f;

// Works out the whole look from the flags at each call, so callers just change a flag or a field
// and then paint.
void paintButton(KVButton *button)
{
    // Setters may run before the button has a window. Nothing is lost by returning, because the
    // flags are kept and the first exposure paints from them.
    KVView *view = button->view;
    if (!view->flags.realized)
        return;
    KVScreen *screen = view->screen;
    unsigned behaviour = button->flags.behaviour;

    int relief = button->flags.bordered ? KVRRaised : KVRFlat;
    const char *caption = button->caption;
    KVPixmap *image = button->image;
    KVColor *background = nullptr;

    // The selected state is applied first and the press second, so where both set the background,
    // relief, caption or image, the press decides. A missing alternate caption or image leaves the
    // normal one in place.
    if (button->flags.selected) {
        if (behaviour & KVBBStateLightMask)
            background = screen->white;
        if (behaviour & KVBBStateChangeMask) {
            if (button->altCaption)
                caption = button->altCaption;
            if (button->altImage)
                image = button->altImage;
        }
        if (button->flags.bordered && (behaviour & KVBBStatePushMask))
            relief = KVRSunken;
    }
    if (button->flags.pushed) {
        if (behaviour & KVBBPushLightMask)
            background = screen->white;
        if (behaviour & KVBBPushInMask)
            relief = KVRSunken;
        if (behaviour & KVBBPushChangeMask) {
            if (button->altCaption)
                caption = button->altCaption;
            if (button->altImage)
                image = button->altImage;
        }
    }

    KVColor *textColor = button->flags.enabled ? screen->black : screen->darkGray;
    KVFont *font = button->font ? button->font : KVScreenNormalFont(screen);
    KVPaintTextAndImage(view, true, textColor, font, relief, caption, button->flags.alignment,
                        image, button->flags.imagePosition, background,
                        relief == KVRSunken ? 1 : 0);
}

// The group is told before the action runs, so the action already finds the other members
// deselected. An ungrouped or unselected button posts nothing.
void runAction(KVButton *button)
{
    if (button->flags.selected && button->groupIndex != 0)
        KVPostNotificationName(KVPushedRadioNotification, button, nullptr);
    if (button->action)
        button->action(button, button->clientData);
}

void cancelTimer(KVButton *button)
{
    // Clearing the field makes a second call harmless, and lets a later press see that no timer is
    // running.
    if (button->timer) {
        KVDeleteTimerHandler(button->timer);
        button->timer = nullptr;
    }
}

void repeatAction(void *data)
{
    KVButton *button = (KVButton *)data;
    // The next timer is set and stored before the action runs. If the action destroys the button,
    // destroyButton finds this timer and cancels it; for the same reason the button is not touched
    // after the action.
    button->timer = KVAddTimerHandler((int)(button->periodicInterval * 1000), repeatAction, button);
    // While the pointer is outside, pushed is 0: the timer keeps running but the action is left
    // out until the pointer comes back.
    if (button->flags.pushed && button->action)
        button->action(button, button->clientData);
}

// Every grouped button hears the notifications of all groups, so the group number is compared
// here. With A and B in group 1 and C in group 2, a press on A deselects B and leaves C alone; A
// skips its own message.
void radioPushed(void *observer, KVNotification *notification)
{
    KVButton *button = (KVButton *)observer;
    KVButton *sender = (KVButton *)KVGetNotificationObject(notification);
    if (button != sender && button->groupIndex != 0 && button->groupIndex == sender->groupIndex &&
        button->flags.selected) {
        button->flags.selected = 0;
        paintButton(button);
    }
}

// The timer and the observer go first, since either could otherwise call back with a freed button.
// The strings are owned outright, while the font and the pixmaps each give back one reference.
void destroyButton(KVButton *button)
{
    cancelTimer(button);
    if (button->groupIndex != 0)
        KVRemoveNotificationObserver(button);
    free(button->caption);
    free(button->altCaption);
    if (button->font)
        KVReleaseFont(button->font);
    if (button->image)
        KVReleasePixmap(button->image);
    if (button->altImage)
        KVReleasePixmap(button->altImage);
    free(button);
}

void handleEvents(XEvent *event, void *data)
{
    KVButton *button = (KVButton *)data;
    if (event->type == Expose) {
        // Expose events come in series with a falling count; painting at 0 draws once for the
        // whole series.
        if (event->xexpose.count == 0)
            paintButton(button);
    } else if (event->type == DestroyNotify) {
        destroyButton(button);
    }
}

/* Whether anybody but the caller, who took a reference around an action,
 * still holds the view: an action may destroy its own button. */
bool stillHeld(KVView *view)
{
    // The caller's own reference accounts for one, so a count of 1 means that everybody else has
    // let go.
    return view->refCount > 1 && !view->flags.destroying && !view->flags.parentDying;
}

// Follows a press with the mouse. A grouped button acts on the press and stays selected; any other
// acts on the release, provided that the pointer is inside. The flags are updated and painted
// first, and the action runs last because it may destroy the button.
void handleActionEvents(XEvent *event, void *data)
{
    KVButton *button = (KVButton *)data;
    if (!button->flags.enabled)
        return;

    bool act = false;
    bool changed = false;
    switch (event->type) {
    case EnterNotify:
        // Coming back with the button held restores the press that LeaveNotify put aside. For a
        // toggle that was off: the press gives selected 1 and prevSelected 0, leaving shows 0
        // again, and returning shows 1.
        if (button->groupIndex == 0) {
            button->flags.pushed = button->flags.wasPushed;
            if (button->flags.pushed)
                button->flags.selected = !button->flags.prevSelected;
            changed = true;
        }
        break;
    case LeaveNotify:
        if (button->groupIndex == 0) {
            // The press is remembered in wasPushed and the look from before it returns. With
            // pushed at 0, a release outside runs no action.
            button->flags.wasPushed = button->flags.pushed;
            if (button->flags.pushed) {
                button->flags.selected = button->flags.prevSelected;
                button->flags.pushed = 0;
            }
            changed = true;
        }
        break;
    case ButtonPress:
        if (event->xbutton.button != Button1)
            break;
        if (button->groupIndex != 0) {
            // Pressing the member that is already selected does not run its action again.
            if (!button->flags.selected)
                act = true;
            button->flags.pushed = 1;
            button->flags.selected = 1;
        } else {
            button->flags.wasPushed = 0;
            button->flags.pushed = 1;
            // Kept for LeaveNotify and for the spring-loaded case, both of which put this value
            // back.
            button->flags.prevSelected = button->flags.selected;
            button->flags.selected = !button->flags.selected;
            if (button->flags.continuous && !button->timer)
                button->timer =
                    KVAddTimerHandler((int)(button->periodicDelay * 1000), repeatAction, button);
        }
        changed = true;
        break;
    case ButtonRelease:
        if (event->xbutton.button != Button1)
            break;
        if (button->flags.pushed) {
            if (button->groupIndex == 0)
                act = true;
            button->flags.pushed = 0;
            changed = true;
        }
        // Outside the test for pushed, so that a release with the pointer outside also ends the
        // repeating.
        cancelTimer(button);
        break;
    default:
        break;
    }

    if (changed)
        paintButton(button);
    if (!act)
        return;
    /* A spring-loaded button shows its press while the action runs and
     * takes it back after. */
    bool springBack = event->type == ButtonRelease && button->groupIndex == 0 &&
                      (button->flags.behaviour & KVBBSpringLoadedMask);
    if (springBack) {
        // The action may destroy the button. The extra reference keeps the view readable for
        // stillHeld, and the button's record is used again only if that says yes.
        KVView *view = W_RetainView(button->view);
        runAction(button);
        if (stillHeld(view)) {
            button->flags.selected = button->flags.prevSelected;
            paintButton(button);
        }
        W_ReleaseView(view);
    } else {
        runAction(button);
    }
}

// Checks the widget class and returns its argument, so that a setter can check and use the button
// in one expression.
KVButton *checkedButton(KVButton *button)
{
    W_CHECK_CLASS(button, KVC_Button);
    return button;
}

void replacePixmap(KVPixmap **slot, KVPixmap *pixmap)
{
    // The new pixmap is retained before the old one is released, so setting the same pixmap again
    // cannot drop its last reference in between.
    KVPixmap *old = *slot;
    *slot = KVRetainPixmap(pixmap);
    if (old)
        KVReleasePixmap(old);
}

void replaceText(char **slot, const char *text)
{
    free(*slot);
    *slot = text ? wstrdup(text) : nullptr;
}

} // namespace

KVButton *KVCreateCustomButton(KVWidget *parent, int behaviourMask)
{
    KVButton *button = (KVButton *)wmalloc(sizeof(KVButton));
    // Zeroing leaves the captions, images, font, timer and action null and groupIndex 0, which the
    // painting and the destruction take as not set.
    memset(button, 0, sizeof(KVButton));
    button->widgetClass = KVC_Button;
    button->view = W_CreateView(W_VIEW(parent));
    if (!button->view) {
        free(button);
        return nullptr;
    }
    button->view->self = button;
    button->flags.type = 0;
    // The mask 0xEF keeps the low eight bits except 0x10.
    button->flags.behaviour = (unsigned)behaviourMask & 0xEF;
    button->flags.enabled = 1;
    button->flags.bordered = 1;
    button->flags.alignment = KVTACenter;
    button->periodicDelay = DefaultPeriodicDelay;
    button->periodicInterval = DefaultPeriodicInterval;
    W_ResizeView(button->view, 60, 24);

    // Two handlers share the view: this one paints and, on DestroyNotify, frees the button; the
    // next one follows the mouse.
    KVCreateEventHandler(button->view, ExposureMask | StructureNotifyMask, handleEvents, button);
    KVCreateEventHandler(button->view,
                         ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask,
                         handleActionEvents, button);
    return button;
}

// Turns a button type into behaviour bits and leaves the rest to KVCreateCustomButton. The two
// types with an indicator image also get their pictures, size, caption and layout here.
KVButton *KVCreateButton(KVWidget *parent, int type)
{
    int mask;
    switch (type) {
    case KVBTMomentaryPush:
        mask = KVBBSpringLoadedMask | KVBBPushInMask | KVBBPushLightMask;
        break;
    case KVBTPushOnPushOff:
        mask = KVBBPushInMask | KVBBStateLightMask | KVBBStatePushMask;
        break;
    case KVBTToggle:
        mask = KVBBPushInMask | KVBBStateChangeMask | KVBBStatePushMask;
        break;
    case KVBTSwitch:
    case KVBTRadio:
        mask = KVBBStateChangeMask;
        break;
    case KVBTMomentaryChange:
        mask = KVBBSpringLoadedMask | KVBBPushChangeMask;
        break;
    case KVBTOnOff:
        mask = KVBBStateLightMask;
        break;
    // Types not named above end up here as well: lit while pressed, and back to normal after the
    // action.
    default:
        mask = KVBBSpringLoadedMask | KVBBPushLightMask;
        break;
    }
    KVButton *button = KVCreateCustomButton(parent, mask);
    if (!button)
        return nullptr;
    button->flags.type = (unsigned)type & 0xF;
    if (type == KVBTSwitch || type == KVBTRadio) {
        KVScreen *screen = button->view->screen;
        bool radio = type == KVBTRadio;
        button->flags.bordered = 0;
        // The off image is the normal one and the on image the alternate; with
        // KVBBStateChangeMask, paintButton swaps them as the selection changes. Both are retained
        // because destroyButton releases them.
        button->image =
            KVRetainPixmap(radio ? screen->radioButtonImageOff : screen->checkButtonImageOff);
        button->altImage =
            KVRetainPixmap(radio ? screen->radioButtonImageOn : screen->checkButtonImageOn);
        W_ResizeView(button->view, 100, 20);
        // A heap copy, since the caption is freed when it is replaced and when the button goes.
        button->caption = wstrdup(radio ? "Radio" : "Switch");
        button->flags.alignment = KVTALeft;
        button->flags.imagePosition = KVIPImageLeft;
    }
    return button;
}

void KVSetButtonText(KVButton *button, const char *text)
{
    replaceText(&checkedButton(button)->caption, text);
    paintButton(button);
}

void KVSetButtonAltText(KVButton *button, const char *text)
{
    replaceText(&checkedButton(button)->altCaption, text);
    paintButton(button);
}

void KVSetButtonImage(KVButton *button, KVPixmap *image)
{
    replacePixmap(&checkedButton(button)->image, image);
    paintButton(button);
}

void KVSetButtonAltImage(KVButton *button, KVPixmap *image)
{
    replacePixmap(&checkedButton(button)->altImage, image);
    paintButton(button);
}

void KVSetButtonImagePosition(KVButton *button, int position)
{
    wassert(position >= KVIPNoImage && position <= KVIPImageOverlaps);
    checkedButton(button)->flags.imagePosition = (unsigned)position;
    paintButton(button);
}

void KVSetButtonTextAlignment(KVButton *button, int alignment)
{
    // Only the low two bits are kept.
    checkedButton(button)->flags.alignment = (unsigned)alignment & 3;
    paintButton(button);
}

void KVSetButtonSelected(KVButton *button, int selected)
{
    // Neither the action nor the group's notification is triggered, so the other members of a
    // group keep their state.
    checkedButton(button)->flags.selected = selected ? 1 : 0;
    paintButton(button);
}

int KVGetButtonSelected(KVButton *button)
{
    return checkedButton(button)->flags.selected;
}

void KVSetButtonBordered(KVButton *button, bool bordered)
{
    checkedButton(button)->flags.bordered = bordered ? 1 : 0;
    paintButton(button);
}

void KVSetButtonFont(KVButton *button, KVFont *font)
{
    KVFont *old = checkedButton(button)->font;
    // The new font is retained before the old one is released, as with the pixmaps. Null goes back
    // to the screen's normal font.
    button->font = font ? KVRetainFont(font) : nullptr;
    if (old)
        KVReleaseFont(old);
    paintButton(button);
}

void KVSetButtonTag(KVButton *button, int tag)
{
    checkedButton(button)->tag = tag;
}

int KVGetButtonTag(KVButton *button)
{
    return checkedButton(button)->tag;
}

void KVSetButtonEnabled(KVButton *button, bool enabled)
{
    checkedButton(button)->flags.enabled = enabled ? 1 : 0;
    // An unmapped button just keeps the flag and shows it at its next painting.
    if (button->view->flags.mapped)
        paintButton(button);
}

int KVGetButtonEnabled(KVButton *button)
{
    return checkedButton(button)->flags.enabled;
}

void KVSetButtonAction(KVButton *button, KVAction *action, void *clientData)
{
    checkedButton(button)->action = action;
    button->clientData = clientData;
}

// Does from code what a click of the mouse does, running the same runAction. It does not return to
// the event loop between showing the press and taking it back.
void KVPerformButtonClick(KVButton *button)
{
    checkedButton(button);
    KVView *view = button->view;
    /* A grouped button is selected by a click; any other takes the state a
     * press and release of the mouse would leave: toggled, and for a
     * spring-loaded button given back after the action. */
    bool grouped = button->groupIndex != 0;
    // Say the button is off, so before is 0. It is shown as selected during the action; afterwards
    // a toggle stays at 1 and a spring-loaded button returns to 0.
    unsigned before = button->flags.selected;
    button->flags.pushed = 1;
    button->flags.selected = grouped ? 1 : !before;
    if (view->flags.mapped) {
        paintButton(button);
        // The drawing requests may still sit in Xlib's buffer; without the flush the pressed look
        // might not reach the screen before the sleep of 20 ms.
        XFlush(view->screen->display);
        wusleep(20000);
    }
    W_RetainView(view);
    runAction(button);
    // If the action destroyed the button, its flags must not be touched; only the view is still
    // there, thanks to the reference taken above.
    if (stillHeld(view)) {
        button->flags.pushed = 0;
        if (!grouped && (button->flags.behaviour & KVBBSpringLoadedMask))
            button->flags.selected = before;
        if (view->flags.mapped)
            paintButton(button);
    }
    W_ReleaseView(view);
}

// The second button joins the group of the first, which gets a new number if it had none. Calling
// it with A and B and then with A and C puts all three in one group.
void KVGroupButtons(KVButton *button, KVButton *newMember)
{
    checkedButton(button);
    checkedButton(newMember);
    if (button->groupIndex == 0) {
        button->groupIndex = ++lastGroupIndex;
        KVAddNotificationObserver(radioPushed, button, KVPushedRadioNotification, nullptr);
    }
    // A button is registered as an observer only when it has no group yet, so it gets each
    // notification once even if it is grouped again.
    if (newMember->groupIndex == 0)
        KVAddNotificationObserver(radioPushed, newMember, KVPushedRadioNotification, nullptr);
    newMember->groupIndex = button->groupIndex;
}

void KVSetButtonContinuous(KVButton *button, bool continuous)
{
    checkedButton(button)->flags.continuous = continuous ? 1 : 0;
    // Switching the mode off also stops a repetition under way; switching it on takes effect at
    // the next press.
    if (!continuous)
        cancelTimer(button);
}

// Both times are in seconds. A timer already running keeps its time, and the new values count from
// the next one that is set.
void KVSetButtonPeriodicDelay(KVButton *button, float delay, float interval)
{
    checkedButton(button)->periodicDelay = delay;
    button->periodicInterval = interval;
}

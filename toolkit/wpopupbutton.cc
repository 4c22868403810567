/* Pop-up buttons: a button with a list of items shown as a menu while the
 * mouse is held on it, in pop-up mode (the chosen item shows on the button
 * and the menu opens over it) or pull-down mode (a fixed title, the menu
 * below). The menu grabs the pointer until the release. */
#include "toolkit/ostrelP.h"

#include <string.h>

namespace {

/* Item counts are 16-bit. */
const int MaxItems = 32767;

// Keeps a button's items and selection and runs its menu, a separate top-level window whose event
// handler shares the button record. A press sizes, places and draws the menu, maps it and grabs
// the pointer. Motion, enter and leave events then update highlightedItem and insideMenu, and the
// release reads both to decide the choice, hides the menu and calls the action. The menu's
// background pixmap holds the plain rows, so removing a highlight only has to clear a row. Public
// functions that take a button check its class before using it.
KVPopUpButton *checkedPopUp(KVPopUpButton *button)
{
    W_CHECK_CLASS(button, KVC_PopUpButton);
    return button;
}

KVFont *fontOf(KVPopUpButton *button)
{
    return KVScreenNormalFont(button->view->screen);
}

/* The text of an item box of height h at top y in d, in its colour. */
void drawItemText(KVPopUpButton *button, Drawable d, int y, int height, const char *text,
                  KVColor *color)
{
    KVFont *font = fontOf(button);
    // A button without a caption gets here with null text and shows none.
    if (!text || !font)
        return;
    // Centred by font height: a 14 pixel font in a 20 pixel box at y 40 starts at 43.
    KVDrawString(button->view->screen, d, KVColorGC(color), font, 6,
                 y + (height - (int)KVFontHeight(font)) / 2, text, (int)strlen(text));
}

void drawIndicator(KVPixmap *indicator, Drawable d, int width, int y, int height)
{
    // Right-aligned with a gap of 4: an 11 by 8 indicator in a 120 by 20 box lands at 105, 6.
    KVDrawPixmap(indicator, d, width - indicator->width - 4, y + (height - indicator->height) / 2);
}

void paintButton(KVPopUpButton *button)
{
    KVView *view = button->view;
    // The setters may run before the window exists; an Expose event draws their result later.
    if (!view->flags.realized)
        return;
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    unsigned width = view->size.width, height = view->size.height;
    // Drawn off screen and copied in one step, so no half-drawn button shows.
    Pixmap buffer = XCreatePixmap(display, screen->rootWin, width, height, (unsigned)screen->depth);
    XFillRectangle(display, buffer, screen->gray->gc, 0, 0, width, height);
    KVDrawRelief(screen, buffer, 0, 0, width, height, KVRRaised);

    const char *text = button->caption;
    // Pull-down mode keeps the caption even when a selection is recorded; pop-up mode falls back
    // to it only while the selection is -1.
    if (!button->flags.pullsDown && button->selectedItemIndex >= 0)
        text = button->items[button->selectedItemIndex].text;
    drawItemText(button, buffer, 0, (int)height, text, screen->black);
    drawIndicator(button->flags.pullsDown ? screen->pullDownIndicator : screen->popUpIndicator,
                  buffer, (int)width, 0, (int)height);

    XCopyArea(display, buffer, view->window, screen->copyGC, 0, 0, width, height, 0, 0);
    XFreePixmap(display, buffer);
}

int itemHeight(KVPopUpButton *button)
{
    return (int)button->view->size.height;
}

/* The items the menu shows: all of them, unless the menu would be taller
 * than an X window can be. */
int menuItemCount(KVPopUpButton *button)
{
    // At height 20 this allows 1638 rows, 32760 pixels in all. Items past the limit stay in the
    // list but get no row.
    int fit = 32767 / itemHeight(button);
    return button->itemCount < fit ? button->itemCount : fit;
}

void paintItem(KVPopUpButton *button, int index, bool highlighted)
{
    // highlight passes -1 for no item, which paints nothing.
    if (index < 0 || index >= menuItemCount(button))
        return;
    KVView *menu = button->menuView;
    KVScreen *screen = menu->screen;
    int width = (int)button->view->size.width, height = itemHeight(button);
    int y = index * height;
    if (!highlighted) {
        /* the menu's background holds every item's normal look */
        XClearArea(screen->display, menu->window, 0, y, (unsigned)width, (unsigned)height, False);
        return;
    }
    XFillRectangle(screen->display, menu->window, screen->white->gc, 0, y, (unsigned)width,
                   (unsigned)height);
    KVDrawRelief(screen, menu->window, 0, y, (unsigned)width, (unsigned)height, KVRRaised);
    drawItemText(button, menu->window, y, height, button->items[index].text, screen->black);
    if (!button->flags.pullsDown && index == button->selectedItemIndex)
        drawIndicator(screen->popUpIndicator, menu->window, width, y, height);
}

/* The normal look of every item, made into the menu's background. */
void renderMenu(KVPopUpButton *button)
{
    KVView *menu = button->menuView;
    KVScreen *screen = menu->screen;
    Display *display = screen->display;
    unsigned width = button->view->size.width;
    int height = itemHeight(button);
    int count = menuItemCount(button);
    unsigned total = (unsigned)(height * count);
    Pixmap background =
        XCreatePixmap(display, screen->rootWin, width, total, (unsigned)screen->depth);
    XFillRectangle(display, background, screen->gray->gc, 0, 0, width, total);
    for (int i = 0; i < count; i++) {
        int y = i * height;
        KVDrawRelief(screen, background, 0, y, width, (unsigned)height, KVRRaised);
        drawItemText(button, background, y, height, button->items[i].text,
                     button->items[i].disabled ? screen->darkGray : screen->black);
        if (!button->flags.pullsDown && i == button->selectedItemIndex)
            drawIndicator(screen->popUpIndicator, background, (int)width, y, height);
    }
    // The server fills exposed parts of the menu from this background, so the menu's handler needs
    // no Expose events.
    XSetWindowBackgroundPixmap(display, menu->window, background);
    // Setting a background does not redraw the window; clearing it does.
    XClearWindow(display, menu->window);
    // The server keeps the contents while the window uses them, so only our id is given up.
    XFreePixmap(display, background);
}

void hideMenu(KVPopUpButton *button)
{
    W_UnmapView(button->menuView);
}

// Restores the old row before painting the new one. Either index may be -1, so highlight(button,
// -1) just removes the highlight.
void highlight(KVPopUpButton *button, int index)
{
    if (index == button->highlightedItem)
        return;
    paintItem(button, button->highlightedItem, false);
    button->highlightedItem = (short)index;
    paintItem(button, index, true);
}

void showMenu(KVPopUpButton *button, Time time)
{
    KVView *view = button->view;
    KVView *menu = button->menuView;
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    int height = itemHeight(button);

    int x, y;
    Window child;
    // The menu is a top-level window, so it is placed in root coordinates.
    XTranslateCoordinates(display, view->window, screen->rootWin, 0, 0, &x, &y, &child);
    // Pop-up mode raises the menu by the rows above the selection: index 2 at height 20 moves it
    // up 40, which puts that item over the button.
    if (button->flags.pullsDown)
        y += height;
    else if (button->selectedItemIndex > 0)
        y -= button->selectedItemIndex * height;

    W_ResizeView(menu, view->size.width, (unsigned)(height * menuItemCount(button)));
    W_MoveView(menu, x, y);
    if (!menu->flags.realized)
        W_RealizeView(menu);
    // The background is set on the menu's window, so this must follow realizing. Rendering at each
    // opening picks up changes to items, selection and size.
    renderMenu(button);
    W_MapView(menu);

    // The menu opens below the button that was pressed, so the pointer counts as outside until an
    // EnterNotify.
    if (button->flags.pullsDown) {
        button->highlightedItem = -1;
        button->flags.insideMenu = 0;
    } else {
        // Cleared first, or highlight could take a leftover index for the current one and return
        // without painting.
        button->highlightedItem = -1;
        highlight(button, button->selectedItemIndex);
        // The menu covers the pointer, so a release without any movement can choose the selected
        // item.
        button->flags.insideMenu = 1;
    }
    // Must follow mapping, as a window that is not viewable cannot hold a grab. With owner_events
    // False the events are reported relative to the menu, so a release outside it still reaches
    // handleMenuEvents.
    XGrabPointer(display, menu->window, False,
                 ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | ButtonMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, time);
}

void chooseItem(KVPopUpButton *button, Time time)
{
    KVView *menu = button->menuView;
    Display *display = menu->screen->display;
    // A grab made with XGrabPointer does not end with the button release, so it is ended here.
    XUngrabPointer(display, time);
    // Pull-down mode leaves the menu up for the flash below.
    if (!button->flags.pullsDown)
        hideMenu(button);

    int index = button->highlightedItem;
    // The item count is checked again because an item may have been removed while the menu was
    // open.
    bool chosen = button->flags.insideMenu && index >= 0 && index < button->itemCount &&
                  !button->items[index].disabled;
    if (chosen) {
        // Stored before the action runs, so the action can read the new choice from the button.
        button->selectedItemIndex = (short)index;
        paintButton(button);
        if (button->flags.pullsDown) {
            // Flashes the row twice, off and on. Each XSync gets the drawing to the server before
            // the pause; otherwise the changes could sit in the output buffer and never be seen.
            for (int i = 0; i < 2; i++) {
                paintItem(button, index, false);
                XSync(display, False);
                wusleep(60000);
                paintItem(button, index, true);
                XSync(display, False);
                wusleep(60000);
            }
        }
        paintItem(button, index, false);
    }
    button->highlightedItem = -1;
    hideMenu(button);
    // Kept last because the action may destroy the button; nothing after it touches the record.
    if (chosen && button->action)
        button->action(button, button->clientData);
}

void handleMenuEvents(XEvent *event, void *data)
{
    KVPopUpButton *button = (KVPopUpButton *)data;
    // Events still queued after the menu was hidden are dropped.
    if (!button->menuView->flags.mapped)
        return;
    switch (event->type) {
    case MotionNotify: {
        if (!button->flags.insideMenu)
            break;
        int y = event->xmotion.y;
        // The sign is tested first because division truncates towards zero: -5 / 20 is 0 and would
        // pick the first item.
        int index = y >= 0 ? y / itemHeight(button) : -1;
        if (index >= 0 && index < menuItemCount(button) && !button->items[index].disabled)
            highlight(button, index);
        else
            highlight(button, -1);
        break;
    }
    case EnterNotify:
        button->flags.insideMenu = 1;
        break;
    case LeaveNotify:
        button->flags.insideMenu = 0;
        highlight(button, -1);
        break;
    case ButtonRelease:
        chooseItem(button, event->xbutton.time);
        break;
    default:
        break;
    }
}

void handleEvents(XEvent *event, void *data)
{
    KVPopUpButton *button = (KVPopUpButton *)data;
    switch (event->type) {
    case Expose:
        // Earlier events of a series are skipped, since one paint covers the whole button.
        if (event->xexpose.count == 0)
            paintButton(button);
        break;
    case ButtonPress:
        // An empty button opens no menu and so takes no grab.
        if (menuItemCount(button) > 0 && !button->menuView->flags.mapped)
            showMenu(button, event->xbutton.time);
        break;
    case DestroyNotify:
        // The record lives until its window is destroyed. The item texts, the array and the
        // caption go before the record that points to them.
        W_ReleaseView(button->menuView);
        for (int i = 0; i < button->itemCount; i++)
            free(button->items[i].text);
        free(button->items);
        free(button->caption);
        free(button);
        break;
    default:
        break;
    }
}

} // namespace

KVPopUpButton *KVCreatePopUpButton(KVWidget *parent)
{
    KVPopUpButton *button = (KVPopUpButton *)wmalloc(sizeof(KVPopUpButton));
    memset(button, 0, sizeof(KVPopUpButton));
    button->widgetClass = KVC_PopUpButton;
    button->view = W_CreateView(W_VIEW(parent));
    if (!button->view) {
        free(button);
        return nullptr;
    }
    button->view->self = button;
    // The zero left by memset would mean the first item, so no selection has to be set explicitly.
    button->selectedItemIndex = -1;
    button->highlightedItem = -1;
    W_ResizeView(button->view, 60, 20);
    KVCreateEventHandler(button->view, ExposureMask | StructureNotifyMask | ButtonPressMask,
                         handleEvents, button);

    KVView *menu = W_CreateTopView(button->view->screen);
    menu->self = button;
    // Override-redirect keeps the window manager from placing or decorating the menu; save-under
    // hints that the server should keep what it covers.
    menu->attribFlags |= CWOverrideRedirect | CWSaveUnder;
    menu->attribs.override_redirect = True;
    menu->attribs.save_under = True;
    // Only a starting size; showMenu fits the menu to the button and its items.
    W_ResizeView(menu, 60, 20);
    KVCreateEventHandler(menu,
                         ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | ButtonMotionMask,
                         handleMenuEvents, button);
    button->menuView = menu;
    return button;
}

void KVSetPopUpButtonAction(KVPopUpButton *button, KVAction *action, void *clientData)
{
    checkedPopUp(button)->action = action;
    button->clientData = clientData;
}

void KVAddPopUpButtonItem(KVPopUpButton *button, const char *text)
{
    // Inserting at the current count appends.
    KVInsertPopUpButtonItem(button, checkedPopUp(button)->itemCount, text);
}

void KVInsertPopUpButtonItem(KVPopUpButton *button, int index, const char *text)
{
    checkedPopUp(button);
    // A full button is left unchanged, with a warning.
    if (button->itemCount >= MaxItems) {
        wwarning("a pop-up button holds at most %d items", MaxItems);
        return;
    }
    // Out-of-range positions are clamped: with three items, -5 becomes 0 and 99 becomes 3.
    if (index < 0)
        index = 0;
    if (index > button->itemCount)
        index = button->itemCount;
    W_PopUpItem *items = (W_PopUpItem *)wrealloc(
        button->items, sizeof(W_PopUpItem) * (size_t)(button->itemCount + 1));
    wassert(items != NULL);
    button->items = items;
    // Opens a gap: inserting at 1 among 3 items moves the last 2 up.
    memmove(&items[index + 1], &items[index],
            sizeof(W_PopUpItem) * (size_t)(button->itemCount - index));
    // The button owns a copy, and null becomes an empty string, so a stored item has text to draw.
    items[index].text = wstrdup(text ? text : "");
    items[index].disabled = false;
    button->itemCount++;
    // Keeps the same item selected: with 0 selected, an insert at 0 makes it 1. A selection of -1
    // is below every index and stays.
    if (button->selectedItemIndex >= index)
        button->selectedItemIndex++;
    paintButton(button);
}

void KVRemovePopUpButtonItem(KVPopUpButton *button, int index)
{
    checkedPopUp(button);
    if (index < 0 || index >= button->itemCount)
        return;
    free(button->items[index].text);
    // Closes the gap: removing 1 of 4 items moves the last 2 down.
    memmove(&button->items[index], &button->items[index + 1],
            sizeof(W_PopUpItem) * (size_t)(button->itemCount - index - 1));
    button->itemCount--;
    // Removing the selected item leaves none selected rather than passing the selection to a
    // neighbour.
    if (button->selectedItemIndex == index)
        button->selectedItemIndex = -1;
    else if (button->selectedItemIndex > index)
        button->selectedItemIndex--;
    paintButton(button);
}

void KVSetPopUpButtonSelectedItem(KVPopUpButton *button, int index)
{
    checkedPopUp(button);
    // An index out of range clears the selection. The action is not called for changes made here.
    button->selectedItemIndex = (short)(index >= 0 && index < button->itemCount ? index : -1);
    paintButton(button);
}

int KVGetPopUpButtonSelectedItem(KVPopUpButton *button)
{
    return checkedPopUp(button)->selectedItemIndex;
}

void KVSetPopUpButtonText(KVPopUpButton *button, const char *text)
{
    checkedPopUp(button);
    free(button->caption);
    button->caption = text ? wstrdup(text) : nullptr;
    paintButton(button);
}

void KVSetPopUpButtonItemEnabled(KVPopUpButton *button, int index, bool enabled)
{
    checkedPopUp(button);
    // Nothing is repainted: the button does not show this state, and the menu is rendered anew
    // when it next opens.
    if (index >= 0 && index < button->itemCount)
        button->items[index].disabled = !enabled;
}

bool KVGetPopUpButtonItemEnabled(KVPopUpButton *button, int index)
{
    checkedPopUp(button);
    return index >= 0 && index < button->itemCount && !button->items[index].disabled;
}

void KVSetPopUpButtonPullsDown(KVPopUpButton *button, bool pullsDown)
{
    checkedPopUp(button)->flags.pullsDown = pullsDown ? 1 : 0;
    // Setting the mode resets the selection even if the mode stays the same: the first item for
    // pop-up, none for pull-down or an empty list.
    button->selectedItemIndex = (short)(!pullsDown && button->itemCount > 0 ? 0 : -1);
    paintButton(button);
}

int KVGetPopUpButtonNumberOfItems(KVPopUpButton *button)
{
    return checkedPopUp(button)->itemCount;
}

const char *KVGetPopUpButtonItem(KVPopUpButton *button, int index)
{
    checkedPopUp(button);
    if (index < 0 || index >= button->itemCount)
        return nullptr;
    // The text still belongs to the button and is freed when the item is removed or the button
    // destroyed.
    return button->items[index].text;
}

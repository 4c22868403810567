/* The settings panel of one docked icon: its launch command, its drop
 * command, whether it starts with the manager, and its image. The panel is
 * modeless: it stays open beside everything else until OK or Cancel. */
#include "icons/dock.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/appicon.h"
#include "icons/icon.h"
#include "panels/panels.h"
#include "state/wdefaults.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

namespace {

constexpr int kPanelWidth = 295;
constexpr int kPanelHeight = 345;
/* The panel and its frame keep clear of the bottom edge by this much. */
constexpr int kBottomRoom = 375;

struct DockSettingsPanel {
    DockSettingsPanel *next;
    KVWindow *window;
    AppIcon *editing_icon; /* null once the panel is closed */
    ClientWindow *wwin;    /* the frame the manager gave the plain window */
    Window parent;         /* the plain window holding the toolkit window */

    KVLabel *icon_label;
    KVLabel *name_label;
    KVButton *auto_launch_button;

    KVFrame *command_frame;
    KVTextField *command_field;

    KVFrame *drop_frame;
    KVTextField *drop_field;
    KVLabel *drop_note;

    KVFrame *icon_frame;
    KVTextField *icon_field;
    KVButton *browse_button;

    KVButton *ok_button, *cancel_button;

    KVPixmap *preview;
    /* The nested loops of the icon chooser and of the error message run
     * from this panel's own buttons: while one runs the record stays. */
    int busy;

    unsigned destroyed : 1; /* closing was requested */
    unsigned choosing : 1;  /* the icon chooser is open */
};

DockSettingsPanel *panelList;

DockSettingsPanel *panelOf(AppIcon *icon)
{
    for (DockSettingsPanel *panel = panelList; panel; panel = panel->next)
        if (panel->editing_icon == icon)
            return panel;
    return nullptr;
}

void unlink(DockSettingsPanel *panel)
{
    for (DockSettingsPanel **p = &panelList; *p; p = &(*p)->next)
        if (*p == panel) {
            *p = panel->next;
            break;
        }
    panel->next = nullptr;
}

/* A translated text with its one %s filled, of any length. */
std::string formatText(const char *format, const char *text)
{
    int length = snprintf(nullptr, 0, format, text);
    if (length < 0)
        return format;
    std::string out((size_t)length + 1, '\0');
    snprintf(&out[0], out.size(), format, text);
    out.resize((size_t)length);
    return out;
}

/* The field's text, null when empty; the caller frees it. */
char *fieldText(KVTextField *field)
{
    char *text = KVGetTextFieldText(field);
    if (text && !text[0]) {
        free(text);
        text = nullptr;
    }
    return text;
}

/* A command field's text as the icon keeps it: "-" and nothing both mean
 * no command. */
char *commandText(KVTextField *field)
{
    char *text = fieldText(field);
    if (text && strcmp(text, "-") == 0) {
        free(text);
        text = nullptr;
    }
    return text;
}

KVLabel *makeLabel(KVWidget *parent, const char *text, int x, int y, int width, int height)
{
    KVLabel *label = KVCreateLabel(parent);
    KVResizeWidget(label, (unsigned)width, (unsigned)height);
    KVMoveWidget(label, x, y);
    if (text)
        KVSetLabelText(label, text);
    return label;
}

KVButton *makeButton(KVWidget *parent, int type, const char *text, int x, int y, int width,
                     int height)
{
    KVButton *button = KVCreateButton(parent, type);
    KVResizeWidget(button, (unsigned)width, (unsigned)height);
    KVMoveWidget(button, x, y);
    KVSetButtonText(button, text);
    return button;
}

KVFrame *makeFrame(KVWidget *parent, const char *title, int x, int y, int width, int height)
{
    KVFrame *frame = KVCreateFrame(parent);
    KVResizeWidget(frame, (unsigned)width, (unsigned)height);
    KVMoveWidget(frame, x, y);
    KVSetFrameTitle(frame, title);
    return frame;
}

KVTextField *makeField(KVWidget *parent, const char *text, int x, int y, int width)
{
    KVTextField *field = KVCreateTextField(parent);
    KVResizeWidget(field, (unsigned)width, 20);
    KVMoveWidget(field, x, y);
    KVSetTextFieldText(field, text);
    return field;
}

void setPreview(DockSettingsPanel *panel, KVPixmap *image)
{
    KVSetLabelImage(panel->icon_label, image);
    if (panel->preview)
        KVReleasePixmap(panel->preview);
    panel->preview = image;
}

/* The picture of the icon field's file, drawn over the panel's own grey
 * as the icon chooser shows it. */
void showPreview(DockSettingsPanel *panel, ManagedScreen *scr)
{
    char *file = fieldText(panel->icon_field);
    if (!file) {
        setPreview(panel, nullptr);
        return;
    }
    char *path = wIconFindFile(file);
    if (!path) {
        wwarning(_("could not find icon %s, used in a docked application"), file);
        free(file);
        setPreview(panel, nullptr);
        return;
    }
    RColor background = {0xae, 0xaa, 0xae, 0xff};
    setPreview(panel, KVCreateBlendedPixmapFromFile(scr->wmscreen, path, &background));
    free(path);
    free(file);
}

/* The widgets, the plain window and the record go. */
void destroyPanel(DockSettingsPanel *panel)
{
    if (panel->window)
        KVDestroyWidget(panel->window);
    panel->window = nullptr;
    if (panel->preview)
        KVReleasePixmap(panel->preview);
    panel->preview = nullptr;
    if (panel->parent != None)
        XDestroyWindow(dpy, panel->parent);
    panel->parent = None;
    wdelete(panel);
}

void destroyLater(void *data)
{
    destroyPanel(static_cast<DockSettingsPanel *>(data));
}

/* Takes the panel off the screen and lets go of its icon at once, so that
 * an icon leaving its dock right after is free to go. The widgets outlive
 * the button handler that may have called, and a nested loop that runs
 * from the panel, and go afterwards. */
void closePanel(DockSettingsPanel *panel)
{
    if (panel->destroyed)
        return;
    panel->destroyed = 1;
    /* Another client may have destroyed the plain window, and with it the
     * frame, under the panel. */
    ClientWindow *wwin = panel->wwin;
    panel->wwin = nullptr;
    if (wwin && panel->parent != None && wWindowFor(panel->parent) == wwin) {
        wwin->unmanaged = nullptr;
        if (wwin->frame)
            XUnmapWindow(dpy, wwin->frame->core->window);
        XReparentWindow(dpy, panel->parent, wwin->screen->root_win, 0, 0);
        wUnmanageWindow(wwin, false, false);
    }
    if (panel->parent != None)
        XUnmapWindow(dpy, panel->parent);
    unlink(panel);
    if (AppIcon *icon = panel->editing_icon) {
        icon->editing = 0;
        panel->editing_icon = nullptr;
    }
    if (!panel->busy)
        KVAddIdleHandler(destroyLater, panel);
    XFlush(dpy);
}

/* The manager let go of the plain window without the panel asking:
 * another client destroyed or unmapped it. The panel closes as by Cancel;
 * the frame is already on its way. */
void windowUnmanaged(ClientWindow *wwin, void *data)
{
    DockSettingsPanel *panel = static_cast<DockSettingsPanel *>(data);
    if (panel->wwin == wwin)
        panel->wwin = nullptr;
    closePanel(panel);
}

/* A nested loop run from the panel ended: a panel closed meanwhile goes
 * now. True when it was. */
bool endBusy(DockSettingsPanel *panel)
{
    panel->busy--;
    if (panel->destroyed) {
        if (!panel->busy)
            KVAddIdleHandler(destroyLater, panel);
        return true;
    }
    return false;
}

void browseClicked(void *, void *clientData)
{
    DockSettingsPanel *panel = static_cast<DockSettingsPanel *>(clientData);
    AppIcon *icon = panel->editing_icon;
    if (!icon || panel->choosing)
        return;
    ManagedScreen *scr = icon->icon->core->screen;
    panel->choosing = 1;
    panel->busy++;
    KVSetButtonEnabled(panel->browse_button, false);
    char *file = nullptr;
    int chosen = wIconChooserPanel(scr, &file);
    panel->choosing = 0;
    if (endBusy(panel)) {
        /* Closed while the chooser ran: the choice goes with it. */
        free(file);
        return;
    }
    if (chosen) {
        KVSetTextFieldText(panel->icon_field, file);
        showPreview(panel, scr);
    }
    free(file);
    KVSetButtonEnabled(panel->browse_button, true);
}

void replaceText(char **slot, char *text)
{
    free(*slot);
    *slot = text;
}

void okClicked(void *, void *clientData)
{
    DockSettingsPanel *panel = static_cast<DockSettingsPanel *>(clientData);
    AppIcon *icon = panel->editing_icon;
    if (!icon || panel->destroyed)
        return;
    ManagedScreen *scr = icon->icon->core->screen;

    char *file = fieldText(panel->icon_field);
    if (!wIconSetImageFile(icon->icon, file)) {
        std::string text = formatText(_("Could not open specified icon file:%s"), file);
        free(file);
        panel->busy++;
        wMessagePanel(scr, _("Error"), text.c_str(), WMP_ERROR);
        endBusy(panel);
        return;
    }
    if (scr->clip_icon && icon == scr->clip_icon)
        wClipRepaint(icon);
    else
        wAppIconRepaint(icon);
    wDefaultChangeIcon(scr, icon->wm_instance, icon->wm_class, file);
    free(file);

    replaceText(&icon->command, commandText(panel->command_field));
    if (!icon->wm_instance && !icon->wm_class && icon->command)
        icon->forced = 1;
    replaceText(&icon->dnd_command, commandText(panel->drop_field));
    icon->auto_launch = KVGetButtonSelected(panel->auto_launch_button) ? 1 : 0;
    closePanel(panel);
}

void cancelClicked(void *, void *clientData)
{
    closePanel(static_cast<DockSettingsPanel *>(clientData));
}

void buildWidgets(DockSettingsPanel *panel, ManagedScreen *scr)
{
    AppIcon *icon = panel->editing_icon;
    KVWindow *win = panel->window;

    panel->icon_label = makeLabel(win, nullptr, 10, 10, 64, 64);
    KVSetLabelImagePosition(panel->icon_label, KVIPImageOnly);

    panel->name_label = makeLabel(win, icon->wm_class, 80, 35, 190, 18);
    KVSetLabelTextAlignment(panel->name_label, KVTALeft);
    if (KVFont *font = KVBoldSystemFontOfSize(scr->wmscreen, 14)) {
        KVSetLabelFont(panel->name_label, font);
        KVReleaseFont(font);
    }

    panel->auto_launch_button =
        makeButton(win, KVBTSwitch, _("Start when Corvane is started"), 15, 80, 265, 20);
    KVSetButtonSelected(panel->auto_launch_button, icon->auto_launch);

    panel->command_frame = makeFrame(win, _("Application path and arguments"), 10, 105, 275, 50);
    panel->command_field = makeField(panel->command_frame, icon->command, 10, 20, 256);

    panel->drop_frame = makeFrame(win, _("Command for files dropped with DND"), 10, 165, 275, 70);
    panel->drop_field = makeField(panel->drop_frame, icon->dnd_command, 10, 20, 256);
    panel->drop_note =
        makeLabel(panel->drop_frame, _("%d will be replaced with the file name"), 10, 45, 256, 18);

    panel->icon_frame = makeFrame(win, _("Icon Image"), 10, 245, 275, 50);
    panel->icon_field =
        makeField(panel->icon_frame,
                  wDefaultGetIconFile(scr, icon->wm_instance, icon->wm_class, false), 10, 20, 176);
    panel->browse_button =
        makeButton(panel->icon_frame, KVBTMomentaryPush, _("Browse..."), 195, 18, 70, 24);
    KVSetButtonAction(panel->browse_button, browseClicked, panel);

    panel->ok_button = makeButton(win, KVBTMomentaryPush, _("OK"), 200, 310, 80, 24);
    KVSetButtonAction(panel->ok_button, okClicked, panel);
    panel->cancel_button = makeButton(win, KVBTMomentaryPush, _("Cancel"), 110, 310, 80, 24);
    KVSetButtonAction(panel->cancel_button, cancelClicked, panel);
}

/* Beside the dock, toward the middle of the screen, at the icon's height
 * and clear of the bottom edge. */
void panelPosition(ManagedScreen *scr, AppIcon *icon, int *x, int *y)
{
    *y = icon->y_pos < 0 ? 0 : icon->y_pos;
    if (*y + kBottomRoom > scr->scr_height)
        *y = scr->scr_height - kBottomRoom;
    if (icon->dock && icon->dock->type == WM_DOCK)
        *x = icon->dock->on_right_side ? scr->scr_width / 2 : scr->scr_width / 2 - kPanelWidth;
    else
        *x = (scr->scr_width - kPanelWidth) / 2;
}

} // namespace

void wShowDockAppSettingsPanel(AppIcon *icon)
{
    if (!icon || icon->editing || !icon->icon || !icon->icon->core || !dpy)
        return;
    ManagedScreen *scr = icon->icon->core->screen;
    if (!scr || !scr->wmscreen)
        return;

    DockSettingsPanel *panel = wnew<DockSettingsPanel>();
    panel->editing_icon = icon;
    icon->editing = 1;
    panel->next = panelList;
    panelList = panel;

    panel->window = KVCreateWindow(scr->wmscreen, "applicationSettings");
    KVResizeWidget(panel->window, kPanelWidth, kPanelHeight);
    buildWidgets(panel, scr);
    KVRealizeWidget(panel->window);
    KVMapSubwidgets(panel->window);
    for (KVFrame *frame : {panel->command_frame, panel->drop_frame, panel->icon_frame})
        KVMapSubwidgets(frame);
    showPreview(panel, scr);

    panel->parent =
        XCreateSimpleWindow(dpy, scr->root_win, 0, 0, kPanelWidth, kPanelHeight, 0, 0, 0);
    XSelectInput(dpy, panel->parent, KeyPressMask | KeyReleaseMask);
    XReparentWindow(dpy, KVWidgetXID(panel->window), panel->parent, 0, 0);

    int x, y;
    panelPosition(scr, icon, &x, &y);
    const char *title = _("Docked Application Settings");
    KVSetWindowTitle(panel->window, title);
    panel->wwin = wManageInternalWindow(scr, panel->parent, KVWidgetXID(panel->window), title, x, y,
                                        kPanelWidth, kPanelHeight);
    if (!panel->wwin) {
        unlink(panel);
        icon->editing = 0;
        destroyPanel(panel);
        return;
    }
    panel->wwin->unmanaged = windowUnmanaged;
    panel->wwin->unmanaged_data = panel;
    /* Managing set its own event mask: the keys are wanted as well, for
     * the dispatcher to hand to the toolkit window. */
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, panel->parent, &attributes))
        XSelectInput(dpy, panel->parent,
                     attributes.your_event_mask | KeyPressMask | KeyReleaseMask);
    KVMapWidget(panel->window);
    XMapWindow(dpy, panel->wwin->frame->core->window);
    panel->wwin->flags |= WFLAG_MAPPED;
    wSetFocusTo(scr, panel->wwin);
    XFlush(dpy);
}

void wCloseDockAppSettingsPanel(AppIcon *icon)
{
    if (!icon)
        return;
    if (DockSettingsPanel *panel = panelOf(icon))
        closePanel(panel);
}

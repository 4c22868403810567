/* The window manager's panels: the question, input and icon chooser panels
 * run modally in a nested event loop inside their caller; the info and
 * legal panels stay open beside the rest, one of each at most. Every panel
 * is a toolkit window reparented into a plain window that the manager
 * frames as an internal window, so it is centred, takes the keyboard and
 * moves with its frame; answering it leaves nothing behind. */
#include "panels/panels.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/event.h"
#include "core/globals.h"
#include "core/screen.h"
#include "raster/lumra.h"
#include "raster/rgradient.h"
#include "toolkit/ostrel.h"
/* The alert and input panels are run here in the manager's own loop: their
 * records (window, text field, done and result) are read directly. */
#include "toolkit/ostrelP.h"
#include "toolkit/util/wutil.h"

namespace {

/* ---- the plain window and its frame ---- */

/* A panel on the screen: the plain window holding the toolkit window and
 * the record the manager keeps for it. */
struct PanelHost {
    ManagedScreen *scr = nullptr;
    Window plain = None;
    ClientWindow *wwin = nullptr;
};

/* Still managed: nothing unmanaged or destroyed the plain window under the
 * panel (another client may unmap or destroy any window). */
bool hostAlive(const PanelHost &host)
{
    return host.wwin && host.plain != None && wWindowFor(host.plain) == host.wwin;
}

/* Puts the toolkit window into a plain window, frames it centred as an
 * internal window and shows it with the focus. keys: the plain window
 * takes the key presses, which the dispatcher hands on to the toolkit
 * window. */
bool hostOpen(PanelHost &host, ManagedScreen *scr, KVWidget *window, const char *title, int width,
              int height, bool keys)
{
    host.scr = scr;
    host.plain =
        XCreateSimpleWindow(dpy, scr->root_win, 0, 0, (unsigned)width, (unsigned)height, 0, 0, 0);
    if (host.plain == None)
        return false;
    XReparentWindow(dpy, KVWidgetXID(window), host.plain, 0, 0);

    int x = (scr->scr_width - width) / 2;
    int y = (scr->scr_height - height) / 2;
    host.wwin =
        wManageInternalWindow(scr, host.plain, KVWidgetXID(window), title, x, y, width, height);
    if (!host.wwin) {
        XDestroyWindow(dpy, host.plain);
        host.plain = None;
        return false;
    }
    if (keys) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(dpy, host.plain, &attributes))
            XSelectInput(dpy, host.plain,
                         attributes.your_event_mask | KeyPressMask | KeyReleaseMask);
    }
    KVMapWidget(window);
    XMapWindow(dpy, host.wwin->frame->core->window);
    host.wwin->flags |= WFLAG_MAPPED;
    wSetFocusTo(scr, host.wwin);
    return true;
}

/* Takes the panel off the screen: the frame goes, the plain window goes
 * (and the toolkit window with it when the caller has not destroyed it). */
void hostClose(PanelHost &host)
{
    if (hostAlive(host))
        wUnmanageWindow(host.wwin, false, false);
    host.wwin = nullptr;
    if (host.plain != None)
        XDestroyWindow(dpy, host.plain);
    host.plain = None;
    XFlush(dpy);
}

/* The nested loop of a modal panel: every event is dispatched as in the
 * main loop until the panel is answered or its window went away. */
void runModal(const PanelHost &host, const int16_t *done)
{
    XEvent event;
    while (!*done && hostAlive(host)) {
        KVNextEvent(dpy, &event);
        KVHandleEvent(&event);
    }
}

KVScreen *toolkitScreen(ManagedScreen *scr)
{
    return scr ? scr->wmscreen : nullptr;
}

/* ---- message panel ---- */

struct MessageButtons {
    const char *first, *second;
    int firstResult, secondResult;
};

MessageButtons messageButtons(int type)
{
    switch (type) {
    case WMP_OK_CANCEL:
        return {_("OK"), _("Cancel"), WAPR_OK, WAPR_CANCEL};
    case WMP_EXIT_CANCEL:
        return {_("Exit"), _("Cancel"), WAPR_EXIT, WAPR_CANCEL};
    case WMP_YES_NO:
        return {_("Yes"), _("No"), WAPR_YES, WAPR_NO};
    default:
        return {_("OK"), nullptr, WAPR_OK, WAPR_OK};
    }
}

} // namespace

int wMessagePanel(ManagedScreen *scr, const char *title, const char *message, int type)
{
    MessageButtons buttons = messageButtons(type);
    KVScreen *screen = toolkitScreen(scr);
    if (!screen)
        return buttons.second ? buttons.secondResult : buttons.firstResult;

    KVAlertPanel *panel =
        KVCreateAlertPanel(screen, title, message, buttons.first, buttons.second, nullptr);
    if (!panel)
        return buttons.second ? buttons.secondResult : buttons.firstResult;

    PanelHost host;
    int result = buttons.second ? buttons.secondResult : buttons.firstResult;
    if (hostOpen(host, scr, panel->win, title, 400, 180, true)) {
        runModal(host, &panel->done);
        if (panel->done)
            result = panel->result == KVAPRDefault ? buttons.firstResult : buttons.secondResult;
        KVUnmapWidget(panel->win);
    }
    KVDestroyAlertPanel(panel);
    hostClose(host);
    return result;
}

/* ---- input panel ---- */

int wInputPanel(ManagedScreen *scr, const char *title, const char *message, char **text)
{
    KVScreen *screen = toolkitScreen(scr);
    if (!screen || !text)
        return 1;
    KVInputPanel *panel = KVCreateInputPanel(screen, title, message, *text, _("OK"), _("Cancel"));
    if (!panel)
        return 1;

    PanelHost host;
    int result = 1;
    if (hostOpen(host, scr, panel->win, title, 320, 160, true)) {
        runModal(host, &panel->done);
        if (panel->done && panel->result == 0) {
            char *entered = KVGetTextFieldText(panel->text);
            free(*text);
            *text = entered;
            result = 0;
        }
        KVUnmapWidget(panel->win);
    }
    KVDestroyInputPanel(panel);
    hostClose(host);
    return result;
}

/* ---- icon chooser ---- */

namespace {

struct IconChooser {
    ManagedScreen *scr;
    KVWindow *win;
    KVList *dirList;
    KVList *iconList;
    KVLabel *preview;
    KVTextField *fileField;
    KVButton *okButton;
    KVButton *cancelButton;
    int16_t done;
    int result;
};

KVLabel *headerLabel(IconChooser *panel, const char *text, int x, int width)
{
    KVScreen *screen = panel->scr->wmscreen;
    KVLabel *label = KVCreateLabel(panel->win);
    KVResizeWidget(label, (unsigned)width, 20);
    KVMoveWidget(label, x, 7);
    KVSetLabelText(label, text);
    KVSetLabelTextAlignment(label, KVTACenter);
    KVSetLabelRelief(label, KVRSunken);
    KVFont *font = KVBoldSystemFontOfSize(screen, 12);
    if (font) {
        KVSetLabelFont(label, font);
        KVReleaseFont(font);
    }
    KVColor *dark = KVDarkGrayColor(screen);
    KVSetWidgetBackgroundColor(label, dark);
    KVReleaseColor(dark);
    KVColor *white = KVWhiteColor(screen);
    KVSetLabelTextColor(label, white);
    KVReleaseColor(white);
    return label;
}

/* The expanded directory of the selected directory entry, or empty. */
std::string selectedDirectory(IconChooser *panel)
{
    KVListItem *item = KVGetListSelectedItem(panel->dirList);
    if (!item || !item->text)
        return std::string();
    char *expanded = wexpandpath(item->text);
    std::string dir = expanded;
    free(expanded);
    return dir;
}

void setPreview(IconChooser *panel, KVPixmap *image)
{
    KVSetLabelImage(panel->preview, image);
    KVSetButtonEnabled(panel->okButton, image != nullptr);
}

/* The names of the readable regular files of a directory, sorted; false
 * when it cannot be opened. */
bool readableFiles(const std::string &dir, std::vector<std::string> &names)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    while (struct dirent *entry = readdir(d)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        std::string path = dir + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!(st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)))
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

void directorySelected(void *, void *clientData)
{
    IconChooser *panel = static_cast<IconChooser *>(clientData);
    KVListItem *item = KVGetListSelectedItem(panel->dirList);
    if (!item)
        return;
    KVSetTextFieldText(panel->fileField, item->text);
    setPreview(panel, nullptr);
    KVClearList(panel->iconList);

    std::string dir = selectedDirectory(panel);
    std::vector<std::string> names;
    if (!readableFiles(dir, names)) {
        std::string text = std::string(_("Could not open directory ")) + dir;
        wMessagePanel(panel->scr, _("Error"), text.c_str(), WMP_ERROR);
        return;
    }
    for (const std::string &name : names)
        KVInsertListItem(panel->iconList, -1, name.c_str());
}

void iconSelected(void *, void *clientData)
{
    IconChooser *panel = static_cast<IconChooser *>(clientData);
    KVListItem *item = KVGetListSelectedItem(panel->iconList);
    if (!item)
        return;
    std::string path = selectedDirectory(panel) + "/" + item->text;
    KVSetTextFieldText(panel->fileField, path.c_str());

    RColor background = {0xae, 0xaa, 0xae, 0xff};
    KVPixmap *image =
        KVCreateBlendedPixmapFromFile(panel->scr->wmscreen, path.c_str(), &background);
    if (image) {
        setPreview(panel, image);
        KVReleasePixmap(image);
        return;
    }
    KVSetButtonEnabled(panel->okButton, false);
    std::string text = std::string(_("Could not load image file ")) + path;
    wMessagePanel(panel->scr, _("Error"), text.c_str(), WMP_ERROR);
    setPreview(panel, nullptr);
}

void chooserButton(void *self, void *clientData)
{
    IconChooser *panel = static_cast<IconChooser *>(clientData);
    panel->result = self == panel->okButton ? 1 : 0;
    panel->done = 1;
}

KVButton *chooserPushButton(IconChooser *panel, const char *text, int x)
{
    KVButton *button = KVCreateButton(panel->win, KVBTMomentaryPush);
    KVResizeWidget(button, 80, 28);
    KVMoveWidget(button, x, 240);
    KVSetButtonText(button, text);
    KVSetButtonAction(button, chooserButton, panel);
    return button;
}

IconChooser *createIconChooser(ManagedScreen *scr)
{
    KVScreen *screen = scr->wmscreen;
    IconChooser *panel = wnew<IconChooser>();
    panel->scr = scr;
    panel->win = KVCreateWindow(screen, "iconChooser");
    if (!panel->win) {
        wdelete(panel);
        return nullptr;
    }
    KVResizeWidget(panel->win, 450, 280);

    headerLabel(panel, _("Directories"), 10, 200);
    headerLabel(panel, _("Icons"), 215, 140);

    panel->dirList = KVCreateList(panel->win);
    KVResizeWidget(panel->dirList, 200, 170);
    KVMoveWidget(panel->dirList, 10, 30);
    KVSetListAction(panel->dirList, directorySelected, panel);

    panel->iconList = KVCreateList(panel->win);
    KVResizeWidget(panel->iconList, 140, 170);
    KVMoveWidget(panel->iconList, 215, 30);
    KVSetListAction(panel->iconList, iconSelected, panel);

    panel->preview = KVCreateLabel(panel->win);
    KVResizeWidget(panel->preview, 75, 75);
    KVMoveWidget(panel->preview, 365, 60);
    KVSetLabelImagePosition(panel->preview, KVIPImageOnly);
    KVSetLabelRelief(panel->preview, KVRSunken);

    KVLabel *nameLabel = KVCreateLabel(panel->win);
    KVResizeWidget(nameLabel, 80, 20);
    KVMoveWidget(nameLabel, 10, 210);
    KVSetLabelText(nameLabel, _("File Name:"));

    panel->fileField = KVCreateTextField(panel->win);
    KVResizeWidget(panel->fileField, 345, 20);
    KVMoveWidget(panel->fileField, 95, 210);
    /* It shows the choice; typing into it would choose nothing. */
    KVSetTextFieldEnabled(panel->fileField, false);

    panel->okButton = chooserPushButton(panel, _("OK"), 360);
    KVSetButtonEnabled(panel->okButton, false);
    panel->cancelButton = chooserPushButton(panel, _("Cancel"), 270);

    /* Only the directories that exist and may be searched, under the text
     * the user wrote. */
    for (char **entry = wPreferences.icon_path; entry && *entry; entry++) {
        char *expanded = wexpandpath(*entry);
        struct stat st;
        if (stat(expanded, &st) == 0 && S_ISDIR(st.st_mode) && access(expanded, X_OK) == 0)
            KVInsertListItem(panel->dirList, -1, *entry);
        free(expanded);
    }

    KVRealizeWidget(panel->win);
    KVMapSubwidgets(panel->win);
    return panel;
}

/* The file OK gives: none for an empty name, the bare name when the search
 * along IconPath finds the very file shown, else the full path. */
char *chosenFile(IconChooser *panel)
{
    KVListItem *item = KVGetListSelectedItem(panel->iconList);
    if (!item || !item->text || !*item->text)
        return nullptr;
    char *shown = KVGetTextFieldText(panel->fileField);
    char *found = wfindfileinarray(wPreferences.icon_path, item->text);
    char *file;
    if (found && shown && strcmp(found, shown) == 0) {
        file = wstrdup(item->text);
        free(shown);
    } else {
        file = shown;
    }
    free(found);
    return file;
}

} // namespace

int wIconChooserPanel(ManagedScreen *scr, char **file)
{
    if (file)
        *file = nullptr;
    if (!toolkitScreen(scr))
        return 0;
    IconChooser *panel = createIconChooser(scr);
    if (!panel)
        return 0;

    PanelHost host;
    int result = 0;
    if (hostOpen(host, scr, panel->win, _("Icon Chooser"), 450, 280, false)) {
        runModal(host, &panel->done);
        result = panel->done ? panel->result : 0;
        if (result == 1 && file)
            *file = chosenFile(panel);
        KVUnmapWidget(panel->win);
    }
    KVDestroyWidget(panel->win);
    hostClose(host);
    wdelete(panel);
    return result;
}

/* ---- info and legal panels ---- */

namespace {

/* A panel that stays open until its close button is pressed. */
struct ModelessPanel {
    KVWindow *win = nullptr;
    PanelHost host;
};

ModelessPanel infoPanel, legalPanel;

void closeModeless(ModelessPanel &panel)
{
    KVWindow *win = panel.win;
    panel.win = nullptr;
    if (win) {
        KVUnmapWidget(win);
        KVDestroyWidget(win);
    }
    hostClose(panel.host);
}

/* The press on the frame's close button comes from inside the frame's
 * handler: the frame goes once that has returned. */
void closeLater(void *data)
{
    closeModeless(*static_cast<ModelessPanel *>(data));
}

void closeClicked(CoreWindow *, void *child, XEvent *)
{
    ClientWindow *wwin = static_cast<ClientWindow *>(child);
    for (ModelessPanel *panel : {&infoPanel, &legalPanel})
        if (panel->host.wwin == wwin)
            KVAddIdleHandler(closeLater, panel);
}

/* Raises and focuses the panel when it is open; forgets it when its window
 * went away meanwhile. */
bool showAgain(ModelessPanel &panel)
{
    if (!panel.win)
        return false;
    if (!hostAlive(panel.host)) {
        closeModeless(panel);
        return false;
    }
    wRaiseFrame(panel.host.wwin->frame->core);
    wSetFocusTo(panel.host.scr, panel.host.wwin);
    return true;
}

bool openModeless(ModelessPanel &panel, ManagedScreen *scr, const char *title, int width,
                  int height)
{
    KVRealizeWidget(panel.win);
    KVMapSubwidgets(panel.win);
    if (!hostOpen(panel.host, scr, panel.win, title, width, height, false)) {
        KVDestroyWidget(panel.win);
        panel.win = nullptr;
        return false;
    }
    ClientWindow *wwin = panel.host.wwin;
    wwin->window_flags &= ~(WATTR_NO_CLOSABLE | WATTR_NO_CLOSE_BUTTON);
    FrameWindow *frame = wwin->frame;
    frame->on_click_right = closeClicked;
    frame->on_dblclick_right = closeClicked;
    wFrameWindowChangeButtonImage(frame, WFF_RIGHT_BUTTON, wFrameCloseImageFor(wwin));
    wFrameWindowShowButton(frame, WFF_RIGHT_BUTTON);
    return true;
}

KVLabel *panelLabel(KVWindow *win, int x, int y, int width, int height, const char *text,
                    int alignment)
{
    KVLabel *label = KVCreateLabel(win);
    KVResizeWidget(label, (unsigned)width, (unsigned)height);
    KVMoveWidget(label, x, y);
    if (text)
        KVSetLabelText(label, text);
    KVSetLabelTextAlignment(label, alignment);
    return label;
}

void setLabelFont(KVLabel *label, KVFont *font)
{
    if (!font)
        return;
    KVSetLabelFont(label, font);
    KVReleaseFont(font);
}

/* The program's name drawn as a picture: a dark vertical gradient seen
 * through the text and an underline. Null, with the raster library's
 * reason in RErrorText, when it cannot be made. */
KVPixmap *renderTitle(KVScreen *screen, const char *text)
{
    KVFont *font = KVCreateFontSet(screen, "-*-times-bold-r-*-*-24-*");
    if (!font) {
        snprintf(RErrorText, RERRORTEXT_SIZE, "could not load the title font");
        return nullptr;
    }
    int length = (int)strlen(text);
    int width = KVWidthOfString(font, text, length);
    int height = (int)KVFontHeight(font);
    if (width <= 0 || height <= 2) {
        KVReleaseFont(font);
        snprintf(RErrorText, RERRORTEXT_SIZE, "the title has no size");
        return nullptr;
    }

    Display *display = KVScreenDisplay(screen);
    Window root = DefaultRootWindow(display);
    Pixmap mask = XCreatePixmap(display, root, (unsigned)width, (unsigned)height, 1);
    GC gc = XCreateGC(display, mask, 0, nullptr);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, mask, gc, 0, 0, (unsigned)width, (unsigned)height);
    XSetForeground(display, gc, 1);
    KVDrawString(screen, mask, gc, font, 0, 0, text, length);
    XSetLineAttributes(display, gc, 3, LineSolid, CapButt, JoinMiter);
    XDrawLine(display, mask, gc, 0, height - 2, width, height - 2);
    XFreeGC(display, gc);
    KVReleaseFont(font);
    XImage *shape = XGetImage(display, mask, 0, 0, (unsigned)width, (unsigned)height, 1, XYPixmap);
    XFreePixmap(display, mask);
    if (!shape) {
        snprintf(RErrorText, RERRORTEXT_SIZE, "could not read the title mask");
        return nullptr;
    }

    RColor from = {0, 0, 0, 0xff}, to = {0x80, 0x80, 0x80, 0xff};
    RImage *gradient =
        RRenderGradient((unsigned)width, (unsigned)height, &from, &to, RVerticalGradient);
    RImage *image = gradient ? RCreateImage((unsigned)width, (unsigned)height, 1) : nullptr;
    KVPixmap *pixmap = nullptr;
    if (image) {
        size_t i = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++, i++) {
                image->data[0][i] = gradient->data[0][i];
                image->data[1][i] = gradient->data[1][i];
                image->data[2][i] = gradient->data[2][i];
                image->data[3][i] = XGetPixel(shape, x, y) ? 0xff : 0;
            }
        pixmap = KVCreatePixmapFromRImage(screen, image, 127);
    }
    XDestroyImage(shape);
    if (image)
        RDestroyImage(image);
    if (gradient)
        RDestroyImage(gradient);
    return pixmap;
}

} // namespace

void wShowInfoPanel(ManagedScreen *scr)
{
    KVScreen *screen = toolkitScreen(scr);
    if (!screen || showAgain(infoPanel))
        return;
    KVWindow *win = KVCreateWindow(screen, "info");
    if (!win)
        return;
    infoPanel.win = win;
    KVResizeWidget(win, 382, 230);

    if (KVPixmap *icon = KVGetApplicationIconImage(screen)) {
        /* The window's own icon is the program's, as its hints say. */
        win->miniImage = KVRetainPixmap(icon);
        KVLabel *image = panelLabel(win, 30, 20, 64, 64, nullptr, KVTACenter);
        KVSetLabelImagePosition(image, KVIPImageOnly);
        KVSetLabelImage(image, icon);
    }

    KVLabel *title = panelLabel(win, 120, 30, 200, 30, nullptr, KVTACenter);
    if (KVPixmap *picture = renderTitle(screen, "    Corvane    ")) {
        KVSetLabelImagePosition(title, KVIPImageOnly);
        KVSetLabelImage(title, picture);
        KVReleasePixmap(picture);
    } else {
        wwarning(_("error doing image processing:%s"), RErrorText);
        KVSetLabelText(title, "Corvane");
        setLabelFont(title, KVBoldSystemFontOfSize(screen, 24));
    }

    KVLabel *kind = panelLabel(win, 120, 60, 200, 24, _("X11 Window Manager"), KVTACenter);
    setLabelFont(kind, KVBoldSystemFontOfSize(screen, 18));

    char version[64];
    snprintf(version, sizeof version, _("Version %s"), "0.19.3");
    panelLabel(win, 190, 95, 150, 16, version, KVTARight);

    KVLabel *notice = panelLabel(win, 15, 185, 340, 40,
                                 _("Corvane is free software under the GNU General Public\n"
                                   "License, version 2 or later. It comes with no warranty."),
                                 KVTALeft);
    setLabelFont(notice,
                 KVCreateFontSet(screen, "-*-helvetica-medium-r-normal-*-10-*-*-*-*-*-*-*"));

    openModeless(infoPanel, scr, _("Info"), 382, 230);
}

void wShowLegalPanel(ManagedScreen *scr)
{
    KVScreen *screen = toolkitScreen(scr);
    if (!screen || showAgain(legalPanel))
        return;
    KVWindow *win = KVCreateWindow(screen, "legal");
    if (!win)
        return;
    legalPanel.win = win;
    KVResizeWidget(win, 420, 250);
    panelLabel(win, 10, 10, 400, 230,
               _("Corvane is free software. You may share it and change it under the "
                 "terms of the GNU General Public License, version 2 or (at your option) "
                 "any later version, as the Free Software Foundation publishes it.\n\n"
                 "Corvane comes with NO WARRANTY, as far as the law allows: not even the "
                 "implied warranty that it is fit for sale or for any particular purpose. "
                 "The licence gives the details.\n\n"
                 "The full text of the licence is in the file COPYING that comes with "
                 "Corvane's sources."),
               KVTALeft);
    openModeless(legalPanel, scr, _("Legal"), 420, 250);
}

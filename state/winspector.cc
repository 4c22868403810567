/* The window inspector: its panel of five pages, the list of open panels,
 * applying the boxes to the running window, reading them again from the
 * window attributes database and saving them into its domain file. */
#include "state/winspector.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/stacking.h"
#include "client/window.h"
#include "config/defaults.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/screen.h"
#include "icons/icons.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "platform/proplist/proplist.h"
#include "raster/lumra.h"
#include "state/wdefaults.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

namespace {

// The same two sizes are given to the toolkit window, to the plain X window that holds it and to
// the managed client, so the three have to agree. The widget positions in buildWidgets are fixed
// numbers laid out for this area: the buttons at y 310 with height 28 end at 338 of 350.
constexpr int kPanelWidth = 270;
constexpr int kPanelHeight = 350;

/* flags */
constexpr unsigned kDestroyed = 0x1;
// Set for as long as the icon chooser called by browseClicked is running. While it is set the
// panel's memory must stay valid, because that handler still holds the pointer and reads the flags
// when the chooser returns.
constexpr unsigned kChoosingIcon = 0x2;

/* One check box: its text, the attribute it shows and the key Save
 * writes. */
struct BoxSpec {
    // Marked for translation at the point of use with _(), while key goes into the attributes file
    // as it stands. Changing a text is harmless; changing a key makes entries already saved under
    // the old one lose their meaning.
    const char *text;
    uint32_t bit;
    const char *key;
};

// The order here is the order on the page and also the index into attribute_boxes and
// keys.attribute. Moving a row means changing the index constants below as well.
const BoxSpec kAttributeBoxes[] = {
    {"Disable titlebar", WATTR_NO_TITLEBAR, "NoTitlebar"},
    {"Disable resizebar", WATTR_NO_RESIZEBAR, "NoResizebar"},
    {"Disable close button", WATTR_NO_CLOSE_BUTTON, "NoCloseButton"},
    {"Disable miniaturize button", WATTR_NO_MINIATURIZE_BUTTON, "NoMiniaturizeButton"},
    {"Keep on top", WATTR_FLOATING, "KeepOnTop"},
    {"Omnipresent", WATTR_OMNIPRESENT, "Omnipresent"},
    {"Start Miniaturized", WATTR_START_MINIATURIZED, "StartMiniaturized"},
    {"Skip window list", WATTR_SKIP_WINDOW_LIST, "SkipWindowList"},
};
// Must match the number of rows above. The table takes its own size from its rows, so a row added
// without raising this count compiles but gets no box, no key and no place in the loops.
constexpr int kAttributeCount = 8;
// Index of "Keep on top" in the table, counted from 0. Apply and Revert treat this box apart,
// since a change has to restack the frame besides setting a bit.
constexpr int kFloatingBox = 4;
// Index of "Skip window list". It is handled apart because a change must also add the window to
// the window list or take it out.
constexpr int kSkipListBox = 7;

// Follows the same rules as the attribute table. The seven boxes stand 20 apart from y 20, so the
// last ends at 160, just where the explaining label begins; another row would run into that label.
const BoxSpec kAdvancedBoxes[] = {
    {"Ignore HideOthers", WATTR_NO_HIDE_OTHERS, "NoHideOthers"},
    {"Don't bind keyboard shortcuts", WATTR_NO_KEY_BINDINGS, "NoKeyBindings"},
    {"Don't bind mouse clicks", WATTR_NO_MOUSE_BINDINGS, "NoMouseBindings"},
    {"Keep inside screen", WATTR_DONT_MOVE_OFF, "KeepInsideScreen"},
    {"Don't let it take focus", WATTR_NO_FOCUSABLE, "Unfocusable"},
    {"Don't Save Session", WATTR_DONT_SAVE_SESSION, "DontSaveSession"},
    {"Emulate Application Icon", WATTR_EMULATE_APPICON, "EmulateAppIcon"},
};
constexpr int kAdvancedCount = 7;
// Index of "Emulate Application Icon", needed because buildWidgets enables or disables this box
// according to whether the window has a main window.
constexpr int kEmulateBox = 6;

const BoxSpec kUserIconBox = {"Ignore client supplied icon", WATTR_ALWAYS_USER_ICON,
                              "AlwaysUserIcon"};

const BoxSpec kApplicationBoxes[] = {
    {"Start Hidden", WATTR_START_HIDDEN, "StartHidden"},
    {"No application icon", WATTR_NO_APPICON, "NoAppIcon"},
};
constexpr int kApplicationCount = 2;
// Index of "No application icon", which is disabled while the window emulates one.
constexpr int kNoAppIconBox = 1;

// The position of a title is the page number that the pop-up button reports and showPage expects,
// so this order and the rows of frames in showPage belong together.
const char *const kPageTitles[] = {"Window Specification", "Window Attributes", "Advanced Options",
                                   "Icon and Initial Workspace", "Application Specific"};
constexpr int kPageCount = 5;

// One open inspector. It is reachable from panelList and from the inspector field of the window
// shown, and both links are cut before it is freed. Widgets that do not apply to the window stay
// null, which relies on the panel being created zeroed and on the users of those fields checking
// them.
struct InspectorPanel {
    InspectorPanel *next;
    // Null while the panel is being built and again after it was unmanaged, so code reaching a
    // panel through the list has to check it.
    ClientWindow *frame;     /* the panel's own internal window */
    ClientWindow *inspected; /* the window shown */
    KVWindow *window;
    // A plain X window between the frame and the toolkit window. This is the one handed to
    // wManageInternalWindow as the client, and the panel destroys it itself in freePanel.
    Window parent;

    KVButton *revert_button, *apply_button, *save_button;
    KVPopUpButton *page_popup;

    KVFrame *spec_frame;
    // A radio exists when the name it stands for exists: both_radio needs instance and class, the
    // next two need one each, and defaults_radio is made for every window. They are therefore read
    // through selected(), which takes null as not selected.
    KVButton *instance_radio, *class_radio, *both_radio, *defaults_radio;
    KVLabel *spec_label;

    KVFrame *attributes_frame;
    KVButton *attribute_boxes[kAttributeCount];

    KVFrame *advanced_frame;
    KVButton *advanced_boxes[kAdvancedCount];
    KVLabel *advanced_label;

    KVFrame *icon_frame;
    KVLabel *icon_preview, *file_label;
    KVTextField *file_field;
    KVButton *user_icon_box, *update_button, *browse_button;
    // The panel's own reference to the image in icon_preview, released when another image replaces
    // it or the panel is freed.
    KVPixmap *preview_image;

    KVFrame *workspace_frame;
    KVButton *nowhere_radio, *workspace_radio;
    KVTextField *workspace_field;

    // Null when the window has no main window. The handlers use this as the sign that
    // application_boxes were made.
    KVFrame *application_frame;
    KVButton *application_boxes[kApplicationCount];

    unsigned flags;
};

// Open panels, the newest first. A panel is linked before its widgets are built and unlinked at
// the start of closing, so being in this list is the test for a pointer that may be stale.
InspectorPanel *panelList;

/* The key and value strings, made at the first opening and kept. */
struct Keys {
    // any is the "*" entry that holds the defaults for all windows. empty and no are the values
    // assumed when that entry says nothing about a key.
    proplist_t icon, start_workspace, any, empty, yes, no;
    proplist_t attribute[kAttributeCount], advanced[kAdvancedCount], user_icon,
        application[kApplicationCount];
};
Keys keys;
bool keysMade;

// Called before the first panel exists, so the Save handler can count on the strings being there.
// Later calls return at once, and the strings are shared by all panels.
void makeKeys()
{
    if (keysMade)
        return;
    keysMade = true;
    keys.icon = PLMakeString("Icon");
    keys.start_workspace = PLMakeString("StartWorkspace");
    keys.any = PLMakeString("*");
    keys.empty = PLMakeString("");
    keys.yes = PLMakeString("Yes");
    keys.no = PLMakeString("No");
    for (int i = 0; i < kAttributeCount; i++)
        keys.attribute[i] = PLMakeString(kAttributeBoxes[i].key);
    for (int i = 0; i < kAdvancedCount; i++)
        keys.advanced[i] = PLMakeString(kAdvancedBoxes[i].key);
    keys.user_icon = PLMakeString(kUserIconBox.key);
    for (int i = 0; i < kApplicationCount; i++)
        keys.application[i] = PLMakeString(kApplicationBoxes[i].key);
}

/* A translated text with its %s holes filled, of any length. */
std::string formatText(const char *format, const char *a, const char *b = "")
{
    // With no buffer snprintf just reports the length needed, without the terminator. "Inspecting
    // %s.%s" with "xterm" and "XTerm" gives 12 + 5 + 1 + 5 = 23, so 24 characters are reserved and
    // the result is cut back to 23. A format with a single %s ignores the second argument.
    int length = snprintf(nullptr, 0, format, a, b);
    if (length < 0)
        return format;
    std::string text((size_t)length + 1, '\0');
    snprintf(&text[0], text.size(), format, a, b);
    text.resize((size_t)length);
    return text;
}

// Null counts as not selected, which lets callers ask about radios and boxes that were not built
// for this window.
bool selected(KVButton *button)
{
    return button && KVGetButtonSelected(button);
}

// Compares addresses without reading through the pointer it was given, so it may be called with a
// panel that has been freed in the meantime.
bool isLinked(InspectorPanel *panel)
{
    for (InspectorPanel *p = panelList; p; p = p->next)
        if (p == panel)
            return true;
    return false;
}

void unlink(InspectorPanel *panel)
{
    // Walks the links rather than the panels, so removing the first panel changes panelList itself
    // and needs no special case. A panel that is not in the list leaves the list unchanged.
    for (InspectorPanel **p = &panelList; *p; p = &(*p)->next)
        if (*p == panel) {
            *p = panel->next;
            break;
        }
    panel->next = nullptr;
}

/* The application the boxes of the application page stand for: its
 * record keeps the attributes of its main window, which the leader window
 * has whether it is managed or not. */
Application *applicationOf(ClientWindow *wwin)
{
    return wwin->main_window == None ? nullptr : wAppLookup(wwin->main_window);
}

// Returns a reference so that callers can set and clear bits in the record in place. The
// application must not be null.
uint32_t &applicationFlags(Application *app)
{
    return app->main_window_desc.window_flags;
}

bool isOwnMainWindow(ClientWindow *wwin)
{
    return wwin->main_window == wwin->client_win;
}

// A window that is transient for the root window is not counted here, since the root is no
// particular other window.
bool isTransientOfAnother(ClientWindow *wwin)
{
    return wwin->transient_for != None && wwin->transient_for != wwin->screen->root_win;
}

/* ---- widgets ---- */

KVButton *makeButton(KVWidget *parent, int type, const char *text, int x, int y, int width,
                     int height)
{
    KVButton *button = KVCreateButton(parent, type);
    KVResizeWidget(button, (unsigned)width, (unsigned)height);
    KVMoveWidget(button, x, y);
    if (text)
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

KVLabel *makeLabel(KVWidget *parent, const char *text, int x, int y, int width, int height)
{
    KVLabel *label = KVCreateLabel(parent);
    KVResizeWidget(label, (unsigned)width, (unsigned)height);
    KVMoveWidget(label, x, y);
    if (text)
        KVSetLabelText(label, text);
    return label;
}

// The first radio that exists becomes the leader and later ones are joined to it. This is needed
// because the radios for both names and for the instance may be missing, so no fixed one can lead
// the group.
void groupRadio(KVButton **first, KVButton *radio)
{
    if (!radio)
        return;
    if (*first)
        KVGroupButtons(*first, radio);
    else
        *first = radio;
}

/* ---- pages ---- */

void showPage(InspectorPanel *panel, int page)
{
    // Pages 0 and 3 consist of two widgets, the others of one. The application frame may be null,
    // and the loops skip null entries.
    KVWidget *frames[kPageCount][2] = {
        {panel->spec_frame, panel->spec_label}, {panel->attributes_frame, nullptr},
        {panel->advanced_frame, nullptr},       {panel->icon_frame, panel->workspace_frame},
        {panel->application_frame, nullptr},
    };
    // An index outside the table is dropped before anything is mapped or unmapped, so the page
    // shown stays as it was.
    if (page < 0 || page >= kPageCount)
        return;
    for (KVWidget *frame : frames[page])
        if (frame)
            KVMapWidget(frame);
    for (int i = 0; i < kPageCount; i++)
        if (i != page)
            for (KVWidget *frame : frames[i])
                if (frame)
                    KVUnmapWidget(frame);
}

void pageChosen(void *self, void *clientData)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(clientData);
    showPage(panel, KVGetPopUpButtonSelectedItem(static_cast<KVPopUpButton *>(self)));
}

/* ---- the icon ---- */

void setPreview(InspectorPanel *panel, KVPixmap *image)
{
    // The label gets the new image before the panel lets go of the old one, so the old image is no
    // longer on show when its reference is dropped. The panel takes over the caller's reference to
    // image; null clears the preview.
    KVSetLabelImage(panel->icon_preview, image);
    if (panel->preview_image)
        KVReleasePixmap(panel->preview_image);
    panel->preview_image = image;
}

/* Shows the icon of the field (from_field) or the one the database gives
 * exactly this window; false when a file named could not be shown. */
bool refreshIcon(InspectorPanel *panel, bool from_field)
{
    // KVGetTextFieldText hands over a string to be freed, and the configured name is copied with
    // wstrdup, so from here on file belongs to this function on both paths. An empty name is
    // turned into null, and no name at all counts as success with an empty preview.
    ClientWindow *wwin = panel->inspected;
    ManagedScreen *scr = wwin->screen;
    char *file = nullptr;
    if (from_field) {
        file = KVGetTextFieldText(panel->file_field);
        if (file && !file[0]) {
            free(file);
            file = nullptr;
        }
    } else {
        const char *configured = wDefaultGetIconFile(scr, wwin->wm_instance, wwin->wm_class, true);
        file = configured && configured[0] ? wstrdup(configured) : nullptr;
        // Done before the file is looked up, so the field shows the configured name even when the
        // image cannot be found or read. A null name clears the field.
        KVSetTextFieldText(panel->file_field, file);
    }
    if (!file) {
        setPreview(panel, nullptr);
        return true;
    }
    // The name is searched along the icon path of the preferences. When this or the loading below
    // fails, the function returns before setPreview, so the image shown earlier stays.
    char *path = wfindfileinarray(wPreferences.icon_path, file);
    if (!path) {
        std::string text =
            formatText(_("Could not find icon \"%s\" specified for this window"), file);
        wMessagePanel(scr, _("Error"), text.c_str(), WMP_ERROR);
        free(file);
        return false;
    }
    KVPixmap *image = KVCreatePixmapFromFile(scr->wmscreen, path);
    free(path);
    if (!image) {
        std::string text =
            formatText(_("Could not open specified icon \"%s\":%s"), file, RErrorText);
        wMessagePanel(scr, _("Error"), text.c_str(), WMP_ERROR);
        free(file);
        return false;
    }
    free(file);
    setPreview(panel, image);
    return true;
}

void updateClicked(void *, void *clientData)
{
    refreshIcon(static_cast<InspectorPanel *>(clientData), true);
}

void fieldEndedEditing(void *observer, KVNotification *notification)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(observer);
    if (KVGetNotificationObject(notification) != panel->file_field)
        return;
    // Leaving the field by another way than the Return key does not load the image. The text is
    // still used, since Apply and Save read the field again themselves.
    if ((intptr_t)KVGetNotificationClientData(notification) == KVReturnTextMovement)
        refreshIcon(panel, true);
}

// Expects a panel that is already out of the list and no longer an observer, because neither link
// is cut here. It copes with a window that was destroyed earlier and with a parent that was not
// created yet.
void freePanel(InspectorPanel *panel)
{
    // The toolkit window goes before its X parent. Destroying the parent first would take the
    // child window along on the server while the toolkit still counted on it.
    if (panel->window)
        KVDestroyWidget(panel->window);
    panel->window = nullptr;
    if (panel->preview_image)
        KVReleasePixmap(panel->preview_image);
    if (panel->parent != None)
        XDestroyWindow(dpy, panel->parent);
    wdelete(panel);
}

void browseClicked(void *, void *clientData)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(clientData);
    // Events are handled while the chooser is open, so this panel can be closed before the call
    // returns. The flag tells the closing code to leave the memory alone, and the disabled button
    // keeps a second chooser from being started here.
    panel->flags |= kChoosingIcon;
    KVSetButtonEnabled(panel->browse_button, false);
    char *file = nullptr;
    int chosen = wIconChooserPanel(panel->inspected->screen, &file);
    panel->flags &= ~kChoosingIcon;
    // Tested before anything else in the panel is used: after a close the inspected window may be
    // gone and the widgets destroyed. The closing code has left the freeing to this point.
    if (panel->flags & kDestroyed) {
        /* The window went while the chooser ran: the choice goes with it. */
        free(file);
        freePanel(panel);
        return;
    }
    if (chosen && file) {
        KVSetTextFieldText(panel->file_field, file);
        refreshIcon(panel, true);
    }
    free(file);
    KVSetButtonEnabled(panel->browse_button, true);
}

/* ---- showing the database's view ---- */

void showStartWorkspace(InspectorPanel *panel)
{
    ClientWindow *wwin = panel->inspected;
    ManagedScreen *scr = wwin->screen;
    int workspace = wDefaultGetStartWorkspace(scr, wwin->wm_instance, wwin->wm_class);
    // The number from the database is checked against the workspaces that exist now, so a saved
    // workspace that has since been removed shows as "Nowhere in particular".
    if (workspace >= 0 && workspace < scr->workspace_count && scr->workspaces &&
        scr->workspaces[workspace]) {
        KVPerformButtonClick(panel->workspace_radio);
        KVSetTextFieldText(panel->workspace_field, scr->workspaces[workspace]->name);
    } else {
        // The text field keeps what it held. That does no harm, because Save reads it when
        // workspace_radio is selected and not otherwise.
        KVPerformButtonClick(panel->nowhere_radio);
    }
}

/* ---- apply ---- */

void setBit(ClientWindow *wwin, uint32_t bit, bool on)
{
    if (on)
        wwin->window_flags |= bit;
    else
        wwin->window_flags &= ~bit;
}

void changeLevel(ClientWindow *wwin, bool floating)
{
    setBit(wwin, WATTR_FLOATING, floating);
    // Level 3 is used for a floating window and 0 for an ordinary one. A window without a frame
    // gets the bit alone.
    if (wwin->frame)
        wChangeStackingLevel(wwin->frame->core, floating ? 3 : 0);
}

// The bit is set before the list is told, so whatever reads the window during the update finds the
// new state.
void changeSkipList(ClientWindow *wwin, bool skip)
{
    setBit(wwin, WATTR_SKIP_WINDOW_LIST, skip);
    wWindowListUpdate(wwin->screen, wwin, skip ? WLIST_REMOVED : WLIST_ADDED);
}

/* The two application boxes go to the application's main window record,
 * which its icon follows at once. */
void applyApplication(InspectorPanel *panel, Application *app)
{
    // The inspected window may be any window of the application, while the bits go to the shared
    // record. Another window of the same application therefore shows them when it is inspected
    // later.
    ClientWindow *wwin = panel->inspected;
    for (int i = 0; i < kApplicationCount; i++) {
        if (selected(panel->application_boxes[i]))
            applicationFlags(app) |= kApplicationBoxes[i].bit;
        else
            applicationFlags(app) &= ~kApplicationBoxes[i].bit;
    }
    if (applicationFlags(app) & WATTR_NO_APPICON)
        wAppRemoveIcon(app);
    else
        wAppMakeIcon(app, wwin);
    // The image is taken from the field when the inspected window is itself the main window; for
    // other windows the icon file concerns their own miniwindow. app_icon is tested after the
    // calls above because they may have removed or made it.
    if (app->app_icon && app->main_window == wwin->client_win && app->app_icon->icon) {
        char *file = KVGetTextFieldText(panel->file_field);
        // An empty field is passed on as null, meaning no file, rather than as a file with an
        // empty name.
        if (file && !file[0]) {
            free(file);
            file = nullptr;
        }
        wIconSetImageFile(app->app_icon->icon, file);
        free(file);
        wAppIconRepaint(app->app_icon);
    }
}

// Save calls this too, before writing, so the window and the stored entry come from the same state
// of the boxes.
void applyClicked(void *, void *clientData)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(clientData);
    ClientWindow *wwin = panel->inspected;
    // The result is not used: a bad icon name brings up a message, yet the other settings are
    // still applied.
    refreshIcon(panel, true);

    // The old states are kept before the loops overwrite the bits. The steps below compare against
    // them and act on a change, so that pressing Apply twice does not redo the grabs or move the
    // window to another workspace.
    bool wasOmnipresent = WATTR(wwin, WATTR_OMNIPRESENT);
    bool hadNoKeys = WATTR(wwin, WATTR_NO_KEY_BINDINGS);
    bool hadNoMouse = WATTR(wwin, WATTR_NO_MOUSE_BINDINGS);
    // The two skipped boxes keep their old bits for now, because the comparisons further down need
    // them. changeLevel and changeSkipList then set bit and effect together.
    for (int i = 0; i < kAttributeCount; i++)
        if (i != kFloatingBox && i != kSkipListBox)
            setBit(wwin, kAttributeBoxes[i].bit, selected(panel->attribute_boxes[i]));
    for (int i = 0; i < kAdvancedCount; i++)
        setBit(wwin, kAdvancedBoxes[i].bit, selected(panel->advanced_boxes[i]));
    setBit(wwin, kUserIconBox.bit, selected(panel->user_icon_box));

    // The titlebar bit already has its new value here. A shaded window that is losing its titlebar
    // is opened first, as it would otherwise be left with neither contents nor a bar to show.
    if ((wwin->flags & WFLAG_SHADED) && WATTR(wwin, WATTR_NO_TITLEBAR))
        wUnshadeWindow(wwin);
    // Not a choice of its own on the panel: shading needs a titlebar, so this bit follows that box
    // in both directions.
    setBit(wwin, WATTR_NO_SHADEABLE, WATTR(wwin, WATTR_NO_TITLEBAR));

    bool floating = selected(panel->attribute_boxes[kFloatingBox]);
    if (floating != WATTR(wwin, WATTR_FLOATING))
        changeLevel(wwin, floating);
    bool skip = selected(panel->attribute_boxes[kSkipListBox]);
    if (skip != WATTR(wwin, WATTR_SKIP_WINDOW_LIST))
        changeSkipList(wwin, skip);

    if (hadNoKeys != WATTR(wwin, WATTR_NO_KEY_BINDINGS) && wwin->frame) {
        // The grabs are held on the frame window. AnyKey with AnyModifier drops all of them in one
        // call, after which the keys reach the application.
        if (WATTR(wwin, WATTR_NO_KEY_BINDINGS))
            XUngrabKey(dpy, AnyKey, AnyModifier, wwin->frame->core->window);
        else
            wWindowGrabShortcutKeys(wwin);
    }
    if (hadNoMouse != WATTR(wwin, WATTR_NO_MOUSE_BINDINGS))
        wWindowGrabButtons(wwin, wwin->flags & WFLAG_FOCUSED);

    /* An omnipresent window stays on the workspace shown when it stops
     * being one. */
    if (wasOmnipresent != WATTR(wwin, WATTR_OMNIPRESENT)) {
        if (!WATTR(wwin, WATTR_OMNIPRESENT) && wwin->frame)
            wwin->frame->workspace = (int16_t)wwin->screen->current_workspace;
        wWindowListUpdate(wwin->screen, wwin, WLIST_WORKSPACE_CHANGED);
    }

    /* A window that may not take the focus gives it up. */
    if (WATTR(wwin, WATTR_NO_FOCUSABLE) && (wwin->flags & WFLAG_FOCUSED))
        wSetFocusTo(wwin->screen, nullptr);

    if (wwin->frame) {
        // Set before the update of the frame parts, so that the textures are drawn again along
        // with the changed titlebar, resizebar and buttons.
        wwin->frame->flags2.repaint_textures = 1;
        wWindowUpdateFrameParts(wwin);
    }
    wWindowListUpdate(wwin->screen, wwin, WLIST_STATE_CHANGED);

    // Both tests are needed: the page may exist without an application record, and a record may
    // turn up for a window whose page was not built.
    if (Application *app = applicationOf(wwin))
        if (panel->application_frame)
            applyApplication(panel, app);
    XFlush(dpy);
}

/* ---- revert ---- */

void revertClicked(void *, void *clientData)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(clientData);
    ClientWindow *wwin = panel->inspected;
    ManagedScreen *scr = wwin->screen;
    // With the defaults radio selected, or none at all, both names stay null and no particular
    // window or class is asked for.
    const char *instance = nullptr, *wclass = nullptr;
    if (selected(panel->instance_radio)) {
        instance = wwin->wm_instance;
    } else if (selected(panel->class_radio)) {
        wclass = wwin->wm_class;
    } else if (selected(panel->both_radio)) {
        instance = wwin->wm_instance;
        wclass = wwin->wm_class;
    }

    // Mask of the low 24 bits. These are cleared and filled again from the database, while the
    // upper 8 bits of the window's flags are carried over. With 0x81000005 the start value is
    // 0x81000000.
    const uint32_t all = (1u << 24) - 1;
    uint32_t flags = wwin->window_flags & ~all;
    wDefaultFillAttributes(scr, instance, wclass, &flags, true);
    // The database may ask for an emulated icon that this window cannot have: it is turned off
    // where no icon is wanted, for a transient of another window, and below where the application
    // exists and is not an emulated one.
    if ((flags & WATTR_NO_APPICON) || isTransientOfAnother(wwin))
        flags &= ~WATTR_EMULATE_APPICON;
    if (Application *app = applicationOf(wwin))
        if (!(app->flags & WAPP_EMULATED))
            flags &= ~WATTR_EMULATE_APPICON;
    // This depends on the client and not on the database: without the delete protocol, closing has
    // to mean killing. The bit is therefore worked out again after the fill.
    if (!(wwin->protocols & WPROTO_DELETE_WINDOW))
        flags |= WATTR_KILL_CLOSE;
    else
        flags &= ~WATTR_KILL_CLOSE;
    // Works in one direction. A window that cannot be miniaturized loses the button, but one
    // without the button may still be miniaturized by other means; the resizebar below is treated
    // alike.
    if (flags & WATTR_NO_MINIATURIZABLE)
        flags |= WATTR_NO_MINIATURIZE_BUTTON;
    if (flags & WATTR_NO_RESIZABLE)
        flags |= WATTR_NO_RESIZEBAR;
    if (flags & WATTR_NO_TITLEBAR)
        flags |= WATTR_NO_SHADEABLE;
    else
        flags &= ~WATTR_NO_SHADEABLE;
    /* Level and window list follow at once, as the boxes are set. */
    bool oldFloating = selected(panel->attribute_boxes[kFloatingBox]);
    bool oldSkip = selected(panel->attribute_boxes[kSkipListBox]);
    wwin->window_flags = flags;
    for (int i = 0; i < kAttributeCount; i++) {
        bool on = (flags & kAttributeBoxes[i].bit) != 0;
        if (i == kFloatingBox && oldFloating != on)
            changeLevel(wwin, on);
        if (i == kSkipListBox && oldSkip != on)
            changeSkipList(wwin, on);
        KVSetButtonSelected(panel->attribute_boxes[i], on);
    }
    for (int i = 0; i < kAdvancedCount; i++)
        KVSetButtonSelected(panel->advanced_boxes[i], (flags & kAdvancedBoxes[i].bit) != 0);
    if (panel->application_frame)
        if (Application *app = applicationOf(wwin))
            for (int i = 0; i < kApplicationCount; i++)
                KVSetButtonSelected(panel->application_boxes[i],
                                    (applicationFlags(app) & kApplicationBoxes[i].bit) != 0);
    KVSetButtonSelected(panel->user_icon_box, (flags & WATTR_ALWAYS_USER_ICON) != 0);
    showStartWorkspace(panel);
    XFlush(dpy);
}

/* ---- save ---- */

bool truthOf(proplist_t value)
{
    if (!value || !PLIsString(value))
        return false;
    const char *text = PLGetString(value);
    if (!text)
        return false;
    // The single letters are tried on strings of exactly one character. The check for a first
    // character matters, because strchr also finds the terminating zero and would report a match
    // for it.
    if (text[0] && !text[1]) {
        if (strchr("1TYty", text[0]))
            return true;
        if (strchr("0FNfn", text[0]))
            return false;
    }
    if (strcasecmp(text, "YES") == 0 || strcasecmp(text, "TRUE") == 0)
        return true;
    if (strcasecmp(text, "NO") == 0 || strcasecmp(text, "FALSE") == 0)
        return false;
    wwarning(_("can't convert \"%s\" to boolean"), text);
    return false;
}

/* Puts key = value into entry when it differs from the defaults entry of
 * dict (or, writing the defaults entry itself, from "No" and ""). */
void putValue(proplist_t dict, proplist_t entry, proplist_t key, proplist_t value, bool boolean,
              bool defaults_entry, bool *stored)
{
    proplist_t reference = nullptr;
    // If "*" has KeepOnTop = "Yes", a ticked box adds nothing and an unticked one stores "No" to
    // override it. If "*" lacks the key, "No" is assumed, so a ticked box stores "Yes" and an
    // unticked one nothing. The "*" entry itself must not be compared with its own old contents,
    // hence defaults_entry.
    if (!defaults_entry) {
        proplist_t any = PLGetDictionaryEntry(dict, keys.any);
        if (any && PLIsDictionary(any))
            reference = PLGetDictionaryEntry(any, key);
    }
    if (!reference)
        reference = boolean ? keys.no : keys.empty;
    bool differs = boolean ? truthOf(value) != truthOf(reference) : !PLIsEqual(value, reference);
    // stored is set to true here and is not cleared, so one flag can be passed through a whole
    // series of calls and tells at the end whether the entry holds anything.
    if (differs) {
        PLInsertDictionaryEntry(entry, key, value);
        *stored = true;
    }
}

void putBox(proplist_t dict, proplist_t entry, proplist_t key, KVButton *box, bool defaults_entry,
            bool *stored)
{
    putValue(dict, entry, key, selected(box) ? keys.yes : keys.no, true, defaults_entry, stored);
}

/* Replaces the entry under name: removed, then put back when it holds
 * something. */
void replaceEntry(proplist_t dict, const std::string &name, proplist_t entry, bool stored)
{
    proplist_t key = PLMakeString(name.c_str());
    PLRemoveDictionaryEntry(dict, key);
    if (stored)
        PLInsertDictionaryEntry(dict, key, entry);
    PLRelease(key);
}

/* The entry goes into the file's dictionary and into the loaded domain,
 * which the lookups read until the file is loaded again. */
void replaceEntryIn(proplist_t dict, proplist_t loaded, const std::string &name, proplist_t entry,
                    bool stored)
{
    replaceEntry(dict, name, entry, stored);
    if (loaded && loaded != dict && PLIsDictionary(loaded))
        replaceEntry(loaded, name, entry, stored);
}

/* Names and keys compare exactly while the entries are built. */
struct ExactKeys {
    ExactKeys() { PLSetStringCmpHook(nullptr); }
    ~ExactKeys() { PLSetStringCmpHook(wDefaultsStringEqual); }
};

void reportSaveFailure(ManagedScreen *scr, const char *path)
{
    wsyserror(_("could not save the window attributes into %s"), path);
    std::string text = formatText(_("Could not save the window attributes into %s."), path);
    wMessagePanel(scr, _("Error"), text.c_str(), WMP_ERROR);
}

// Works in this order: apply, choose the entry's name, check the icon, lock and read the file,
// build the entries, save, unlock. The returns before the lock leave the file untouched, though
// the window already has the new settings.
void saveClicked(void *self, void *clientData)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(clientData);
    ClientWindow *wwin = panel->inspected;
    ManagedScreen *scr = wwin->screen;
    applyClicked(self, clientData);

    std::string name;
    bool defaultsEntry = false;
    if (selected(panel->both_radio)) {
        // Each name can be used without a null test, because its radio exists only if buildWidgets
        // found that name.
        name = std::string(wwin->wm_instance) + "." + wwin->wm_class;
    } else if (selected(panel->instance_radio)) {
        name = wwin->wm_instance;
    } else if (selected(panel->class_radio)) {
        name = wwin->wm_class;
    } else if (selected(panel->defaults_radio)) {
        name = "*";
        defaultsEntry = true;
    } else {
        return;
    }

    DefaultsDomain *domain = scr->window_attributes_domain;
    if (!domain || !domain->path)
        return;
    // An icon that cannot be shown stops the save, so that a broken file name is not written into
    // the database.
    if (!refreshIcon(panel, true))
        return;

    /* The file is read again under the writers' lock, so that what another
     * writer saved since the domain was loaded is kept; a file that cannot
     * be understood is left as it is. */
    int lock = wDefaultsLockDomainFile(domain->path);
    if (lock < 0)
        return;
    PLFileStatus status = PLFileRead;
    proplist_t dict = PLGetProplistWithPathStatus(domain->path, &status);
    if (dict && !PLIsDictionary(dict)) {
        PLRelease(dict);
        dict = nullptr;
        // A file holding something other than a dictionary must not pass for a missing one.
        // Setting the status to read makes the test below fail and leads to the message.
        status = PLFileRead;
    }
    if (!dict) {
        // errno is looked at right after the read, with no call in between that could change it. A
        // missing file is an ordinary first save; a failure such as denied permission is not,
        // since writing then could lose what the file holds.
        bool missing = status == PLFileOpenFailed && errno == ENOENT;
        if (!missing) {
            wwarning(_("the window attributes in %s cannot be read: not saved"), domain->path);
            wDefaultsUnlockDomainFile(lock);
            wMessagePanel(scr, _("Error"),
                          _("The window attributes file cannot be read; nothing was saved."),
                          WMP_ERROR);
            return;
        }
        // For a missing file the loaded settings are the start, so they are written out with the
        // new entry. PLRetain gives this function a reference of its own, which the release at the
        // end balances.
        dict = domain->dictionary && PLIsDictionary(domain->dictionary)
                   ? PLRetain(domain->dictionary)
                   : PLMakeDictionaryFromEntries(nullptr, nullptr);
    }

    bool saved;
    {
        // Covers the lookup of "*" in putValue, the replacements and the writing. The block ends
        // before a failure is reported, so the message panel runs with the normal comparison back
        // in place.
        ExactKeys exact;
        proplist_t entry = PLMakeDictionaryFromEntries(nullptr, nullptr);
        bool stored = false;
        char *icon = KVGetTextFieldText(panel->file_field);
        // An empty field writes no Icon key, which leaves the window with the icon given by the
        // defaults entry.
        if (icon && icon[0]) {
            proplist_t value = PLMakeString(icon);
            putValue(dict, entry, keys.icon, value, false, defaultsEntry, &stored);
            PLRelease(value);
        }
        free(icon);
        if (selected(panel->nowhere_radio)) {
            // The empty value is compared with the default like any other. It is stored when "*"
            // names a start workspace that this window should not follow, and left out when "*"
            // names none.
            putValue(dict, entry, keys.start_workspace, keys.empty, false, defaultsEntry, &stored);
        } else if (selected(panel->workspace_radio)) {
            char *text = KVGetTextFieldText(panel->workspace_field);
            if (text && text[0]) {
                proplist_t value = PLMakeString(text);
                putValue(dict, entry, keys.start_workspace, value, false, defaultsEntry, &stored);
                PLRelease(value);
            }
            free(text);
        }
        putBox(dict, entry, keys.user_icon, panel->user_icon_box, defaultsEntry, &stored);
        for (int i = 0; i < kAttributeCount; i++)
            putBox(dict, entry, keys.attribute[i], panel->attribute_boxes[i], defaultsEntry,
                   &stored);
        for (int i = 0; i < kAdvancedCount; i++)
            putBox(dict, entry, keys.advanced[i], panel->advanced_boxes[i], defaultsEntry, &stored);
        // For a main window the two application keys go into the entry just being built. For any
        // other window they would say nothing about the application there, so they get an entry
        // under the application's own name below.
        if (isOwnMainWindow(wwin) && panel->application_frame)
            for (int i = 0; i < kApplicationCount; i++)
                putBox(dict, entry, keys.application[i], panel->application_boxes[i], defaultsEntry,
                       &stored);
        replaceEntryIn(dict, domain->dictionary, name, entry, stored);
        PLRelease(entry);

        /* The application's own entry, for a window that is not its main
         * window. */
        Application *app = applicationOf(wwin);
        const char *appInstance = app ? app->main_window_desc.wm_instance : nullptr;
        const char *appClass = app ? app->main_window_desc.wm_class : nullptr;
        if (!isOwnMainWindow(wwin) && !defaultsEntry && panel->application_frame && appInstance &&
            appClass) {
            proplist_t appEntry = PLMakeDictionaryFromEntries(nullptr, nullptr);
            bool appStored = false;
            // The application's entry is replaced as a whole, so an icon it already has must be
            // looked up and put in again. Otherwise saving from a secondary window would drop it.
            const char *appIcon = wDefaultGetIconFile(scr, appInstance, appClass, false);
            if (appIcon && appIcon[0]) {
                proplist_t value = PLMakeString(appIcon);
                putValue(dict, appEntry, keys.icon, value, false, false, &appStored);
                PLRelease(value);
            }
            for (int i = 0; i < kApplicationCount; i++)
                putBox(dict, appEntry, keys.application[i], panel->application_boxes[i], false,
                       &appStored);
            // Named by instance and class whichever radio was chosen, because the radios speak of
            // the inspected window and not of its application.
            replaceEntryIn(dict, domain->dictionary, std::string(appInstance) + "." + appClass,
                           appEntry, appStored);
            PLRelease(appEntry);
        }

        // PLSave is given no path, so the dictionary has to carry it. One made or taken over
        // because the file was missing may not have it yet.
        proplist_t file = PLMakeString(domain->path);
        PLSetFilename(dict, file);
        PLRelease(file);
        saved = PLSave(dict, 1) != 0;
    }
    if (!saved)
        reportSaveFailure(scr, domain->path);
    wDefaultsUnlockDomainFile(lock);
    // The entries were already put into the loaded dictionary, so the one read from the file has
    // done its work. In the other case the reference passes to the domain and must not be released
    // here.
    if (domain->dictionary && PLIsDictionary(domain->dictionary)) {
        PLRelease(dict);
    } else {
        /* There was nothing loaded: what was written is the domain now. */
        if (domain->dictionary)
            PLRelease(domain->dictionary);
        domain->dictionary = dict;
    }
}

/* ---- building ---- */

void buildWidgets(InspectorPanel *panel)
{
    ClientWindow *wwin = panel->inspected;
    ManagedScreen *scr = wwin->screen;
    KVWindow *win = panel->window;

    panel->page_popup = KVCreatePopUpButton(win);
    KVResizeWidget(panel->page_popup, 220, 20);
    KVMoveWidget(panel->page_popup, 25, 15);
    for (const char *title : kPageTitles)
        KVAddPopUpButtonItem(panel->page_popup, _(title));
    KVSetPopUpButtonAction(panel->page_popup, pageChosen, panel);

    panel->save_button = makeButton(win, KVBTMomentaryPush, _("Save"), 15, 310, 73, 28);
    KVSetButtonAction(panel->save_button, saveClicked, panel);
    panel->apply_button = makeButton(win, KVBTMomentaryPush, _("Apply"), 98, 310, 73, 28);
    KVSetButtonAction(panel->apply_button, applyClicked, panel);
    panel->revert_button = makeButton(win, KVBTMomentaryPush, _("Revert"), 181, 310, 73, 28);
    KVSetButtonAction(panel->revert_button, revertClicked, panel);

    /* page 0 */
    panel->spec_frame = makeFrame(win, _("Window Specification"), 15, 65, 240, 105);
    const char *instance = wwin->wm_instance, *wclass = wwin->wm_class;
    KVButton *group = nullptr;
    // std::string may not be built from null, so the combined name is made when both parts are
    // there. The radios keep fixed places, and a missing name leaves a gap.
    if (instance && wclass) {
        std::string both = std::string(instance) + "." + wclass;
        panel->both_radio = makeButton(panel->spec_frame, KVBTRadio, both.c_str(), 10, 18, 220, 20);
        groupRadio(&group, panel->both_radio);
    }
    if (instance) {
        panel->instance_radio = makeButton(panel->spec_frame, KVBTRadio, instance, 10, 38, 220, 20);
        groupRadio(&group, panel->instance_radio);
    }
    if (wclass) {
        panel->class_radio = makeButton(panel->spec_frame, KVBTRadio, wclass, 10, 58, 220, 20);
        groupRadio(&group, panel->class_radio);
    }
    panel->defaults_radio =
        makeButton(panel->spec_frame, KVBTRadio, _("Defaults for all windows"), 10, 78, 220, 20);
    groupRadio(&group, panel->defaults_radio);
    // The most specific choice is preset. With one name missing nothing is preselected, and Save
    // then applies the boxes but writes nothing until a radio is picked.
    if (panel->both_radio)
        KVSetButtonSelected(panel->both_radio, true);
    panel->spec_label = makeLabel(
        win,
        _("The configuration will apply to all\nwindows that have their WM_CLASS property set to "
          "the above selected\nname, when saved."),
        15, 170, 240, 100);
    KVSetLabelWraps(panel->spec_label, true);

    /* page 1 */
    panel->attributes_frame = makeFrame(win, _("Attributes"), 15, 50, 240, 240);
    for (int i = 0; i < kAttributeCount; i++) {
        panel->attribute_boxes[i] =
            makeButton(panel->attributes_frame, KVBTSwitch, _(kAttributeBoxes[i].text), 10,
                       20 * (i + 1), 225, 20);
        KVSetButtonSelected(panel->attribute_boxes[i], WATTR(wwin, kAttributeBoxes[i].bit));
    }

    /* page 2 */
    panel->advanced_frame = makeFrame(win, _("Advanced"), 15, 50, 240, 240);
    for (int i = 0; i < kAdvancedCount; i++) {
        panel->advanced_boxes[i] = makeButton(panel->advanced_frame, KVBTSwitch,
                                              _(kAdvancedBoxes[i].text), 10, 20 * (i + 1), 225, 20);
        KVSetButtonSelected(panel->advanced_boxes[i], WATTR(wwin, kAdvancedBoxes[i].bit));
    }
    panel->advanced_label = makeLabel(panel->advanced_frame,
                                      _("Enable the \"Don't bind...\" options to allow the "
                                        "application to receive all mouse or keyboard events."),
                                      5, 160, 230, 60);
    KVSetLabelWraps(panel->advanced_label, true);

    /* page 3 */
    panel->icon_frame = makeFrame(win, _("Miniwindow Image"), 15, 50, 240, 170);
    panel->icon_preview = makeLabel(panel->icon_frame, nullptr, 154, 30, 64, 64);
    KVSetLabelImagePosition(panel->icon_preview, KVIPImageOnly);
    KVSetLabelRelief(panel->icon_preview, KVRSunken);
    panel->browse_button =
        makeButton(panel->icon_frame, KVBTMomentaryPush, _("Browse..."), 22, 30, 100, 26);
    KVSetButtonAction(panel->browse_button, browseClicked, panel);
    panel->update_button =
        makeButton(panel->icon_frame, KVBTMomentaryPush, _("Update"), 22, 65, 100, 26);
    KVSetButtonAction(panel->update_button, updateClicked, panel);
    KVSetButtonImage(panel->update_button, KVGetSystemPixmap(scr->wmscreen, KVSIReturnArrow));
    KVSetButtonAltImage(panel->update_button,
                        KVGetSystemPixmap(scr->wmscreen, KVSIHighlightedReturnArrow));
    KVSetButtonImagePosition(panel->update_button, KVIPImageRight);
    panel->file_label = makeLabel(panel->icon_frame, _("Icon file name:"), 20, 95, 200, 14);
    panel->file_field = KVCreateTextField(panel->icon_frame);
    KVResizeWidget(panel->file_field, 210, 20);
    KVMoveWidget(panel->file_field, 20, 115);
    KVSetTextFieldText(panel->file_field, nullptr);
    // Registers the panel itself as the observer. Every way of closing has to call
    // KVRemoveNotificationObserver before the memory is freed, or a later notification would reach
    // a dead pointer.
    KVAddNotificationObserver(fieldEndedEditing, panel, KVTextDidEndEditingNotification,
                              panel->file_field);
    panel->user_icon_box =
        makeButton(panel->icon_frame, KVBTSwitch, _(kUserIconBox.text), 20, 140, 210, 20);
    KVSetButtonSelected(panel->user_icon_box, WATTR(wwin, kUserIconBox.bit));

    panel->workspace_frame = makeFrame(win, _("Initial Workspace"), 15, 225, 240, 70);
    panel->nowhere_radio =
        makeButton(panel->workspace_frame, KVBTRadio, _("Nowhere in particular"), 10, 15, 220, 20);
    panel->workspace_radio = makeButton(panel->workspace_frame, KVBTRadio, nullptr, 10, 40, 25, 20);
    KVGroupButtons(panel->nowhere_radio, panel->workspace_radio);
    panel->workspace_field = KVCreateTextField(panel->workspace_frame);
    KVResizeWidget(panel->workspace_field, 195, 20);
    KVMoveWidget(panel->workspace_field, 30, 40);
    // Comes after both radios and the field, since it clicks one of them and may fill in the text.
    showStartWorkspace(panel);

    /* page 4 */
    if (wwin->main_window != None) {
        // May be null although the window names a main window. The boxes are then made unticked,
        // and Apply leaves the application part out.
        Application *app = applicationOf(wwin);
        panel->application_frame = makeFrame(win, _("Application Wide"), 15, 50, 240, 240);
        for (int i = 0; i < kApplicationCount; i++) {
            panel->application_boxes[i] =
                makeButton(panel->application_frame, KVBTSwitch, _(kApplicationBoxes[i].text), 10,
                           20 * (i + 1), 205, 20);
            KVSetButtonSelected(panel->application_boxes[i],
                                app && (applicationFlags(app) & kApplicationBoxes[i].bit));
        }
        bool emulating = WATTR(wwin, WATTR_EMULATE_APPICON);
        // The two boxes exclude each other: while the icon is emulated it cannot also be refused.
        // For a window with a main window the emulation can be switched off but not newly switched
        // on from a freshly opened panel.
        KVSetButtonEnabled(panel->application_boxes[kNoAppIconBox], !emulating);
        KVSetButtonEnabled(panel->advanced_boxes[kEmulateBox], emulating);
    } else {
        // Without a main window there is no application to set up, so page 4 cannot be chosen.
        // Emulation is offered here, except to a transient, which belongs to another window.
        KVSetButtonEnabled(panel->advanced_boxes[kEmulateBox], !isTransientOfAnother(wwin));
        KVSetPopUpButtonItemEnabled(panel->page_popup, 4, false);
    }
}

// Runs from the idle handler some time after the click, when the panel may have been closed by
// another way. The list is asked before the pointer is followed.
void closeLater(void *data)
{
    InspectorPanel *panel = static_cast<InspectorPanel *>(data);
    if (isLinked(panel) && panel->frame)
        wCloseInspector(nullptr, panel->frame, nullptr);
}

} // namespace

void wShowInspectorForWindow(ClientWindow *wwin)
{
    // One panel per window: the flag is set further down and cleared on closing. The frame is
    // required because the panel is placed by it.
    if (!wwin || !dpy || (wwin->flags3 & WFLAG3_HAS_INSPECTOR) || !wwin->frame)
        return;
    // Without either name there is nothing an entry for this window could be filed under.
    if (!wwin->wm_instance && !wwin->wm_class)
        return;
    ManagedScreen *scr = wwin->screen;
    if (!scr || !scr->wmscreen)
        return;
    makeKeys();

    InspectorPanel *panel = wnew<InspectorPanel>();
    panel->inspected = wwin;
    // Linked and marked before the window is managed, so calls made meanwhile see an inspector in
    // place. Its frame is still null then, which the lookup functions allow for.
    panel->next = panelList;
    panelList = panel;
    wwin->flags3 |= WFLAG3_HAS_INSPECTOR;
    wwin->inspector = panel;

    std::string title =
        formatText(_("Inspecting  %s.%s"), wwin->wm_instance ? wwin->wm_instance : "?",
                   wwin->wm_class ? wwin->wm_class : "?");

    panel->window = KVCreateWindow(scr->wmscreen, "windowInspector");
    KVResizeWidget(panel->window, kPanelWidth, kPanelHeight);
    KVSetWindowTitle(panel->window, title.c_str());
    buildWidgets(panel);

    KVRealizeWidget(panel->window);
    KVMapSubwidgets(panel->window);
    for (KVFrame *frame : {panel->spec_frame, panel->attributes_frame, panel->advanced_frame,
                           panel->icon_frame, panel->workspace_frame, panel->application_frame})
        if (frame)
            KVMapSubwidgets(frame);
    KVSetPopUpButtonSelectedItem(panel->page_popup, 0);
    showPage(panel, 0);

    // The toolkit window is put inside a window made here, which the window manager then treats as
    // a client like any other.
    panel->parent =
        XCreateSimpleWindow(dpy, scr->root_win, 0, 0, kPanelWidth, kPanelHeight, 0, 0, 0);
    XSelectInput(dpy, panel->parent, KeyPressMask | KeyReleaseMask);
    XReparentWindow(dpy, KVWidgetXID(panel->window), panel->parent, 0, 0);
    KVMapWidget(panel->window);
    // Set before the window is managed, so that the panel is known as belonging to the inspected
    // window from the start.
    XSetTransientForHint(dpy, panel->parent, wwin->client_win);

    int x = wwin->frame_x + wwin->frame->core->width / 2;
    int y = wwin->frame_y + 2 * wwin->frame->top_width;
    // On a screen 768 high a y of 500 would end at 850, so it becomes 388 and the panel ends at
    // 738. The 30 pixels beyond the panel's own 350 leave room below it for the frame.
    if (y + kPanelHeight > scr->scr_height)
        y = scr->scr_height - 380;

    panel->frame = wManageInternalWindow(scr, panel->parent, KVWidgetXID(panel->window),
                                         title.c_str(), x, y, kPanelWidth, kPanelHeight);
    if (!panel->frame) {
        // Takes back everything done so far, in the order closing uses: out of the list, the marks
        // on the window cleared, the observer removed, and only then the memory freed.
        unlink(panel);
        wwin->flags3 &= ~WFLAG3_HAS_INSPECTOR;
        wwin->inspector = nullptr;
        KVRemoveNotificationObserver(panel);
        freePanel(panel);
        return;
    }
    /* The selection of KeyPress survives the manage, which adds its own. */
    XWindowAttributes attributes;
    // XSelectInput replaces this client's whole mask. The current one is read and extended, since
    // selecting the key events alone would cancel what managing the window asked for.
    if (XGetWindowAttributes(dpy, panel->parent, &attributes))
        XSelectInput(dpy, panel->parent,
                     attributes.your_event_mask | KeyPressMask | KeyReleaseMask);
    ClientWindow *own = panel->frame;
    own->client_leader = KVWidgetXID(panel->window);
    // Cleared before the close button is shown, so the flags of the panel's window agree with the
    // button it gets.
    own->window_flags &= ~(WATTR_NO_CLOSABLE | WATTR_NO_CLOSE_BUTTON);
    FrameWindow *frame = own->frame;
    wFrameWindowChangeButtonImage(frame, WFF_RIGHT_BUTTON, wFrameCloseImageFor(own));
    wFrameWindowShowButton(frame, WFF_RIGHT_BUTTON);
    frame->on_click_right = wCloseInspector;
    frame->on_dblclick_right = wCloseInspector;
    XMapWindow(dpy, frame->core->window);
    own->flags |= WFLAG_MAPPED;

    // Shows the icon stored for this window. If it cannot be loaded the message appears and the
    // panel stays open with the name in its field.
    refreshIcon(panel, false);
    XFlush(dpy);
}

void wCloseInspector(CoreWindow *, void *child, XEvent *event)
{
    ClientWindow *own = static_cast<ClientWindow *>(child);
    InspectorPanel *panel = panelList;
    // Works from the managed window given by the frame's button. A window that belongs to no
    // linked panel, for example after a second click, is ignored.
    while (panel && panel->frame != own)
        panel = panel->next;
    if (!panel)
        return;
    // The event tells a click from a direct call. Callers in this code pass null to have the panel
    // closed before the call returns.
    if (event) {
        /* The frame is still in use by the handler that called: it goes
         * once that returned. */
        KVAddIdleHandler(closeLater, panel);
        return;
    }
    // The panel leaves the list and the window loses its marks before anything is torn down, so a
    // lookup made during the unmanaging does not find a half-closed panel.
    unlink(panel);
    ClientWindow *wwin = panel->inspected;
    wwin->flags3 &= ~WFLAG3_HAS_INSPECTOR;
    wwin->inspector = nullptr;

    KVRemoveNotificationObserver(panel);
    XUnmapWindow(dpy, panel->parent);
    // Moves the panel's window out of the frame first, so that it does not go down with the frame
    // and is still there for freePanel to destroy.
    XReparentWindow(dpy, panel->parent, wwin->screen->root_win, 0, 0);
    wUnmanageWindow(panel->frame, false, false);
    panel->frame = nullptr;

    panel->flags |= kDestroyed;
    // The widgets must outlast the chooser called from one of their buttons, so here the window is
    // hidden and not destroyed.
    if (panel->flags & kChoosingIcon) {
        /* The Browse handler frees the panel when the chooser returns. */
        KVUnmapWidget(panel->window);
        return;
    }
    freePanel(panel);
    XFlush(dpy);
}

// Closes at once and so leaves no panel pointing to wwin in the list. Windows without an
// inspector, and null, are accepted and ignored.
void wCloseInspectorOfWindow(ClientWindow *wwin)
{
    if (!wwin || !(wwin->flags3 & WFLAG3_HAS_INSPECTOR) || !wwin->inspector)
        return;
    InspectorPanel *panel = static_cast<InspectorPanel *>(wwin->inspector);
    if (isLinked(panel) && panel->frame)
        wCloseInspector(nullptr, panel->frame, nullptr);
}

void wCloseAllInspectors(void)
{
    // Takes the first panel off on each round, so the loop ends when the list is empty and does
    // not depend on a next pointer of a freed panel.
    while (InspectorPanel *panel = panelList) {
        panelList = panel->next;
        panel->next = nullptr;
        KVRemoveNotificationObserver(panel);
        if (panel->window)
            KVDestroyWidget(panel->window);
        // Cleared because freePanel would otherwise destroy the widget a second time, either below
        // or later from browseClicked.
        panel->window = nullptr;
        if (panel->frame)
            wUnmanageWindow(panel->frame, false, false);
        panel->frame = nullptr;
        panel->inspected->flags3 &= ~WFLAG3_HAS_INSPECTOR;
        panel->inspected->inspector = nullptr;
        panel->flags |= kDestroyed;
        // A panel whose chooser is still running stays allocated with kDestroyed set, and
        // browseClicked frees it afterwards.
        if (!(panel->flags & kChoosingIcon))
            freePanel(panel);
    }
}

// Unmaps the frame alone. The panel, its widgets and unsaved choices stay as they are, and
// wInspectorShow brings them back; both keep WFLAG_MAPPED in step with the frame.
void wInspectorHide(ClientWindow *wwin)
{
    ClientWindow *own = wInspectorPanelWindow(wwin);
    if (own && own->frame) {
        XUnmapWindow(dpy, own->frame->core->window);
        own->flags &= ~WFLAG_MAPPED;
    }
}

void wInspectorShow(ClientWindow *wwin)
{
    ClientWindow *own = wInspectorPanelWindow(wwin);
    if (own && own->frame) {
        XMapWindow(dpy, own->frame->core->window);
        own->flags |= WFLAG_MAPPED;
    }
}

// Null covers several cases: no inspector, a panel no longer linked, or one being opened whose
// window is not managed yet. Callers need a single test for all of them.
ClientWindow *wInspectorPanelWindow(ClientWindow *wwin)
{
    if (!wwin || !(wwin->flags3 & WFLAG3_HAS_INSPECTOR) || !wwin->inspector)
        return nullptr;
    InspectorPanel *panel = static_cast<InspectorPanel *>(wwin->inspector);
    return isLinked(panel) ? panel->frame : nullptr;
}

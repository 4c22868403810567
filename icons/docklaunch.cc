/* Launching docked applications: by the icon, at start, by a drop and from
 * the saved session; the windows that appear bound to the icons that
 * launched them, and the children that end before they do. */
#include "icons/dock.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <X11/Xutil.h>

#include "client/window.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/command.h"
#include "core/globals.h"
#include "core/startup.h"
#include "icons/application.h"
#include "icons/icon.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "state/session.h"
#include "state/wdefaults.h"
#include "toolkit/util/wutil.h"

namespace {

/* How long a buggy application's icon shows the stipple after its launch:
 * it is never bound to a window, so the flash is all the user sees. */
const int kBuggyFlashMs = 200;

/* Stand for the selection and the dropped data in a command until it has
 * been split: what other clients supply must end up inside one argument,
 * whatever blanks, quotes or backslashes it holds. */
const char kSelectionMark = '\x01';
const char kDropMark = '\x02';

/* ---- the docks of the screen ---- */

/* The dock, then every workspace's clip. */
std::vector<Dock *> screenDocks(ManagedScreen *scr)
{
    std::vector<Dock *> docks;
    if (!scr)
        return docks;
    if (scr->dock)
        docks.push_back(scr->dock);
    /* A screen record without workspaces has no clips either. */
    for (int i = 0; scr->workspaces && i < scr->workspace_count; i++)
        if (Dock *clip = wWorkspaceClip(scr, i))
            docks.push_back(clip);
    return docks;
}

bool dockHolds(Dock *dock, AppIcon *icon)
{
    if (!dock || !dock->icon_array)
        return false;
    for (int i = 0; i < dock->max_icons; i++)
        if (dock->icon_array[i] == icon)
            return true;
    return false;
}

/* Whether the icon still sits in one of the screen's docks: a timer or a
 * deferred panel may outlive it. */
bool iconAlive(ManagedScreen *scr, AppIcon *icon)
{
    for (Dock *dock : screenDocks(scr))
        if (dockHolds(dock, icon))
            return true;
    return false;
}

ManagedScreen *iconScreen(AppIcon *icon)
{
    if (icon->dock && icon->dock->screen)
        return icon->dock->screen;
    if (icon->icon && icon->icon->core)
        return icon->icon->core->screen;
    return wScreen;
}

void repaintIcon(AppIcon *icon)
{
    ManagedScreen *scr = iconScreen(icon);
    if (scr && icon == scr->clip_icon)
        wClipRepaint(icon);
    else
        wAppIconRepaint(icon);
}

/* A launch is over: the window showed up or the child ended. */
void finishLaunch(AppIcon *icon)
{
    icon->launching = 0;
    icon->relaunching = 0;
    repaintIcon(icon);
}

/* ---- the buggy application's flash ---- */

struct Flash {
    ManagedScreen *scr;
    AppIcon *icon;
};

void flashOver(void *data)
{
    Flash *flash = static_cast<Flash *>(data);
    if (iconAlive(flash->scr, flash->icon))
        repaintIcon(flash->icon);
    free(flash);
}

void flashStipple(AppIcon *icon)
{
    ManagedScreen *scr = iconScreen(icon);
    if (!scr || !icon->icon || !icon->icon->core || !dpy)
        return;
    XFillRectangle(dpy, icon->icon->core->window, scr->stipple_gc, 0, 0, wPreferences.icon_size,
                   wPreferences.icon_size);
    XFlush(dpy);
    Flash *flash = static_cast<Flash *>(wmalloc(sizeof(Flash)));
    flash->scr = scr;
    flash->icon = icon;
    KVAddTimerHandler(kBuggyFlashMs, flashOver, flash);
}

/* ---- turning a command into an argument vector ---- */

/* The dropped data as the text of one argument: a single item as it is,
 * several joined into one line. Null (reported) when there is none. */
char *readDropText(ManagedScreen *scr)
{
    int n;
    char **list = wGetDropItems(scr, &n);
    if (!list)
        return nullptr;
    char *text = n == 1 ? wstrdup(list[0]) : wJoinWords(list, n);
    XFreeStringList(list);
    return text;
}

void freeWords(char **argv, int argc)
{
    if (!argv)
        return;
    for (int i = 0; i < argc; i++)
        free(argv[i]);
    free(argv);
}

/* ---- the child ---- */

/* What the death handler of one launch keeps: the command as it was
 * launched, for the error panel, whatever became of the icon since. */
struct Launch {
    ManagedScreen *scr;
    char *command;
};

/* The error panel for a command the child could not execute, shown from
 * the event loop: the death handler runs while the dead children are being
 * taken, and a modal panel there would hold every other one back. */
void showExecFailure(void *data)
{
    Launch *launch = static_cast<Launch *>(data);
    char *text = wstrconcat(_("Could not execute command \""), launch->command);
    char *message = wstrconcat(text, "\"");
    wMessagePanel(launch->scr, _("Error"), message, WMP_ERROR);
    free(message);
    free(text);
    free(launch->command);
    free(launch);
}

void childEnded(pid_t pid, unsigned int status, void *data)
{
    Launch *launch = static_cast<Launch *>(data);
    /* The dispatcher forgets every dead child's launch before it calls the
     * handlers; this one does not count on it. */
    wDockForgetLaunch(pid);
    if (status == 111 && launch->scr) {
        KVAddIdleHandler(showExecFailure, launch);
        return;
    }
    free(launch->command);
    free(launch);
}

/* Runs text for the icon (the expansion, the words, the detached child)
 * with state as the start-up state of its first window (made when null;
 * consumed either way). The pid, or 0 when nothing was started. */
pid_t runCommand(AppIcon *icon, const char *text, SavedWindowState *state)
{
    ManagedScreen *scr = iconScreen(icon);
    char **argv = nullptr;
    int argc = 0;
    if (!wDockCommandWords(scr, text, &argv, &argc)) {
        free(state);
        return 0;
    }
    pid_t pid = wSpawnDetached(argv);
    if (pid <= 0) {
        freeWords(argv, argc);
        free(state);
        return 0;
    }
    if (!state) {
        state = wSavedStateCreate();
        if (icon->dock && icon->dock->type == WM_CLIP && scr)
            state->workspace = scr->current_workspace;
    }
    char *line = wJoinWords(argv, argc);
    wLaunchRecordAdd(icon->wm_instance, icon->wm_class, line, pid, state);
    free(line);
    freeWords(argv, argc);
    Launch *launch = static_cast<Launch *>(wmalloc(sizeof(Launch)));
    launch->scr = scr;
    launch->command = wstrdup(text);
    wAddDeathHandler(pid, childEnded, launch);
    return pid;
}

/* The running state before a launch, kept so that a failing second
 * instance does not mark the first one stopped; and whether the icon will
 * wait for a window. */
void startLaunch(AppIcon *icon)
{
    if (!icon->forced) {
        icon->relaunching = icon->running;
        icon->running = 1;
    }
    if (icon->wm_instance || icon->wm_class) {
        uint32_t attributes = 0;
        wDefaultFillAttributes(iconScreen(icon), icon->wm_instance, icon->wm_class, &attributes,
                               true);
        if ((attributes & WATTR_NO_APPICON) || icon->buggy_app)
            icon->running = 0;
        else
            icon->launching = 1;
    }
}

/* A launch that started nothing. */
void launchFailed(AppIcon *icon)
{
    icon->launching = 0;
    if (!icon->relaunching)
        icon->running = 0;
    icon->relaunching = 0;
}

/* Auto-launch's way, also the saved session's: the state names the
 * workspace. */
void launchWithState(AppIcon *icon, SavedWindowState *state)
{
    icon->drop_launch = 0;
    pid_t pid = runCommand(icon, icon->command, state);
    if (pid <= 0)
        return;
    icon->pid = pid;
    if (!icon->forced && !icon->buggy_app) {
        icon->launching = 1;
        repaintIcon(icon);
    }
}

bool sameName(const char *a, const char *b)
{
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

/* The docked icon whose window (or the client's icon window inside it)
 * received the drop. */
AppIcon *iconUnderDrop(Dock *dock, Window window)
{
    if (!dock || !dock->icon_array || window == None)
        return nullptr;
    for (int i = 0; i < dock->max_icons; i++) {
        AppIcon *icon = dock->icon_array[i];
        if (!icon || !icon->icon || !icon->icon->core)
            continue;
        if (icon->icon->core->window == window || icon->icon->icon_win == window)
            return icon;
    }
    return nullptr;
}

/* Binds the window to the first icon of the dock that waits for it (with
 * startingUp, also to one not running yet). True when the dock had it:
 * bound now, or bound before. */
bool bindIn(Dock *dock, Window window, const char *instance, const char *wclass, bool startingUp)
{
    for (int i = 0; i < dock->max_icons; i++) {
        AppIcon *icon = dock->icon_array[i];
        if (!icon)
            continue;
        if (icon->main_window == window)
            return true;
        if (!(icon->launching || (startingUp && !icon->running)))
            continue;
        if (!wDockIconMatches(icon, instance, wclass))
            continue;
        if (!icon->relaunching) {
            /* A window of no application is never bound: its icon is
             * forced from now on, launching without waiting. */
            if (!wAppLookup(window)) {
                icon->forced = 1;
                icon->running = 0;
            }
            if (!icon->forced)
                icon->main_window = window;
        }
        finishLaunch(icon);
        return true;
    }
    return false;
}

} // namespace

bool wDockCommandWords(ManagedScreen *scr, const char *text, char ***argv, int *argc)
{
    *argv = nullptr;
    *argc = 0;
    /* The same scan as the expansion's, so that only the sequences it
     * would expand are set aside. */
    std::string marked;
    int marks = 0;
    bool wantSelection = false, wantDrop = false, dropFirst = false;
    for (const char *p = text; *p; p++) {
        char c = *p;
        if (c == kSelectionMark || c == kDropMark)
            return false;
        if (c == '\\') {
            marked += c;
            if (!p[1])
                break;
            marked += *++p;
            continue;
        }
        if (c != '%' || !p[1]) {
            marked += c;
            continue;
        }
        char sequence = *++p;
        if (sequence == 's' || sequence == 'd') {
            if (sequence == 'd' && !wantSelection)
                dropFirst = true;
            (sequence == 's' ? wantSelection : wantDrop) = true;
            marked += sequence == 's' ? kSelectionMark : kDropMark;
            marks++;
            continue;
        }
        marked += '%';
        marked += sequence;
        if (sequence == 'a' && p[1] == '(') {
            /* The panel's title is copied as it stands, up to its ')'. */
            const char *q = p + 1;
            while (*q && *q != ')') {
                if (*q == '\\' && q[1])
                    marked += *q++;
                marked += *q++;
            }
            if (*q)
                marked += *q;
            p = *q ? q : q - 1;
        }
    }

    char *selection = nullptr, *dropped = nullptr;
    bool ok = true;
    for (int round = 0; round < 2 && ok; round++) {
        bool drop = (round == 0) == dropFirst;
        if (drop && wantDrop) {
            dropped = readDropText(scr);
            if (!dropped) {
                if (scr)
                    scr->flags |= SCREEN_DND_FAILED;
                ok = false;
            }
        } else if (!drop && wantSelection) {
            selection = wGetSelection(scr);
            ok = selection != nullptr;
        }
    }
    char *expanded = ok ? wExpandCommand(scr, marked.c_str()) : nullptr;
    if (expanded) {
        int found = 0;
        for (const char *p = expanded; *p; p++)
            if (*p == kSelectionMark || *p == kDropMark)
                found++;
        /* Typed arguments holding a mark byte would be taken for data. */
        if (found == marks)
            wSplitCommand(expanded, argv, argc);
    }
    if (*argv) {
        for (int i = 0; i < *argc; i++) {
            const char *word = (*argv)[i];
            if (!strchr(word, kSelectionMark) && !strchr(word, kDropMark))
                continue;
            std::string whole;
            for (const char *p = word; *p; p++) {
                if (*p == kSelectionMark)
                    whole += selection;
                else if (*p == kDropMark)
                    whole += dropped;
                else
                    whole += *p;
            }
            free((*argv)[i]);
            (*argv)[i] = wstrdup(whole.c_str());
        }
    }
    free(expanded);
    free(selection);
    free(dropped);
    if (*argv && *argc > 0)
        return true;
    freeWords(*argv, *argc);
    *argv = nullptr;
    *argc = 0;
    return false;
}

void wDockLaunch(AppIcon *icon)
{
    if (!icon || icon->launching || !icon->command)
        return;
    startLaunch(icon);
    icon->drop_launch = 0;
    ManagedScreen *scr = iconScreen(icon);
    if (scr && icon->dock)
        scr->last_dock = icon->dock;
    icon->pid = runCommand(icon, icon->command, nullptr);
    if (icon->pid > 0) {
        if (icon->buggy_app) {
            flashStipple(icon);
        } else {
            repaintIcon(icon);
        }
        return;
    }
    icon->pid = 0;
    wwarning(_("could not launch application %s\n"), icon->command);
    launchFailed(icon);
    repaintIcon(icon);
}

void wDockAutoLaunch(Dock *dock, int workspace)
{
    if (!dock || !dock->icon_array)
        return;
    for (int i = 0; i < dock->max_icons; i++) {
        AppIcon *icon = dock->icon_array[i];
        if (!icon || !icon->auto_launch || !icon->command || icon->launching || icon->running)
            continue;
        SavedWindowState *state = wSavedStateCreate();
        state->workspace = workspace;
        launchWithState(icon, state);
    }
}

bool wDockDropLaunch(ManagedScreen *scr, XClientMessageEvent *event)
{
    if (!scr || !event)
        return false;
    Dock *dock = scr->dock;
    AppIcon *icon = iconUnderDrop(dock, event->window);
    if (!icon) {
        dock = wClipCurrent(scr);
        icon = iconUnderDrop(dock, event->window);
    }
    if (!icon)
        return false;
    /* An icon that shows its client's own icon window: the client takes
     * the drop itself. */
    if (icon->icon->icon_win != None)
        return true;
    if (!icon->dnd_command)
        return false;
    scr->flags &= ~SCREEN_DND_FAILED;
    startLaunch(icon);
    icon->drop_launch = 1;
    scr->last_dock = dock;
    icon->pid = runCommand(icon, icon->dnd_command, nullptr);
    if (icon->pid <= 0) {
        icon->pid = 0;
        launchFailed(icon);
    }
    repaintIcon(icon);
    return false;
}

void wDockBindWindow(Dock *dock, Window window)
{
    if (!dock || !dock->icon_array || window == None || !dpy)
        return;
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(dpy, window, &hint))
        return;
    if (hint.res_name || hint.res_class) {
        bool startingUp = dock->screen && (dock->screen->flags & SCREEN_STARTING_UP);
        if (!bindIn(dock, window, hint.res_name, hint.res_class, startingUp)) {
            /* Only one dock can be the last used, yet at start the dock and
             * every clip may have launched: a launch still waiting in
             * another one takes the window too. */
            for (Dock *other : screenDocks(dock->screen))
                if (other != dock && bindIn(other, window, hint.res_name, hint.res_class, false))
                    break;
        }
    }
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
}

bool wDockLaunchWithState(Dock *dock, const char *instance, const char *wclass, const char *command,
                          SavedWindowState *state)
{
    if (!dock || !dock->icon_array)
        return false;
    for (int i = 0; i < dock->max_icons; i++) {
        AppIcon *icon = dock->icon_array[i];
        if (!icon || !sameName(icon->wm_instance, instance) || !sameName(icon->wm_class, wclass))
            continue;
        if (!sameName(icon->command, command))
            continue;
        if (!icon->command || icon->launching || icon->running) {
            free(state);
            return true;
        }
        launchWithState(icon, state);
        return true;
    }
    return false;
}

void wDockForgetLaunch(pid_t pid)
{
    if (pid <= 0)
        return;
    for (Dock *dock : screenDocks(wScreen)) {
        for (int i = 0; i < dock->max_icons; i++) {
            AppIcon *icon = dock->icon_array[i];
            if (!icon || icon->pid != pid)
                continue;
            /* A bound application outlives its launcher only as windows:
             * what it shows from here on is the application's business. */
            if (icon->launching) {
                if (!icon->relaunching) {
                    icon->running = 0;
                    icon->main_window = None;
                }
                finishLaunch(icon);
            }
            icon->pid = 0;
            return;
        }
    }
}

/* The state domain KVState: reading it at start-up and handing its pieces
 * to the dock, the clips, the workspaces and the menus; writing a fresh one
 * at every end; the saved session, its restore, and the launch records that
 * follow a started application until its first window shows up. */
#include "state/session.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "client/netwm.h"
#include "client/window.h"
#include "config/defaults.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/command.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "platform/proplist/proplist.h"
#include "toolkit/util/wutil.h"

namespace {

/* The longest command line a saved session starts: a longer one is no
 * command anybody typed, and the system would refuse it anyway. */
constexpr size_t kMaxCommandLength = WEXPAND_MAX_LENGTH;

/* The key strings, made on first use and kept for the life of the
 * process. */
struct Keys {
    // Every field added here needs a matching PLMakeString in k(), or it stays null and lookups
    // with it go wrong.
    proplist_t dock, clip, workspaces, menus, applications, workspace;
    proplist_t name, command, shaded, miniaturized, hidden, geometry, host;
};
// Static storage starts out zeroed, so keys.dock is null until the first call of k().
Keys keys;

// The dock field doubles as the "already made" mark: once it is set, the whole set is taken as
// made. Callers borrow these strings and must not release them.
const Keys &k()
{
    if (!keys.dock) {
        keys.dock = PLMakeString("Dock");
        keys.clip = PLMakeString("Clip");
        keys.workspaces = PLMakeString("Workspaces");
        keys.menus = PLMakeString("Menus");
        keys.applications = PLMakeString("Applications");
        keys.workspace = PLMakeString("Workspace");
        keys.name = PLMakeString("Name");
        keys.command = PLMakeString("Command");
        keys.shaded = PLMakeString("Shaded");
        keys.miniaturized = PLMakeString("Miniaturized");
        keys.hidden = PLMakeString("Hidden");
        keys.geometry = PLMakeString("Geometry");
        keys.host = PLMakeString("Host");
    }
    return keys;
}

/* Window names and state keys compare exactly while the state is handled. */
struct ExactKeys {
    // The destructor installs wDefaultsStringEqual outright instead of the hook found at
    // construction. Scopes therefore do not nest: when an inner one ends, exact comparison ends
    // for the outer one too. wScreenSaveState opens such a scope and calls wSessionSaveState,
    // which has its own, as the last thing done inside it.
    ExactKeys() { PLSetStringCmpHook(nullptr); }
    ~ExactKeys() { PLSetStringCmpHook(wDefaultsStringEqual); }
};

// Gives null for a null dict or one of another kind, so callers can look things up in a state that
// was never read. The result is borrowed from the dictionary; a caller that keeps it has to retain
// it or insert it elsewhere.
proplist_t entry(proplist_t dict, proplist_t key)
{
    return dict && PLIsDictionary(dict) ? PLGetDictionaryEntry(dict, key) : nullptr;
}

/* A whole decimal integer (leading blanks and a sign allowed) that fits in
 * an int. */
bool readInt(const char *text, const char **end, long low, long high, int *out)
{
    // strtol reports overflow through errno and leaves it alone on success, so an old ERANGE would
    // make a good number look bad.
    errno = 0;
    char *stop = nullptr;
    long value = strtol(text, &stop, 10);
    // stop == text means no digits were found. The range is tested while the value is still a
    // long, before the cast to int could cut it. On failure neither *out nor *end is touched.
    if (stop == text || errno == ERANGE || value < low || value > high)
        return false;
    *out = (int)value;
    *end = stop;
    return true;
}

// The number has to reach the end of the text: "12" passes, while "12a", "12 " and the empty
// string do not. That is how callers tell a number from a name which merely starts with digits.
bool wholeInt(const char *text, int *out)
{
    const char *end = nullptr;
    return readInt(text, &end, INT_MIN, INT_MAX, out) && *end == '\0';
}

// Takes Y, YES, N and NO in any case, or an integer where nonzero is true. A missing or non-string
// value is false without a message, so absent keys are normal; other text is false with a warning.
bool readBool(proplist_t value)
{
    if (!value || !PLIsString(value))
        return false;
    const char *text = PLGetString(value);
    if ((text[0] == 'y' || text[0] == 'Y') && !text[1])
        return true;
    if ((text[0] == 'n' || text[0] == 'N') && !text[1])
        return false;
    if (strcasecmp(text, "YES") == 0)
        return true;
    if (strcasecmp(text, "NO") == 0)
        return false;
    int number;
    if (wholeInt(text, &number))
        return number != 0;
    wwarning(_("can't convert \"%s\" to boolean"), text);
    return false;
}

/* The geometry of a saved window, "WxH+X+Y" or "X,Y,W,H". Sizes and
 * positions that no screen has are refused rather than wrapped. */
bool readGeometry(proplist_t value, int *x, int *y, int *width, int *height)
{
    if (!value || !PLIsString(value))
        return false;
    const char *text = PLGetString(value);
    const char *p = text;
    int n[4];
    // X window positions are signed 16-bit numbers, which is where this limit comes from.
    const long lim = 32767;
    // A '+' is stepped over and a '-' is left for strtol to read as the sign, so both "-5" and
    // "+-5" give -5. The second form matters because applicationState prints negative positions
    // that way: "80x24+-5+10" reads as width 80, height 24, x -5, y 10.
    if (readInt(p, &p, -lim, lim, &n[0]) && *p == 'x' && readInt(p + 1, &p, -lim, lim, &n[1]) &&
        (*p == '+' || *p == '-') && readInt(p + (*p == '+'), &p, -lim, lim, &n[2]) &&
        (*p == '+' || *p == '-') && readInt(p + (*p == '+'), &p, -lim, lim, &n[3]) && !*p) {
        *width = n[0], *height = n[1], *x = n[2], *y = n[3];
    } else {
        // The first attempt may have moved p before it failed, so the comma form starts again from
        // the beginning. "10,20,300,200" stops the first attempt at its comma and then gives x 10,
        // y 20, width 300, height 200.
        p = text;
        for (int i = 0; i < 4; i++) {
            if (!readInt(p, &p, -lim, lim, &n[i]))
                return false;
            // The increment steps over the comma, so the next round starts at the following
            // number; after the fourth number no comma is expected.
            if (i < 3 && *p++ != ',')
                return false;
        }
        if (*p)
            return false;
        *x = n[0], *y = n[1], *width = n[2], *height = n[3];
    }
    // The outputs may already be written when a zero or negative size makes this false, so callers
    // must not use them without checking the result.
    return *width > 0 && *height > 0;
}

/* The index of a workspace named by a number counted from 1 or by its
 * exact name, or -1. */
int workspaceNamed(ManagedScreen *scr, proplist_t value)
{
    if (!value || !PLIsString(value))
        return -1;
    const char *text = PLGetString(value);
    int number;
    // Text that is a whole number is taken as a position and never tried as a name. With four
    // workspaces "2" gives index 1, while "0" and "5" give -1.
    if (wholeInt(text, &number))
        return number >= 1 && number <= scr->workspace_count ? number - 1 : -1;
    for (int i = 0; i < scr->workspace_count; i++)
        if (scr->workspaces[i]->name && strcmp(scr->workspaces[i]->name, text) == 0)
            return i;
    return -1;
}

/* The dock or clip a saved application's "Dock" names, or null. */
Dock *dockNamed(ManagedScreen *scr, proplist_t value)
{
    if (!value || !PLIsString(value))
        return nullptr;
    const char *text = PLGetString(value);
    int number;
    // Numbers count the dock as 0 and the clips from 1, so "3" means the clip of the workspace
    // with index 2.
    if (wholeInt(text, &number)) {
        if (number == 0)
            return scr->dock;
        return number >= 1 && number <= scr->workspace_count ? wWorkspaceClip(scr, number - 1)
                                                             : nullptr;
    }
    // "Dock" in any case is tested before the workspace names, so it wins over a workspace of that
    // name. applicationState writes the same word for icons in the dock.
    if (strcasecmp(text, "DOCK") == 0)
        return scr->dock;
    for (int i = 0; i < scr->workspace_count; i++)
        if (scr->workspaces[i]->name && strcmp(scr->workspaces[i]->name, text) == 0)
            return wWorkspaceClip(scr, i);
    return nullptr;
}

/* ---- the file ---- */

/* Moves a state file that could not be used out of the way, keeping it for
 * the user: "<file>.damaged", or with a number when that is taken. */
void setAside(const char *path, const char *why)
{
    std::string aside;
    struct stat st;
    // Tries ".damaged", then ".damaged.1" up to ".damaged.99". Leaving by the break keeps the free
    // name; otherwise the name is cleared, so an empty string after the loop means none was found.
    for (int i = 0; i < 100; i++) {
        aside = std::string(path) + ".damaged";
        if (i > 0)
            aside += "." + std::to_string(i);
        // lstat does not follow links, so a dangling symbolic link counts as a taken name. An
        // error other than ENOENT does not prove the name free and is treated as taken too.
        if (lstat(aside.c_str(), &st) != 0 && errno == ENOENT)
            break;
        aside.clear();
    }
    if (aside.empty() || rename(path, aside.c_str()) != 0) {
        wsyserror(_("the state file %s %s and could not be set aside"), path, why);
        return;
    }
    wwarning(_("the state file %s %s: kept as %s, the state starts afresh"), path, why,
             aside.c_str());
}

/* The top-level entries and the kinds their owners read. */
struct KindCheck {
    // A pointer to member lets the table name a key before k() has made the strings; the real key
    // is looked up at the time of the check.
    proplist_t Keys::*key;
    bool (*is)(proplist_t);
    const char *kind;
};
bool isDictionary(proplist_t pl)
{
    return PLIsDictionary(pl);
}
bool isArray(proplist_t pl)
{
    return PLIsArray(pl);
}
bool isString(proplist_t pl)
{
    return PLIsString(pl);
}
const KindCheck kKinds[] = {
    {&Keys::dock, isDictionary, "dictionary"}, {&Keys::clip, isDictionary, "dictionary"},
    {&Keys::workspaces, isArray, "array"},     {&Keys::menus, isDictionary, "dictionary"},
    {&Keys::applications, isArray, "array"},   {&Keys::workspace, isString, "string"},
};

/* Leaves out the top-level entries of a wrong kind, reporting each. True
 * when any was. */
bool dropWrongKinds(proplist_t state)
{
    bool dropped = false;
    for (const KindCheck &c : kKinds) {
        proplist_t key = k().*(c.key);
        proplist_t value = PLGetDictionaryEntry(state, key);
        // An absent entry is no error. Removing just the wrong ones lets the rest of the state
        // still be restored.
        if (value && !c.is(value)) {
            wwarning(_("bad value in state info: %s is not a %s and is left out"), PLGetString(key),
                     c.kind);
            PLRemoveDictionaryEntry(state, key);
            dropped = true;
        }
    }
    return dropped;
}

/* The state file read, or null: what cannot be used is reported and set
 * aside. */
proplist_t readStateFile(const char *path)
{
    struct stat st;
    // No file at all is the normal first start and gets no message. Other lstat errors go on to
    // the read below, which reports them.
    if (lstat(path, &st) != 0 && errno == ENOENT)
        return nullptr;
    PLFileStatus status = PLFileOpenFailed;
    errno = 0;
    proplist_t state = PLGetProplistWithPathStatus(path, &status);
    // errno is copied at once, because the message lookup and string building below may change it
    // before strerror is reached.
    int error = errno;
    if (!state) {
        const char *why;
        // Declared outside the switch because why may point into it until setAside has returned.
        std::string text;
        switch (status) {
        case PLFileNotRegular:
            why = _("is not a regular file");
            break;
        case PLFileTooLarge:
            why = _("is too large");
            break;
        case PLFileRead:
            why = _("cannot be understood");
            break;
        default:
            text = std::string(_("cannot be read: ")) + strerror(error);
            why = text.c_str();
            break;
        }
        setAside(path, why);
        return nullptr;
    }
    if (!PLIsDictionary(state)) {
        PLRelease(state);
        setAside(path, _("is not a dictionary"));
        return nullptr;
    }
    // The file is renamed, yet the state already in memory is returned without the bad entries.
    // Nothing is left under the old path until the next save writes it.
    if (dropWrongKinds(state))
        setAside(path, _("holds entries of the wrong kind"));
    return state;
}

/* ---- the session ---- */

/* The application dictionary of a window, or null when it has no command
 * or class to be started again by. */
proplist_t applicationState(ClientWindow *wwin)
{
    ManagedScreen *scr = wwin->screen;
    // The command and class are read from the group's leader when the window has one besides
    // itself, otherwise from the window.
    Window command_win = wwin->main_window != None && wwin->main_window != wwin->client_win
                             ? wwin->main_window
                             : wwin->client_win;
    char **argv = nullptr;
    int argc = 0;
    if (!XGetCommand(dpy, command_win, &argv, &argc) || argc <= 0) {
        if (argv)
            XFreeStringList(argv);
        return nullptr;
    }
    // The argument vector becomes one line here; wLaunchCommand splits it again when the session
    // is restored.
    char *command = wJoinWords(argv, argc);
    XFreeStringList(argv);
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(dpy, command_win, &hint)) {
        free(command);
        return nullptr;
    }
    std::string name;
    // Gives "instance.class", or "instance" or ".class" when one half is missing: xterm and XTerm
    // become "xterm.XTerm". restoreApplication takes the name apart again with wParseWindowName.
    if (hint.res_name && hint.res_class)
        name = std::string(hint.res_name) + "." + hint.res_class;
    else if (hint.res_name)
        name = hint.res_name;
    else if (hint.res_class)
        name = std::string(".") + hint.res_class;
    else
        name = ".";
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);

    // The index is used on scr->workspaces below, so a value outside the list falls back to the
    // current workspace.
    int workspace = wWindowWorkspace(wwin);
    if (workspace < 0 || workspace >= scr->workspace_count)
        workspace = scr->current_workspace;
    char geometry[64];
    // Client size is paired with frame position. The layout is the first form readGeometry
    // accepts.
    snprintf(geometry, sizeof geometry, "%ix%i+%i+%i", wwin->client.width, wwin->client.height,
             wwin->frame_x, wwin->frame_y);

    proplist_t vName = PLMakeString(name.c_str());
    proplist_t vCommand = PLMakeString(command);
    proplist_t vWorkspace = PLMakeString(scr->workspaces[workspace]->name);
    proplist_t yes = PLMakeString("Yes"), no = PLMakeString("No");
    proplist_t vGeometry = PLMakeString(geometry);
    // The null ends the list of key and value pairs. The dictionary keeps its own references,
    // which is why the local strings, including the shared yes and no, are released at the end.
    proplist_t dict = PLMakeDictionaryFromEntries(
        k().name, vName, k().command, vCommand, k().workspace, vWorkspace, k().shaded,
        (wwin->flags & WFLAG_SHADED) ? yes : no, k().miniaturized,
        (wwin->flags & WFLAG_MINIATURIZED) ? yes : no, k().hidden,
        (wwin->flags & WFLAG_HIDDEN) ? yes : no, k().geometry, vGeometry, nullptr);
    /* A docked application icon says where it sits, so that the session
     * starts the application again from it. */
    Application *app = wAppLookup(wwin->main_window != None ? wwin->main_window : wwin->client_win);
    AppIcon *aicon = app ? app->app_icon : nullptr;
    if (aicon && aicon->docked && aicon->dock) {
        const char *where = nullptr;
        if (aicon->dock == scr->dock)
            where = "Dock";
        // A clip is recorded by its workspace's name, which dockNamed turns back into the clip. A
        // dock that is neither the screen's dock nor one of these clips leaves the entry out.
        for (int i = 0; !where && i < scr->workspace_count; i++)
            if (wWorkspaceClip(scr, i) == aicon->dock)
                where = scr->workspaces[i]->name;
        if (where) {
            proplist_t vDock = PLMakeString(where);
            PLInsertDictionaryEntry(dict, k().dock, vDock);
            PLRelease(vDock);
        }
    }
    PLRelease(vName);
    PLRelease(vCommand);
    PLRelease(vWorkspace);
    PLRelease(yes);
    PLRelease(no);
    PLRelease(vGeometry);
    free(command);
    return dict;
}

/* Starts one saved application. */
void restoreApplication(ManagedScreen *scr, proplist_t app)
{
    // An entry without a command string, a name, or at least an instance or class is skipped,
    // since its window could not be started or recognised later.
    proplist_t command = entry(app, k().command);
    if (!command || !PLIsString(command))
        return;
    const char *line = PLGetString(command);
    if (strlen(line) > kMaxCommandLength) {
        wwarning(_("a saved application's command of %zu bytes is too long and is left out"),
                 strlen(line));
        return;
    }
    proplist_t name = entry(app, k().name);
    if (!name)
        return;
    char *instance = nullptr, *wclass = nullptr;
    wParseWindowName(name, &instance, &wclass, "session");
    if (!instance && !wclass)
        return;
    /* "Host" is accepted and has no effect. */

    SavedWindowState *state = wSavedStateCreate();
    // A missing or unknown workspace gives -1, the same "none" that wSavedStateCreate sets.
    state->workspace = workspaceNamed(scr, entry(app, k().workspace));
    state->shaded = readBool(entry(app, k().shaded));
    state->miniaturized = readBool(entry(app, k().miniaturized));
    state->hidden = readBool(entry(app, k().hidden));
    int x, y, width, height;
    if (readGeometry(entry(app, k().geometry), &x, &y, &width, &height)) {
        // Set only after a successful read, because x, y, width and height hold nothing usable
        // otherwise.
        state->has_geometry = 1;
        state->x = x, state->y = y;
        state->width = width, state->height = height;
    }

    // The dock or clip gets the first chance to start the application, and when it accepts, state
    // is its own from then on. When there is no target or it declines, state still belongs here:
    // it goes into a launch record if the process started and is freed if not.
    Dock *target = dockNamed(scr, entry(app, k().dock));
    if (!(target && wDockLaunchWithState(target, instance, wclass, line, state))) {
        pid_t pid = wLaunchCommand(line);
        if (pid > 0)
            wLaunchRecordAdd(instance, wclass, line, pid, state);
        else
            free(state);
    }
    // Needed on both paths, as wLaunchRecordAdd makes its own copies of the names.
    free(instance);
    free(wclass);
}

/* ---- launch records ---- */

} // namespace

// A node of a singly linked list. It owns its three strings, any of which may be null, and its
// state; wLaunchRecordFree releases them all.
struct LaunchRecord {
    char *instance, *wclass, *command;
    pid_t pid;
    SavedWindowState *state;
    LaunchRecord *next;
};

namespace {

// Newest first; null when nothing is pending.
LaunchRecord *launches;

// Two nulls match, but null and an empty string do not.
bool sameText(const char *a, const char *b)
{
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

} // namespace

// The zeroed fields mean no geometry and no flags set. Workspace needs -1 instead, because 0 is a
// real index.
SavedWindowState *wSavedStateCreate(void)
{
    SavedWindowState *state = static_cast<SavedWindowState *>(wmalloc(sizeof(SavedWindowState)));
    memset(state, 0, sizeof *state);
    state->workspace = -1;
    return state;
}

// Copies the strings but takes over state, which the caller must not free or use for another
// record.
void wLaunchRecordAdd(const char *instance, const char *wclass, const char *command, pid_t pid,
                      SavedWindowState *state)
{
    LaunchRecord *record = static_cast<LaunchRecord *>(wmalloc(sizeof(LaunchRecord)));
    record->instance = instance ? wstrdup(instance) : nullptr;
    record->wclass = wclass ? wstrdup(wclass) : nullptr;
    record->command = command ? wstrdup(command) : nullptr;
    record->pid = pid;
    record->state = state;
    record->next = launches;
    launches = record;
}

// Unlinks the record and hands it to the caller, who ends it with wLaunchRecordFree. All three
// texts have to match. As new records go to the front, the latest of several identical launches is
// taken first.
LaunchRecord *wLaunchRecordTake(const char *command, const char *instance, const char *wclass)
{
    // Walking the links instead of the records lets the head and later records be unlinked by the
    // same assignment.
    for (LaunchRecord **at = &launches; *at; at = &(*at)->next) {
        LaunchRecord *record = *at;
        if (sameText(record->command, command) && sameText(record->instance, instance) &&
            sameText(record->wclass, wclass)) {
            *at = record->next;
            record->next = nullptr;
            return record;
        }
    }
    return nullptr;
}

// The state still belongs to the record and is gone once wLaunchRecordFree has run.
const SavedWindowState *wLaunchRecordState(const LaunchRecord *record)
{
    return record ? record->state : nullptr;
}

void wLaunchRecordFree(LaunchRecord *record)
{
    if (!record)
        return;
    free(record->instance);
    free(record->wclass);
    free(record->command);
    free(record->state);
    free(record);
}

bool wLaunchRecordsPending(void)
{
    return launches != nullptr;
}

void wLaunchRecordForget(pid_t pid)
{
    // The loop header does not advance: after a removal the link already points to the following
    // record, and stepping on would skip it. The walk goes on after a match, so all records with
    // this pid are dropped.
    for (LaunchRecord **at = &launches; *at;) {
        LaunchRecord *record = *at;
        if (record->pid == pid) {
            *at = record->next;
            wLaunchRecordFree(record);
        } else {
            at = &record->next;
        }
    }
}

// Returns the process id, or a negative number when nothing was started. A command that splits
// into no words gives -1 without a message; a failed spawn is reported.
pid_t wLaunchCommand(const char *command)
{
    char **argv = nullptr;
    int argc = 0;
    wSplitCommand(command, &argv, &argc);
    if (!argv || argc == 0) {
        free(argv);
        return -1;
    }
    /* The SIGCHLD handler reaps it without waiting. */
    pid_t pid = wSpawnDetached(argv);
    if (pid < 0)
        wsyserror(_("could not launch application %s\n"), command);
    for (int i = 0; i < argc; i++)
        free(argv[i]);
    free(argv);
    return pid;
}

/* ---- the screen's state ---- */

void wScreenRestoreState(ManagedScreen *scr)
{
    if (!scr)
        return;
    char *path = wDefaultsUserPath("KVState");
    if (!path)
        return;
    // The lock spans the read and any renaming by setAside, so both are done as one step towards
    // others who take it.
    int lock = wDefaultsLockDomainFile(path);
    proplist_t state = readStateFile(path);
    wDefaultsUnlockDomainFile(lock);
    free(path);
    if (scr->session_state)
        PLRelease(scr->session_state);
    scr->session_state = state;
    /* Without a state (none yet, or one set aside) the dock and the clip
     * icon still come, in their first places. */
    bool dock = !(wPreferences.flags & WPREF_NODOCK);
    bool clip = !(wPreferences.flags & WPREF_NOCLIP);
    // entry() yields null when there is no state, and wClipIconRestoreState is called all the
    // same.
    if (clip)
        if (AppIcon *icon = wClipIconRestoreState(scr, entry(state, k().clip)))
            scr->clip_icon = icon;
    wRestoreWorkspacesState(scr);
    if (dock)
        if (Dock *d = wDockRestoreState(scr, entry(state, k().dock), 0)) {
            // Stored before the work area is updated, since wNetUpdateWorkarea is given just the
            // screen and has to find the dock there.
            scr->dock = d;
            /* The work area published before leaves the dock's column out
             * from now on (NoWindowUnderDock). */
            wNetUpdateWorkarea(scr);
        }
}

bool wScreenSaveState(ManagedScreen *scr)
{
    if (!scr || !dpy)
        return false;
    // The workspace index goes into the upper half of a 32-bit value: workspace 3 becomes 3 << 16,
    // or 196608.
    long data = (long)(((unsigned long)scr->current_workspace & 0xffff) << 16);
    // Xlib takes format 32 data as an array of long even where long has 64 bits, hence the type of
    // data.
    XChangeProperty(dpy, scr->root_win, wAtoms.corvane_state, wAtoms.corvane_state, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&data), 1);
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next)
        if (!(wwin->flags3 & WFLAG3_INTERNAL_WINDOW))
            wWindowSaveState(wwin);

    // The previous state stays alive until the end of the function, because pieces of it are
    // carried into the new one.
    proplist_t old = scr->session_state;
    scr->session_state = PLMakeDictionaryFromEntries(nullptr, nullptr);
    {
        // The block closes before wSaveMenusState, which therefore runs with the usual comparison
        // hook again.
        ExactKeys exact;
        proplist_t state = scr->session_state;
        /* What a module does not write (it is switched off, or not built)
         * is carried over from the previous state. */
        proplist_t dock =
            !(wPreferences.flags & WPREF_NODOCK) && scr->dock ? wDockSaveState(scr->dock) : nullptr;
        // A freshly saved piece is owned here and released once inserted. One found in the old
        // state is borrowed and must not be released.
        if (dock) {
            PLInsertDictionaryEntry(state, k().dock, dock);
            PLRelease(dock);
        } else if (proplist_t was = entry(old, k().dock)) {
            PLInsertDictionaryEntry(state, k().dock, was);
        }
        proplist_t clip = !(wPreferences.flags & WPREF_NOCLIP) ? wClipIconSaveState(scr) : nullptr;
        if (clip) {
            PLInsertDictionaryEntry(state, k().clip, clip);
            PLRelease(clip);
        } else if (proplist_t was = entry(old, k().clip)) {
            PLInsertDictionaryEntry(state, k().clip, was);
        }
        wSaveWorkspacesState(scr, old);
        if (wPreferences.save_session_on_exit) {
            wSessionSaveState(scr);
        } else {
            // With saving on exit switched off, the last recorded session is kept as it was. After
            // wSessionClearState the old state has neither entry, so the session stays cleared.
            if (proplist_t was = entry(old, k().applications))
                PLInsertDictionaryEntry(state, k().applications, was);
            if (proplist_t was = entry(old, k().workspace))
                PLInsertDictionaryEntry(state, k().workspace, was);
        }
    }
    wSaveMenusState(scr);

    char *path = wDefaultsUserPath("KVState");
    bool saved = false;
    if (path) {
        proplist_t file = PLMakeString(path);
        // PLSave gets no path of its own; the file name travels with the property list.
        PLSetFilename(scr->session_state, file);
        PLRelease(file);
        int lock = wDefaultsLockDomainFile(path);
        saved = PLSave(scr->session_state, 1) != 0;
        if (!saved)
            wsyserror(_("could not save the state to %s; the previous state is kept"), path);
        wDefaultsUnlockDomainFile(lock);
        free(path);
    }
    // Carried-over entries outlive this release through the references the new dictionary holds.
    if (old)
        PLRelease(old);
    // False also when no path could be had. Either way scr->session_state is already the new
    // state.
    return saved;
}

/* ---- the session ---- */

void wSessionSaveState(ManagedScreen *scr)
{
    if (!scr)
        return;
    if (!scr->session_state)
        scr->session_state = PLMakeDictionaryFromEntries(nullptr, nullptr);
    if (!scr->session_state)
        return;
    ExactKeys exact;
    proplist_t list = PLMakeArrayFromElements(nullptr);
    // Leaders that already have an entry; this is what keeps an application with several windows
    // from being started several times.
    std::vector<Window> saved;
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (wwin->flags3 & WFLAG3_INTERNAL_WINDOW)
            continue;
        if (wwin->transient_for != None)
            continue;
        if (wwin->window_flags & WATTR_DONT_SAVE_SESSION)
            continue;
        /* One entry per application: its windows share the leader. */
        Window application = wwin->main_window != None ? wwin->main_window : wwin->client_win;
        bool seen = false;
        for (Window w : saved)
            seen = seen || w == application;
        if (seen)
            continue;
        if (proplist_t app = applicationState(wwin)) {
            PLAppendArrayElement(list, app);
            PLRelease(app);
            // Remembered only once an entry was made, so a window that gave none does not mark its
            // application as done.
            saved.push_back(application);
        }
    }
    // Stored even when the list is empty.
    PLInsertDictionaryEntry(scr->session_state, k().applications, list);
    PLRelease(list);
    int current = scr->current_workspace;
    // Guards the array access; with an index outside the list the workspace entry is left as it
    // is.
    if (current >= 0 && current < scr->workspace_count) {
        proplist_t name = PLMakeString(scr->workspaces[current]->name);
        PLInsertDictionaryEntry(scr->session_state, k().workspace, name);
        PLRelease(name);
    }
}

void wSessionClearState(ManagedScreen *scr)
{
    if (!scr || !scr->session_state || !PLIsDictionary(scr->session_state))
        return;
    // Removal looks the keys up as well, so it needs the exact comparison.
    ExactKeys exact;
    PLRemoveDictionaryEntry(scr->session_state, k().applications);
    PLRemoveDictionaryEntry(scr->session_state, k().workspace);
}

void wSessionRestoreState(ManagedScreen *scr)
{
    if (!scr || !scr->session_state)
        return;
    ExactKeys exact;
    proplist_t apps = entry(scr->session_state, k().applications);
    if (!apps || !PLIsArray(apps))
        return;
    /* The entries are taken while the array is kept: a start that runs
     * the event loop cannot free it under the walk. */
    PLRetain(apps);
    // Counted once on the retained array; entries that are not dictionaries are passed over.
    unsigned count = PLGetNumberOfElements(apps);
    for (unsigned i = 0; i < count; i++) {
        proplist_t app = PLGetArrayElement(apps, i);
        if (app && PLIsDictionary(app))
            restoreApplication(scr, app);
    }
    PLRelease(apps);
}

void wSessionRestoreWorkspace(ManagedScreen *scr)
{
    if (!scr || !scr->session_state)
        return;
    int index;
    {
        // This scope ends before wChangeWorkspace, so the switch itself runs with the usual hook.
        ExactKeys exact;
        proplist_t value = entry(scr->session_state, k().workspace);
        if (!value || !PLIsString(value))
            return;
        index = workspaceNamed(scr, value);
    }
    // Drops the -1 of an unknown name and avoids switching to the workspace already shown.
    if (index != scr->current_workspace && index >= 0 && index < scr->workspace_count)
        wChangeWorkspace(scr, index);
}

/* The root menu: the menu file reader (through cpp run without a shell),
 * the KVRootMenu property-list reader, lazily opened file, directory and
 * pipe menus, the entry commands, the menu shortcuts and the built-in menu. */
#include "menus/rootmenu.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/actions.h"
#include "client/framewin.h"
#include "client/window.h"
#include "config/defaults.h"
#include "config/keybind.h"
#include "config/preferences.h"
#include "config/wconfig.h"
#include "core/command.h"
#include "core/globals.h"
#include "core/screen.h"
#include "core/startup.h"
#include "icons/icons.h"
#include "menus/menu.h"
#include "menus/workspace.h"
#include "panels/panels.h"
#include "state/session.h"
#include "toolkit/util/wutil.h"

namespace {

/* ---- shortcuts ---- */

/* One entry's key; the newest first. */
struct MenuShortcut {
    // The records form one list for every screen. wAddMenuCommand pushes at the head and
    // builtMenuDestroyed unlinks, so two entries bound to the same key can both stay in the list.
    MenuShortcut *next;
    unsigned int modifier;
    KeyCode keycode;
    // Borrowed, like menu below: the record owns neither. It has to leave the list when its menu
    // is destroyed, otherwise wHandleMenuShortcut would call through a dead entry.
    MenuEntry *entry;
    Menu *menu;
};

MenuShortcut *shortcuts = nullptr;

/* ---- the menus built here ---- */

/* Each menu built here keeps the time of its sources (seconds; 0 for none;
 * 1 for a pipe menu, which is built once). */
struct BuiltMenu {
    Menu *menu;
    time_t timestamp;
};
// Kept beside the menus rather than inside them. createMenu adds a record and the destroy callback
// takes it out again.
std::vector<BuiltMenu> builtMenus;

/* The root menu holds the screen's workspace menu. */
bool workspaceMenuPresent = false;

// Linear search by address. The result points into the vector, so it must not be held across
// createMenu or the destruction of a menu, as both can move the records.
BuiltMenu *builtRecord(Menu *menu)
{
    for (BuiltMenu &b : builtMenus)
        if (b.menu == menu)
            return &b;
    return nullptr;
}

// Gives 0 for a null menu and for one that createMenu did not make, the same answer as for a menu
// without sources. openLazily takes 0 as "still to be built".
time_t menuTimestamp(Menu *menu)
{
    BuiltMenu *b = menu ? builtRecord(menu) : nullptr;
    return b ? b->timestamp : 0;
}

// A menu without a record, null included, is passed over silently. wOpenRootMenu relies on this
// when it stamps the result of builtInMenu, which may be null.
void setMenuTimestamp(Menu *menu, time_t timestamp)
{
    if (BuiltMenu *b = builtRecord(menu))
        b->timestamp = timestamp;
}

// Maps the copy flagged MENU_BROTHER back to the menu it belongs to, and leaves any other menu, or
// null, as it is. The cascades are looked up and replaced on the primary.
Menu *primaryOf(Menu *menu)
{
    return menu && (menu->flags & MENU_BROTHER) && menu->brother ? menu->brother : menu;
}

// Installed by createMenu as the menu's on_destroy callback. It removes what this code remembers
// about the menu: its shortcuts and its time record.
void builtMenuDestroyed(Menu *menu)
{
    bool removed = false;
    // Walking by the address of the link, not of the record, lets the head be removed like any
    // other element. After a removal the link stays put, since it already leads to the next
    // record.
    for (MenuShortcut **link = &shortcuts; *link;) {
        MenuShortcut *s = *link;
        if (s->menu == menu) {
            *link = s->next;
            wdelete(s);
            removed = true;
        } else {
            link = &s->next;
        }
    }
    // The keys grabbed on the client windows no longer match the list, so the screen is marked.
    // wOpenRootMenu looks at the mark after showing the menu and grabs the keys anew.
    if (removed && menu->screen)
        menu->screen->flags |= SCREEN_ROOT_MENU_CHANGED;
    builtMenus.erase(std::remove_if(builtMenus.begin(), builtMenus.end(),
                                    [menu](const BuiltMenu &b) { return b.menu == menu; }),
                     builtMenus.end());
}

// The menus built here are made through this function, so that each has a record and the destroy
// callback. The time starts at 0; whoever fills the menu from a source sets the real one.
Menu *createMenu(ManagedScreen *scr, const char *title)
{
    Menu *menu = wCreateMenu(scr, title, false);
    if (!menu)
        return nullptr;
    menu->on_destroy = builtMenuDestroyed;
    builtMenus.push_back({menu, 0});
    return menu;
}

/* The submenu of an entry (in the primary copy), or null. */
Menu *cascadeOf(Menu *menu, MenuEntry *entry)
{
    // An entry holds an index into its menu's cascade table, negative when it has no submenu. The
    // upper check keeps a stale index from reading past the table.
    if (!menu || !entry || entry->cascade < 0 || entry->cascade >= menu->cascade_no)
        return nullptr;
    return menu->cascades[entry->cascade];
}

/* Takes target (and its brother) out of the cascade slots of tree, so that
 * destroying tree leaves it alone. */
void detachMenu(Menu *tree, Menu *target, int depth)
{
    // replaceRootMenu starts at depth 0. The recursion gives up a little beyond the nesting the
    // readers accept, which bounds the stack.
    if (!tree || depth > WMENU_MAX_DEPTH + 2)
        return;
    for (int i = 0; i < tree->cascade_no; i++) {
        Menu *sub = tree->cascades[i];
        if (!sub)
            continue;
        if (sub == target) {
            // The slot is emptied, not removed: entries refer to cascades by index, and closing
            // the gap would make later entries open the wrong submenu. The brother's table uses
            // the same index.
            tree->cascades[i] = nullptr;
            if (tree->brother && i < tree->brother->cascade_no)
                tree->brother->cascades[i] = nullptr;
            continue;
        }
        detachMenu(sub, target, depth + 1);
    }
}

/* ---- texts ---- */

char *trimmed(const char *begin, const char *end)
{
    // The two ends move towards each other without crossing, so text made only of blanks gives an
    // empty string, not null. The copy is the caller's to free.
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n'))
        begin++;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        end--;
    char *s = static_cast<char *>(wmalloc((size_t)(end - begin) + 1));
    memcpy(s, begin, (size_t)(end - begin));
    s[end - begin] = 0;
    return s;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char *skipBlanks(const char *p)
{
    while (*p && isBlank(*p))
        p++;
    return p;
}

/* A word, or text between double quotes (no escapes). An unclosed quote
 * gives null and *p at the end. */
char *takeWordOrQuoted(const char **p)
{
    // On success *p is left just after what was taken, so calls can follow one another: from "My
    // Menu" EXEC the first call gives My Menu, the second EXEC. An empty pair of quotes gives an
    // empty string, while null means that nothing could be taken.
    const char *s = skipBlanks(*p);
    if (!*s) {
        *p = s;
        return nullptr;
    }
    if (*s == '"') {
        const char *close = strchr(s + 1, '"');
        if (!close) {
            *p = s + strlen(s);
            return nullptr;
        }
        // The distance from the opening to the closing quote is the text plus one, which is just
        // the room the ending zero needs: for "ab" it is 3, two letters and the zero.
        char *t = static_cast<char *>(wmalloc((size_t)(close - s)));
        memcpy(t, s + 1, (size_t)(close - s - 1));
        t[close - s - 1] = 0;
        *p = close + 1;
        return t;
    }
    const char *e = s;
    while (*e && !isBlank(*e))
        e++;
    char *t = static_cast<char *>(wmalloc((size_t)(e - s) + 1));
    memcpy(t, s, (size_t)(e - s));
    t[e - s] = 0;
    *p = e;
    return t;
}

// Command names must match in case, unlike the structure words below: exec is an unknown command,
// but menu opens a menu. A null command matches nothing.
bool isCommand(const char *command, const char *name)
{
    return command && strcmp(command, name) == 0;
}

// Used for MENU and END, which are accepted in any case. The null check lets skipMenu pass on
// lines that have no command.
bool isStructure(const char *command, const char *name)
{
    return command && strcasecmp(command, name) == 0;
}

/* ---- reading lines ---- */

struct TextLines {
    // A cursor over text held by the caller. The end is given by length, not by a zero byte, and
    // the nested parsers share one cursor so that each goes on where the other stopped.
    const char *text;
    size_t length, pos;
};

/* The next physical line (without its line end); false at the end. */
bool nextPhysical(TextLines *lines, const char **begin, size_t *length)
{
    // A last line without a newline is still returned, and a final newline does not add an empty
    // line. For "a\nb" the position goes 0, 2, 3, and the third call returns false.
    if (lines->pos >= lines->length)
        return false;
    const char *start = lines->text + lines->pos;
    const char *nl = static_cast<const char *>(memchr(start, '\n', lines->length - lines->pos));
    size_t n = nl ? (size_t)(nl - start) : lines->length - lines->pos;
    lines->pos += n + (nl ? 1 : 0);
    *begin = start;
    *length = n;
    return true;
}

/* The next logical line, continuations joined, stripped; null at the end.
 * A line over the bounds is warned about and left out. */
char *nextLine(WMenuReader *reader, TextLines *lines)
{
    for (;;) {
        const char *begin;
        size_t length;
        if (!nextPhysical(lines, &begin, &length))
            return nullptr;
        bool tooLong = length > WMENU_MAX_PHYSICAL_LINE;
        std::string line;
        char *part = trimmed(begin, begin + (tooLong ? 0 : length));
        line = part;
        free(part);
        // Each part is stripped before joining, so only a blank before the backslash separates the
        // words. A line ending in EXEC, a blank and a backslash, followed by an indented xterm,
        // gives EXEC xterm; without that blank it would give EXECxterm.
        while (!line.empty() && line.back() == '\\') {
            line.pop_back();
            if (!nextPhysical(lines, &begin, &length))
                break;
            if (length > WMENU_MAX_PHYSICAL_LINE)
                tooLong = true;
            if (tooLong)
                continue;
            part = trimmed(begin, begin + length);
            line += part;
            free(part);
            // The joined line has its own bound, as many short continuations could otherwise add
            // up without limit.
            if (line.size() > WMENU_MAX_LINE)
                tooLong = true;
        }
        if (tooLong) {
            std::string shown = line.substr(0, 64);
            wwarning(_("%s:maximal line size exceeded in menu config: %s"), reader->source,
                     shown.c_str());
            continue;
        }
        /* A zero byte ends the text of a line. */
        return wstrdup(line.c_str());
    }
}

// Expects a stripped line, so a mark after leading blanks is found too. Empty lines count as
// comments, and the # test also drops the line markers that cpp writes into its output.
bool isComment(const char *line)
{
    return line[0] == 0 || line[0] == '#' || (line[0] == '/' && line[1] == '/');
}

// How a menu's lines came to a stop. ENDED lets the enclosing menu read on; AT_EOF is handed up
// through every level, so the missing END is warned about only once.
enum ParseEnd { ENDED, AT_EOF };

// Only READ_LINE leaves the caller a parsed line to release. For READ_BAD it has been released
// already, and for READ_AT_EOF it was never filled in.
enum LineRead { READ_LINE, READ_AT_EOF, READ_BAD };

/* The next line that is not a comment, parsed. A line without a command
 * is warned about and ends the reading of the menu (READ_BAD). */
LineRead readMenuLine(WMenuReader *reader, TextLines *lines, WMenuLine *parsed)
{
    while (char *line = nextLine(reader, lines)) {
        if (isComment(line)) {
            free(line);
            continue;
        }
        bool hasCommand = wParseMenuLine(line, parsed);
        if (!hasCommand) {
            wwarning(_("%s:missing command in menu config: %s"), reader->source, line);
            wFreeMenuLine(parsed);
            free(line);
            return READ_BAD;
        }
        free(line);
        return READ_LINE;
    }
    return READ_AT_EOF;
}

/* Skips the lines of a menu left out, up to its matching END. */
ParseEnd skipMenu(WMenuReader *reader, TextLines *lines)
{
    // The MENU line of the skipped menu has already been read, hence 1. If MENU, END, END follow,
    // the depth goes 2, 1, 0, and reading stops just after the END that belongs to the skipped
    // menu.
    long depth = 1;
    while (char *line = nextLine(reader, lines)) {
        if (!isComment(line)) {
            WMenuLine parsed;
            // The result does not matter here: a line without a command leaves the command null,
            // which matches neither word and so does not change the depth.
            wParseMenuLine(line, &parsed);
            if (isStructure(parsed.command, "MENU"))
                depth++;
            else if (isStructure(parsed.command, "END"))
                depth--;
            wFreeMenuLine(&parsed);
        }
        free(line);
        if (depth == 0)
            return ENDED;
    }
    return AT_EOF;
}

// Reads the lines after a MENU line up to its END and hands them to the reader's callbacks. The
// menu is an opaque pointer here, so the same parser serves any WMenuReader. It calls itself for
// nested menus, the outermost being at depth 1.
ParseEnd parseMenuLines(WMenuReader *reader, TextLines *lines, void *menu, int depth)
{
    for (;;) {
        WMenuLine parsed;
        LineRead read = readMenuLine(reader, lines, &parsed);
        // A line without a command closes this menu as END would. What was read before it is kept,
        // and the enclosing menu goes on with the next line.
        if (read == READ_BAD)
            return ENDED;
        if (read == READ_AT_EOF)
            break;
        if (isStructure(parsed.command, "MENU")) {
            // The lines of a menu that is too deep must still be consumed up to its END, otherwise
            // its commands would land in this menu and its END would close it.
            if (depth >= WMENU_MAX_DEPTH) {
                wwarning(_("%s:menus nested deeper than %d are left out: %s"), reader->source,
                         WMENU_MAX_DEPTH, parsed.title ? parsed.title : "");
                wFreeMenuLine(&parsed);
                if (skipMenu(reader, lines) == AT_EOF)
                    return AT_EOF;
                continue;
            }
            void *sub = reader->begin_menu(reader, parsed.title ? parsed.title : "");
            ParseEnd end = AT_EOF;
            if (sub) {
                end = parseMenuLines(reader, lines, sub, depth + 1);
                // The submenu is attached once it is filled, and before the end of the text is
                // acted on, so a file that breaks off still yields the entries read so far. From
                // here on the callback is responsible for the submenu.
                reader->add_submenu(reader, menu, sub, parsed.title ? parsed.title : "");
            } else {
                // begin_menu refused, so there is nothing to fill, but the parser has to stay in
                // step with the MENU and END lines.
                end = skipMenu(reader, lines);
            }
            wFreeMenuLine(&parsed);
            if (end == AT_EOF)
                return AT_EOF;
            continue;
        }
        if (isStructure(parsed.command, "END")) {
            wFreeMenuLine(&parsed);
            return ENDED;
        }
        // Any other word is taken for a command; whether it exists is for the callback to decide.
        // Both forms of the parameters are passed because OPEN_MENU needs the one with its quotes.
        reader->add_command(reader, menu, parsed.title ? parsed.title : "", parsed.shortcut,
                            parsed.command, parsed.parameters, parsed.raw_parameters);
        wFreeMenuLine(&parsed);
    }
    // Reached only when the text runs out inside this menu. The enclosing menus see AT_EOF and
    // return without a second warning.
    wwarning(_("%s:syntax error in menu file:END declaration missing"), reader->source);
    return AT_EOF;
}

/* ---- the property-list notation ---- */

void formatError(WMenuReader *reader, proplist_t element)
{
    // Shows the element in the warning, cut to 200 characters because a whole menu could be at
    // fault. The reader is not used, which is why wMenuFromPropList may pass null for it.
    char *text = element ? PLGetDescription(element) : nullptr;
    std::string shown = text ? text : "";
    if (shown.size() > 200)
        shown = shown.substr(0, 200) + "...";
    wwarning(_("%s:format error in root menu configuration \"%s\""), "KVRootMenu", shown.c_str());
    free(text);
    (void)reader;
}

// Gives null both for an index past the end and for an element that is not a string, so a caller
// needs one test for either. The callers do not free the string.
const char *stringAt(proplist_t array, unsigned index)
{
    if (index >= PLGetNumberOfElements(array))
        return nullptr;
    proplist_t e = PLGetArrayElement(array, index);
    return e && PLIsString(e) ? PLGetString(e) : nullptr;
}

// An array is a title followed by entries, and an entry whose second element is itself an array is
// a submenu. In ("Apps", ("XTerm", EXEC, "xterm"), ("Sub", ("Exit", EXIT))) the first entry is a
// command, and the second is read by a recursive call with Sub as its title.
void *readPropListMenu(WMenuReader *reader, proplist_t array, int depth)
{
    unsigned count = PLGetNumberOfElements(array);
    if (count == 0)
        return nullptr;
    proplist_t first = PLGetArrayElement(array, 0);
    if (!PLIsString(first)) {
        formatError(reader, first);
        return nullptr;
    }
    void *menu = reader->begin_menu(reader, PLGetString(first));
    if (!menu)
        return nullptr;
    for (unsigned i = 1; i < count; i++) {
        proplist_t element = PLGetArrayElement(array, i);
        // An entry needs at least a title and one thing more. A faulty entry is reported and left
        // out, and the rest of the menu is still read.
        if (!PLIsArray(element) || PLGetNumberOfElements(element) < 2) {
            formatError(reader, element);
            continue;
        }
        proplist_t second = PLGetArrayElement(element, 1);
        if (PLIsArray(second)) {
            if (depth >= WMENU_MAX_DEPTH) {
                wwarning(_("%s:menus nested deeper than %d are left out: %s"), reader->source,
                         WMENU_MAX_DEPTH, stringAt(element, 0) ? stringAt(element, 0) : "");
                continue;
            }
            // Checked before the recursion so that the title passed to add_submenu below cannot be
            // null, and so that the warning shows the whole element.
            if (!PLIsString(PLGetArrayElement(element, 0))) {
                formatError(reader, element);
                continue;
            }
            void *sub = readPropListMenu(reader, element, depth + 1);
            if (sub)
                reader->add_submenu(reader, menu, sub, stringAt(element, 0));
            continue;
        }
        const char *title = stringAt(element, 0);
        const char *command = stringAt(element, 1);
        if (!title || !command) {
            formatError(reader, element);
            continue;
        }
        const char *shortcut = nullptr;
        unsigned next = 2;
        // SHORTCUT moves the command two places on. For ("XTerm", SHORTCUT, "F5", EXEC, "xterm")
        // the key is element 2, the command element 3 and the parameter element 4, where next
        // points.
        if (strcmp(command, "SHORTCUT") == 0) {
            shortcut = stringAt(element, 2);
            command = stringAt(element, 3);
            next = 4;
            if (!shortcut || !command) {
                formatError(reader, element);
                continue;
            }
        }
        unsigned n = PLGetNumberOfElements(element);
        const char *parameters = nullptr;
        // The parameter may be missing, but when present it must be a string. Elements after it
        // are ignored.
        if (next < n) {
            parameters = stringAt(element, next);
            if (!parameters) {
                formatError(reader, element);
                continue;
            }
        }
        // A property-list string comes without surrounding quotes, so the stripped and the raw
        // form are the same here.
        reader->add_command(reader, menu, title, shortcut, command, parameters, parameters);
    }
    return menu;
}

/* ---- the building reader ---- */

void *buildBegin(WMenuReader *reader, const char *title)
{
    return createMenu(static_cast<ManagedScreen *>(reader->client_data), title);
}

void buildCommand(WMenuReader *reader, void *menu, const char *title, const char *shortcut,
                  const char *command, const char *parameters, const char *raw)
{
    // OPEN_MENU splits its parameters itself and needs the quotes: "/my menus" is one path in the
    // raw form, but would become the two paths /my and menus once the outer quotes are stripped.
    const char *given = isCommand(command, "OPEN_MENU") ? raw : parameters;
    wAddMenuCommand(static_cast<Menu *>(menu), title, shortcut, command, given, reader->source);
}

// Takes over the submenu: it either hangs below a new entry of the parent or, when no entry can be
// made, is destroyed here, as nobody else would hold it.
void buildSubmenu(WMenuReader *, void *menu, void *submenu, const char *title)
{
    Menu *parent = static_cast<Menu *>(menu);
    MenuEntry *entry = wAddMenuEntry(parent, -1, title, nullptr, nullptr);
    if (entry)
        wSetEntryCascade(parent, entry, static_cast<Menu *>(submenu));
    else
        wDestroyMenu(static_cast<Menu *>(submenu), true);
}

void buildDiscard(WMenuReader *, void *menu)
{
    wDestroyMenu(static_cast<Menu *>(menu), true);
}

// Fills in the callbacks that create real menus. The source is only borrowed and is used for
// warnings, so the string must outlive the reading.
WMenuReader buildingReader(ManagedScreen *scr, const char *source)
{
    WMenuReader reader;
    reader.source = source;
    reader.client_data = scr;
    reader.begin_menu = buildBegin;
    reader.add_command = buildCommand;
    reader.add_submenu = buildSubmenu;
    reader.discard_menu = buildDiscard;
    return reader;
}

/* ---- running the preprocessor and pipe commands ---- */

long long nowMs(void)
{
    // The monotonic clock is used because the deadlines are differences, which a change of the
    // system time would otherwise stretch or cut short.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Runs in the child between fork and exec. An ignored signal and the blocked set both survive
// exec, so without this the program would start with SIGCHLD blocked by runFilter.
void childDefaults(void)
{
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

/* Waits for a child until the deadline; true with its status when it
 * ended. */
bool waitChild(pid_t pid, long long deadline, int *status)
{
    // Asks without blocking and sleeps at most 10 ms between tries. The child is asked at least
    // once even when the deadline has already passed, so one that has just ended is still
    // collected.
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR) {
            *status = 0; /* reaped elsewhere */
            return true;
        }
        long long left = deadline - nowMs();
        if (left <= 0)
            return false;
        poll(nullptr, 0, left < 10 ? (int)left : 10);
    }
}

struct FilterResult {
    std::string text;
    bool started = false;  /* the program could be started */
    bool timedOut = false; /* its output did not end within WMENU_FILTER_TIMEOUT */
    bool tooLarge = false; /* it gave more than WMENU_MAX_TEXT */
    // The status as waitpid gives it, not an exit code; 0 means that the program exited normally
    // with code 0.
    int status = 0;
    std::string errors; /* the start of its standard error */
};

/* The most of a program's standard error that is kept and shown: its end,
 * where the preprocessor puts the error after the chain of includes. */
const size_t maxErrorText = 2048;

/* Reads what is there of a program's standard error, keeping the end;
 * closes the pipe (*fd = -1) at its end. */
void drainErrors(int *fd, std::string *errors)
{
    char buffer[4096];
    // Reads until nothing is left. The pipe is non-blocking, so an empty one gives an error that
    // ends the loop with the descriptor still open, and runFilter can call again after its next
    // poll.
    for (;;) {
        ssize_t n = read(*fd, buffer, sizeof buffer);
        if (n > 0) {
            errors->append(buffer, (size_t)n);
            // Trimmed after each read, so a program that writes messages without end costs no more
            // than the bound plus one buffer.
            if (errors->size() > maxErrorText)
                errors->erase(0, errors->size() - maxErrorText);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            close(*fd);
            *fd = -1;
        }
        return;
    }
}

/* A program's messages as warnings of ours: a few lines, without the
 * chain of files that included the one at fault. */
void showErrors(const char *program, const std::string &errors)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            end = errors.size();
        std::string line = errors.substr(start, end - start);
        start = end + 1;
        size_t text = line.find_first_not_of(' ');
        // Lines of blanks only are dropped as well; in those the search finds no text at all.
        if (text == std::string::npos || line.compare(text, 5, "from ") == 0 ||
            line.compare(0, 17, "In file included ") == 0)
            continue;
        lines.push_back(line);
    }
    // Only the last four lines are shown: with six kept lines the loop starts at index 2.
    size_t first = lines.size() > 4 ? lines.size() - 4 : 0;
    for (size_t i = first; i < lines.size(); i++)
        wwarning("%s: %s", program, lines[i].c_str());
}

/* Runs a program (argv[0] searched on PATH when search is set) with input
 * on its standard input (or /dev/null) and collects its standard output,
 * bounded in time and size. The program and what it starts are one
 * process group of their own, killed when a bound is passed or when the
 * program goes on after its output ended. */
FilterResult runFilter(const std::vector<std::string> &args, bool search, const std::string *input)
{
    FilterResult result;
    // Besides the standard streams there is execError, which tells whether exec worked. It closes
    // on exec, so a program that starts leaves the parent with an end of file, while a failed exec
    // writes its errno into it.
    int out[2], in[2] = {-1, -1}, execError[2], errFd[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    // Losing this pipe is not fatal: the child then keeps the standard error it inherited.
    // Non-blocking mode is what lets drainErrors stop when the pipe is empty.
    if (pipe2(errFd, O_CLOEXEC | O_NONBLOCK) != 0)
        errFd[0] = errFd[1] = -1;
    if ((input && pipe2(in, O_CLOEXEC) != 0) || pipe2(execError, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        if (in[0] >= 0) {
            close(in[0]);
            close(in[1]);
        }
        return result;
    }
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    /* The child's status is taken here, not by the SIGCHLD handler. */
    sigset_t chld, old;
    // Blocked before the fork, since a quick child could otherwise end and be reaped by the
    // handler before waitChild asks for its status.
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);

    pid_t pid = fork();
    if (pid == 0) {
        // Done here and again in the parent, because either may run first. The group must exist
        // before the parent sends a signal to -pid.
        setpgid(0, 0);
        if (input) {
            dup2(in[0], 0);
        } else {
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0)
                dup2(devnull, 0);
        }
        dup2(out[1], 1);
        if (errFd[1] >= 0)
            dup2(errFd[1], 2);
        childDefaults();
        if (search)
            execvp(argv[0], argv.data());
        else
            execv(argv[0], argv.data());
        // Reached only when exec has failed. The number goes to the parent, and _exit leaves
        // without running the exit handlers or flushing the stdio buffers copied from the parent.
        int e = errno;
        ssize_t w = write(execError[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    // The parent must give up its copies of the write ends. While it held them, the read of
    // execError and the wait for the end of the output would not finish.
    close(out[1]);
    close(execError[1]);
    if (errFd[1] >= 0)
        close(errFd[1]);
    if (in[0] >= 0)
        close(in[0]);
    bool failed = pid < 0;
    if (!failed) {
        setpgid(pid, pid);
        int e = 0;
        ssize_t n;
        // Blocks until the child has either started the program, which gives 0 bytes, or failed
        // to, which gives a whole int.
        do
            n = read(execError[0], &e, sizeof e);
        while (n < 0 && errno == EINTR);
        if (n == (ssize_t)sizeof e) {
            failed = true; /* not found, or not runnable */
            errno = e;
        }
    }
    close(execError[0]);

    long long deadline = nowMs() + WMENU_FILTER_TIMEOUT;
    int inFd = in[1];
    size_t written = 0;
    // A blocking write could hang both sides: the program stuck on a full output pipe, and this
    // process stuck on a full input pipe without reading. Non-blocking writes let the one loop
    // serve both.
    if (inFd >= 0)
        fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
    if (!failed) {
        char buffer[8192];
        for (;;) {
            long long left = deadline - nowMs();
            if (left <= 0) {
                result.timedOut = true;
                break;
            }
            // Closing the pipe tells the program that its input is complete. Empty input is closed
            // on the first pass, before anything is written.
            if (inFd >= 0 && written >= input->size()) {
                close(inFd);
                inFd = -1;
            }
            // poll ignores negative descriptors, so a stream that is closed or was never opened
            // keeps its slot and the indexes below stay fixed.
            struct pollfd pfd[3] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}, {errFd[0], POLLIN, 0}};
            int r = poll(pfd, 3, (int)left);
            if (r < 0 && errno == EINTR)
                continue;
            // After a timeout the loop goes round once more, and the deadline test at its top ends
            // it.
            if (r <= 0)
                continue;
            if (inFd >= 0 && (pfd[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t w = write(inFd, input->data() + written, input->size() - written);
                if (w > 0)
                    written += (size_t)w;
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    written = input->size(); /* it stopped reading */
            }
            if (errFd[0] >= 0 && (pfd[2].revents & (POLLIN | POLLHUP | POLLERR)))
                drainErrors(&errFd[0], &result.errors);
            // Only the standard output decides when the loop ends; the input and the messages are
            // served on the way.
            if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            // Tested before appending, so the kept text does not exceed the bound even by part of
            // a buffer.
            if (result.text.size() + (size_t)n > WMENU_MAX_TEXT) {
                result.tooLarge = true;
                break;
            }
            result.text.append(buffer, (size_t)n);
        }
    }
    if (inFd >= 0)
        close(inFd);
    close(out[0]);
    // Messages that arrived after the last poll would be lost without this final read. The pipe
    // may still be open afterwards if something the program started holds it.
    if (errFd[0] >= 0) {
        drainErrors(&errFd[0], &result.errors);
        if (errFd[0] >= 0)
            close(errFd[0]);
    }

    // A child whose exec failed is waited for as well, or it would stay behind as a zombie.
    if (pid > 0) {
        if (failed || result.timedOut || result.tooLarge)
            kill(-pid, SIGKILL);
        int status = 0;
        // The wait uses what is left of the same deadline. After the kill the blocking waitpid
        // cannot take long, as SIGKILL cannot be caught or ignored.
        if (!waitChild(pid, deadline, &status)) {
            /* The output ended but the program goes on: what it gave is
             * used. */
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        result.status = status;
    }
    // Restored only now that the child has been reaped. A SIGCHLD held back meanwhile is delivered
    // here, and the handler no longer finds this child.
    sigprocmask(SIG_SETMASK, &old, nullptr);
    result.started = !failed;
    return result;
}

/* The preprocessor's definitions and include directories; false (warned)
 * when they pass WMENU_MAX_CPP_ARGUMENTS. */
bool preprocessorArguments(ManagedScreen *scr, std::vector<std::string> *args)
{
    size_t total = 0;
    // Each argument counts with its ending zero, so -DUID=1000 adds 11. The sum is compared with
    // the bound only once, on return.
    auto add = [&](const std::string &arg) {
        args->push_back(arg);
        total += arg.size() + 1;
    };
    auto define = [&](const char *name, const char *value) {
        // A name without a value stays undefined, so an #ifdef in the menu file is false for it
        // instead of seeing an empty definition.
        if (!value || !*value) {
            wwarning(_("could not define value for %s for cpp"), name);
            return;
        }
        add(std::string("-D") + name + "=" + value);
    };
    const char *host = getenv("HOSTNAME");
    const char *hostVariable = "HOSTNAME";
    if (!host) {
        host = getenv("HOST");
        hostVariable = "HOST";
    }
    // Login shells here keep HOSTNAME to themselves and few set HOST: with
    // neither in the environment the system's own name is the host.
    char systemName[256];
    if ((!host || !*host) && gethostname(systemName, sizeof systemName) == 0) {
        // gethostname need not end a name that it had to cut short.
        systemName[sizeof systemName - 1] = '\0';
        host = systemName;
    }
    // Catches placeholder names such as (none). The host is then dropped, and define reports HOST
    // as undefined.
    if (host && host[0] == '(') {
        if (strcmp(hostVariable, "HOSTNAME") == 0)
            wwarning(_("your machine is misconfigured. HOSTNAME is set to %s"), host);
        else
            wwarning(_("your machine is misconfigured. HOST is set to %s"), host);
        host = nullptr;
    }
    define("HOST", host);
    struct passwd *pw = getpwuid(getuid());
    define("USER", pw ? pw->pw_name : nullptr);
    char number[32];
    snprintf(number, sizeof number, "%u", (unsigned)getuid());
    define("UID", number);
    define("DISPLAY", dpy ? DisplayString(dpy) : nullptr);
    define("WM_VERSION", "0.19.3");
    if (dpy && scr) {
        Screen *screen = ScreenOfDisplay(dpy, scr->screen_number);
        snprintf(number, sizeof number, "%d", DefaultVisualOfScreen(screen)->c_class);
        define("VISUAL", number);
        snprintf(number, sizeof number, "%d", DefaultDepthOfScreen(screen));
        define("DEPTH", number);
        snprintf(number, sizeof number, "%d", WidthOfScreen(screen));
        define("SCR_WIDTH", number);
        snprintf(number, sizeof number, "%d", HeightOfScreen(screen));
        define("SCR_HEIGHT", number);
    } else {
        // Without a display these values are unknown; each null makes define warn and leave the
        // name out.
        define("VISUAL", nullptr);
        define("DEPTH", nullptr);
        define("SCR_WIDTH", nullptr);
        define("SCR_HEIGHT", nullptr);
    }
    std::string path = WMENU_SEARCH_PATH;
    size_t start = 0;
    // Splits at semicolons; find gives no position for the last part, which then runs to the end.
    // For "a;b" the start goes 0, 2, 4, and 4 is past the size of 3, which ends the loop. Empty
    // parts are skipped.
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        char *expanded = wexpandpath(dir.c_str());
        // Only directories that exist become include paths, so a missing one does not use up the
        // argument bound.
        struct stat st;
        if (expanded && stat(expanded, &st) == 0 && S_ISDIR(st.st_mode))
            add(std::string("-I") + expanded);
        free(expanded);
    }
    return total <= WMENU_MAX_CPP_ARGUMENTS;
}

/* The text of a menu file: through cpp unless -nocpp, else (or when cpp
 * cannot be run) the file itself. False (warned) when there is none. */
bool menuFileText(ManagedScreen *scr, const char *path, std::string *text, struct timespec *mtime)
{
    PLFileStatus status;
    // Opened before cpp is tried: this gives the time and size checks in either case, and the
    // descriptor is what the fallback below reads.
    int fd = PLOpenRegularFile(path, WMENU_MAX_TEXT, &status, mtime);
    if (fd < 0) {
        // A file refused for its kind or size is given a matching errno, since wsyserror takes its
        // reason from there.
        if (status == PLFileNotRegular)
            errno = EINVAL;
        else if (status == PLFileTooLarge)
            errno = EFBIG;
        wsyserror(_("%s:could not open menu file"), path);
        return false;
    }
    if (!(wPreferences.flags & WPREF_NOCPP)) {
        std::vector<std::string> args = {"cpp"};
        if (!preprocessorArguments(scr, &args)) {
            wwarning(_("could not make arguments for menu file preprocessor"));
        } else {
            args.push_back(path);
            FilterResult r = runFilter(args, true, nullptr);
            showErrors("cpp", r.errors);
            // Output is used even when cpp reports a failure, as one bad directive need not cost
            // the whole menu. Empty output counts only with status 0; otherwise the file is read
            // as it stands.
            if (r.started && !r.timedOut && !r.tooLarge && (!r.text.empty() || r.status == 0)) {
                close(fd);
                *text = std::move(r.text);
                return true;
            }
            if (r.timedOut)
                wwarning(_("%s:the menu file preprocessor did not finish within %d ms"), path,
                         WMENU_FILTER_TIMEOUT);
            else if (r.tooLarge)
                wwarning(_("%s:the preprocessed menu file is larger than %u bytes"), path,
                         WMENU_MAX_TEXT);
            else
                wsyserror(_("%s:could not open/preprocess menu file"), path);
        }
    }
    char buffer[8192];
    text->clear();
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            wsyserror(_("%s:could not open menu file"), path);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        // The size was checked on opening, but the file can grow while it is being read.
        if (text->size() + (size_t)n > WMENU_MAX_TEXT) {
            errno = EFBIG;
            wsyserror(_("%s:could not open menu file"), path);
            close(fd);
            return false;
        }
        text->append(buffer, (size_t)n);
    }
    close(fd);
    return true;
}

/* ---- localised names ---- */

/* The first of name.locale and name.xx that exists, else null. */
char *localisedPath(const char *path)
{
    // With the locale de_DE and the path menu, menu.de_DE is tried first and then menu.de; with
    // the locale de only menu.de is tried. The result is the caller's to free.
    if (!wLocale || !*wLocale)
        return nullptr;
    std::string candidate = std::string(path) + "." + wLocale;
    if (access(candidate.c_str(), F_OK) == 0)
        return wstrdup(candidate.c_str());
    if (strlen(wLocale) > 2) {
        candidate = std::string(path) + "." + std::string(wLocale, 2);
        if (access(candidate.c_str(), F_OK) == 0)
            return wstrdup(candidate.c_str());
    }
    return nullptr;
}

// Puts quotes around a path with a space or tab, so that it stays one word for
// wSplitOpenMenuParameters and in a command line.
std::string quotedIfBlank(const std::string &path)
{
    if (path.find_first_of(" \t") != std::string::npos)
        return "\"" + path + "\"";
    return path;
}

/* ---- entry commands ---- */

void runExec(Menu *menu, MenuEntry *entry)
{
    wExecCommand(menu->screen, static_cast<const char *>(entry->clientdata));
}

// The client data is not a pointer but the number 1 for QUICK, else 0. The entry is disabled while
// the command runs, so it cannot be chosen a second time, and is enabled again only if the command
// reports false.
void runExit(Menu *menu, MenuEntry *entry)
{
    bool quick = (intptr_t)entry->clientdata == 1;
    wEnableMenuEntry(menu, entry->order, false);
    if (!wExitCommand(menu->screen, quick))
        wEnableMenuEntry(menu, entry->order, true);
}

void runShutdown(Menu *menu, MenuEntry *entry)
{
    bool quick = (intptr_t)entry->clientdata == 1;
    wEnableMenuEntry(menu, entry->order, false);
    if (!wShutdownCommand(menu->screen, quick))
        wEnableMenuEntry(menu, entry->order, true);
}

void runRestart(Menu *menu, MenuEntry *entry)
{
    wRestartCommand(menu->screen, static_cast<const char *>(entry->clientdata));
}

void runRefresh(Menu *menu, MenuEntry *)
{
    wRefreshDesktop(menu->screen);
}

void runArrangeIcons(Menu *menu, MenuEntry *)
{
    wTidyIcons(menu->screen, true);
}

void runHideOthers(Menu *menu, MenuEntry *)
{
    // Starts at the focused window and takes the first one in the list that is not hidden. When
    // there is none, nothing happens.
    ClientWindow *wwin = menu->screen->focused_window;
    while (wwin && (wwin->flags & WFLAG_HIDDEN))
        wwin = wwin->next;
    if (wwin)
        wHideOtherApplications(wwin);
}

void runShowAll(Menu *menu, MenuEntry *)
{
    wShowAllWindows(menu->screen);
}

void runSaveSession(Menu *menu, MenuEntry *)
{
    wSessionSaveState(menu->screen);
}

void runClearSession(Menu *menu, MenuEntry *)
{
    wSessionClearState(menu->screen);
}

void runInfoPanel(Menu *menu, MenuEntry *)
{
    wShowInfoPanel(menu->screen);
}

void runLegalPanel(Menu *menu, MenuEntry *)
{
    wShowLegalPanel(menu->screen);
}

void openLazily(Menu *menu, MenuEntry *entry);

// Ties a command name to its callback. Commands that need neither parameters nor client data
// belong in the table below, and a new one needs only a row there.
struct CommandInfo {
    const char *name;
    WMenuCallback *callback;
};

const CommandInfo plainCommands[] = {
    {"REFRESH", runRefresh},          {"ARRANGE_ICONS", runArrangeIcons},
    {"HIDE_OTHERS", runHideOthers},   {"SHOW_ALL", runShowAll},
    {"SAVE_SESSION", runSaveSession}, {"CLEAR_SESSION", runClearSession},
    {"INFO_PANEL", runInfoPanel},     {"LEGAL_PANEL", runLegalPanel},
};

/* ---- lazy submenus ---- */

void replaceCascade(Menu *menu, MenuEntry *entry, Menu *submenu)
{
    wClearEntryCascade(menu, entry);
    wSetEntryCascade(menu, entry, submenu);
}

// The callback of OPEN_MENU entries. It compares the time of the sources with that of the present
// submenu and builds a new one only when needed. If the building fails, the present submenu stays
// in place.
void openLazily(Menu *given, MenuEntry *entry)
{
    Menu *menu = primaryOf(given);
    ManagedScreen *scr = menu->screen;
    const char *parameters = static_cast<const char *>(entry->clientdata);
    if (!parameters)
        return;
    char **paths = nullptr;
    int count = 0;
    char *command = nullptr;
    // On failure nothing was allocated and the outputs are null, so there is nothing to clean up.
    // Every later return has to call cleanup.
    if (!wSplitOpenMenuParameters(parameters, &paths, &count, &command))
        return;
    auto cleanup = [&]() {
        for (int i = 0; i < count; i++)
            free(paths[i]);
        free(paths);
        free(command);
    };
    if (count == 0) {
        wwarning(_("invalid OPEN_MENU specification: %s"), parameters);
        cleanup();
        return;
    }
    Menu *current = cascadeOf(menu, entry);

    if (paths[0][0] == '|') {
        // The mark 1 says that this submenu came from a command that has already run. The empty
        // submenu made with the entry has time 0, so the first opening does run it.
        if (current && menuTimestamp(current) == 1) {
            cleanup();
            return;
        }
        Menu *built = wReadMenuPipe(scr, parameters);
        if (built) {
            setMenuTimestamp(built, 1);
            replaceCascade(menu, entry, built);
        }
        cleanup();
        return;
    }

    std::vector<std::string> expanded;
    time_t latest = 0;
    int firstReadable = -1;
    for (int i = 0; i < count; i++) {
        char *path = wexpandpath(paths[i]);
        // A path that cannot be expanded is tried as written, and stat then decides.
        if (!path)
            path = wstrdup(paths[i]);
        if (char *local = localisedPath(path)) {
            free(path);
            path = local;
        }
        struct stat st;
        if (stat(path, &st) != 0) {
            wsyserror(_("%s:could not stat menu"), path);
        } else {
            if (firstReadable < 0)
                firstReadable = i;
            if (st.st_mtime > latest)
                latest = st.st_mtime;
        }
        // Paths that could not be read are kept too, so that an index into expanded matches the
        // one into paths and firstReadable fits both.
        expanded.push_back(path);
        free(path);
    }
    if (firstReadable < 0) {
        wwarning(_("%s:could not stat menu :%s"), "OPEN_MENU", parameters);
        cleanup();
        return;
    }
    // Reused when no source is newer: sources of times 100 and 250 give 250, so a submenu stamped
    // 250 stays until one of them changes later. The test for 0 makes sure that a submenu still
    // waiting to be built is not taken for a current one.
    if (current && menuTimestamp(current) >= latest && menuTimestamp(current) != 0) {
        cleanup();
        return;
    }
    struct stat st;
    stat(expanded[(size_t)firstReadable].c_str(), &st);
    Menu *built = nullptr;
    // The first readable path decides the kind. For a directory the paths after it are merged into
    // the same menu; for a file they are left out with a warning.
    if (S_ISDIR(st.st_mode)) {
        std::vector<char *> dirs;
        // These pointers borrow from expanded, which must not change until the menu has been
        // built.
        for (size_t i = (size_t)firstReadable; i < expanded.size(); i++)
            dirs.push_back(const_cast<char *>(expanded[i].c_str()));
        built = wMakeDirectoryMenu(scr, entry->text, dirs.data(), (int)dirs.size(), command);
    } else {
        if (count > 1 || command)
            wwarning(_("too many parameters in OPEN_MENU: %s"), parameters);
        built = wReadMenuFile(scr, expanded[(size_t)firstReadable].c_str());
        latest = st.st_mtime;
    }
    if (built) {
        // A source time of 0 is stored as 2, because 0 means not built and 1 means a pipe menu. At
        // the next opening 2 is not less than 0, so the submenu is reused.
        setMenuTimestamp(built, latest ? latest : 2);
        replaceCascade(menu, entry, built);
    }
    cleanup();
}

/* ---- directory menus ---- */

struct DirItem {
    std::string name, path;
    bool directory;
};

} // namespace

/* ---- the line parser ---- */

bool wParseMenuLine(const char *line, WMenuLine *out)
{
    // Cleared first, so that wFreeMenuLine may be called whatever the result. From "XTerm"
    // SHORTCUT F5 EXEC "xterm -rv" come the title XTerm, the shortcut F5, the command EXEC, the
    // raw parameters with their quotes and the parameters xterm -rv without them.
    memset(out, 0, sizeof *out);
    const char *p = line;
    out->title = takeWordOrQuoted(&p);
    out->command = takeWordOrQuoted(&p);
    if (!out->command)
        return false;
    if (strcmp(out->command, "SHORTCUT") == 0) {
        out->shortcut = takeWordOrQuoted(&p);
        // The word read so far was only SHORTCUT; the real command follows the key.
        free(out->command);
        out->command = takeWordOrQuoted(&p);
        if (!out->command)
            return false;
    }
    const char *rest = skipBlanks(p);
    if (*rest) {
        out->raw_parameters = trimmed(rest, rest + strlen(rest));
        const char *r = out->raw_parameters;
        size_t n = strlen(r);
        if (r[0] == '"') {
            const char *close = strchr(r + 1, '"');
            // The quotes go only when the one pair encloses everything. In "a" "b" the first
            // closing quote is at 2 and the last character at 6, so the text is kept whole.
            if (close && (size_t)(close - r) == n - 1)
                out->parameters = trimmed(r + 1, close);
        }
        if (!out->parameters)
            out->parameters = wstrdup(r);
    }
    return true;
}

// Clearing the structure afterwards makes a second call harmless.
void wFreeMenuLine(WMenuLine *line)
{
    free(line->title);
    free(line->command);
    free(line->shortcut);
    free(line->parameters);
    free(line->raw_parameters);
    memset(line, 0, sizeof *line);
}

void *wReadMenuText(WMenuReader *reader, const char *text, size_t length)
{
    // The text need not end in a zero byte. The first line that is not a comment must open the
    // menu, and reading stops at its END, so anything after that is ignored. A missing END is
    // warned about, but the menu is still returned.
    TextLines lines = {text, length, 0};
    WMenuLine parsed;
    LineRead read = readMenuLine(reader, &lines, &parsed);
    if (read == READ_BAD)
        return nullptr;
    if (read == READ_AT_EOF || !isStructure(parsed.command, "MENU")) {
        wwarning(_("%s:invalid menu file. MENU command is missing"), reader->source);
        if (read == READ_LINE)
            wFreeMenuLine(&parsed);
        return nullptr;
    }
    void *menu = reader->begin_menu(reader, parsed.title ? parsed.title : "");
    wFreeMenuLine(&parsed);
    if (!menu)
        return nullptr;
    parseMenuLines(reader, &lines, menu, 1);
    return menu;
}

void *wReadMenuPropList(WMenuReader *reader, proplist_t array)
{
    if (!array || !PLIsArray(array))
        return nullptr;
    return readPropListMenu(reader, array, 1);
}

bool wSplitOpenMenuParameters(const char *parameters, char ***paths, int *count, char **command)
{
    // Collects the words first and hands them over at the end. When the result is false the
    // outputs are null and 0 and nothing is left to free; when true the caller frees each path,
    // the array and the command. Blank text is a success with no paths.
    std::vector<char *> words;
    *paths = nullptr;
    *count = 0;
    *command = nullptr;
    const char *p = parameters;
    for (;;) {
        p = skipBlanks(p);
        if (!*p)
            break;
        std::string word;
        if (*p == '"') {
            const char *close = strchr(p + 1, '"');
            if (!close) {
                wwarning(_("%s: unmatched '\"' in menu file"), parameters);
                for (char *w : words)
                    free(w);
                return false;
            }
            word.assign(p + 1, (size_t)(close - p - 1));
            p = close + 1;
        } else {
            while (*p && !isBlank(*p)) {
                if (*p == '\\' && p[1])
                    p++;
                word += *p++;
            }
            // Only an unquoted WITH separates, so a path of that name can be given in quotes.
            // Everything after it is the command: /a "/b c" WITH cat -n gives the paths /a and /b
            // c and the command cat -n.
            if (word == "WITH") {
                const char *rest = skipBlanks(p);
                if (!*rest) {
                    wwarning(_("%s: missing command"), parameters);
                    for (char *w : words)
                        free(w);
                    return false;
                }
                *command = trimmed(rest, rest + strlen(rest));
                break;
            }
        }
        words.push_back(wstrdup(word.c_str()));
    }
    char **array = static_cast<char **>(wmalloc(sizeof(char *) * (words.size() + 1)));
    for (size_t i = 0; i < words.size(); i++)
        array[i] = words[i];
    // The ending null is not included in the count.
    array[words.size()] = nullptr;
    *paths = array;
    *count = (int)words.size();
    return true;
}

/* ---- entries ---- */

MenuEntry *wAddMenuCommand(Menu *menu, const char *title, const char *shortcut, const char *command,
                           const char *parameters, const char *source)
{
    // Makes one entry from a command line, a property list or a directory item. Null means that no
    // entry was added; for faulty commands the reason has been warned about.
    if (!menu || !command)
        return nullptr;
    ManagedScreen *scr = menu->screen;
    if (!title)
        title = "";
    // From here on an empty parameter is the same as none, which the checks and callbacks below
    // rely on.
    if (parameters && !*parameters)
        parameters = nullptr;
    MenuEntry *entry = nullptr;
    bool shortcutAllowed = true;

    if (isCommand(command, "OPEN_MENU") || isCommand(command, "EXEC")) {
        if (!parameters) {
            wwarning(_("%s:missing parameter for menu command \"%s\""), source, command);
            return nullptr;
        }
    }
    if (isCommand(command, "OPEN_MENU")) {
        std::string given = parameters;
        /* A lone name found along the search path stands for its full path. */
        char **paths = nullptr;
        int count = 0;
        char *with = nullptr;
        if (wSplitOpenMenuParameters(parameters, &paths, &count, &with)) {
            // Lists, pipes and entries with a command are left as given; only a single plain name
            // is looked up.
            if (count == 1 && !with && paths[0][0] != '|') {
                if (char *found = wfindfile(WMENU_SEARCH_PATH, paths[0])) {
                    given = quotedIfBlank(found);
                    free(found);
                }
            }
            for (int i = 0; i < count; i++)
                free(paths[i]);
            free(paths);
            free(with);
        }
        // An empty submenu with time 0 stands in until the entry is opened, when openLazily
        // replaces it. Files and directories are thus not read while the parent is being built.
        Menu *sub = createMenu(scr, title);
        if (!sub)
            return nullptr;
        entry = wAddMenuEntry(menu, -1, title, openLazily, wstrdup(given.c_str()));
        if (!entry) {
            wDestroyMenu(sub, true);
            return nullptr;
        }
        // The entry owns its copy of the parameters and frees it through this callback. The same
        // holds for EXEC and RESTART.
        entry->free_cdata = free;
        wSetEntryCascade(menu, entry, sub);
        shortcutAllowed = false;
    } else if (isCommand(command, "EXEC")) {
        entry = wAddMenuEntry(menu, -1, title, runExec, wstrdup(parameters));
        if (entry)
            entry->free_cdata = free;
    } else if (isCommand(command, "EXIT") || isCommand(command, "SHUTDOWN")) {
        // Stored as a number in the client data, so no free callback is set for it.
        intptr_t quick = parameters && strcmp(parameters, "QUICK") == 0;
        entry = wAddMenuEntry(menu, -1, title, isCommand(command, "EXIT") ? runExit : runShutdown,
                              (void *)quick);
    } else if (isCommand(command, "RESTART")) {
        entry =
            wAddMenuEntry(menu, -1, title, runRestart, parameters ? wstrdup(parameters) : nullptr);
        if (entry)
            entry->free_cdata = free;
    } else if (isCommand(command, "WORKSPACE_MENU")) {
        // The screen has a single workspace menu, which cannot hang below two entries.
        // wOpenRootMenu clears the flag before it builds a new root menu.
        if (workspaceMenuPresent) {
            wwarning(_("There are more than one WORKSPACE_MENU commands in the applications "
                       "menu. Only one is allowed."));
            return nullptr;
        }
        if (!scr->workspace_menu)
            scr->workspace_menu = wMakeWorkspaceMenu(scr, true);
        entry = wAddMenuEntry(menu, -1, title, nullptr, nullptr);
        if (entry && scr->workspace_menu) {
            wSetEntryCascade(menu, entry, scr->workspace_menu);
            wUpdateWorkspaceMenu(scr, scr->workspace_menu);
        }
        workspaceMenuPresent = true;
    } else {
        for (const CommandInfo &info : plainCommands)
            if (isCommand(command, info.name))
                entry = wAddMenuEntry(menu, -1, title, info.callback, nullptr);
        // No entry can also mean that adding one failed for a known command, so the table is
        // searched again before the name is called unknown.
        if (!entry) {
            bool known = false;
            for (const CommandInfo &info : plainCommands)
                known = known || isCommand(command, info.name);
            if (!known)
                wwarning(_("%s:unknown command \"%s\" in menu config."), source, command);
            return nullptr;
        }
    }
    if (!entry || !shortcut)
        return entry;

    // The entry is still added; only the key is left out.
    if (!shortcutAllowed) {
        wwarning(_("%s:can't add shortcut for entry \"%s\""), source, title);
        return entry;
    }
    unsigned int modifier = 0;
    KeyCode keycode = 0;
    char bad[WKEYSPEC_MAX_LENGTH + 1];
    WKeySpecResult r = wParseKeySpec(dpy, shortcut, &modifier, &keycode, bad);
    if (r != WKeySpecOK) {
        // bad holds the modifier that was not understood and is meaningful only for that result,
        // so other faults show the whole key text.
        wKeySpecMenuWarning(r, source, r == WKeySpecBadModifier ? bad : shortcut, title);
        return entry;
    }
    MenuShortcut *s = wnew<MenuShortcut>();
    // Registered only after the key has been understood, so the list holds no half-filled records.
    // The flag makes wOpenRootMenu grab the keys anew.
    s->next = shortcuts;
    s->modifier = modifier;
    s->keycode = keycode;
    s->entry = entry;
    s->menu = menu;
    shortcuts = s;
    scr->flags |= SCREEN_ROOT_MENU_CHANGED;
    // The label replaces any text the entry already had at its right.
    free(entry->rtext);
    entry->rtext = wShortcutLabel(shortcut);
    return entry;
}

/* ---- the readers that build ---- */

Menu *wReadMenuFile(ManagedScreen *scr, const char *path)
{
    std::string text;
    struct timespec mtime;
    // The time is not kept here: the caller stamps the menu, since for the root menu the time of
    // the defaults counts as well.
    if (!menuFileText(scr, path, &text, &mtime))
        return nullptr;
    WMenuReader reader = buildingReader(scr, path);
    return static_cast<Menu *>(wReadMenuText(&reader, text.data(), text.size()));
}

Menu *wReadMenuPipe(ManagedScreen *scr, const char *parameters)
{
    char **words = nullptr;
    int count = 0;
    char *with = nullptr;
    if (!wSplitOpenMenuParameters(parameters, &words, &count, &with))
        return nullptr;
    // Puts the words together again and then cuts everything up to the first bar, so | gen -a and
    // |gen -a both run gen -a. Later bars stay and are the shell's.
    std::string command;
    for (int i = 0; i < count; i++) {
        command += words[i];
        command += ' ';
        free(words[i]);
    }
    free(words);
    // In a pipe menu WITH has no meaning of its own, so it goes back into the command line with
    // what followed it.
    if (with) {
        command += "WITH ";
        command += with;
        free(with);
    }
    size_t bar = command.find('|');
    if (bar != std::string::npos)
        command.erase(0, bar + 1);

    /* The command's output is taken whole, within the bounds, before it
     * goes to the preprocessor: a command that never ends its output
     * cannot make the preprocessor's memory grow without end. */
    FilterResult r = runFilter({"/bin/sh", "-c", command}, false, nullptr);
    showErrors(command.c_str(), r.errors);
    if (r.timedOut) {
        wwarning(_("%s:the pipe menu's command did not finish within %d ms"), command.c_str(),
                 WMENU_FILTER_TIMEOUT);
        return nullptr;
    }
    if (r.tooLarge) {
        wwarning(_("%s:the pipe menu's command gave more than %u bytes"), command.c_str(),
                 WMENU_MAX_TEXT);
        return nullptr;
    }
    if (!(wPreferences.flags & WPREF_NOCPP)) {
        std::vector<std::string> args = {"cpp"};
        if (!preprocessorArguments(scr, &args)) {
            wwarning(_("could not make arguments for menu file preprocessor"));
        } else {
            // Without a file name cpp reads its standard input, which is the command's output
            // here. If it cannot be run, that output is used unprocessed.
            FilterResult p = runFilter(args, true, &r.text);
            showErrors("cpp", p.errors);
            if (p.started && !p.timedOut && !p.tooLarge)
                r.text = std::move(p.text);
            else
                wsyserror(_("%s:could not open/preprocess menu file"), command.c_str());
        }
    }
    /* The first line must be a MENU line with the title. */
    TextLines lines = {r.text.data(), r.text.size(), 0};
    WMenuReader reader = buildingReader(scr, command.c_str());
    const char *begin;
    size_t length;
    bool titled = false;
    // Looks ahead with a cursor of its own, and only as far as the first line that is not a
    // comment. wReadMenuText then reads the text again from its start.
    while (nextPhysical(&lines, &begin, &length)) {
        char *line = trimmed(begin, begin + length);
        if (isComment(line)) {
            free(line);
            continue;
        }
        WMenuLine parsed;
        titled = wParseMenuLine(line, &parsed) && isStructure(parsed.command, "MENU");
        wFreeMenuLine(&parsed);
        free(line);
        break;
    }
    if (!titled) {
        wwarning(_("%s:no title given for the root menu"), command.c_str());
        return nullptr;
    }
    return static_cast<Menu *>(wReadMenuText(&reader, r.text.data(), r.text.size()));
}

Menu *wMakeDirectoryMenu(ManagedScreen *scr, const char *title, char **directories, int count,
                         const char *command)
{
    std::vector<DirItem> dirs, files;
    bool truncated = false;
    for (int i = 0; i < count; i++) {
        const char *directory = directories[i];
        DIR *d = opendir(directory);
        if (!d)
            continue;
        int scanned = 0;
        while (struct dirent *de = readdir(d)) {
            if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
                continue;
            // Counts every name read, including those not shown, and starts anew for each
            // directory. It bounds the time spent on a huge directory, while the entry limit below
            // bounds the menu.
            if (++scanned > WMENU_MAX_DIRECTORY_SCAN) {
                truncated = true;
                break;
            }
            std::string path = std::string(directory) + "/" + de->d_name;
            struct stat st;
            // stat follows symbolic links, so a link to a directory becomes a submenu. A dangling
            // link is warned about and skipped.
            if (stat(path.c_str(), &st) != 0) {
                wsyserror(_("%s:could not stat file \"%s\" in menu directory"), directory,
                          de->d_name);
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                // For a directory execute permission means that it may be entered.
                if (access(path.c_str(), X_OK) == 0)
                    dirs.push_back({de->d_name, path, true});
            } else if (command) {
                if (access(path.c_str(), R_OK) == 0)
                    files.push_back({de->d_name, path, false});
            } else if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) &&
                       access(path.c_str(), X_OK) == 0) {
                files.push_back({de->d_name, path, false});
            }
        }
        closedir(d);
    }
    // Needed because readdir gives no particular order and several directories may have been
    // merged. The comparison is by bytes, so capitals come before small letters.
    auto byName = [](const DirItem &a, const DirItem &b) { return a.name < b.name; };
    std::sort(dirs.begin(), dirs.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // An empty result is null, on which openLazily keeps the submenu it has.
    if (dirs.empty() && files.empty())
        return nullptr;
    if (truncated || dirs.size() + files.size() > WMENU_MAX_DIRECTORY_ENTRIES)
        wwarning(_("%s:too many files in menu directory, only the first %d are shown"),
                 directories[0], WMENU_MAX_DIRECTORY_ENTRIES);

    Menu *menu = createMenu(scr, title);
    if (!menu) {
        wwarning(_("out of memory while constructing directory menu %s"), directories[0]);
        return nullptr;
    }
    size_t added = 0;
    std::string source = directories[0];
    for (const std::vector<DirItem> *group : {&dirs, &files}) {
        for (const DirItem &item : *group) {
            // Leaves only the inner loop, but added keeps its value, so the files then stop at
            // once. Directories therefore get the places first.
            if (added >= WMENU_MAX_DIRECTORY_ENTRIES)
                break;
            std::string quoted = quotedIfBlank(item.path);
            std::string parameters;
            if (item.directory) {
                parameters = quoted;
                // The command is handed down, so files in deeper directories are opened with it
                // too.
                if (command)
                    parameters += std::string(" WITH ") + command;
                wAddMenuCommand(menu, item.name.c_str(), nullptr, "OPEN_MENU", parameters.c_str(),
                                source.c_str());
            } else {
                // With the command cat -n and the file /tmp/a b the entry runs cat -n "/tmp/a b".
                parameters = command ? std::string(command) + " " + quoted : quoted;
                wAddMenuCommand(menu, item.name.c_str(), nullptr, "EXEC", parameters.c_str(),
                                source.c_str());
            }
            added++;
        }
    }
    return menu;
}

Menu *wMenuFromPropList(ManagedScreen *scr, proplist_t object)
{
    // Null can mean a fault or simply that the present root menu is still current; wOpenRootMenu
    // keeps the old menu in either case.
    if (!object)
        return nullptr;
    DefaultsDomain *domain = scr->root_menu_domain;
    time_t domainTime = domain ? domain->timestamp : 0;
    if (PLIsString(object)) {
        const char *name = PLGetString(object);
        /* A localised file beside the name first; else the name along the
         * search path (a relative name is never taken from the working
         * directory). */
        char *path = nullptr;
        if (char *expanded = wexpandpath(name)) {
            path = localisedPath(expanded);
            free(expanded);
        }
        if (!path)
            path = wfindfile(WMENU_SEARCH_PATH, name);
        if (!path) {
            if (!errno)
                errno = ENOENT;
            wsyserror(_("could not find menu file \"%s\" referenced in KVRootMenu"), name);
            return nullptr;
        }
        struct stat st;
        if (stat(path, &st) != 0 || access(path, R_OK) != 0) {
            wsyserror(_("could not access menu \"%s\" referenced in KVRootMenu"), path);
            free(path);
            return nullptr;
        }
        // The menu carries the later of the file's and the defaults' times, so a newer change to
        // either rebuilds it. With times 300 and 200 it is stamped 300, and a change of the
        // defaults at 350 is noticed.
        if (scr->root_menu && menuTimestamp(scr->root_menu) >= st.st_mtime &&
            menuTimestamp(scr->root_menu) >= domainTime) {
            free(path);
            return nullptr;
        }
        Menu *menu = wReadMenuFile(scr, path);
        free(path);
        if (menu)
            setMenuTimestamp(menu, std::max(st.st_mtime, domainTime));
        return menu;
    }
    if (PLIsArray(object)) {
        WMenuReader reader = buildingReader(scr, "KVRootMenu");
        Menu *menu = static_cast<Menu *>(wReadMenuPropList(&reader, object));
        if (menu)
            setMenuTimestamp(menu, domainTime);
        return menu;
    }
    formatError(nullptr, object);
    return nullptr;
}

/* ---- the root menu ---- */

static Menu *builtInMenu(ManagedScreen *scr)
{
    // Used when there is no usable configuration and no earlier menu, so that a terminal and a way
    // to exit remain within reach.
    Menu *menu = createMenu(scr, _("Commands"));
    if (!menu)
        return nullptr;
    wAddMenuCommand(menu, "XTerm", nullptr, "EXEC", "xterm", "built-in menu");
    wAddMenuCommand(menu, _("Exit..."), nullptr, "EXIT", nullptr, "built-in menu");
    return menu;
}

static void replaceRootMenu(ManagedScreen *scr, Menu *menu)
{
    Menu *old = scr->root_menu;
    if (old && old != menu) {
        // The workspace menu belongs to the screen and may already hang in the new root menu. It
        // has to come out of the old tree before that tree is destroyed with its submenus.
        if (scr->workspace_menu)
            detachMenu(old, scr->workspace_menu, 0);
        if (old->flags & MENU_MAPPED)
            wHideMenu(old);
        wDestroyMenu(old, true);
    }
    scr->root_menu = menu;
}

Menu *wOpenRootMenu(ManagedScreen *scr, int x, int y, bool keyboard)
{
    if (!scr)
        return nullptr;
    // Cleared before anything is built or destroyed, so at the end the flag tells whether this
    // call changed the shortcuts.
    scr->flags &= ~SCREEN_ROOT_MENU_CHANGED;

    Menu *root = scr->root_menu;
    if (root && (root->flags & MENU_MAPPED)) {
        // Asking again for an open root menu closes it. One that was torn off stays on the screen
        // and is handled below.
        if (!(root->flags & MENU_TORN_OFF)) {
            wHideMenu(root);
            return nullptr;
        }
        if (keyboard) {
            // From the keyboard the torn-off menu itself is raised and used where it stands.
            XRaiseWindow(dpy, wMenuWindow(root));
            wShowMenuAt(root, root->frame_x, root->frame_y, true);
            return root;
        }
        // With the pointer the torn-off menu stays where it is and its second copy pops up.
        // Nothing is rebuilt here, as that would destroy the menu on the screen.
        root = root->brother;
    } else {
        proplist_t contents = scr->root_menu_domain ? scr->root_menu_domain->dictionary : nullptr;
        Menu *built = nullptr;
        bool wasPresent = workspaceMenuPresent;
        // Reset so that the new menu may have a workspace menu of its own. If nothing is built the
        // old menu stays, and its value is put back below.
        workspaceMenuPresent = false;
        if (contents && PLIsArray(contents)) {
            // For an array the time of the defaults says everything. A file name goes to
            // wMenuFromPropList each time, because the file can change while the defaults do not.
            if (!scr->root_menu || scr->root_menu_domain->timestamp > menuTimestamp(scr->root_menu))
                built = wMenuFromPropList(scr, contents);
        } else if (contents) {
            built = wMenuFromPropList(scr, contents);
        }
        if (!built && !scr->root_menu) {
            built = builtInMenu(scr);
            // Time 0 lets any later configuration count as newer and replace the built-in menu.
            setMenuTimestamp(built, 0);
        }
        if (built)
            replaceRootMenu(scr, built);
        else
            workspaceMenuPresent = wasPresent;
        root = scr->root_menu;
    }
    if (!root)
        return nullptr;
    /* Sizes are needed to centre the title; a built menu keeps them. */
    if (!(root->flags & MENU_REALIZED))
        wLayoutMenu(root);
    int width = wMenuWidth(root);
    int titleHeight = root->frame ? root->frame->top_width : 0;
    // Puts the middle of the title under the pointer: at 500, 300 with a width of 120 and a title
    // 22 high, the corner is at 440, 289.
    wShowMenuAt(root, x - width / 2, y - titleHeight / 2, keyboard);
    if (scr->flags & SCREEN_ROOT_MENU_CHANGED)
        wRegrabAllKeys(scr);
    return root;
}

/* ---- shortcuts ---- */

bool wHandleMenuShortcut(ManagedScreen *, XEvent *event)
{
    if (event->type != KeyPress)
        return false;
    // Bits outside ValidModMask are dropped, as the comparison with the stored modifier below has
    // to be exact.
    unsigned int state = event->xkey.state & ValidModMask;
    // The matches are collected before any of them runs, because a callback may destroy menus and
    // so change the list.
    std::vector<MenuShortcut *> matching;
    for (MenuShortcut *s = shortcuts; s; s = s->next)
        if (s->keycode == event->xkey.keycode && s->modifier == state)
            matching.push_back(s);
    bool ran = false;
    for (MenuShortcut *s : matching) {
        /* An earlier entry's command may have rebuilt the menus. */
        bool still = false;
        // The collected pointer may be dead by now, so it is only compared with the live records
        // and not followed until it has been found among them.
        for (MenuShortcut *t = shortcuts; t && !still; t = t->next)
            still = t == s;
        if (!still || !s->entry->callback)
            continue;
        s->entry->callback(s->menu, s->entry);
        ran = true;
    }
    return ran;
}

void wGrabMenuShortcuts(Window window)
{
    for (MenuShortcut *s = shortcuts; s; s = s->next) {
        // AnyModifier already covers every combination with the lock keys. For a definite modifier
        // each combination needs its own grab, or the shortcut would fail while Caps Lock is on.
        if (s->modifier != AnyModifier) {
            XGrabKey(dpy, s->keycode, s->modifier | LockMask, window, True, GrabModeAsync,
                     GrabModeAsync);
            wGrabKeyAllLocks(s->keycode, s->modifier, window, True, GrabModeAsync, GrabModeAsync);
        }
        XGrabKey(dpy, s->keycode, s->modifier, window, True, GrabModeAsync, GrabModeAsync);
    }
}

void wRegrabAllKeys(ManagedScreen *scr)
{
    // Walks from the focused window through its next links; windows without a frame have no keys
    // grabbed here.
    for (ClientWindow *wwin = scr->focused_window; wwin; wwin = wwin->next) {
        if (!wwin->frame)
            continue;
        // Everything is released first, so that the keys of shortcuts which no longer exist go
        // back to the applications. wWindowGrabShortcutKeys then grabs the current ones.
        XUngrabKey(dpy, AnyKey, AnyModifier, wwin->frame->core->window);
        wWindowGrabShortcutKeys(wwin);
    }
}

/* Running commands: expanding a command text, starting it detached through
 * /bin/sh, the word splitter and joiner, the primary selection, drop data,
 * client names and the window names of the state domains. */
#include "core/command.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "client/window.h"
#include "config/wconfig.h"
#include "core/globals.h"
#include "core/screen.h"
#include "panels/panels.h"
#include "toolkit/ostrel.h"
#include "toolkit/util/wutil.h"

namespace {

/* A growing text that refuses to pass WEXPAND_MAX_LENGTH. */
struct Builder {
    // The block is `size` bytes with the closing zero included, so `length` stays below `size` and
    // text[length] is 0 after each call. Whoever ends up with `text` frees it; there is no
    // separate release function.
    char *text;
    size_t length, size;
};

// Room is the expected number of characters. One byte is added for the closing zero, so a room of
// 0 still gives a valid empty string.
void builderInit(Builder *b, size_t room)
{
    b->size = room + 1;
    b->text = static_cast<char *>(wmalloc(b->size));
    b->length = 0;
    b->text[0] = 0;
}

// Adds count bytes or, when the bound would be passed, returns false and leaves the text as it
// was. Exactly WEXPAND_MAX_LENGTH bytes still fit. The bytes must not lie inside b->text, because
// growing may move that block before they are copied.
bool builderAppend(Builder *b, const char *bytes, size_t count)
{
    // Testing count alone first keeps the sum from wrapping round: once both parts are at most
    // 65536, adding them cannot overflow.
    if (count > WEXPAND_MAX_LENGTH || b->length + count > WEXPAND_MAX_LENGTH)
        return false;
    if (b->length + count + 1 > b->size) {
        // Doubling keeps a long run of single characters cheap. When one piece is larger than
        // that, the size becomes exactly what is needed: a block of 11 holding 10 bytes needs 41
        // for 30 more, not 22.
        size_t size = b->size * 2;
        if (size < b->length + count + 1)
            size = b->length + count + 1;
        b->text = static_cast<char *>(wrealloc(b->text, size));
        b->size = size;
    }
    memcpy(b->text + b->length, bytes, count);
    b->length += count;
    b->text[b->length] = 0;
    return true;
}

bool builderAppendChar(Builder *b, char c)
{
    return builderAppend(b, &c, 1);
}

/* The sequence names of the warning, which holds them as written. */
void expansionFailed(const char *sequence)
{
    wwarning(_("out of memory during expansion of \"%s\""), sequence);
}

/* Appends the text of fetch quoted for the shell, fetched once a command
 * and kept in *quoted for the next use. False when fetch has no text
 * (*none set) or memory runs out. */
bool appendQuoted(Builder *out, char **quoted, char *(*fetch)(ManagedScreen *), ManagedScreen *scr,
                  const char *sequence, bool *none)
{
    *none = false;
    // The cache holds the quoted form, so a second %s in the same command neither asks the owner
    // again nor can receive a different text.
    if (!*quoted) {
        char *raw = fetch(scr);
        if (!raw) {
            *none = true;
            // No warning is given here, since the fetch functions report a missing owner or bad
            // data themselves. The caller uses *none to tell this case from a text that did not
            // fit.
            return false;
        }
        *quoted = wShellQuote(raw);
        free(raw);
    }
    if (!builderAppend(out, *quoted, strlen(*quoted))) {
        expansionFailed(sequence);
        return false;
    }
    return true;
}

/* ---- the word splitter ---- */

enum { CLASS_OTHER, CLASS_BLANK, CLASS_BACKSLASH, CLASS_DQUOTE, CLASS_END, CLASS_SQUOTE };
// The value is negative so that it can never be a row of splitTable, whose rows start at 0.
enum { S_DONE = -1 };

// What one character does in one state: `emit` copies it to the word, `next` is the row for the
// following character. `next` is signed explicitly because plain char may be unsigned, and S_DONE
// would then not compare equal.
struct Step {
    signed char next; /* S_DONE ends the word */
    bool emit;
};

/* Rows by state (5 is not used), columns by character class. */
const Step splitTable[8][6] = {
    /* 0 before a word */
    {{3, true}, {0, false}, {4, false}, {1, false}, {S_DONE, false}, {6, false}},
    /* 1 in double quotes */
    {{1, true}, {1, true}, {2, false}, {3, false}, {S_DONE, false}, {1, true}},
    /* 2 after a backslash in double quotes */
    {{1, true}, {1, true}, {1, true}, {1, true}, {S_DONE, false}, {1, true}},
    /* 3 in a word */
    {{3, true}, {S_DONE, false}, {4, false}, {1, false}, {S_DONE, false}, {6, false}},
    /* 4 after a backslash in a word */
    {{3, true}, {3, true}, {3, true}, {3, true}, {S_DONE, false}, {3, true}},
    /* 5 */
    {{S_DONE, false},
     {S_DONE, false},
     {S_DONE, false},
     {S_DONE, false},
     {S_DONE, false},
     {S_DONE, false}},
    /* 6 in single quotes */
    {{6, true}, {6, true}, {7, false}, {6, true}, {S_DONE, false}, {3, false}},
    /* 7 after a backslash in single quotes */
    {{6, true}, {6, true}, {6, true}, {6, true}, {S_DONE, false}, {6, true}},
};

// The result is used directly as a column of splitTable, so the order of the classes and the order
// of the columns must change together. A newline falls under CLASS_OTHER and therefore does not
// separate words.
int charClass(char c)
{
    switch (c) {
    case ' ':
    case '\t':
        return CLASS_BLANK;
    case '\\':
        return CLASS_BACKSLASH;
    case '"':
        return CLASS_DQUOTE;
    case '\'':
        return CLASS_SQUOTE;
    case 0:
        return CLASS_END;
    default:
        return CLASS_OTHER;
    }
}

/* ---- selection ---- */

struct SelectionWait {
    // This lives on the stack of wGetSelection, so its timer must have fired or been deleted
    // before that function returns.
    Window requestor;
    bool timedOut;
};

// Ends the wait in wGetSelection. Setting the flag alone would not do, because the loop there sits
// in KVNextEvent and looks at the flag only after leaving the loop.
void selectionTimedOut(void *data)
{
    SelectionWait *wait = static_cast<SelectionWait *>(data);
    wait->timedOut = true;
    /* The loop waits for an event: one for the requestor wakes it. */
    XEvent wake;
    memset(&wake, 0, sizeof wake);
    // The loop leaves on a SelectionNotify for this requestor, so the made-up event must match on
    // both type and window. The flag, set before it is sent, is what tells it from a real answer.
    wake.xselection.type = SelectionNotify;
    wake.xselection.display = dpy;
    wake.xselection.requestor = wait->requestor;
    wake.xselection.selection = XA_PRIMARY;
    wake.xselection.target = XA_STRING;
    wake.xselection.property = None;
    // With an empty event mask the server delivers the event to the client that created the
    // window, so the requestor must be a window of this same connection.
    XSendEvent(dpy, wait->requestor, False, NoEventMask, &wake);
    XFlush(dpy);
}

/* A text property read with a bound on its length: type, format and the
 * bytes (XFree them), or null. */
unsigned char *readBounded(Display *display, Window window, Atom property, long maxItems,
                           Atom *type, int *format, unsigned long *count)
{
    unsigned long after = 0;
    unsigned char *data = nullptr;
    *type = None;
    *format = 0;
    *count = 0;
    // The length argument of XGetWindowProperty counts 32-bit units whatever the format, so
    // maxItems is a quarter of the byte limit. A longer property is cut without notice, as `after`
    // is not looked at.
    if (XGetWindowProperty(display, window, property, 0, maxItems, False, AnyPropertyType, type,
                           format, count, &after, &data) != Success)
        return nullptr;
    // The request also succeeds for a property that does not exist; the type None is what shows
    // it.
    if (*type == None) {
        if (data)
            XFree(data);
        return nullptr;
    }
    return data;
}

// Turns a text property into one string. STRING is copied byte for byte, other encodings go
// through the locale conversion, and what cannot be converted is kept raw. *name is a new block
// exactly when the result is true, and null otherwise.
bool readName(Display *display, Window window, Atom property, char **name)
{
    Atom type;
    int format;
    unsigned long count;
    /* Names are shown in one line; a name of more than this is cut. */
    const long maxItems = 4096 / 4;
    // 1024 units of 32 bits, so at most 4096 bytes of the name are read.
    unsigned char *data = readBounded(display, window, property, maxItems, &type, &format, &count);
    *name = nullptr;
    if (!data)
        return false;
    if (format != 8) {
        XFree(data);
        return false;
    }
    // An empty property counts as a name, which lets callers tell a title set to nothing from one
    // never set.
    if (count == 0) {
        XFree(data);
        *name = wstrdup("");
        return true;
    }
    if (type == XA_STRING) {
        *name = static_cast<char *>(wmalloc(count + 1));
        memcpy(*name, data, count);
        (*name)[count] = 0;
        XFree(data);
        return true;
    }
    XTextProperty prop;
    prop.value = data;
    prop.encoding = type;
    prop.format = 8;
    prop.nitems = count;
    char **list = nullptr;
    int n = 0;
    // A positive result is the number of characters that had no equivalent in the locale and were
    // replaced, so it still counts as success; errors are negative. Only the first string of the
    // list is used.
    if (XmbTextPropertyToTextList(display, &prop, &list, &n) >= Success && list && n > 0 && list[0])
        *name = wstrdup(list[0]);
    if (list)
        XFreeStringList(list);
    if (!*name) {
        /* Not convertible: the bytes as they are, up to the first zero. */
        size_t len = strnlen(reinterpret_cast<char *>(data), count);
        *name = static_cast<char *>(wmalloc(len + 1));
        memcpy(*name, data, len);
        (*name)[len] = 0;
    }
    XFree(data);
    return true;
}

} // namespace

/* ---- quoting and expansion ---- */

char *wShellQuote(const char *text)
{
    // Counting the quotes first gives the exact size in one allocation. Each quote grows from one
    // byte to four, hence three extra, and the last 3 are the two outer quotes and the closing
    // zero. For "it's" that is 4 + 3 + 3 = 10 bytes.
    size_t quotes = 0;
    for (const char *p = text; *p; p++)
        if (*p == '\'')
            quotes++;
    size_t length = strlen(text);
    char *result = static_cast<char *>(wmalloc(length + quotes * 3 + 3));
    char *out = result;
    *out++ = '\'';
    for (const char *p = text; *p; p++) {
        if (*p == '\'') {
            /* Close the quote, an escaped quote, open again. */
            memcpy(out, "'\\''", 4);
            out += 4;
        } else {
            *out++ = *p;
        }
    }
    *out++ = '\'';
    *out = 0;
    return result;
}

// Walks the text once and copies it into a bounded builder, replacing sequences on the way.
// Inserted text is never scanned again, so a % inside the selection stays as it is. With %s or %a
// the call can run for a while, as it waits for the selection owner or for the user.
char *wExpandCommand(ManagedScreen *scr, const char *text)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    Builder out;
    // The text's own length is only a first guess for the buffer; insertions make it grow.
    builderInit(&out, length < WEXPAND_MAX_LENGTH ? length : WEXPAND_MAX_LENGTH);
    // Quoted texts kept for this one command by appendQuoted, null until the first %s or %d. They
    // are freed at the end whether or not the expansion succeeded.
    char *selection = nullptr;
    char *dropped = nullptr;
    bool ok = true;

    for (const char *p = text; *p && ok; p++) {
        if (*p == '\\') {
            p++;
            if (!*p)
                break;
            char c = *p;
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
            if (!builderAppendChar(&out, c)) {
                expansionFailed("%s");
                ok = false;
            }
            continue;
        }
        // A percent sign that ends the text has no letter to go with it and is copied like any
        // other character.
        if (*p != '%' || !p[1]) {
            if (!builderAppendChar(&out, *p)) {
                expansionFailed("%s");
                ok = false;
            }
            continue;
        }
        p++;
        switch (*p) {
        case 's': {
            bool none;
            ok = appendQuoted(&out, &selection, wGetSelection, scr, "%s", &none);
            break;
        }
        case 'w': {
            char number[32];
            ClientWindow *wwin = scr ? scr->focused_window : nullptr;
            // A window in focused_window counts only while it carries WFLAG_FOCUSED. Without one
            // the sequence becomes a single blank and the command still runs.
            if (wwin && (wwin->flags & WFLAG_FOCUSED))
                snprintf(number, sizeof number, "0x%x", (unsigned)wwin->client_win);
            else
                snprintf(number, sizeof number, " ");
            if (!builderAppend(&out, number, strlen(number))) {
                expansionFailed("%w");
                ok = false;
            }
            break;
        }
        case 'a': {
            char *title = nullptr;
            // The title is collected in a builder of its own, and `title` takes over its block. A
            // backslash protects the next character, so "%a(Some \) title)" asks with "Some )
            // title".
            if (p[1] == '(') {
                /* The panel's title, up to the closing parenthesis. */
                Builder t;
                builderInit(&t, 32);
                const char *q = p + 2;
                while (*q && *q != ')') {
                    if (*q == '\\' && q[1])
                        q++;
                    if (!builderAppendChar(&t, *q))
                        break;
                    q++;
                }
                title = t.text;
                // The outer loop steps p once more. With a closing parenthesis p rests on it and
                // is stepped past; without one it rests on the last character, so that the step
                // lands on the terminating zero and not beyond it.
                p = *q ? q : q - 1;
            }
            char *typed = nullptr;
            // Only a result of 0 together with a text inserts anything. Otherwise the sequence
            // becomes nothing and the expansion goes on; it does not fail.
            if (wInputPanel(scr, title ? title : _("Program Arguments"),
                            _("Enter command arguments:"), &typed) == 0 &&
                typed) {
                if (!builderAppend(&out, typed, strlen(typed))) {
                    expansionFailed("%a");
                    ok = false;
                }
            }
            free(typed);
            free(title);
            break;
        }
        case 'd': {
            bool none;
            ok = appendQuoted(&out, &dropped, wGetDropData, scr, "%d", &none);
            // The flag is set only when there was no drop data, not when the data was there but
            // did not fit. It is not cleared here.
            if (none && scr)
                scr->flags |= SCREEN_DND_FAILED;
            break;
        }
        default: {
            // An unknown sequence stays in the text with its percent sign, and %% is one of these:
            // "100%%" comes out as "100%%".
            char pair[2] = {'%', *p};
            if (!builderAppend(&out, pair, 2)) {
                expansionFailed("%s");
                ok = false;
            }
            break;
        }
        }
    }
    free(selection);
    free(dropped);
    // A failure gives up the whole text: a command expanded halfway is never handed back to be
    // run.
    if (!ok) {
        free(out.text);
        return nullptr;
    }
    return out.text;
}

/* ---- running ---- */

void wDetachChild(void)
{
    // A child fresh from fork leads no process group, which is the condition for setsid to
    // succeed. Its process id becomes the session id.
    setsid();
    /* The child keeps standard input, output and error; the X connection
     * and anything else the window manager holds stay with it. Older
     * kernels lack close_range: then every descriptor by hand. */
    if (close_range(3, ~0u, 0) != 0) {
        // sysconf gives -1 when there is no fixed limit, and a very high limit would mean millions
        // of close calls, so both cases stop at 65536.
        long max = sysconf(_SC_OPEN_MAX);
        if (max < 0 || max > 65536)
            max = 65536;
        for (int fd = 3; fd < max; fd++)
            close(fd);
    }
    // Ignored signals and the blocked mask survive exec, so a program started here would otherwise
    // inherit them from the window manager.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Returns as soon as the child exists; a failing execvp shows only in the child's exit status, not
// in the result. argv must end with a null pointer, as the array of wSplitCommand does.
pid_t wSpawnDetached(char **argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        wDetachChild();
        execvp(argv[0], argv);
        // _exit leaves without running exit handlers or flushing stdio buffers, both of which are
        // copies belonging to the parent.
        _exit(111);
    }
    return pid;
}

pid_t wRunShellCommand(const char *text)
{
    pid_t pid = fork();
    if (pid == 0) {
        wDetachChild();
        execl("/bin/sh", "sh", "-c", text, (char *)nullptr);
        _exit(127);
    }
    if (pid < 0)
        wsyserror(_("could not start command \"%s\""), text);
    return pid;
}

// Expansion comes before the pointer grab because it may open the input panel or wait for a
// selection, and both need events to flow normally. A null expansion leaves the pid at -1 and
// starts nothing.
pid_t wExecCommand(ManagedScreen *scr, const char *text)
{
    char *command = wExpandCommand(scr, text);
    bool grabbed = false;
    if (dpy && scr) {
        grabbed = XGrabPointer(dpy, scr->root_win, True, 0, GrabModeAsync, GrabModeAsync, None,
                               wCursor[WCUR_WAIT], CurrentTime) == GrabSuccess;
        // The grab must reach the server before the fork for the busy cursor to be seen while the
        // command starts.
        XSync(dpy, False);
    }
    pid_t pid = -1;
    if (command)
        pid = wRunShellCommand(command);
    if (dpy && scr) {
        // Only a grab obtained above is given back.
        if (grabbed)
            XUngrabPointer(dpy, CurrentTime);
        XSync(dpy, False);
    }
    free(command);
    return pid;
}

/* ---- words ---- */

char *wNextWord(const char *text, const char **rest)
{
    if (rest)
        *rest = nullptr;
    if (!text)
        return nullptr;
    // A step emits at most the one character it reads, and the closing zero is never emitted, so a
    // block of the text's length plus one is always enough.
    size_t length = strlen(text);
    char *word = static_cast<char *>(wmalloc(length + 1));
    size_t n = 0;
    int state = 0;
    const char *p = text;
    // The loop is sure to end: in each row of the table the end of the text leads to S_DONE. An
    // unclosed quote therefore yields the word read so far.
    for (;;) {
        char c = *p;
        int cls = charClass(c);
        const Step &step = splitTable[state][cls];
        if (step.emit)
            word[n++] = c;
        if (step.next == S_DONE) {
            // Only the one blank that ended the word is passed over; further blanks are skipped in
            // state 0 by the next call.
            if (cls != CLASS_END && rest)
                *rest = p + 1;
            break;
        }
        state = step.next;
        p++;
    }
    word[n] = 0;
    // Null does not by itself mean that the text is used up. For "\"\" a" the first word is empty
    // and null is returned, while *rest points at "a".
    if (n == 0) {
        free(word);
        return nullptr;
    }
    return word;
}

// Calls wNextWord until it gives no rest, so it is *rest and not a null word that ends the loop.
// The array has a null pointer after the last word and can go to wSpawnDetached as it is.
void wSplitCommand(const char *text, char ***argv, int *argc)
{
    char **words = nullptr;
    int count = 0, size = 0;
    const char *rest = text;
    while (rest) {
        const char *next = nullptr;
        char *word = wNextWord(rest, &next);
        if (!word) {
            /* An empty quoted word ("") is left out; the words after it
             * still count. */
            rest = next;
            continue;
        }
        // One slot is held back for the closing null pointer: eight slots take seven words, and
        // the eighth word makes it sixteen.
        if (count + 1 >= size) {
            size = size ? size * 2 : 8;
            words = static_cast<char **>(wrealloc(words, sizeof(char *) * (size_t)size));
        }
        words[count++] = word;
        words[count] = nullptr;
        rest = next;
    }
    *argv = words;
    *argc = count;
}

char *wJoinWords(char **words, int count)
{
    size_t length = 1;
    // Three bytes over the word itself cover the separating space and a pair of double quotes; the
    // starting 1 is the closing zero. A null word counts as empty here and in the loop below.
    for (int i = 0; i < count; i++)
        length += (words[i] ? strlen(words[i]) : 0) + 3;
    char *line = static_cast<char *>(wmalloc(length));
    char *out = line;
    for (int i = 0; i < count; i++) {
        const char *word = words[i] ? words[i] : "";
        // Only the first word may be empty. It keeps its place, so an empty word followed by "b"
        // gives " b".
        if (i > 0 && !*word)
            continue;
        if (i > 0)
            *out++ = ' ';
        bool blank = strpbrk(word, " \t") != nullptr;
        if (blank)
            *out++ = '"';
        size_t n = strlen(word);
        memcpy(out, word, n);
        out += n;
        if (blank)
            *out++ = '"';
    }
    *out = 0;
    return line;
}

/* ---- selection and drop data ---- */

char *wGetSelection(ManagedScreen *scr)
{
    // Without a connection or a screen there is nothing to ask, and null is returned without a
    // warning.
    if (!dpy || !scr)
        return nullptr;
    if (XGetSelectionOwner(dpy, XA_PRIMARY) == None) {
        wwarning(_("selection not available"));
        return nullptr;
    }
    /* Interned at each request: the selection is asked for by hand, and
     * the connection may have changed since the last one. */
    Atom clipboardAtom = XInternAtom(dpy, "CLIPBOARD", False);
    Window requestor = scr->no_focus_win;
    // The CLIPBOARD atom only names the property on the requestor where the owner is to leave the
    // text; the selection asked for is PRIMARY.
    XConvertSelection(dpy, XA_PRIMARY, XA_STRING, clipboardAtom, requestor, LastTimestamp);
    XFlush(dpy);

    SelectionWait wait = {requestor, false};
    KVHandlerID timer = KVAddTimerHandler(WSELECTION_TIMEOUT, selectionTimedOut, &wait);
    XEvent event;
    // Every other event is handled as usual during the wait, so handlers run inside this call and
    // the caller must expect window manager state to have changed when it returns.
    for (;;) {
        KVNextEvent(dpy, &event);
        if (event.type == SelectionNotify && event.xselection.requestor == requestor)
            break;
        KVHandleEvent(&event);
    }
    // No timer is deleted on this path, because the flag is set only by a timer that has already
    // fired.
    if (wait.timedOut) {
        wwarning(_("selection timed-out"));
        return nullptr;
    }
    // The timer points at `wait` on this stack, so it has to go before any of the returns below.
    KVDeleteTimerHandler(timer);
    // An owner that cannot supply the text answers with the property None.
    if (event.xselection.property == None) {
        wwarning(_("invalid data in selection"));
        return nullptr;
    }

    Atom type;
    int format;
    unsigned long count;
    // 256 / 4 = 64 units of 32 bits, so at most 256 bytes of the selection are taken.
    unsigned char *data = readBounded(dpy, requestor, clipboardAtom, WSELECTION_MAX_ITEMS / 4,
                                      &type, &format, &count);
    if (!data || type != XA_STRING || format != 8) {
        if (data)
            XFree(data);
        wwarning(_("invalid data in selection"));
        return nullptr;
    }
    // The data may hold zero bytes, and the text stops at the first of them.
    size_t length = strnlen(reinterpret_cast<char *>(data), count);
    char *text = static_cast<char *>(wmalloc(length + 1));
    memcpy(text, data, length);
    text[length] = 0;
    XFree(data);
    return text;
}

char **wGetDropItems(ManagedScreen *scr, int *n)
{
    *n = 0;
    if (!dpy || !scr)
        return nullptr;
    Atom type;
    int format;
    unsigned long count;
    unsigned char *data = readBounded(dpy, scr->root_win, wAtoms.dnd_selection,
                                      WDROP_MAX_LENGTH / 4, &type, &format, &count);
    if (!data || type == None || count == 0 || format != 8) {
        if (data)
            XFree(data);
        wwarning(_("unable to get dropped data from DND drop"));
        return nullptr;
    }
    // The property holds the items one after another with zero bytes between them, the layout
    // XTextPropertyToStringList takes apart. The list has its own storage, so the property data
    // can be freed before the list is returned.
    XTextProperty prop;
    prop.value = data;
    prop.encoding = type;
    prop.format = 8;
    prop.nitems = count;
    char **list = nullptr;
    if (!XTextPropertyToStringList(&prop, &list, n) || !list || *n <= 0) {
        if (list)
            XFreeStringList(list);
        XFree(data);
        *n = 0;
        wwarning(_("error getting dropped data from DND drop"));
        return nullptr;
    }
    XFree(data);
    return list;
}

// The items are joined for reading as words, not quoted for the shell; the %d expansion adds that
// quoting around the whole line.
char *wGetDropData(ManagedScreen *scr)
{
    int n;
    char **list = wGetDropItems(scr, &n);
    if (!list)
        return nullptr;
    char *line = wJoinWords(list, n);
    XFreeStringList(list);
    return line;
}

/* ---- names ---- */

bool wGetWindowName(Display *display, Window window, char **name)
{
    return readName(display, window, XA_WM_NAME, name);
}

bool wGetIconName(Display *display, Window window, char **name)
{
    return readName(display, window, XA_WM_ICON_NAME, name);
}

void wParseWindowName(proplist_t value, char **instance, char **wclass, const char *context)
{
    *instance = nullptr;
    *wclass = nullptr;
    char *text = value && PLIsString(value) ? PLGetString(value) : nullptr;
    if (!text || !*text) {
        wwarning(_("bad window name value in %s state info"), context ? context : "");
        return;
    }
    // The first dot divides the name, so "a.b.c" gives the instance "a" and the class "b.c".
    const char *dot = strchr(text, '.');
    if (!dot) {
        *instance = wstrdup(text);
        return;
    }
    // A leading dot leaves the instance null, not empty. A dot at the end, on the other hand,
    // gives an empty class string.
    if (dot > text) {
        *instance = static_cast<char *>(wmalloc((size_t)(dot - text) + 1));
        memcpy(*instance, text, (size_t)(dot - text));
        (*instance)[dot - text] = 0;
    }
    *wclass = wstrdup(dot + 1);
}

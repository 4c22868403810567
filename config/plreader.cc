/* The strict reader of the window manager's own domain files. It owns the
 * grammar of those files (quoted and unquoted strings, arrays, dictionaries;
 * no comments and no data), the wording of its syntax messages and the rule
 * that the first fault abandons the whole file. It does not decide what a
 * domain must contain; the defaults database does that. */
#include "config/plreader.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "config/wconfig.h"
#include "toolkit/util/wutil.h"

namespace {

constexpr size_t kTokenInitialSize = 16384;

/* One file being read. The token buffer is shared by every token of the file
 * and grows as long tokens need it. */
struct Reader {
    FILE *file;
    const char *name;
    int line;
    char *token;
    size_t size;
    int depth;
    bool quiet;    /* faults are found but not reported */
    bool failed;   /* a fault has been found (and, but for memory, reported) */
    int readErrno; /* the error of a failed read, or 0 */
};

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* ASCII only: the meaning of a byte must not change with the locale. */
bool isWordChar(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '/' || c == '+';
}

int nextChar(Reader &r)
{
    int c = getc(r.file);
    if (c == '\n') {
        r.line++;
    } else if (c == EOF && ferror(r.file) && r.readErrno == 0) {
        r.readErrno = errno ? errno : EIO;
    }
    return c;
}

/* A line break given back is taken again later; it must count once. */
void pushBack(Reader &r, int c)
{
    if (c == EOF)
        return;
    ungetc(c, r.file);
    if (c == '\n')
        r.line--;
}

int skipSpace(Reader &r)
{
    int c;
    do {
        c = nextChar(r);
    } while (isSpace(c));
    return c;
}

void syntaxError(Reader &r, const char *text)
{
    r.failed = true;
    if (!r.quiet)
        wwarning(_("syntax error in %s, line %i:%s"), r.name, r.line, _(text));
}

/* Appends one byte to the token, keeping room for the terminating zero. The
 * buffer doubles, so that a long string costs time in proportion to its
 * length. */
bool tokenPut(Reader &r, size_t &len, char c)
{
    r.token[len++] = c;
    if (len >= r.size - 1) {
        char *grown = static_cast<char *>(wrealloc(r.token, r.size * 2));
        if (!grown) {
            r.failed = true;
            return false;
        }
        r.token = grown;
        r.size *= 2;
    }
    return true;
}

/* Decodes the escapes of a quoted string in place; the result is never
 * longer than the text. Returns the decoded length. */
size_t decodeEscapes(char *text, size_t len)
{
    size_t in = 0, out = 0;
    while (in < len) {
        char c = text[in++];
        if (c != '\\') {
            text[out++] = c;
            continue;
        }
        if (in >= len)
            break;
        c = text[in++];
        switch (c) {
        case 'a':
            text[out++] = '\a';
            break;
        case 'b':
            text[out++] = '\b';
            break;
        case 't':
            text[out++] = '\t';
            break;
        case 'n':
            text[out++] = '\n';
            break;
        case 'v':
            text[out++] = '\v';
            break;
        case 'f':
            text[out++] = '\f';
            break;
        case 'r':
            text[out++] = '\r';
            break;
        case '0':
        case '1':
        case '2':
        case '3':
            /* An octal byte needs two more characters; a text ending before
             * them ends the decoding. */
            if (len - in < 2)
                return out;
            text[out++] =
                static_cast<char>((c - '0') * 64 + (text[in] & 7) * 8 + (text[in + 1] & 7));
            in += 2;
            break;
        default:
            text[out++] = c;
            break;
        }
    }
    return out;
}

/* After the opening double quote. */
proplist_t readQuoted(Reader &r)
{
    size_t len = 0;
    for (;;) {
        int c = nextChar(r);
        if (c == EOF) {
            syntaxError(r, N_("unterminated string"));
            return nullptr;
        }
        if (c == '"')
            break;
        if (!tokenPut(r, len, static_cast<char>(c)))
            return nullptr;
        if (c == '\\') {
            /* The escaped character is kept with its backslash, so that an
             * escaped double quote does not end the string. */
            c = nextChar(r);
            if (c == EOF) {
                syntaxError(r, N_("unterminated string"));
                return nullptr;
            }
            if (!tokenPut(r, len, static_cast<char>(c)))
                return nullptr;
        }
    }
    len = decodeEscapes(r.token, len);
    r.token[len] = '\0';
    return PLMakeString(r.token);
}

/* The first word character is still to be read. */
proplist_t readUnquoted(Reader &r)
{
    size_t len = 0;
    for (;;) {
        int c = nextChar(r);
        if (!isWordChar(c)) {
            pushBack(r, c);
            break;
        }
        if (!tokenPut(r, len, static_cast<char>(c)))
            return nullptr;
    }
    r.token[len] = '\0';
    return PLMakeString(r.token);
}

proplist_t readValue(Reader &r, const char *eofText);

/* Entering a container; false (reported) past the nesting limit. */
bool enter(Reader &r)
{
    if (r.depth >= WPL_MAX_NESTING) {
        syntaxError(r, N_("nesting too deep"));
        return false;
    }
    r.depth++;
    return true;
}

/* After the opening parenthesis. */
proplist_t readArray(Reader &r)
{
    if (!enter(r))
        return nullptr;
    proplist_t array = PLMakeArrayFromElements(nullptr);
    unsigned count = 0;
    for (;;) {
        int c = skipSpace(r);
        if (c == EOF) {
            syntaxError(r, N_("unterminated array"));
            break;
        }
        if (c == ')') {
            r.depth--;
            return array;
        }
        if (c != ',') {
            if (count > 0) {
                syntaxError(r, N_("missing , in array or unterminated array"));
                break;
            }
            pushBack(r, c);
        }
        proplist_t element = readValue(r, N_("unterminated array"));
        if (!element) {
            if (r.failed)
                syntaxError(r, N_("could not get array element"));
            break;
        }
        PLAppendArrayElement(array, element);
        PLRelease(element);
        count++;
    }
    PLRelease(array);
    r.depth--;
    return nullptr;
}

/* After the opening brace. */
proplist_t readDictionary(Reader &r)
{
    if (!enter(r))
        return nullptr;
    proplist_t dict = PLMakeDictionaryFromEntries(nullptr, nullptr);
    for (;;) {
        int c = skipSpace(r);
        if (c == EOF) {
            syntaxError(r, N_("unterminated dictionary"));
            break;
        }
        if (c == '}') {
            r.depth--;
            return dict;
        }
        proplist_t key;
        if (c == '"') {
            key = readQuoted(r);
            if (!key) {
                if (r.failed)
                    syntaxError(r, N_("error parsing dictionary key"));
                break;
            }
        } else if (isWordChar(c)) {
            pushBack(r, c);
            key = readUnquoted(r);
            if (!key)
                break;
        } else if (c == '=') {
            syntaxError(r, N_("missing dictionary key"));
            break;
        } else {
            syntaxError(r, N_("missing dictionary entry key or unterminated dictionary"));
            break;
        }

        if (skipSpace(r) != '=') {
            syntaxError(r, N_("missing = in dictionary entry"));
            PLRelease(key);
            break;
        }
        proplist_t value = readValue(r, N_("unterminated dictionary"));
        if (!value) {
            PLRelease(key);
            break;
        }
        if (skipSpace(r) != ';') {
            syntaxError(r, N_("missing ; in dictionary entry"));
            PLRelease(key);
            PLRelease(value);
            break;
        }
        PLInsertDictionaryEntry(dict, key, value);
        PLRelease(key);
        PLRelease(value);
    }
    PLRelease(dict);
    r.depth--;
    return nullptr;
}

/* One value. eofText is the fault reported when the file ends where the
 * value should start; at the top (null) an empty file is no fault. */
proplist_t readValue(Reader &r, const char *eofText)
{
    int c = skipSpace(r);
    if (c == EOF) {
        if (eofText)
            syntaxError(r, eofText);
        return nullptr;
    }
    switch (c) {
    case '"':
        return readQuoted(r);
    case '(':
        return readArray(r);
    case '{':
        return readDictionary(r);
    case '<':
        syntaxError(r, N_("the data datatype is not still implemented"));
        return nullptr;
    default:
        break;
    }
    if (isWordChar(c)) {
        pushBack(r, c);
        return readUnquoted(r);
    }
    syntaxError(r, N_("was expecting a string, dictionary, data or array."));
    if (c == '#' && !r.quiet)
        wwarning("%s", _("Comments are not allowed inside Corvane owned domain files."));
    return nullptr;
}

} // namespace

namespace {

proplist_t readStream(FILE *file, const char *name, bool quiet, WPLReadStatus *status)
{
    Reader r{};
    r.file = file;
    r.name = name;
    r.quiet = quiet;
    r.line = 1;
    r.size = kTokenInitialSize;
    r.token = static_cast<char *>(wmalloc(r.size));

    WPLReadStatus result = WPLReadOK;
    proplist_t pl = readValue(r, nullptr);
    if (pl) {
        if (skipSpace(r) != EOF) {
            syntaxError(r, N_("extra data after end of file"));
            PLRelease(pl);
            pl = nullptr;
        }
    }
    /* A failed read looks like the end of the file; taking it for one would
     * accept the part read so far as the whole file. */
    if (r.readErrno != 0) {
        if (pl) {
            PLRelease(pl);
            pl = nullptr;
        }
        errno = r.readErrno;
        if (!quiet)
            wsyserror(_("could not read domain file %s"), name);
        result = WPLReadIOError;
    } else if (!pl) {
        result = r.failed ? WPLReadSyntaxError : WPLReadEmpty;
    }
    free(r.token);
    if (status)
        *status = result;
    return pl;
}

} // namespace

proplist_t wReadPropListStream(FILE *file, const char *name, WPLReadStatus *status)
{
    return readStream(file, name, false, status);
}

proplist_t wReadPropListText(const char *text, const char *name, int report, WPLReadStatus *status)
{
    size_t len = strlen(text);
    if (len == 0) {
        if (status)
            *status = WPLReadEmpty;
        return nullptr;
    }
    FILE *file = fmemopen(const_cast<char *>(text), len, "r");
    if (!file) {
        if (report)
            wsyserror(_("could not read %s"), name);
        if (status)
            *status = WPLReadIOError;
        return nullptr;
    }
    proplist_t pl = readStream(file, name, !report, status);
    fclose(file);
    return pl;
}

proplist_t wReadPropListFileWithStatus(const char *path, WPLReadStatus *status)
{
    size_t len = 0;
    PLFileStatus found;
    char *text = PLReadRegularFile(path, PL_DOMAIN_FILE_LIMIT, &len, &found, nullptr);
    if (!text) {
        WPLReadStatus result = WPLReadRefused;
        if (found == PLFileNotRegular) {
            wwarning(_("file \"%s\" is not a regular file: not read"), path);
        } else if (found == PLFileTooLarge) {
            wwarning(_("file \"%s\" is larger than %u bytes: not read"), path,
                     PL_DOMAIN_FILE_LIMIT);
        } else if (found == PLFileOpenFailed) {
            wsyserror(_("could not open domain file %s"), path);
            result = WPLReadOpenFailed;
        } else {
            wsyserror(_("could not read domain file %s"), path);
            result = WPLReadIOError;
        }
        if (status)
            *status = result;
        return nullptr;
    }
    proplist_t pl = nullptr;
    if (len == 0) {
        if (status)
            *status = WPLReadEmpty;
    } else {
        /* The text is read from memory: the file was taken whole and bounded. */
        FILE *file = fmemopen(text, len, "r");
        if (!file) {
            wsyserror(_("could not read domain file %s"), path);
            if (status)
                *status = WPLReadIOError;
        } else {
            pl = wReadPropListStream(file, path, status);
            fclose(file);
        }
    }
    free(text);
    if (pl) {
        proplist_t filename = PLMakeString(path);
        PLSetFilename(pl, filename);
        PLRelease(filename);
    }
    return pl;
}

proplist_t wReadPropListFile(const char *path)
{
    return wReadPropListFileWithStatus(path, nullptr);
}

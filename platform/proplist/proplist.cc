/* The property-list library: reference-counted string, data, array and
 * dictionary objects, the process-wide string comparison hook, the text
 * reader and writer, and saving to a file (atomically through a temporary
 * file). It lies below the utility layer: plain malloc and free, no messages;
 * failures are answered with null or 0 and errno is left set. */
#include "platform/proplist/proplist.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kind is set once, in newObject, and decides which group of PLObject fields is in use.
// destroyChain, writeCompact, PLIsEqual and PLDeepCopy switch on it, so a new kind needs a case in
// each of them.
enum Kind { KindString, KindData, KindArray, KindDictionary };

// An entry holds one reference to its key and one to its value. The key is a string object, since
// findEntry reads its text, length and hash without looking at its kind.
struct Entry {
    PLObject *key;
    PLObject *value;
};

// Dictionaries up to this size are searched in order; larger ones keep an
// open-addressing index of their entries on the keys' case-folded hash.
constexpr unsigned kLinearLimit = 8;

} // namespace

// One struct serves the four kinds. newObject clears it, so the pointers of the other kinds stay
// null and their counts 0, and a fresh container is empty without further setup.
struct PLObject {
    Kind kind;
    // Starts at 1 for the maker of the object; each array slot, dictionary entry and filename link
    // that points here adds one. dropRef queues the object for freeing when the count reaches 0.
    unsigned refs;
    // A string object held by reference, or null; PLSave writes to the path it names. It takes no
    // part in PLIsEqual.
    PLObject *filename;
    PLObject *dying; // chain of objects being freed, so release never recurses

    // string: text with its length and the hash of its case-folded text
    char *text;
    // Does not count the terminating zero that makeStringN puts after the text.
    size_t length;
    unsigned hash;

    // data
    unsigned char *bytes;
    unsigned byteCount;

    // array (items) and dictionary (entries)
    PLObject **items;
    Entry *entries;
    // Shared by arrays and dictionaries: the slots in use, while capacity is the number allocated
    // in items or entries.
    unsigned count;
    unsigned capacity;
    unsigned *index; // entry number + 1, 0 for a free slot
    // A power of two while there is an index, because indexPut and findEntry take the slot with a
    // mask of indexSize - 1; 0 when index is null.
    unsigned indexSize;
};

namespace {

// Null means exact comparison. textsEqual reads the hook at each call, so a change also affects
// lookups in dictionaries that already exist.
PLStringCmpHook stringHook = nullptr;

// A fixed ASCII set, so that the result does not depend on the locale. The -1 that peek gives at
// the end of the text is no space.
bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reader and writer share this set: needsQuotes lets a text out bare only if readWord would take
// all of it. A text such as a-b is quoted, as the hyphen is not in the set.
bool isWord(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '/' || c == '+';
}

// The hash ignores ASCII letter case, so texts equal under exact comparison
// or under a case-insensitive hook always land on the same hash.
unsigned foldedHash(const char *s, size_t n)
{
    // The 32-bit FNV-1a hash, which relies on unsigned arithmetic wrapping around.
    unsigned h = 2166136261u;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        // Folding makes Name and NAME hash alike. Bytes outside A to Z, those above 127 included,
        // go in unchanged.
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c - 'A' + 'a');
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// Expects two string objects. The hook gets plain C strings and any nonzero answer counts as
// equal; without a hook the lengths are compared first, so memcmp stays inside both texts.
bool textsEqual(const PLObject *a, const PLObject *b)
{
    if (stringHook)
        return stringHook(a->text, b->text) != 0;
    return a->length == b->length && memcmp(a->text, b->text, a->length) == 0;
}

// Returns an object with one reference, owned by the caller, or null with errno set to ENOMEM.
PLObject *newObject(Kind kind)
{
    PLObject *o = (PLObject *)calloc(1, sizeof(PLObject));
    if (!o) {
        errno = ENOMEM;
        return nullptr;
    }
    o->kind = kind;
    o->refs = 1;
    return o;
}

// Copies n bytes, so s needs no terminator and may point into the middle of a larger text, as
// readWord uses it. The hash is taken here once; the text must not change afterwards, or lookups
// by it go wrong.
PLObject *makeStringN(const char *s, size_t n)
{
    PLObject *o = newObject(KindString);
    if (!o)
        return nullptr;
    o->text = (char *)malloc(n + 1);
    if (!o->text) {
        free(o);
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(o->text, s, n);
    o->text[n] = '\0';
    o->length = n;
    o->hash = foldedHash(s, n);
    return o;
}

// Takes null as being of no kind, which lets the public functions reject a null object and a wrong
// kind with one test.
bool isKind(const PLObject *o, Kind k)
{
    return o && o->kind == k;
}

// Makes room for one more item or entry; the caller then fills the slot and raises count. The
// capacity goes 0, 4, 8, 16 and so on. If realloc fails the old block and capacity stand, so the
// container is still whole.
bool growItems(PLObject *o)
{
    if (o->count < o->capacity)
        return true;
    unsigned cap = o->capacity ? o->capacity * 2 : 4;
    // Doubling wraps around at the top of the unsigned range, for example from 2147483648 to 0
    // with 32 bits; that is answered as out of memory.
    if (cap < o->capacity) {
        errno = ENOMEM;
        return false;
    }
    if (o->kind == KindArray) {
        PLObject **n = (PLObject **)realloc(o->items, cap * sizeof(PLObject *));
        if (!n) {
            errno = ENOMEM;
            return false;
        }
        o->items = n;
    } else {
        Entry *n = (Entry *)realloc(o->entries, cap * sizeof(Entry));
        if (!n) {
            errno = ENOMEM;
            return false;
        }
        o->entries = n;
    }
    o->capacity = cap;
    return true;
}

// ---- dictionary index ----

void indexPut(PLObject *d, unsigned i)
{
    // Walks from the slot of the hash to the next free one. The walk ends only because free slots
    // exist, which the callers keep true by holding the index at no less than twice the number of
    // entries.
    unsigned mask = d->indexSize - 1;
    unsigned slot = d->entries[i].key->hash & mask;
    while (d->index[slot])
        slot = (slot + 1) & mask;
    // The entry number is stored plus one, since 0 marks a free slot.
    d->index[slot] = i + 1;
}

// Rebuilds the index for the current entries; on failure to allocate the
// dictionary simply goes on without one (lookups stay correct, only slower).
void indexRebuild(PLObject *d)
{
    // The old index goes first, so that each early return below leaves a null index and a size of
    // 0, which findEntry takes as the sign to search in order.
    free(d->index);
    d->index = nullptr;
    d->indexSize = 0;
    if (d->count <= kLinearLimit)
        return;
    unsigned size = 16;
    // At least two slots per entry: 9 entries need 18, so 16 is doubled to 32. That lasts until
    // the 17th entry, which needs 34 and leads to 64.
    while (size < d->count * 2 && size < (1u << 30))
        size *= 2;
    d->index = (unsigned *)calloc(size, sizeof(unsigned));
    if (!d->index)
        return;
    d->indexSize = size;
    for (unsigned i = 0; i < d->count; i++)
        indexPut(d, i);
}

// The first entry, in insertion order, whose key equals key; -1 if none.
long findEntry(const PLObject *d, const PLObject *key)
{
    if (!d->index) {
        // With a hook set the hashes are not trusted to filter here and each key is compared;
        // without one, a differing hash saves the text comparison.
        for (unsigned i = 0; i < d->count; i++)
            if (d->entries[i].key->hash == key->hash || stringHook)
                if (textsEqual(d->entries[i].key, key))
                    return i;
        return -1;
    }
    long best = -1;
    unsigned mask = d->indexSize - 1;
    // Follows the run of taken slots up to the first free one and keeps the lowest matching entry
    // number. Only keys of equal hash are compared here, even with a hook set, so the hook has to
    // agree with the ASCII case folding of the hash.
    for (unsigned slot = key->hash & mask; d->index[slot]; slot = (slot + 1) & mask) {
        unsigned i = d->index[slot] - 1;
        if (d->entries[i].key->hash == key->hash && (best < 0 || (long)i < best) &&
            textsEqual(d->entries[i].key, key))
            best = i;
    }
    return best;
}

// ---- release ----

void dropRef(PLObject *o, PLObject **chain)
{
    // Takes one reference away; an object that reaches 0 is put at the head of the chain instead
    // of being freed on the spot. Null is accepted, which saves the callers a test.
    if (o && --o->refs == 0) {
        o->dying = *chain;
        *chain = o;
    }
}

// Frees the objects on the chain one by one. Children whose last reference goes are pushed on the
// same chain and met by a later turn of the loop, so the stack use does not grow with the nesting.
void destroyChain(PLObject *chain)
{
    while (chain) {
        PLObject *o = chain;
        // The next link is taken before the children are dropped, since dropRef pushes them on top
        // of what remains.
        chain = o->dying;
        dropRef(o->filename, &chain);
        switch (o->kind) {
        case KindString:
            free(o->text);
            break;
        case KindData:
            free(o->bytes);
            break;
        case KindArray:
            for (unsigned i = 0; i < o->count; i++)
                dropRef(o->items[i], &chain);
            free(o->items);
            break;
        case KindDictionary:
            for (unsigned i = 0; i < o->count; i++) {
                dropRef(o->entries[i].key, &chain);
                dropRef(o->entries[i].value, &chain);
            }
            free(o->entries);
            free(o->index);
            break;
        }
        free(o);
    }
}

// ---- text output ----

struct Out {
    char *s = nullptr;
    // len leaves out the terminating zero; while s is set, cap is at least len + 1.
    size_t len = 0, cap = 0;
    // Once set, later calls of put do nothing. The writers therefore need not check each put: take
    // answers null at the end.
    bool failed = false;

    void put(const char *p, size_t n)
    {
        if (failed)
            return;
        // The extra byte is for the terminator. With 250 bytes held and 10 to add, 261 exceeds 256
        // and the buffer doubles to 512. If realloc fails, s still points to the old block, which
        // take or the destructor frees.
        if (len + n + 1 > cap) {
            size_t c = cap ? cap : 256;
            while (c < len + n + 1)
                c *= 2;
            char *ns = (char *)realloc(s, c);
            if (!ns) {
                failed = true;
                errno = ENOMEM;
                return;
            }
            s = ns;
            cap = c;
        }
        memcpy(s + len, p, n);
        len += n;
        s[len] = '\0';
    }
    void put(const char *p) { put(p, strlen(p)); }
    void put(char c) { put(&c, 1); }
    void indent(unsigned level)
    {
        for (unsigned i = 0; i < level; i++)
            put("  ", 2);
    }
    // Hands the text over (null on failure) and resets.
    char *take()
    {
        char *r = failed ? nullptr : s;
        if (failed)
            free(s);
        // Nothing was written, so there is no buffer yet. An empty string is handed out instead,
        // which keeps null as the sign of failure alone.
        if (r == nullptr && !failed) {
            r = (char *)malloc(1);
            if (r)
                r[0] = '\0';
            else
                errno = ENOMEM;
        }
        s = nullptr;
        len = cap = 0;
        failed = false;
        return r;
    }
    // Covers the writers that stop early, say at the depth limit, before take has handed the
    // buffer over.
    ~Out() { free(s); }
};

// Written bare only when every reader takes the text back as one word:
// a run of word characters that holds no comment opener.
bool needsQuotes(const PLObject *str)
{
    // An empty text has to appear as a pair of quotes; written bare it would leave no word to
    // read.
    if (str->length == 0)
        return true;
    for (size_t i = 0; i < str->length; i++) {
        unsigned char c = (unsigned char)str->text[i];
        if (!isWord(c))
            return true;
        if (c == '/' && i + 1 < str->length && (str->text[i + 1] == '/' || str->text[i + 1] == '*'))
            return true;
    }
    return false;
}

// Writes the escapes that readQuoted decodes, so the text comes back byte for byte. Bytes from 128
// up are written as they are.
void writeString(Out &out, const PLObject *str)
{
    if (!needsQuotes(str)) {
        out.put(str->text, str->length);
        return;
    }
    out.put('"');
    for (size_t i = 0; i < str->length; i++) {
        unsigned char c = (unsigned char)str->text[i];
        switch (c) {
        case '\\':
            out.put("\\\\", 2);
            break;
        case '"':
            out.put("\\\"", 2);
            break;
        case '\a':
            out.put("\\a", 2);
            break;
        case '\b':
            out.put("\\b", 2);
            break;
        case '\t':
            out.put("\\t", 2);
            break;
        case '\n':
            out.put("\\n", 2);
            break;
        case '\v':
            out.put("\\v", 2);
            break;
        case '\f':
            out.put("\\f", 2);
            break;
        case '\r':
            out.put("\\r", 2);
            break;
        default:
            // Byte 27 gives the digits 0, 3 and 3 and is written \033; byte 127 gives 1, 7 and 7
            // and is written \177.
            if (c < 32 || c == 127) {
                // Always three octal digits, the first 0 or 1: the form
                // every reader decodes to exactly this byte.
                char esc[4] = {'\\', (char)('0' + (c >> 6)), (char)('0' + ((c >> 3) & 7)),
                               (char)('0' + (c & 7))};
                out.put(esc, 4);
            } else {
                out.put((char)c);
            }
        }
    }
    out.put('"');
}

void writeData(Out &out, const PLObject *data)
{
    static const char hex[] = "0123456789abcdef";
    out.put('<');
    for (unsigned i = 0; i < data->byteCount; i++) {
        // A space after each four bytes: the bytes 1 to 5 are written <01020304 05>. readData
        // skips white space between pairs.
        if (i && i % 4 == 0)
            out.put(' ');
        out.put(hex[data->bytes[i] >> 4]);
        out.put(hex[data->bytes[i] & 15]);
    }
    out.put('>');
}

// Objects deeper than the reader accepts are refused, which also stops a
// container that holds itself.
bool writeCompact(Out &out, const PLObject *o, unsigned depth)
{
    // Gives the one-line form, such as {a = 1; b = (x, y);}. False means too deep, with errno set
    // to ELOOP; running out of memory is not seen here but kept in out.failed until take.
    switch (o->kind) {
    case KindString:
        writeString(out, o);
        return true;
    case KindData:
        writeData(out, o);
        return true;
    case KindArray:
        // depth counts the containers around this one, so PL_MAX_DEPTH nested levels are written
        // and one more is refused. readValue draws the same line.
        if (depth >= PL_MAX_DEPTH) {
            errno = ELOOP;
            return false;
        }
        out.put('(');
        for (unsigned i = 0; i < o->count; i++) {
            if (i)
                out.put(", ", 2);
            if (!writeCompact(out, o->items[i], depth + 1))
                return false;
        }
        out.put(')');
        return true;
    case KindDictionary:
        if (depth >= PL_MAX_DEPTH) {
            errno = ELOOP;
            return false;
        }
        out.put('{');
        for (unsigned i = 0; i < o->count; i++) {
            if (i)
                out.put(' ');
            writeString(out, o->entries[i].key);
            out.put(" = ", 3);
            if (!writeCompact(out, o->entries[i].value, depth + 1))
                return false;
            out.put(';');
        }
        out.put('}');
        return true;
    }
    return false;
}

// Arrays of plain strings and data that fit on a line stay on one line.
constexpr size_t kLineWidth = 76;

// Estimates the width from the indentation, ignoring escapes and the key in front. At level 1 the
// start is 4, and each string of 10 characters adds 14: five make 74 and fit, a sixth makes 88 and
// does not. A nested container answers false at once, even an empty one.
bool fitsOnLine(const PLObject *array, unsigned level)
{
    size_t width = level * 2 + 2;
    for (unsigned i = 0; i < array->count; i++) {
        const PLObject *e = array->items[i];
        if (e->kind == KindString)
            width += e->length + 4; // quotes and the separator, roughly
        else if (e->kind == KindData)
            width += e->byteCount * 2 + e->byteCount / 4 + 4;
        else
            return false;
        if (width > kLineWidth)
            return false;
    }
    return true;
}

// level sets the indentation and may start above 0, while depth counts the nesting from 0 for the
// limit. The opening bracket is not indented, because it follows a key or an indentation already
// written.
bool writeIndented(Out &out, const PLObject *o, unsigned level, unsigned depth)
{
    // Strings, data and empty containers have nothing to break over lines, so an empty array stays
    // ().
    if (o->kind == KindString || o->kind == KindData || o->count == 0)
        return writeCompact(out, o, depth);
    if (depth >= PL_MAX_DEPTH) {
        errno = ELOOP;
        return false;
    }
    if (o->kind == KindArray) {
        if (fitsOnLine(o, level))
            return writeCompact(out, o, depth);
        out.put("(\n", 2);
        for (unsigned i = 0; i < o->count; i++) {
            out.indent(level + 1);
            if (!writeIndented(out, o->items[i], level + 1, depth + 1))
                return false;
            // No comma after the last element: readArray expects a value after each comma and
            // would refuse the text.
            out.put(i + 1 < o->count ? ",\n" : "\n");
        }
        out.indent(level);
        out.put(')');
        return true;
    }
    out.put("{\n", 2);
    for (unsigned i = 0; i < o->count; i++) {
        out.indent(level + 1);
        writeString(out, o->entries[i].key);
        out.put(" = ", 3);
        if (!writeIndented(out, o->entries[i].value, level + 1, depth + 1))
            return false;
        out.put(";\n", 2);
    }
    out.indent(level);
    out.put('}');
    return true;
}

// ---- text input ----

enum ReadStatus { ReadFailed = -1, ReadNothing = 0, ReadValue = 1 };

// The state of one parse: a cursor moving from p to end, a scratch buffer and the error flag. The
// text is bounded by end and needs no terminator.
struct Reader {
    const char *p;
    const char *end;
    bool comments; // also take // and /* */ comments as white space
    // Tells lack of memory from bad syntax. PLGetProplistWithBytes tries again with comments, or
    // sets EINVAL, only when this is false.
    bool outOfMemory = false;
    unsigned depth = 0;
    // Scratch space for readQuoted and readData. Both copy the result into an object before they
    // return, so the next value can reuse the buffer.
    char *buf = nullptr;
    size_t bufCap = 0;

    ~Reader() { free(buf); }

    // The cast keeps a byte of 255 apart from the -1 that marks the end.
    int peek() const { return p < end ? (unsigned char)*p : -1; }

    // Makes the buffer hold at least n bytes and keeps what is in it, which readData relies on
    // while it appends. A failure sets outOfMemory here, so callers just return null.
    bool reserve(size_t n)
    {
        if (n <= bufCap)
            return true;
        size_t c = bufCap ? bufCap : 256;
        while (c < n)
            c *= 2;
        char *nb = (char *)realloc(buf, c);
        if (!nb) {
            outOfMemory = true;
            errno = ENOMEM;
            return false;
        }
        buf = nb;
        bufCap = c;
        return true;
    }

    // False only for a block comment that never ends.
    bool skipSpace()
    {
        for (;;) {
            while (p < end && isSpace((unsigned char)*p))
                p++;
            // A slash that opens no comment is left in place, because it may start a word such as
            // a path.
            if (!comments || end - p < 2 || p[0] != '/')
                return true;
            if (p[1] == '/') {
                p += 2;
                while (p < end && *p != '\n')
                    p++;
            } else if (p[1] == '*') {
                const char *q = p + 2;
                while (q + 1 < end && !(q[0] == '*' && q[1] == '/'))
                    q++;
                if (q + 1 >= end)
                    return false;
                p = q + 2;
            } else {
                return true;
            }
        }
    }
};

// Declared ahead because arrays and dictionaries read their members through it, while it calls
// readArray and readDictionary in turn.
ReadStatus readValue(Reader &r, PLObject **out);

// The text between the quotes is decoded as a whole: an octal escape takes
// the two characters after its digit whatever they are.
PLObject *readQuoted(Reader &r)
{
    r.p++; // the opening quote
    const char *start = r.p;
    // First pass: finds the closing quote. The character after a backslash is stepped over, so an
    // escaped quote does not end the string.
    while (r.p < r.end && *r.p != '"') {
        if (*r.p == '\\')
            r.p++;
        r.p++;
    }
    if (r.p >= r.end)
        return nullptr; // unterminated string
    const char *s = start;
    size_t n = (size_t)(r.p - start);
    r.p++; // the closing quote
    // Decoding never lengthens the text, so the raw length and one byte for the terminator are
    // enough.
    if (!r.reserve(n + 1))
        return nullptr;
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)s[i++];
        if (c != '\\') {
            r.buf[o++] = (char)c;
            continue;
        }
        if (i >= n)
            break;
        unsigned char e = (unsigned char)s[i++];
        switch (e) {
        case 'a':
            r.buf[o++] = '\a';
            break;
        case 'b':
            r.buf[o++] = '\b';
            break;
        case 't':
            r.buf[o++] = '\t';
            break;
        case 'n':
            r.buf[o++] = '\n';
            break;
        case 'v':
            r.buf[o++] = '\v';
            break;
        case 'f':
            r.buf[o++] = '\f';
            break;
        case 'r':
            r.buf[o++] = '\r';
            break;
        case '0':
        case '1':
        case '2':
        case '3':
            // Of \01 at the very end of a string only one character follows the first digit; the
            // escape is dropped and decoding stops there.
            if (i + 2 > n) {
                i = n; // an escape cut short by the end of the text ends it
                break;
            }
            // The low three bits of a digit character are its value, so \033 gives 0 * 64 + 3 * 8
            // + 3 = 27. The first digit is at most 3, which keeps real octal digits within 255.
            r.buf[o++] = (char)((e - '0') * 64 + (s[i] & 7) * 8 + (s[i + 1] & 7));
            i += 2;
            break;
        default:
            // Covers the escaped quote and backslash as well as unknown escapes, which stand for
            // the character itself: \q is q, and \7 is the character 7.
            r.buf[o++] = (char)e;
        }
    }
    r.buf[o] = '\0';
    // A decoded zero byte ends the text, as for any C string.
    PLObject *str = makeStringN(r.buf, strlen(r.buf));
    if (!str)
        r.outOfMemory = true;
    return str;
}

// The callers have checked the first character, so the word is not empty. Slashes are word
// characters, so a//b is read as one word even when comments are taken: comments count only where
// white space is skipped.
PLObject *readWord(Reader &r)
{
    const char *start = r.p;
    while (r.p < r.end && isWord((unsigned char)*r.p))
        r.p++;
    PLObject *str = makeStringN(start, (size_t)(r.p - start));
    if (!str)
        r.outOfMemory = true;
    return str;
}

int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// <hex pairs>, white space allowed between the pairs.
PLObject *readData(Reader &r)
{
    r.p++; // '<'
    size_t n = 0;
    for (;;) {
        // White space alone is skipped here, not comments, whatever the reader's setting.
        while (r.p < r.end && isSpace((unsigned char)*r.p))
            r.p++;
        if (r.p >= r.end)
            return nullptr;
        if (*r.p == '>') {
            r.p++;
            break;
        }
        if (r.end - r.p < 2)
            return nullptr;
        // The two digits of a pair must stand together: <4a 6F> reads as the bytes 74 and 111,
        // while <4 a> fails at the space.
        int hi = hexValue((unsigned char)r.p[0]), lo = hexValue((unsigned char)r.p[1]);
        if (hi < 0 || lo < 0)
            return nullptr;
        // The count has to fit the unsigned length that PLMakeData takes.
        if (n >= UINT_MAX - 1 || !r.reserve(n + 1))
            return nullptr;
        r.buf[n++] = (char)(hi * 16 + lo);
        r.p += 2;
    }
    PLObject *d = PLMakeData((const unsigned char *)r.buf, (unsigned)n);
    if (!d)
        r.outOfMemory = true;
    return d;
}

// Takes over the caller's reference to element: the array keeps one of its own, so this one is
// dropped whether or not the append worked.
bool appendOwned(Reader &r, PLObject *array, PLObject *element)
{
    bool ok = PLAppendArrayElement(array, element) != nullptr;
    PLRelease(element);
    if (!ok)
        r.outOfMemory = true;
    return ok;
}

// Reads up to the closing bracket and returns null on any error; the elements read so far are
// freed with the array.
PLObject *readArray(Reader &r)
{
    r.p++; // '('
    PLObject *array = newObject(KindArray);
    if (!array) {
        r.outOfMemory = true;
        return nullptr;
    }
    bool haveElement = false;
    for (;;) {
        if (!r.skipSpace())
            break;
        int c = r.peek();
        if (c < 0)
            break; // unterminated array
        if (c == ')') {
            r.p++;
            return array;
        }
        // The comma is taken together with the element after it, so (a,) fails: the closing
        // bracket is no value. Two elements without a comma between them fail as well.
        if (c == ',')
            r.p++;
        else if (haveElement)
            break; // missing , in array
        PLObject *element = nullptr;
        if (readValue(r, &element) != ReadValue || !appendOwned(r, array, element))
            break;
        haveElement = true;
    }
    PLRelease(array);
    return nullptr;
}

// Each entry is a key, =, a value and ; and the last semicolon may not be left out. A key may be a
// quoted string or a word; anything else leaves key null and ends the reading.
PLObject *readDictionary(Reader &r)
{
    r.p++; // '{'
    PLObject *dict = newObject(KindDictionary);
    if (!dict) {
        r.outOfMemory = true;
        return nullptr;
    }
    for (;;) {
        if (!r.skipSpace())
            break;
        int c = r.peek();
        PLObject *key = nullptr;
        if (c < 0)
            break; // unterminated dictionary
        if (c == '}') {
            r.p++;
            return dict;
        }
        if (c == '"')
            key = readQuoted(r);
        else if (isWord(c))
            key = readWord(r);
        if (!key)
            break;
        PLObject *value = nullptr;
        bool ok = r.skipSpace() && r.peek() == '=';
        if (ok) {
            r.p++;
            ok = readValue(r, &value) == ReadValue;
        }
        ok = ok && r.skipSpace() && r.peek() == ';';
        if (ok) {
            r.p++;
            // A key that occurs twice keeps the place of its first entry and takes the later
            // value.
            if (!PLInsertDictionaryEntry(dict, key, value)) {
                r.outOfMemory = true;
                ok = false;
            }
        }
        // The dictionary holds its own references by now, so both are dropped on success and on
        // failure alike; value may still be null here, which PLRelease accepts.
        PLRelease(key);
        PLRelease(value);
        if (!ok)
            break;
    }
    PLRelease(dict);
    return nullptr;
}

// Chooses the reader by the first character after white space. ReadNothing means the text ended
// before a value; inside a container, and in parseWhole, that counts as an error too.
ReadStatus readValue(Reader &r, PLObject **out)
{
    *out = nullptr;
    if (!r.skipSpace())
        return ReadFailed;
    int c = r.peek();
    if (c < 0)
        return ReadNothing;
    if (c == '(' || c == '{') {
        // Bounds the recursion between this function and the container readers, so a long run of
        // opening brackets is refused instead of using up the stack.
        if (r.depth >= PL_MAX_DEPTH)
            return ReadFailed;
        r.depth++;
        *out = c == '(' ? readArray(r) : readDictionary(r);
        r.depth--;
    } else if (c == '"') {
        *out = readQuoted(r);
    } else if (c == '<') {
        *out = readData(r);
    } else if (isWord(c)) {
        *out = readWord(r);
    }
    return *out ? ReadValue : ReadFailed;
}

// Reads exactly one value; after it only white space may follow, or comments if they are taken. A
// text like a b is therefore refused, as is a comment that does not end.
PLObject *parseWhole(const char *text, size_t n, bool comments, bool *outOfMemory)
{
    Reader r;
    r.p = text;
    r.end = text + n;
    r.comments = comments;
    PLObject *pl = nullptr;
    ReadStatus st = readValue(r, &pl);
    *outOfMemory = r.outOfMemory;
    if (st != ReadValue)
        return nullptr;
    if (!r.skipSpace() || r.p != r.end) {
        PLRelease(pl);
        return nullptr;
    }
    return pl;
}

// Spares the second parse for a text that holds no comment opener. An opener inside a quoted
// string counts too, which costs no more than that extra parse.
bool holdsCommentOpener(const char *s, size_t n)
{
    for (size_t i = 0; i + 1 < n; i++)
        if (s[i] == '/' && (s[i + 1] == '/' || s[i + 1] == '*'))
            return true;
    return false;
}

// ---- files ----

bool writeAll(int fd, const char *s, size_t n)
{
    // write may take less than it was given, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a result of 0 becomes EIO so that the loop cannot spin for
    // ever.
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        s += w;
        n -= (size_t)w;
    }
    return true;
}

// The text as it goes into a file, with a final newline; the caller frees it. Null means too deep
// or out of memory.
char *describeForFile(PLObject *pl)
{
    Out out;
    if (!writeIndented(out, pl, 0, 0))
        return nullptr;
    out.put('\n');
    return out.take();
}

// The error for a file that a save must not write over or into.
int notRegularError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

// Writes into the file itself, so its old contents are gone once the truncation is done, even if
// the writing then fails.
bool saveDirect(const char *path, const char *text)
{
    // Opened without waiting, so that a FIFO in the file's place is refused
    // instead of holding the caller until a reader comes; a device takes the
    // text as its own file would.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode))) {
        errno = notRegularError(st.st_mode);
        ok = false;
    }
    // Truncated only now and not by a flag of open, so that the kind of file is checked before
    // anything is lost. Devices are not truncated.
    if (ok && S_ISREG(st.st_mode))
        ok = ftruncate(fd, 0) == 0;
    if (ok) {
        // The non-blocking mode was for open alone; with it still set, a write to a slow device
        // could fail with EAGAIN instead of waiting.
        int flags = fcntl(fd, F_GETFL);
        ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    ok = ok && writeAll(fd, text, strlen(text));
    // Kept because close may change errno. An error from close counts when the writing had gone
    // well, since some file systems report a failed write only then.
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    errno = saved;
    return ok;
}

// Writes a temporary file beside the target, flushes it and renames it over the target, so a
// reader finds the old text or the new one and not a part. On a failure before the rename the
// temporary file is removed and the target stays as it was.
bool saveAtomically(const char *path, const char *text)
{
    // The file the name leads to is the one replaced: through a symbolic
    // link the link stays and its target is renamed over in the target's own
    // directory. Only a regular file is replaced; renaming over a device, a
    // FIFO or a directory would put a plain file in the place of something
    // that is no saved domain.
    char *resolved = nullptr;
    struct stat st;
    bool exists = false;
    // lstat looks at the name itself, so a link that leads nowhere counts as existing and then
    // fails in realpath, instead of being replaced by a file. Only ENOENT means that a new file is
    // to be made.
    if (lstat(path, &st) == 0) {
        exists = true;
        resolved = realpath(path, nullptr);
        if (!resolved)
            return false; // a link to nothing, or a loop
        if (stat(resolved, &st) != 0) {
            int saved = errno;
            free(resolved);
            errno = saved;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            free(resolved);
            errno = notRegularError(st.st_mode);
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    const char *target = resolved ? resolved : path;

    // Splits the target: /a/b gives the directory /a and the base b; /b gives a length of 0, for
    // which dir becomes /; a bare b uses the current directory.
    const char *slash = strrchr(target, '/');
    size_t dirLen = slash ? (size_t)(slash - target) : 0;
    const char *base = slash ? slash + 1 : target;
    size_t baseLen = strlen(base);
    // Beyond the two names the template needs 10 bytes: the slash, two dots, six X and the
    // terminator. The 16 leave some over.
    char *temp = (char *)malloc(dirLen + baseLen + 16);
    char *dir = (char *)malloc(dirLen + 2);
    if (!temp || !dir) {
        free(temp);
        free(dir);
        free(resolved);
        errno = ENOMEM;
        return false;
    }
    if (slash) {
        memcpy(dir, target, dirLen);
        dir[dirLen] = '\0';
        if (dirLen == 0)
            strcpy(dir, "/");
        snprintf(temp, dirLen + baseLen + 16, "%.*s/.%s.XXXXXX", (int)dirLen, target, base);
    } else {
        strcpy(dir, ".");
        snprintf(temp, baseLen + 16, ".%s.XXXXXX", base);
    }

    bool ok = false;
    int saved = 0;
    // The temporary file lies in the target's own directory because rename cannot cross file
    // systems.
    int fd = mkstemp(temp);
    if (fd < 0) {
        saved = errno;
    } else {
        mode_t mode;
        if (exists) {
            // mkstemp makes a file for the owner alone, so the mode of the replaced file is
            // carried over by hand.
            mode = st.st_mode & 07777;
        } else {
            // umask can be read only by setting it, so it is put back at once. A mask of 077 turns
            // 0644 into 0600.
            mode_t mask = umask(0);
            umask(mask);
            mode = 0644 & ~mask;
        }
        // The contents are flushed before the rename; otherwise a crash could leave the new name
        // on a file whose data had not reached the disk.
        ok = fchmod(fd, mode) == 0 && writeAll(fd, text, strlen(text)) && fsync(fd) == 0;
        if (!ok)
            saved = errno;
        if (close(fd) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (ok && rename(temp, target) != 0) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            unlink(temp);
        } else {
            // The directory is flushed as well, so that the rename itself lasts through a crash.
            int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0) {
                fsync(dfd); // the rename is done; a failure here loses nothing
                close(dfd);
            }
        }
    }
    free(temp);
    free(dir);
    free(resolved);
    if (!ok)
        errno = saved;
    return ok;
}

} // namespace

extern "C" {

// Null brings exact comparison back. Indexes are not rebuilt, so the hook should treat as equal
// only texts that match once ASCII case is folded; others would not be found in a dictionary that
// has an index.
void PLSetStringCmpHook(PLStringCmpHook hook)
{
    stringHook = hook;
}

proplist_t PLMakeString(const char *text)
{
    if (!text) {
        errno = EINVAL;
        return nullptr;
    }
    return makeStringN(text, strlen(text));
}

// Copies the bytes. A length of 0 is valid, even with null bytes, and still allocates one byte,
// because malloc(0) may return null and would look like a failure.
proplist_t PLMakeData(const unsigned char *bytes, unsigned length)
{
    if (!bytes && length) {
        errno = EINVAL;
        return nullptr;
    }
    PLObject *o = newObject(KindData);
    if (!o)
        return nullptr;
    o->bytes = (unsigned char *)malloc(length ? length : 1);
    if (!o->bytes) {
        free(o);
        errno = ENOMEM;
        return nullptr;
    }
    if (length)
        memcpy(o->bytes, bytes, length);
    o->byteCount = length;
    return o;
}

// Points into the object, so it lasts only as long as the object does. Writing through it would
// leave the stored length and hash out of date.
char *PLGetString(proplist_t string)
{
    return isKind(string, KindString) ? string->text : nullptr;
}

const unsigned char *PLGetDataBytes(proplist_t data)
{
    return isKind(data, KindData) ? data->bytes : nullptr;
}

unsigned PLGetDataLength(proplist_t data)
{
    return isKind(data, KindData) ? data->byteCount : 0;
}

int PLIsString(proplist_t pl)
{
    return isKind(pl, KindString);
}
int PLIsData(proplist_t pl)
{
    return isKind(pl, KindData);
}
int PLIsArray(proplist_t pl)
{
    return isKind(pl, KindArray);
}
int PLIsDictionary(proplist_t pl)
{
    return isKind(pl, KindDictionary);
}

// Arrays must match in order, dictionaries may differ in it: each key of a is looked up in b and
// the values compared. Strings and keys follow the hook. Null equals only null.
int PLIsEqual(proplist_t a, proplist_t b)
{
    if (a == b)
        return 1;
    if (!a || !b || a->kind != b->kind)
        return 0;
    switch (a->kind) {
    case KindString:
        return textsEqual(a, b);
    case KindData:
        return a->byteCount == b->byteCount && memcmp(a->bytes, b->bytes, a->byteCount) == 0;
    case KindArray:
        if (a->count != b->count)
            return 0;
        for (unsigned i = 0; i < a->count; i++)
            if (!PLIsEqual(a->items[i], b->items[i]))
                return 0;
        return 1;
    case KindDictionary:
        if (a->count != b->count)
            return 0;
        for (unsigned i = 0; i < a->count; i++) {
            long j = findEntry(b, a->entries[i].key);
            if (j < 0 || !PLIsEqual(a->entries[i].value, b->entries[j].value))
                return 0;
        }
        return 1;
    }
    return 0;
}

// The list ends with a null; a null first gives an empty array. The array takes references of its
// own, so the caller still has to release the elements.
proplist_t PLMakeArrayFromElements(proplist_t first, ...)
{
    PLObject *array = newObject(KindArray);
    if (!array)
        return nullptr;
    va_list ap;
    va_start(ap, first);
    for (PLObject *e = first; e; e = va_arg(ap, PLObject *)) {
        if (!PLAppendArrayElement(array, e)) {
            va_end(ap);
            PLRelease(array);
            return nullptr;
        }
    }
    va_end(ap);
    return array;
}

proplist_t PLAppendArrayElement(proplist_t array, proplist_t element)
{
    if (!isKind(array, KindArray))
        return (errno = EINVAL), nullptr;
    return PLInsertArrayElement(array, element, array->count);
}

// An index equal to count appends. Inserting at 1 into an array of three moves two pointers up.
// The array retains the element, and on failure it is unchanged.
proplist_t PLInsertArrayElement(proplist_t array, proplist_t element, unsigned index)
{
    if (!isKind(array, KindArray) || !element || index > array->count) {
        errno = EINVAL;
        return nullptr;
    }
    if (!growItems(array))
        return nullptr;
    memmove(array->items + index + 1, array->items + index,
            (array->count - index) * sizeof(PLObject *));
    array->items[index] = PLRetain(element);
    array->count++;
    return array;
}

proplist_t PLRemoveArrayElement(proplist_t array, unsigned index)
{
    if (!isKind(array, KindArray) || index >= array->count) {
        errno = EINVAL;
        return nullptr;
    }
    PLObject *e = array->items[index];
    // The gap is closed and the count lowered before the element is released, so the array no
    // longer refers to it when it may be freed.
    memmove(array->items + index, array->items + index + 1,
            (array->count - index - 1) * sizeof(PLObject *));
    array->count--;
    PLRelease(e);
    return array;
}

unsigned PLGetNumberOfElements(proplist_t pl)
{
    return pl && (pl->kind == KindArray || pl->kind == KindDictionary) ? pl->count : 0;
}

// The element is lent, not retained: a caller that keeps it beyond the life of the array or its
// removal has to call PLRetain.
proplist_t PLGetArrayElement(proplist_t array, unsigned index)
{
    if (!isKind(array, KindArray) || index >= array->count) {
        errno = EINVAL;
        return nullptr;
    }
    return array->items[index];
}

proplist_t PLMakeDictionaryFromEntries(proplist_t key, proplist_t value, ...)
{
    PLObject *dict = newObject(KindDictionary);
    if (!dict)
        return nullptr;
    va_list ap;
    va_start(ap, value);
    while (key) {
        if (!PLInsertDictionaryEntry(dict, key, value)) {
            va_end(ap);
            PLRelease(dict);
            return nullptr;
        }
        // A single null in the place of a key ends the list, so the value is fetched only after a
        // key was found; asking for it otherwise would read past the arguments.
        key = va_arg(ap, PLObject *);
        if (key)
            value = va_arg(ap, PLObject *);
    }
    va_end(ap);
    return dict;
}

// Returns a borrowed value. Null with errno untouched means that the key is missing; null with
// EINVAL means wrong arguments.
proplist_t PLGetDictionaryEntry(proplist_t dict, proplist_t key)
{
    if (!isKind(dict, KindDictionary) || !isKind(key, KindString)) {
        errno = EINVAL;
        return nullptr;
    }
    long i = findEntry(dict, key);
    return i < 0 ? nullptr : dict->entries[i].value;
}

proplist_t PLInsertDictionaryEntry(proplist_t dict, proplist_t key, proplist_t value)
{
    if (!isKind(dict, KindDictionary) || !isKind(key, KindString) || !value) {
        errno = EINVAL;
        return nullptr;
    }
    long i = findEntry(dict, key);
    if (i >= 0) {
        // The entry keeps its place and its key; only the value changes.
        PLObject *old = dict->entries[i].value;
        // The new value is retained before the old one is released, so that storing the same
        // object again does not free it in between.
        dict->entries[i].value = PLRetain(value);
        PLRelease(old);
        return dict;
    }
    // Room is made before any reference is taken, so a failure leaves the dictionary and both
    // arguments as they were.
    if (!growItems(dict))
        return nullptr;
    dict->entries[dict->count].key = PLRetain(key);
    dict->entries[dict->count].value = PLRetain(value);
    dict->count++;
    if (dict->count > kLinearLimit) {
        // The new entry joins the index while half the slots stay free. Otherwise, and also if an
        // earlier index could not be allocated, the index is built anew.
        if (dict->index && dict->count * 2 <= dict->indexSize)
            indexPut(dict, dict->count - 1);
        else
            indexRebuild(dict);
    }
    return dict;
}

// A key that is not there is no error; the dictionary comes back unchanged.
proplist_t PLRemoveDictionaryEntry(proplist_t dict, proplist_t key)
{
    if (!isKind(dict, KindDictionary) || !isKind(key, KindString)) {
        errno = EINVAL;
        return nullptr;
    }
    long i = findEntry(dict, key);
    if (i < 0)
        return dict;
    // Copied out so that the references can be dropped last: the caller may have passed the
    // entry's own key, borrowed from the dictionary.
    Entry gone = dict->entries[i];
    memmove(dict->entries + i, dict->entries + i + 1,
            (dict->count - (unsigned)i - 1) * sizeof(Entry));
    dict->count--;
    // The entries behind the removed one have moved down by one, so the numbers in the index no
    // longer fit. At eight entries or fewer the index is simply dropped.
    indexRebuild(dict);
    PLRelease(gone.key);
    PLRelease(gone.value);
    return dict;
}

// Values from source replace those of equal keys in dest and are shared, not copied; nested
// dictionaries are replaced whole. If memory runs out, the entries already merged stay in dest.
proplist_t PLMergeDictionaries(proplist_t dest, proplist_t source)
{
    if (!isKind(dest, KindDictionary) || !isKind(source, KindDictionary)) {
        errno = EINVAL;
        return nullptr;
    }
    if (dest == source)
        return dest;
    for (unsigned i = 0; i < source->count; i++)
        if (!PLInsertDictionaryEntry(dest, source->entries[i].key, source->entries[i].value))
            return nullptr;
    return dest;
}

// A new array in entry order, for the caller to release. It holds the key objects themselves, so
// it stays valid when the dictionary changes.
proplist_t PLGetAllDictionaryKeys(proplist_t dict)
{
    if (!isKind(dict, KindDictionary)) {
        errno = EINVAL;
        return nullptr;
    }
    PLObject *keys = newObject(KindArray);
    if (!keys)
        return nullptr;
    for (unsigned i = 0; i < dict->count; i++)
        if (!PLAppendArrayElement(keys, dict->entries[i].key)) {
            PLRelease(keys);
            return nullptr;
        }
    return keys;
}

proplist_t PLRetain(proplist_t pl)
{
    if (pl)
        pl->refs++;
    return pl;
}

void PLRelease(proplist_t pl)
{
    PLObject *chain = nullptr;
    dropRef(pl, &chain);
    destroyChain(chain);
}

// Builds new objects all the way down, so changing the copy leaves the original alone; only the
// filename string is shared. On failure the part already copied is released.
proplist_t PLDeepCopy(proplist_t pl)
{
    if (!pl) {
        errno = EINVAL;
        return nullptr;
    }
    PLObject *copy = nullptr;
    switch (pl->kind) {
    case KindString:
        copy = makeStringN(pl->text, pl->length);
        break;
    case KindData:
        copy = PLMakeData(pl->bytes, pl->byteCount);
        break;
    case KindArray:
        copy = newObject(KindArray);
        for (unsigned i = 0; copy && i < pl->count; i++) {
            PLObject *e = PLDeepCopy(pl->items[i]);
            if (!e || !PLAppendArrayElement(copy, e)) {
                PLRelease(e);
                PLRelease(copy);
                copy = nullptr;
            } else {
                // The copy has retained the element, so the reference from PLDeepCopy is given
                // back.
                PLRelease(e);
            }
        }
        break;
    case KindDictionary:
        copy = newObject(KindDictionary);
        for (unsigned i = 0; copy && i < pl->count; i++) {
            PLObject *k = PLDeepCopy(pl->entries[i].key);
            PLObject *v = PLDeepCopy(pl->entries[i].value);
            // Entries are appended as they are: the copy keeps duplicates that
            // the current hook would merge.
            bool ok = k && v && growItems(copy);
            if (ok) {
                // Here the references from PLDeepCopy move into the entry, so nothing is retained
                // or released.
                copy->entries[copy->count].key = k;
                copy->entries[copy->count].value = v;
                copy->count++;
            } else {
                PLRelease(k);
                PLRelease(v);
                PLRelease(copy);
                copy = nullptr;
            }
        }
        // The entries were put in without PLInsertDictionaryEntry, so the index has to be made
        // here.
        if (copy)
            indexRebuild(copy);
        break;
    }
    if (copy && pl->filename)
        copy->filename = PLRetain(pl->filename);
    return copy;
}

// The text is given by length and needs no terminator. Bad syntax gives null with EINVAL, unlike a
// lack of memory, which leaves ENOMEM.
proplist_t PLGetProplistWithBytes(const char *bytes, unsigned long length)
{
    if (!bytes) {
        errno = EINVAL;
        return nullptr;
    }
    bool oom = false;
    PLObject *pl = parseWhole(bytes, length, false, &oom);
    // Comments are tried only when the text does not read without them, so
    // every text that reads without comments (say a value //x) keeps its meaning.
    if (!pl && !oom && holdsCommentOpener(bytes, length))
        pl = parseWhole(bytes, length, true, &oom);
    if (!pl && !oom)
        errno = EINVAL;
    return pl;
}

proplist_t PLGetProplistWithDescription(const char *description)
{
    if (!description) {
        errno = EINVAL;
        return nullptr;
    }
    return PLGetProplistWithBytes(description, strlen(description));
}

// Returns a descriptor, for the caller to close, only for a regular file of at most limit bytes;
// otherwise -1 with the reason in status. The checks use fstat on the open descriptor, so they
// concern the very file that will be read.
int PLOpenRegularFile(const char *path, unsigned long limit, PLFileStatus *status,
                      struct timespec *mtime)
{
    PLFileStatus result = PLFileRead;
    int fd = -1;
    if (!path) {
        errno = EINVAL;
        result = PLFileOpenFailed;
    } else {
        // Non-blocking, so that a FIFO without a writer (or a device that
        // waits for a carrier) does not hold the caller in open.
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0) {
            result = PLFileOpenFailed;
        } else if (fstat(fd, &st) != 0) {
            result = PLFileOpenFailed;
        } else if (!S_ISREG(st.st_mode)) {
            result = PLFileNotRegular;
            errno = ENODEV;
        } else if ((unsigned long long)st.st_size > limit) {
            result = PLFileTooLarge;
            errno = EFBIG;
        } else if (mtime) {
            *mtime = st.st_mtim;
        }
        if (fd >= 0 && result != PLFileRead) {
            int saved = errno;
            close(fd);
            errno = saved;
            fd = -1;
        }
    }
    if (status)
        *status = result;
    return fd;
}

// Returns the whole file with a zero after it, for the caller to free. On any failure the part
// read is thrown away and the length is 0.
char *PLReadRegularFile(const char *path, unsigned long limit, size_t *length, PLFileStatus *status,
                        struct timespec *mtime)
{
    PLFileStatus result;
    int fd = PLOpenRegularFile(path, limit, &result, mtime);
    char *text = nullptr;
    size_t len = 0, cap = 0;
    if (fd >= 0) {
        for (;;) {
            // One byte of room beyond the bound tells a file that grew past it.
            if (len + 1 >= cap) {
                // Starts at 8192 and doubles, but no further than limit + 2. With a limit of 10
                // the buffer has 12 bytes and takes 11 at most: an eleventh byte shows that the
                // file is too large, and the last place is for the terminator.
                size_t c = cap ? cap * 2 : 8192;
                if (limit < SIZE_MAX - 2 && c > (size_t)limit + 2)
                    c = (size_t)limit + 2;
                char *n = (char *)realloc(text, c);
                if (!n) {
                    errno = ENOMEM;
                    result = PLFileNoMemory;
                    break;
                }
                text = n;
                cap = c;
            }
            ssize_t got = read(fd, text + len, cap - 1 - len);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                result = PLFileReadFailed;
                break;
            }
            if (got == 0)
                break;
            len += (size_t)got;
            if (len > limit) {
                errno = EFBIG;
                result = PLFileTooLarge;
                break;
            }
        }
        int saved = errno;
        close(fd);
        errno = saved;
    }
    if (result != PLFileRead) {
        free(text);
        text = nullptr;
        len = 0;
    } else if (!text) {
        text = (char *)malloc(1);
        if (!text) {
            errno = ENOMEM;
            result = PLFileNoMemory;
        }
    }
    if (text)
        text[len] = '\0';
    if (length)
        *length = len;
    if (status)
        *status = result;
    return text;
}

// status tells only how the reading went: a file that was read but does not parse gives null with
// PLFileRead. On success the object remembers the path, so PLSave writes back to it.
proplist_t PLGetProplistWithPathStatus(const char *filename, PLFileStatus *status)
{
    size_t len = 0;
    char *text = PLReadRegularFile(filename, PL_DOMAIN_FILE_LIMIT, &len, status, nullptr);
    if (!text)
        return nullptr;
    PLObject *pl = PLGetProplistWithBytes(text, len);
    int saved = errno;
    free(text);
    if (pl) {
        PLObject *name = PLMakeString(filename);
        if (!name) {
            PLRelease(pl);
            errno = ENOMEM;
            return nullptr;
        }
        PLSetFilename(pl, name);
        PLRelease(name);
    } else {
        errno = saved;
    }
    return pl;
}

proplist_t PLGetProplistWithPath(const char *filename)
{
    return PLGetProplistWithPathStatus(filename, nullptr);
}

char *PLGetDescription(proplist_t pl)
{
    if (!pl) {
        errno = EINVAL;
        return nullptr;
    }
    Out out;
    if (!writeCompact(out, pl, 0))
        return nullptr;
    return out.take();
}

char *PLGetDescriptionIndent(proplist_t pl, unsigned level)
{
    if (!pl) {
        errno = EINVAL;
        return nullptr;
    }
    Out out;
    if (!writeIndented(out, pl, level, 0))
        return nullptr;
    return out.take();
}

// Null takes the name away. The new name is retained before the old one is released, so passing
// the present name again does no harm.
proplist_t PLSetFilename(proplist_t pl, proplist_t filename)
{
    if (!pl || (filename && !isKind(filename, KindString))) {
        errno = EINVAL;
        return nullptr;
    }
    PLObject *old = pl->filename;
    pl->filename = PLRetain(filename);
    PLRelease(old);
    return pl;
}

proplist_t PLGetFilename(proplist_t pl)
{
    return pl ? pl->filename : nullptr;
}

// Needs a filename that is not empty. Returns 1 or 0, and on 0 errno tells the cause. The text is
// complete before the file is touched, so an object that is too deep to write leaves the file
// alone.
int PLSave(proplist_t pl, int atomically)
{
    if (!pl || !pl->filename || pl->filename->length == 0) {
        errno = EINVAL;
        return 0;
    }
    char *text = describeForFile(pl);
    if (!text)
        return 0;
    bool ok = atomically ? saveAtomically(pl->filename->text, text)
                         : saveDirect(pl->filename->text, text);
    int saved = errno;
    free(text);
    errno = saved;
    return ok ? 1 : 0;
}

} // extern "C"

// The descriptor returned is the lock itself and goes to PLUnlockDomainFile. The lock lies on a
// separate file because saveAtomically replaces the domain file, and a lock on the old one would
// not hold off users of the new.
int PLLockDomainFile(const char *path, int waitMs, PLLockFailure *failure)
{
    PLLockFailure dummy;
    if (!failure)
        failure = &dummy;
    *failure = PLLockTaken;
    std::string name = std::string(path) + ".lock";
    /* Never through a link and never waiting on a FIFO: the lock is a plain
     * file of the user's own, kept for good (removing it would let two
     * writers lock two different files of one name). */
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        *failure = PLLockOpenFailed;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *failure = PLLockNotRegular;
        return -1;
    }
    /* A writer holds the lock for one read and one save; one that keeps it
     * longer than the wait is stuck, and waiting on is no better than
     * failing. The lock of a writer that died is given back by the system. */
    const long limitNs = (waitMs > 0 ? waitMs : 0) * 1000000L;
    // Tries at once and then after pauses of 1, 2, 4, 8, 8 ms and so on. With waitMs at 10 the
    // pauses add up to 15 before the try that gives up; with 0 there is a single try. waited adds
    // up the planned pauses, not the time on the clock.
    long waited = 0, pause = 1000000L;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || waited >= limitNs) {
            int saved = errno;
            close(fd);
            *failure = saved == EWOULDBLOCK ? PLLockStillHeld : PLLockFailed;
            errno = saved;
            return -1;
        }
        struct timespec ts = {0, pause};
        nanosleep(&ts, nullptr);
        waited += pause;
        if (pause < 8000000L)
            pause *= 2;
    }
}

// Accepts the -1 of a failed PLLockDomainFile, so a caller may unlock without a test.
void PLUnlockDomainFile(int lock)
{
    if (lock >= 0)
        close(lock); /* closing the only descriptor gives the lock back */
}

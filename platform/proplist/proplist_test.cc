// Tests of the property-list library: text round trips, the reader's grammar,
// comments and data, the comparison hook, reference counting, nesting limits
// and saving files, including failed saves.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include "platform/proplist/proplist.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns one reference.
struct PL {
    proplist_t p;
    explicit PL(proplist_t o = nullptr) : p(o) {}
    ~PL() { PLRelease(p); }
    PL(const PL &) = delete;
    PL &operator=(const PL &) = delete;
    operator proplist_t() const { return p; }
};

std::string take(char *s)
{
    std::string r = s ? s : "<null>";
    free(s);
    return r;
}

std::string describe(proplist_t pl)
{
    return take(PLGetDescription(pl));
}

int caseInsensitive(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

class PropList : public ::testing::Test {
  protected:
    void TearDown() override { PLSetStringCmpHook(nullptr); }
};

// Every backslash in a description must start an escape that the strict
// domain reader decodes to the intended byte: a known letter, a backslash,
// a quote, or three octal digits whose first is 0 to 3.
void expectStrictEscapes(const std::string &text)
{
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\')
            continue;
        ASSERT_LT(i + 1, text.size()) << text;
        char e = text[i + 1];
        if (strchr("abtnvfr\\\"", e)) {
            i++;
            continue;
        }
        ASSERT_TRUE(e >= '0' && e <= '3') << "escape in " << text;
        ASSERT_LT(i + 3, text.size());
        ASSERT_TRUE(text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' &&
                    text[i + 3] <= '7');
        i += 3;
    }
}

const char *const kAwkward[] = {
    "",
    " ",
    "two words",
    "\"",
    "say \"hi\"",
    "\\",
    "back\\slash\\",
    "\\\"",
    "tab\there",
    "line\nbreak\r\n",
    "\a\b\v\f",
    "\x01\x02\x1f\x7f",
    "\x1b[0m",
    "caf\xc3\xa9 \xe2\x82\xac",
    "\xff\xfe",
    "-*-*-medium-r-normal--14-*",
    "~/pixmaps",
    "#616161",
    "a,b",
    "$HOME/x",
    "*",
    "a=b;",
    "(x)",
    "{y}",
    "<00>",
    "//not a comment",
    "/*x*/",
    "a//b",
    "/usr/lib",
    "plain.word_1+/x",
    "Meta+Up",
    "'single'",
    "%s %i",
};

TEST_F(PropList, AwkwardStringsRoundTripAsValuesKeysAndElements)
{
    for (const char *s : kAwkward) {
        SCOPED_TRACE(testing::Message() << "string [" << s << "]");
        PL str(PLMakeString(s));
        PL value(PLMakeString("v"));
        PL dict(PLMakeDictionaryFromEntries(str.p, str.p, value.p, str.p, nullptr));
        PL array(PLMakeArrayFromElements(str.p, dict.p, str.p, nullptr));
        for (proplist_t pl : {str.p, dict.p, array.p}) {
            std::string compact = describe(pl);
            expectStrictEscapes(compact);
            PL back(PLGetProplistWithDescription(compact.c_str()));
            ASSERT_TRUE(back.p) << compact;
            EXPECT_TRUE(PLIsEqual(pl, back)) << compact;
            std::string pretty = take(PLGetDescriptionIndent(pl, 0));
            PL back2(PLGetProplistWithDescription(pretty.c_str()));
            ASSERT_TRUE(back2.p) << pretty;
            EXPECT_TRUE(PLIsEqual(pl, back2)) << pretty;
        }
        PL back(PLGetProplistWithDescription(describe(str).c_str()));
        EXPECT_STREQ(PLGetString(back), s);
    }
}

TEST_F(PropList, WordsAreWrittenBareAndEverythingElseQuoted)
{
    struct Case {
        const char *text, *written;
    } cases[] = {
        {"Yes", "Yes"},
        {"/usr/lib/X11", "/usr/lib/X11"},
        {"a.b_c+d", "a.b_c+d"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"-x", "\"-x\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\x01", "\"\\001\""},
        {"\x7f", "\"\\177\""},
        {"\n", "\"\\n\""},
        {"//x", "\"//x\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},
    };
    for (const Case &c : cases) {
        PL str(PLMakeString(c.text));
        EXPECT_EQ(describe(str), c.written);
    }
}

// What the strict grammar accepts, and what it makes of it; also the
// library's extras: comments and data.
TEST_F(PropList, ReaderAcceptsTheGrammar)
{
    struct Case {
        const char *text, *expected; // expected as the compact description
    } cases[] = {
        {"{a = b;}", "{a = b;}"},
        {"  {\n a\t=\"b\" ;\r\n}\n", "{a = b;}"},
        {"{}", "{}"},
        {"()", "()"},
        {"(a, b)", "(a, b)"},
        {"(, a)", "(a)"},
        {"(a,b,(c),{d=e;})", "(a, b, (c), {d = e;})"},
        {"{a = 1; a = 2;}", "{a = 2;}"},
        {"{\"\" = x; \"k y\" = (); }", "{\"\" = x; \"k y\" = ();}"},
        {"\"a\\\"b\"", "\"a\\\"b\""},
        {"\"\\101\"", "A"},
        {"\"\\7\"", "7"},
        {"\"\\q\\\\\"", "\"q\\\\\""},
        {"\"\\t\\n\\a\"", "\"\\t\\n\\a\""},
        {"\"\\1\\\"\"", "b"}, // an octal escape takes the next two characters, whatever they are
        {"\"\\181x\"", "Ax"}, // only their low three bits count
        {"\"ab\\1\"", "ab"},  // an octal escape cut short ends the text
        {"\"a\\000b\"", "a"}, // a zero byte ends the text
        {"\"multi\nline\"", "\"multi\\nline\""},
        {"word\n", "word"},
        // A value that begins like a comment is a word when the text reads that way.
        {"//x", "\"//x\""},
        {"{a = //x;}", "{a = \"//x\";}"},
        // Comments
        {"// header\n{a = b;}", "{a = b;}"},
        {"/* header */ {a = b; /* c */ d = (e, /* f */ g);}\n// end", "{a = b; d = (e, g);}"},
        {"{a = b;// trailing\n}", "{a = b;}"},
        {"(a, /* multi\nline */ b)", "(a, b)"},
        {"\"// in a string\"", "\"// in a string\""},
        // Data
        {"<>", "<>"},
        {"<0a1B>", "<0a1b>"},
        {"< 01 02\n03 04 05 >", "<01020304 05>"},
        {"{icon = <ff00ff00 ff>;}", "{icon = <ff00ff00 ff>;}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PL pl(PLGetProplistWithDescription(c.text));
        ASSERT_TRUE(pl.p);
        EXPECT_EQ(describe(pl), c.expected);
    }
}

TEST_F(PropList, MalformedInputIsRefused)
{
    const char *cases[] = {
        "{a = b}",   "{= b;}", "{a b;}",     "{a = ;}",    "{a = b;", "{a",       "{(a) = b;}",
        "{a = b;;}", "(a b)",  "(a, )",      "(,)",        "(a,,b)",  "(a",       "(",
        ")",         "}",      "\"abc",      "\"abc\\\"",  "#616161", "-x",       "abc def",
        "(a) b",     "<1>",    "<zz>",       "<01",        "<0 1>",   "/* never", "{a = b; /* x}",
        "a /* x",    ";",      "{a = b;} }", "{\"k = v;}", "=",       "(a,b",     "{a = (b;}",
        "\x01",
    };
    for (const char *c : cases) {
        errno = 0;
        EXPECT_EQ(PLGetProplistWithDescription(c), nullptr) << c;
        EXPECT_EQ(errno, EINVAL) << c;
    }
    // Nothing to read is no value either.
    for (const char *c : {"", "  \n\t", "// only a comment\n", "/* and */"})
        EXPECT_EQ(PLGetProplistWithDescription(c), nullptr) << c;
    // Bytes past a zero byte are not part of the text; with a length they are.
    const char raw[] = {'(', 'a', ')', '\0', 'x'};
    EXPECT_EQ(PLGetProplistWithBytes(raw, sizeof raw), nullptr);
    PL ok(PLGetProplistWithBytes(raw, 3));
    EXPECT_EQ(PLGetNumberOfElements(ok), 1u);
}

// The option defaults are written in the strict text form.
TEST_F(PropList, OptionDefaultsParse)
{
    struct Case {
        const char *text;
        unsigned elements;
        const char *first;
    } cases[] = {
        {"NO", 0, "NO"},
        {"4", 0, "4"},
        {"blh", 0, "blh"},
        {"Mod1", 0, "Mod1"},
        {"None", 0, "None"},
        {"\"Meta+Up\"", 0, "Meta+Up"},
        {"\"-*-*-medium-r-normal--14-*\"", 0, "-*-*-medium-r-normal--14-*"},
        {"\"#454045\"", 0, "#454045"},
        {"(0, 0)", 2, "0"},
        {"(solid, gray)", 2, "solid"},
        {"(solid, \"#616161\")", 2, "solid"},
        {"(\"~/pixmaps\",\"~/GNUstep/Library/Corvane/Pixmaps\",\"/XFree86/lib/X11/pixmaps\")", 3,
         "~/pixmaps"},
        {"(\"~/pixmaps\",\"~/GNUstep/Library/Icons\",\"/usr/include/X11/pixmaps/\",\"/XFree86/lib/"
         "X11/pixmaps\")",
         4, "~/pixmaps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PL pl(PLGetProplistWithDescription(c.text));
        ASSERT_TRUE(pl.p);
        if (c.elements) {
            ASSERT_TRUE(PLIsArray(pl));
            EXPECT_EQ(PLGetNumberOfElements(pl), c.elements);
            EXPECT_STREQ(PLGetString(PLGetArrayElement(pl, 0)), c.first);
        } else {
            EXPECT_STREQ(PLGetString(pl), c.first);
        }
    }
    PL color(PLGetProplistWithDescription("(solid, \"#616161\")"));
    EXPECT_STREQ(PLGetString(PLGetArrayElement(color, 1)), "#616161");
}

TEST_F(PropList, NestingBeyondTheLimitIsRefused)
{
    auto nested = [](unsigned depth, const char *open, const char *close) {
        std::string s;
        for (unsigned i = 0; i < depth; i++)
            s += open;
        s += "x";
        for (unsigned i = 0; i < depth; i++)
            s += close;
        return s;
    };
    PL deepest(PLGetProplistWithDescription(nested(PL_MAX_DEPTH, "(", ")").c_str()));
    ASSERT_TRUE(deepest.p);
    EXPECT_EQ(PLGetProplistWithDescription(nested(PL_MAX_DEPTH + 1, "(", ")").c_str()), nullptr);
    PL deepDict(PLGetProplistWithDescription(nested(PL_MAX_DEPTH, "{k=", ";}").c_str()));
    ASSERT_TRUE(deepDict.p);
    EXPECT_EQ(PLGetProplistWithDescription(nested(PL_MAX_DEPTH + 1, "{k=", ";}").c_str()), nullptr);
    // Far too deep, and unterminated: refused without exhausting the stack.
    EXPECT_EQ(PLGetProplistWithDescription(std::string(1000000, '(').c_str()), nullptr);
    EXPECT_EQ(PLGetProplistWithDescription(nested(200000, "{k=(", ");}").c_str()), nullptr);
    // What the reader accepts, the writer writes.
    PL back(PLGetProplistWithDescription(describe(deepest).c_str()));
    EXPECT_TRUE(PLIsEqual(back, deepest));
}

TEST_F(PropList, ObjectsTooDeepToReadBackAreNotDescribed)
{
    // Built by code, deeper than any reader takes; release must not recurse.
    proplist_t top = PLMakeArrayFromElements(nullptr);
    proplist_t inner = top;
    for (int i = 0; i < 200000; i++) {
        proplist_t a = PLMakeArrayFromElements(nullptr);
        PLAppendArrayElement(inner, a);
        PLRelease(a);
        inner = a;
    }
    errno = 0;
    EXPECT_EQ(PLGetDescription(top), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(PLGetDescriptionIndent(top, 0), nullptr);
    PLRelease(top);
    // A container holding itself is refused the same way.
    PL self(PLMakeArrayFromElements(nullptr));
    PLAppendArrayElement(self, self);
    EXPECT_EQ(PLGetDescription(self), nullptr);
    PLRemoveArrayElement(self, 0);
}

TEST_F(PropList, ComparisonHookGovernsKeysAndEquality)
{
    PL dict(PLGetProplistWithDescription("{FocusMode = manual; IconSize = 64;}"));
    PL lower(PLMakeString("focusmode"));
    EXPECT_EQ(PLGetDictionaryEntry(dict, lower), nullptr);
    PL a(PLMakeString("Yes")), b(PLMakeString("YES"));
    EXPECT_FALSE(PLIsEqual(a, b));

    PLSetStringCmpHook(caseInsensitive);
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(dict, lower)), "manual");
    EXPECT_TRUE(PLIsEqual(a, b));
    PL other(PLGetProplistWithDescription("{iconsize = 64; FOCUSMODE = MANUAL;}"));
    EXPECT_TRUE(PLIsEqual(dict, other));
    // Inserting under the hook replaces the entry in place.
    PL sloppy(PLMakeString("sloppy"));
    PLInsertDictionaryEntry(dict, lower, sloppy);
    EXPECT_EQ(describe(dict), "{FocusMode = sloppy; IconSize = 64;}");
    PL dup(PLGetProplistWithDescription("{a = 1; A = 2;}"));
    EXPECT_EQ(describe(dup), "{a = 2;}");

    PLSetStringCmpHook(nullptr);
    EXPECT_FALSE(PLIsEqual(dict, other));
    PL dup2(PLGetProplistWithDescription("{a = 1; A = 2;}"));
    EXPECT_EQ(PLGetNumberOfElements(dup2), 2u);
    // Keys equal only under the hook: the first entry in order is found.
    PLSetStringCmpHook(caseInsensitive);
    PL key(PLMakeString("A"));
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(dup2, key)), "1");
}

// Big dictionaries use their key index; it must agree with the hook, keep
// the first of keys equal under it, and survive removals.
TEST_F(PropList, BigDictionaryLookups)
{
    PL dict(PLMakeDictionaryFromEntries(nullptr, nullptr));
    const int n = 3000;
    for (int i = 0; i < n; i++) {
        std::string k = "Key" + std::to_string(i);
        PL key(PLMakeString(k.c_str())), value(PLMakeString(std::to_string(i).c_str()));
        ASSERT_TRUE(PLInsertDictionaryEntry(dict, key, value));
    }
    PL upper(PLMakeString("KEY7")), dupValue(PLMakeString("dup"));
    PLInsertDictionaryEntry(dict, upper, dupValue); // a new key without a hook
    EXPECT_EQ(PLGetNumberOfElements(dict), (unsigned)n + 1);
    for (int i = 0; i < n; i += 7) {
        PL key(PLMakeString(("Key" + std::to_string(i)).c_str()));
        EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(dict, key)), std::to_string(i).c_str());
    }
    PL missing(PLMakeString("key5"));
    EXPECT_EQ(PLGetDictionaryEntry(dict, missing), nullptr);
    PLSetStringCmpHook(caseInsensitive);
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(dict, missing)), "5");
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(dict, upper)), "7");
    PL k7(PLMakeString("key7"));
    PLRemoveDictionaryEntry(dict, k7);
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(dict, k7)), "dup");
    PLRemoveDictionaryEntry(dict, k7);
    EXPECT_EQ(PLGetDictionaryEntry(dict, k7), nullptr);
    EXPECT_EQ(PLGetNumberOfElements(dict), (unsigned)n - 1);
    PL copy(PLDeepCopy(dict));
    EXPECT_TRUE(PLIsEqual(copy, dict));
    PL back(PLGetProplistWithDescription(describe(dict).c_str()));
    EXPECT_TRUE(PLIsEqual(back, dict));
}

TEST_F(PropList, ContainersHoldTheirOwnReferences)
{
    proplist_t key = PLMakeString("key");
    proplist_t value = PLMakeString("value");
    proplist_t dict = PLMakeDictionaryFromEntries(key, value, nullptr);
    proplist_t array = PLMakeArrayFromElements(dict, value, nullptr);
    PLRelease(key);
    PLRelease(value);
    PLRelease(dict);
    // Still alive through the array (the sanitizer build would catch a use after free).
    proplist_t d = PLGetArrayElement(array, 0);
    ASSERT_TRUE(PLIsDictionary(d));
    PL probe(PLMakeString("key"));
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(d, probe)), "value");
    EXPECT_EQ(PLRetain(array), array);
    PLRelease(array);

    // Replacing, removing and merging let go of what they drop (a leak
    // would show in the sanitizer build).
    PL v2(PLMakeString("other"));
    PLInsertDictionaryEntry(d, probe, v2);
    EXPECT_STREQ(PLGetString(PLGetDictionaryEntry(d, probe)), "other");
    PLRemoveDictionaryEntry(d, probe);
    EXPECT_EQ(PLGetNumberOfElements(d), 0u);
    PLRemoveArrayElement(array, 1);
    PLInsertArrayElement(array, v2, 0);
    EXPECT_EQ(describe(array), "(other, {})");
    EXPECT_EQ(PLInsertArrayElement(array, v2, 5), nullptr);
    EXPECT_EQ(PLGetArrayElement(array, 2), nullptr);
    PL name(PLMakeString("/tmp/x"));
    PLSetFilename(array, name);
    PLSetFilename(array, name);
    PL copy(PLDeepCopy(array));
    EXPECT_TRUE(PLIsEqual(copy, array));
    EXPECT_STREQ(PLGetString(PLGetFilename(copy)), "/tmp/x");
    PLRelease(array);

    // Kind errors are refused, not crashed on.
    PL s(PLMakeString("s"));
    EXPECT_EQ(PLAppendArrayElement(s, s), nullptr);
    EXPECT_EQ(PLGetDictionaryEntry(s, s), nullptr);
    EXPECT_EQ(PLInsertDictionaryEntry(s, s, s), nullptr);
    EXPECT_EQ(PLGetString(nullptr), nullptr);
    EXPECT_EQ(PLSetFilename(s, copy), nullptr);
    PL arrKey(PLMakeArrayFromElements(nullptr));
    PL dict2(PLMakeDictionaryFromEntries(nullptr, nullptr));
    EXPECT_EQ(PLInsertDictionaryEntry(dict2, arrKey, s), nullptr);
    EXPECT_EQ(PLMakeDictionaryFromEntries(arrKey.p, s.p, nullptr), nullptr);
    PLRelease(nullptr);
}

TEST_F(PropList, MergeReplacesAndKeepsOrder)
{
    PL dest(PLGetProplistWithDescription("{a = 1; b = 2;}"));
    PL source(PLGetProplistWithDescription("{b = 3; c = (4);}"));
    EXPECT_EQ(PLMergeDictionaries(dest, source), dest.p);
    EXPECT_EQ(describe(dest), "{a = 1; b = 3; c = (4);}");
    EXPECT_EQ(describe(source), "{b = 3; c = (4);}");
    PL keys(PLGetAllDictionaryKeys(dest));
    EXPECT_EQ(describe(keys), "(a, b, c)");
    EXPECT_EQ(PLMergeDictionaries(dest, dest), dest.p);
    PL notDict(PLMakeString("x"));
    EXPECT_EQ(PLMergeDictionaries(dest, notDict), nullptr);
}

TEST_F(PropList, DataObjects)
{
    const unsigned char bytes[] = {0, 1, 0x7f, 0x80, 0xff};
    PL data(PLMakeData(bytes, sizeof bytes));
    ASSERT_TRUE(PLIsData(data));
    EXPECT_EQ(PLGetDataLength(data), sizeof bytes);
    EXPECT_EQ(memcmp(PLGetDataBytes(data), bytes, sizeof bytes), 0);
    EXPECT_EQ(describe(data), "<00017f80 ff>");
    PL same(PLMakeData(bytes, sizeof bytes)), shorter(PLMakeData(bytes, 4));
    EXPECT_TRUE(PLIsEqual(data, same));
    EXPECT_FALSE(PLIsEqual(data, shorter));
    PL str(PLMakeString("<00017f80ff>"));
    EXPECT_FALSE(PLIsEqual(data, str));
}

TEST_F(PropList, IndentedDescriptionIsMultiLine)
{
    PL pl(PLGetProplistWithDescription("{Workspaces = ({Name = Main; Clip = {Position = "
                                       "\"0,0\";};}); Path = (a, b); Empty = {};}"));
    EXPECT_EQ(take(PLGetDescriptionIndent(pl, 0)), "{\n"
                                                   "  Workspaces = (\n"
                                                   "    {\n"
                                                   "      Name = Main;\n"
                                                   "      Clip = {\n"
                                                   "        Position = \"0,0\";\n"
                                                   "      };\n"
                                                   "    }\n"
                                                   "  );\n"
                                                   "  Path = (a, b);\n"
                                                   "  Empty = {};\n"
                                                   "}");
}

// ---- files ----

std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

class PropListFile : public PropList {
  protected:
    testkit::TempDir dir;
    std::string path(const char *name) const { return dir.path() + "/" + name; }

    // A dictionary whose file name is path.
    proplist_t domain(const std::string &file,
                      const char *text = "{Key = \"new value\"; List = (a, b);}")
    {
        proplist_t pl = PLGetProplistWithDescription(text);
        proplist_t name = PLMakeString(file.c_str());
        PLSetFilename(pl, name);
        PLRelease(name);
        return pl;
    }
};

TEST_F(PropListFile, ReadFromPathCarriesTheFileName)
{
    std::string file =
        dir.write("Corvane", "// user options\n{FocusMode = sloppy; Icon = <0102>;}\n");
    PL pl(PLGetProplistWithPath(file.c_str()));
    ASSERT_TRUE(pl.p);
    EXPECT_STREQ(PLGetString(PLGetFilename(pl)), file.c_str());
    EXPECT_EQ(describe(pl), "{FocusMode = sloppy; Icon = <0102>;}");
    errno = 0;
    EXPECT_EQ(PLGetProplistWithPath(path("missing").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(PLGetProplistWithPath(dir.path().c_str()), nullptr);
    dir.write("bad", "{a = b}");
    errno = 0;
    EXPECT_EQ(PLGetProplistWithPath(path("bad").c_str()), nullptr);
    EXPECT_EQ(errno, EINVAL);
    dir.write("empty", "\n\n");
    EXPECT_EQ(PLGetProplistWithPath(path("empty").c_str()), nullptr);
}

// A FIFO, a device, a directory or a file past the bound is refused at once
// and read as missing; a link to a regular file is read. Each read runs in a
// child bounded in time and memory, so a reader that blocks or swallows
// /dev/zero fails the case.
TEST_F(PropListFile, OnlyRegularFilesWithinTheBoundAreRead)
{
    struct Case {
        std::string name, path;
        PLFileStatus status;
        int error; // errno, or 0 for a file read
    };
    std::vector<Case> cases;
    for (const testkit::HostileFile &h : testkit::hostileFiles()) {
        std::string p = path(("hostile" + std::to_string(cases.size())).c_str());
        ASSERT_TRUE(h.make(p, PL_DOMAIN_FILE_LIMIT + 1ull)) << h.name;
        bool large = std::string(h.name) == "oversized file";
        cases.push_back(
            {h.name, p, large ? PLFileTooLarge : PLFileNotRegular, large ? EFBIG : ENODEV});
    }
    std::string good = dir.write("good", "{Key = value;}");
    ASSERT_EQ(symlink(good.c_str(), path("link to a file").c_str()), 0);
    cases.push_back({"link to a file", path("link to a file"), PLFileRead, 0});
    // Exactly the bound is still read (and then found faulty: zero bytes).
    std::string full = path("full");
    ASSERT_EQ(truncate(dir.write("full", "").c_str(), PL_DOMAIN_FILE_LIMIT), 0);
    cases.push_back({"file of the bound", full, PLFileRead, EINVAL});

    testkit::ChildOptions bounds;
    bounds.timeLimitSeconds = 10;
    bounds.memoryLimit = 1ull << 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ChildResult r = testkit::inChild(
            [&] {
                PLFileStatus status = PLFileNoMemory;
                errno = 0;
                PL pl(PLGetProplistWithPathStatus(c.path.c_str(), &status));
                printf("%d %d %s", (int)status, pl.p ? 0 : errno, pl.p ? describe(pl).c_str() : "");
            },
            bounds);
        EXPECT_EQ(r.status, 0);
        std::string want = std::to_string(c.status) + " " + std::to_string(c.error) + " " +
                           (c.error == 0 ? "{Key = value;}" : "");
        EXPECT_EQ(r.out, want);
    }
}

// The bound counts the bytes read; length and the ending zero byte come
// with the text, and the modification time of the file opened.
TEST_F(PropListFile, ReadRegularFileKeepsToItsBound)
{
    size_t len = 99;
    PLFileStatus status = PLFileNoMemory;
    std::string ten = dir.write("ten", "0123456789");
    char *text = PLReadRegularFile(ten.c_str(), 10, &len, &status, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "0123456789");
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(status, PLFileRead);
    free(text);
    errno = 0;
    EXPECT_EQ(PLReadRegularFile(ten.c_str(), 9, &len, &status, nullptr), nullptr);
    EXPECT_EQ(status, PLFileTooLarge);
    EXPECT_EQ(errno, EFBIG);
    std::string empty = dir.write("empty", "");
    struct timespec mtime = {};
    text = PLReadRegularFile(empty.c_str(), 9, &len, &status, &mtime);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(len, 0u);
    EXPECT_NE(mtime.tv_sec, 0);
    free(text);
    errno = 0;
    EXPECT_EQ(PLReadRegularFile(path("missing").c_str(), 9, &len, &status, nullptr), nullptr);
    EXPECT_EQ(status, PLFileOpenFailed);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PropListFile, SaveWritesWhatReadsBack)
{
    for (int atomically : {1, 0}) {
        std::string file = path(atomically ? "atomic" : "direct");
        PL pl(domain(file));
        ASSERT_TRUE(PLSave(pl, atomically));
        PL back(PLGetProplistWithPath(file.c_str()));
        ASSERT_TRUE(back.p);
        EXPECT_TRUE(PLIsEqual(pl, back));
        std::string text = dir.read(atomically ? "atomic" : "direct");
        EXPECT_EQ(text, "{\n  Key = \"new value\";\n  List = (a, b);\n}\n");
    }
    EXPECT_EQ(entries(dir.path()).size(), 2u); // no temporary files left
    PL unnamed(PLMakeString("x"));
    errno = 0;
    EXPECT_EQ(PLSave(unnamed, 1), 0);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(PropListFile, AtomicSaveKeepsPermissionsAndLinks)
{
    std::string file = dir.write("Corvane", "{old = 1;}");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    PL pl(domain(file));
    ASSERT_TRUE(PLSave(pl, 1));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Saving through a link replaces the file it points to.
    std::string link = path("link");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    PL other(domain(link, "{linked = yes;}"));
    ASSERT_TRUE(PLSave(other, 1));
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("Corvane"), "{\n  linked = yes;\n}\n");
    EXPECT_EQ(entries(dir.path()).size(), 2u);
}

// Only a regular file is replaced: renaming over a FIFO, a device or a
// directory would put a plain file in its place. Private FIFOs and
// directories stand in for devices.
TEST_F(PropListFile, AtomicSaveReplacesOnlyARegularFile)
{
    std::string fifo = path("fifo"), folder = path("folder");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        const char *name;
        std::string leadsTo; // empty: a FIFO of that name
        int error;
    } cases[] = {
        {"fifo2", "", EINVAL},
        {"toFifo", fifo, EINVAL},
        {"toFolder", folder, EISDIR},
        {"toNothing", path("missing"), ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = path(c.name);
        ASSERT_EQ(c.leadsTo.empty() ? mkfifo(file.c_str(), 0600)
                                    : symlink(c.leadsTo.c_str(), file.c_str()),
                  0);
        struct stat before, after;
        ASSERT_EQ(lstat(file.c_str(), &before), 0);
        PL pl(domain(file));
        errno = 0;
        EXPECT_EQ(PLSave(pl, 1), 0);
        EXPECT_EQ(errno, c.error);
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(folder), std::vector<std::string>{});
    EXPECT_EQ(entries(dir.path()).size(), 6u) << "temporary left behind";
}

// The direct save refuses a FIFO at once, with or without a reader, and
// writes nothing into it. In a child, so that a save that waits ends in a
// failure rather than a stuck test.
TEST_F(PropListFile, DirectSaveRefusesAFifoWithoutWaiting)
{
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "with a reader" : "without a reader");
        int in = reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        PL pl(domain(fifo));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(10);
            errno = 0;
            int ok = PLSave(pl, 0);
            _exit(ok ? 1 : errno == (reader ? EINVAL : ENXIO) ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "the save waited";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        if (in >= 0) {
            char c;
            EXPECT_LE(read(in, &c, 1), 0) << "written into the FIFO";
            close(in);
        }
    }
}

// The failures here work as root too.
TEST_F(PropListFile, FailedAtomicSaveLeavesTheOldFile)
{
    // Missing directory: the temporary cannot be made.
    PL lost(domain(path("no/such/dir/Corvane")));
    errno = 0;
    EXPECT_EQ(PLSave(lost, 1), 0);
    EXPECT_EQ(errno, ENOENT);

    // The target is a directory: the rename fails; it stays as it was.
    std::string target = path("Corvane");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    dir.write("Corvane/inside", "keep");
    PL onDir(domain(target));
    errno = 0;
    EXPECT_EQ(PLSave(onDir, 1), 0);
    EXPECT_NE(errno, 0);
    EXPECT_EQ(dir.read("Corvane/inside"), "keep");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"Corvane"});

    // A write that fails part way (the file size limit stands in for a full
    // disk): the old file is intact and the temporary gone. In a child, so the
    // limit does not outlive the case.
    std::string file = dir.write("State", "{old = contents;}");
    std::string big(200000, 'x');
    std::string text = "{Key = " + big + ";}";
    PL large(domain(file, text.c_str()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        errno = 0;
        int ok = PLSave(large, 1);
        _exit(ok ? 1 : errno == EFBIG ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("State"), "{old = contents;}");
    auto names = entries(dir.path());
    EXPECT_EQ(names.size(), 2u) << "temporary left behind";
}

TEST_F(PropListFile, DirectSaveReportsWriteErrors)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    PL pl(domain("/dev/full"));
    errno = 0;
    EXPECT_EQ(PLSave(pl, 0), 0);
    EXPECT_EQ(errno, ENOSPC);
}

TEST_F(PropListFile, DomainLockIsOneAtATimeAndOnlyOnAPlainFile)
{
    const std::string file = path("Domain");
    const std::string lock = file + ".lock";
    enum Setup { Nothing, HeldElsewhere, Link, Fifo, Directory, NoDirectory };
    const struct {
        const char *name;
        Setup setup;
        PLLockFailure failure;
        int error; // errno after a failure to open or lock, 0: not checked
    } cases[] = {
        {"free", Nothing, PLLockTaken, 0},
        {"held by another writer", HeldElsewhere, PLLockStillHeld, EWOULDBLOCK},
        {"a link", Link, PLLockOpenFailed, ELOOP},
        {"a FIFO", Fifo, PLLockNotRegular, 0},
        {"a directory", Directory, PLLockOpenFailed, EISDIR},
        {"in no directory", NoDirectory, PLLockOpenFailed, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system(("rm -rf '" + lock + "'").c_str()), 0);
        std::string target = file;
        int other = -1;
        switch (c.setup) {
        case Nothing:
            break;
        case HeldElsewhere:
            other = PLLockDomainFile(file.c_str(), 0, nullptr);
            ASSERT_GE(other, 0);
            break;
        case Link:
            ASSERT_EQ(symlink(path("elsewhere").c_str(), lock.c_str()), 0);
            break;
        case Fifo:
            ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
            break;
        case Directory:
            ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
            break;
        case NoDirectory:
            target = path("missing/Domain");
            break;
        }
        PLLockFailure failure = PLLockFailed;
        errno = 0;
        int taken = PLLockDomainFile(target.c_str(), 20, &failure);
        const int error = errno;
        EXPECT_EQ(failure, c.failure);
        if (c.failure == PLLockTaken) {
            ASSERT_GE(taken, 0);
            struct stat st;
            ASSERT_EQ(stat(lock.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // Held, it keeps others out; given back, it is free again.
            PLLockFailure second = PLLockTaken;
            EXPECT_EQ(PLLockDomainFile(file.c_str(), 0, &second), -1);
            EXPECT_EQ(second, PLLockStillHeld);
            PLUnlockDomainFile(taken);
            int again = PLLockDomainFile(file.c_str(), 0, nullptr);
            EXPECT_GE(again, 0);
            PLUnlockDomainFile(again);
        } else {
            EXPECT_EQ(taken, -1);
            if (c.error) {
                EXPECT_EQ(error, c.error);
            }
        }
        PLUnlockDomainFile(other);
        EXPECT_NE(access(path("elsewhere").c_str(), F_OK), 0); // no link followed
    }
    PLUnlockDomainFile(-1);
}

} // namespace

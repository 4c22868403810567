// The strict domain-file reader: accepted texts, the exact fault messages with
// their line numbers, and the refusal of the whole file at the first fault.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "config/plreader.h"
#include "platform/proplist/proplist.h"
#include "toolkit/util/wutil.h"

namespace {

// Each expected message starts with this name, so it has to be set with wsetprogramname before a
// read whose output is compared.
const char *const kProgram = "cfgtest";

// line 0: a plain warning without file and line.
struct Msg {
    int line;
    const char *text;
};

// One text with its whole outcome. A null expected with no messages stands for a text of white
// space alone or of nothing, which gives no object but is no fault either.
struct Case {
    const char *name;
    const char *text;
    // Parsed by the library and compared as a value, so spacing may differ from the input: "( )"
    // is matched by "()".
    const char *expected; // property-list text of the result, null: refused
    // Every line the read may print, in order. An empty list means that the read must stay silent.
    std::vector<Msg> messages;
};

// Rebuilds the reader's warning byte for byte. No space follows the colon after the line number,
// because the reader's format has none.
std::string syntaxLine(const std::string &path, const Msg &m)
{
    if (m.line == 0)
        return std::string(kProgram) + " warning: " + m.text;
    return std::string(kProgram) + " warning: syntax error in " + path + ", line " +
           std::to_string(m.line) + ":" + m.text;
}

const char *const kExpecting = "was expecting a string, dictionary, data or array.";

const std::vector<Case> kCases = {
    {"OnlyWhiteSpace", " \n\t\r\v\f \n", nullptr, {}},
    {"EmptyFile", "", nullptr, {}},
    {"OneEntry", "{a = b;}", "{a = b;}", {}},
    {"EntryWithoutSemicolon", "{a = b}", nullptr, {{1, "missing ; in dictionary entry"}}},
    {"EntryWithoutKey", "{= b;}", nullptr, {{1, "missing dictionary key"}}},
    {"EntryWithoutEquals", "{a b;}", nullptr, {{1, "missing = in dictionary entry"}}},
    {"BadKeyStart",
     "{a = b; (c) = d;}",
     nullptr,
     {{1, "missing dictionary entry key or unterminated dictionary"}}},
    {"UnterminatedDictionary", "{a = b;\n", nullptr, {{2, "unterminated dictionary"}}},
    {"EndAfterEquals", "{a =\n", nullptr, {{2, "unterminated dictionary"}}},
    {"UnterminatedQuotedKey",
     "{\"a = b;}\n",
     nullptr,
     {{2, "unterminated string"}, {2, "error parsing dictionary key"}}},
    {"QuotedKeyAndValues",
     "{\"a b\" = \"c d\"; e = (f, {g = h;});}",
     "{\"a b\" = \"c d\"; e = (f, {g = h;});}",
     {}},
    {"RepeatedKeyReplaces", "{a = b; a = c;}", "{a = c;}", {}},
    {"BadValueInDictionaryAddsNothing",
     "{a = (b c);}",
     nullptr,
     {{1, "missing , in array or unterminated array"}}},
    {"Array", "(a, b)", "(a, b)", {}},
    {"EmptyArray", "( )", "()", {}},
    {"LeadingCommaTolerated", "(, a)", "(a)", {}},
    {"MissingComma", "(a b)", nullptr, {{1, "missing , in array or unterminated array"}}},
    {"TrailingComma", "(a, )", nullptr, {{1, kExpecting}, {1, "could not get array element"}}},
    {"UnterminatedArray", "(a,\nb\n", nullptr, {{3, "unterminated array"}}},
    {"EndAfterComma",
     "(a,\n",
     nullptr,
     {{2, "unterminated array"}, {2, "could not get array element"}}},
    {"NestedFaultCascades",
     "((a b))",
     nullptr,
     {{1, "missing , in array or unterminated array"}, {1, "could not get array element"}}},
    {"Data", "<0a0b>", nullptr, {{1, "the data datatype is not still implemented"}}},
    // A slash is a word character: "//" is a word, not a comment.
    {"SlashesAreNoComment", "// a comment\n{}", nullptr, {{1, "extra data after end of file"}}},
    {"HashComment",
     "\n# a comment\n{}",
     nullptr,
     {{2, kExpecting}, {0, "Comments are not allowed inside Corvane owned domain files."}}},
    {"TildeNeedsQuotes", "~/pixmaps", nullptr, {{1, kExpecting}}},
    {"TwoWords", "abc\ndef", nullptr, {{2, "extra data after end of file"}}},
    {"TwoWordsOnOneLine", "abc def", nullptr, {{1, "extra data after end of file"}}},
    {"DashEndsWord", "a-b", nullptr, {{1, "extra data after end of file"}}},
    {"LineBreakAfterWordCountsOnce",
     "{a = b\nc = d;}",
     nullptr,
     {{2, "missing ; in dictionary entry"}}},
    {"LineBreaksInsideStrings",
     "{a = \"x\ny\";\nb = \"p\nq;}",
     nullptr,
     {{4, "unterminated string"}}},
    {"CarriageReturns", "{a = b;\r\nc = d\r\n}", nullptr, {{3, "missing ; in dictionary entry"}}},
    {"TrailingWhiteSpace", "\n\n{a = b;}\n\n  \t\n", "{a = b;}", {}},
    {"WordCharacters", "AZaz09._/+", "\"AZaz09._/+\"", {}},
    {"UnterminatedString", "\"abc\n", nullptr, {{2, "unterminated string"}}},
    {"BackslashAtEnd", "\"abc\\", nullptr, {{1, "unterminated string"}}},
};

// The test framework builds a new fixture for each case, so every text is written as "domain" into
// a directory object of its own.
class ReaderTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { wsetprogramname(kProgram); }
    testkit::TempDir dir;
};

TEST_P(ReaderTest, ReadsOrReportsFirstFault)
{
    const Case &c = GetParam();
    std::string path = dir.write("domain", c.text);
    // Starts after the input is written and just before the read, so that the lines hold the
    // reader's output.
    testkit::OutputCapture capture;
    proplist_t pl = wReadPropListFile(path.c_str());
    std::vector<std::string> lines = capture.lines();

    std::vector<std::string> expectedLines;
    for (const Msg &m : c.messages)
        expectedLines.push_back(syntaxLine(path, m));
    // Comparing the whole lists also catches a surplus message, a missing one or a wrong order.
    EXPECT_EQ(lines, expectedLines);

    if (!c.expected) {
        EXPECT_EQ(pl, nullptr);
        return;
    }
    ASSERT_NE(pl, nullptr);
    // The expected text goes through the library's own parser, so the strict reader is not
    // measured against itself.
    proplist_t want = PLGetProplistWithDescription(c.expected);
    ASSERT_NE(want, nullptr) << c.expected;
    // Needed only to show the object when the comparison fails; the caller owns the text and frees
    // it.
    char *got = PLGetDescription(pl);
    EXPECT_TRUE(PLIsEqual(pl, want)) << got;
    free(got);
    // wReadPropListFile attaches the path so that PLSave can write back to the same file. The
    // assertion stops the case before PLGetString is given a null name.
    ASSERT_NE(PLGetFilename(pl), nullptr);
    EXPECT_STREQ(PLGetString(PLGetFilename(pl)), path.c_str());
    PLRelease(want);
    PLRelease(pl);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // The framework takes only letters, digits and underscores in test
                             // names and wants them unique, so the names in the table must keep to
                             // that.
                             return std::string(info.param.name);
                         });

// Decoding of quoted strings, checked on the bytes of the result.
struct StringCase {
    const char *text;
    // Compared with the C string from PLGetString, so a decoded zero byte would end the comparison
    // early and cannot be tested this way.
    std::string bytes;
};

class QuotedStringTest : public ::testing::TestWithParam<StringCase> {};

// The text passes through a file and the full reader, so finding the closing quote is tested
// together with decodeEscapes.
TEST_P(QuotedStringTest, Decodes)
{
    testkit::TempDir dir;
    std::string path = dir.write("s", GetParam().text);
    proplist_t pl = wReadPropListFile(path.c_str());
    ASSERT_NE(pl, nullptr);
    ASSERT_TRUE(PLIsString(pl));
    EXPECT_EQ(std::string(PLGetString(pl)), GetParam().bytes);
    PLRelease(pl);
}

// Worked values: \101 gives 64 + 0 + 1 = 65, an A, and \377 gives 192 + 56 + 7 = 255. A 7 cannot
// begin an octal byte, so \7 yields the plain digit. In \19y the low bits of 9 and y are both 1,
// which gives 64 + 8 + 1 = 73.
INSTANTIATE_TEST_SUITE_P(
    Escapes, QuotedStringTest,
    ::testing::Values(StringCase{"\"a\\\"b\"", "a\"b"}, StringCase{"\"\\101\"", "A"},
                      StringCase{"\"\\7\"", "7"}, StringCase{"\"a\\\\b\"", "a\\b"},
                      StringCase{"\"\\a\\b\\t\\n\\v\\f\\r\"", "\a\b\t\n\v\f\r"},
                      StringCase{"\"\\377\\200x\"", "\xff\x80x"},
                      // Only the low three bits of the two characters after
                      // the first digit count.
                      StringCase{"\"\\19y\"", std::string(1, char(64 + 1 * 8 + 1))},
                      // An octal escape cut short by the end ends the text.
                      StringCase{"\"xy\\12\"", "xy"}, StringCase{"\"\\q\"", "q"},
                      StringCase{"\"-*-*-medium-r-normal--14-*\"", "-*-*-medium-r-normal--14-*"},
                      StringCase{"\"line\none\"", "line\none"}, StringCase{"\"\"", ""}),
    [](const ::testing::TestParamInfo<StringCase> &info) {
        // The texts hold quotes and backslashes, which test names may not contain, so the position
        // serves as the name. Inserting a case renumbers those after it.
        return "Case" + std::to_string(info.index);
    });

TEST(ReaderFiles, MissingFileIsReportedWithTheSystemReason)
{
    wsetprogramname(kProgram);
    testkit::TempDir dir;
    std::string path = dir.path() + "/absent";
    testkit::OutputCapture capture;
    // Starts as success, so a read that left the status untouched would fail the check below.
    WPLReadStatus status = WPLReadOK;
    EXPECT_EQ(wReadPropListFileWithStatus(path.c_str(), &status), nullptr);
    // The reason at the end comes from errno, so the error of the failed open must survive until
    // wsyserror prints it.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string(kProgram) +
                                                        " error: could not open domain file " +
                                                        path + ": No such file or directory"});
    EXPECT_EQ(status, WPLReadOpenFailed);
}

// A read that fails part way must not pass for the end of the file (a
// directory opened as a stream fails its first read).
TEST(ReaderFiles, ReadErrorIsNoEndOfFile)
{
    wsetprogramname(kProgram);
    testkit::TempDir dir;
    // The stream entry point is used because the path entry point refuses a directory before
    // reading a byte. Opening it for reading succeeds here, and the first getc then fails.
    FILE *stream = fopen(dir.path().c_str(), "r");
    ASSERT_NE(stream, nullptr);
    testkit::OutputCapture capture;
    WPLReadStatus status = WPLReadOK;
    // The first character comes back as EOF, which readValue at the top level takes for an empty
    // file. Only the error kept by nextChar turns the result from WPLReadEmpty into
    // WPLReadIOError.
    EXPECT_EQ(wReadPropListStream(stream, dir.path().c_str(), &status), nullptr);
    // wReadPropListStream leaves the stream open, so the caller closes it.
    fclose(stream);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string(kProgram) +
                                                        " error: could not read domain file " +
                                                        dir.path() + ": Is a directory"});
    EXPECT_EQ(status, WPLReadIOError);
}

// Both reads return null, and the status alone separates them. White space ends at the top level
// without setting the failed flag, while "(" ends inside readArray, which sets it.
TEST(ReaderFiles, StatusTellsEmptyFromFaulty)
{
    testkit::TempDir dir;
    WPLReadStatus status = WPLReadOK;
    std::string empty = dir.write("empty", "\n\n");
    EXPECT_EQ(wReadPropListFileWithStatus(empty.c_str(), &status), nullptr);
    EXPECT_EQ(status, WPLReadEmpty);
    std::string bad = dir.write("bad", "(");
    testkit::OutputCapture capture;
    EXPECT_EQ(wReadPropListFileWithStatus(bad.c_str(), &status), nullptr);
    EXPECT_EQ(status, WPLReadSyntaxError);
}

// A FIFO, a device, a directory or a file past the bound in place of a
// domain file is refused at once with a warning naming it. Each read runs in
// a child bounded in time and memory, so a reader that blocks on the FIFO or
// swallows /dev/zero fails the case.
TEST(ReaderFiles, OnlyRegularFilesWithinTheBoundAreRead)
{
    testkit::TempDir dir;
    testkit::ChildOptions bounds;
    bounds.timeLimitSeconds = 10;
    bounds.memoryLimit = 1ull << 30;
    int n = 0;
    for (const testkit::HostileFile &h : testkit::hostileFiles()) {
        SCOPED_TRACE(h.name);
        // The counter gives each kind of file its own path, so one never meets what another left
        // behind.
        std::string path = dir.path() + "/Corvane" + std::to_string(n++);
        // One byte past the limit is the smallest size that must be refused. The ull suffix makes
        // the sum 64 bits wide.
        ASSERT_TRUE(h.make(path, PL_DOMAIN_FILE_LIMIT + 1ull));
        testkit::ChildResult r = testkit::inChild(
            [&] {
                wsetprogramname(kProgram);
                WPLReadStatus status = WPLReadOK;
                proplist_t pl = wReadPropListFileWithStatus(path.c_str(), &status);
                // An object cannot be handed back from the child, so the outcome travels as text,
                // such as "null 5" for WPLReadRefused.
                printf("%s %d", pl ? "read" : "null", (int)status);
            },
            bounds);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "null " + std::to_string(WPLReadRefused));
        // The name must match the test kit's spelling exactly; every other kind is expected to
        // give the message about regular files.
        std::string why = std::string(h.name) == "oversized file"
                              ? "is larger than " + std::to_string(PL_DOMAIN_FILE_LIMIT) + " bytes"
                              : "is not a regular file";
        EXPECT_EQ(testkit::splitLines(r.err),
                  std::vector<std::string>{std::string(kProgram) + " warning: file \"" + path +
                                           "\" " + why + ": not read"});
    }
}

// A string of 8 MB reads whole and unchanged (the token buffer grows by
// doubling, so this takes time in proportion to the length).
TEST(ReaderFiles, EightMegabyteStringReadsWhole)
{
    testkit::TempDir dir;
    // 8388608 bytes take the 16384-byte buffer through ten doublings, to 16777216, since room for
    // the closing zero is kept as well.
    std::string big(8u << 20, 'x');
    // Scattered letters make a lost or shifted block visible, which a run of x alone would hide.
    // The step is no power of two, so the marks do not line up with the buffer sizes.
    for (size_t i = 0; i < big.size(); i += 4099)
        big[i] = static_cast<char>('a' + i % 26);
    std::string path = dir.write("big", "{Key = \"" + big + "\";}");
    proplist_t pl = wReadPropListFile(path.c_str());
    ASSERT_NE(pl, nullptr);
    proplist_t key = PLMakeString("Key");
    proplist_t value = PLGetDictionaryEntry(pl, key);
    ASSERT_NE(value, nullptr);
    // A plain truth check keeps a failure from printing both 8 MB strings.
    EXPECT_TRUE(std::string(PLGetString(value)) == big);
    PLRelease(key);
    PLRelease(pl);
}

// Tokens longer than the initial buffer grow it, in one string and in many.
TEST(ReaderFiles, LongTokens)
{
    testkit::TempDir dir;
    // 100000 characters need three doublings, from 16384 to 131072 bytes.
    std::string word(100000, 'w');
    std::string quoted(40000, 'q');
    quoted[16382] = '\\';
    quoted[16383] = '"'; // an escaped quote across the first growth
    // The shorter last word follows longer tokens in the same buffer, so bytes left over from them
    // would show if it were not ended at its own length.
    std::string text = "(" + word + ", \"" + quoted + "\", " + word.substr(0, 16383) + ")";
    std::string path = dir.write("long", text);
    proplist_t pl = wReadPropListFile(path.c_str());
    ASSERT_NE(pl, nullptr);
    ASSERT_EQ(PLGetNumberOfElements(pl), 3u);
    EXPECT_EQ(std::string(PLGetString(PLGetArrayElement(pl, 0))), word);
    // Decoding drops only the backslash: 40000 raw characters become 39999.
    std::string decoded = quoted.substr(0, 16382) + "\"" + quoted.substr(16384);
    EXPECT_EQ(std::string(PLGetString(PLGetArrayElement(pl, 1))), decoded);
    EXPECT_EQ(std::string(PLGetString(PLGetArrayElement(pl, 2))), word.substr(0, 16383));
    PLRelease(pl);
}

// Wraps a single word in the given number of containers: two levels of parentheses give "((x))".
// The word keeps the innermost container valid.
std::string nested(int levels, const char *open, const char *close)
{
    std::string s;
    for (int i = 0; i < levels; i++)
        s += open;
    s += "x";
    for (int i = 0; i < levels; i++)
        s += close;
    return s;
}

TEST(ReaderFiles, NestingIsLimited)
{
    wsetprogramname(kProgram);
    testkit::TempDir dir;
    // Exactly at the limit: the innermost array is entered while the depth is still one below it,
    // so the text is accepted.
    std::string ok = dir.write("ok", nested(WPL_MAX_NESTING, "(", ")"));
    proplist_t pl = wReadPropListFile(ok.c_str());
    EXPECT_NE(pl, nullptr);
    if (pl)
        PLRelease(pl);

    std::string deep = dir.write("deep", nested(WPL_MAX_NESTING + 1, "(", ")"));
    testkit::OutputCapture capture;
    EXPECT_EQ(wReadPropListFile(deep.c_str()), nullptr);
    std::vector<std::string> lines = capture.lines();
    // The array past the limit reports the nesting fault, and each of the WPL_MAX_NESTING arrays
    // around it adds one line as the failure passes outwards, hence the limit plus one.
    ASSERT_EQ(lines.size(), size_t(WPL_MAX_NESTING + 1));
    EXPECT_EQ(lines[0], syntaxLine(deep, {1, "nesting too deep"}));
    EXPECT_EQ(lines[1], syntaxLine(deep, {1, "could not get array element"}));

    // Dictionaries fail without cascading messages.
    std::string dicts = dir.write("dicts", nested(100000, "{a = ", ";}"));
    testkit::OutputCapture capture2;
    EXPECT_EQ(wReadPropListFile(dicts.c_str()), nullptr);
    // Each enclosing readDictionary releases its key and returns null without a word, so a single
    // line remains however deep the text is.
    EXPECT_EQ(capture2.lines(),
              std::vector<std::string>{syntaxLine(dicts, {1, "nesting too deep"})});
}

// What the library saves, the strict reader reads back unchanged.
TEST(ReaderFiles, SavedFilesReadBack)
{
    testkit::TempDir dir;
    std::string all;
    // Every byte but zero, which would end the C string. The run includes the quote, the
    // backslash, line breaks and bytes above 127, so saving must escape whatever the reader would
    // take as syntax.
    for (int b = 1; b < 256; b++)
        all += char(b);
    proplist_t k1 = PLMakeString("Key with spaces");
    proplist_t v1 = PLMakeString(all.c_str());
    proplist_t k2 = PLMakeString("plain");
    proplist_t e1 = PLMakeString("-*-*-medium-r-normal--14-*");
    // The empty string and the one starting with # survive only if they are saved in quotes; bare,
    // the first would vanish and the second would be refused.
    proplist_t e2 = PLMakeString("");
    proplist_t e3 = PLMakeString("#616161");
    proplist_t inner = PLMakeDictionaryFromEntries(k1, e2, nullptr);
    proplist_t v2 = PLMakeArrayFromElements(e1, e2, e3, inner, nullptr);
    proplist_t dict = PLMakeDictionaryFromEntries(k1, v1, k2, v2, nullptr);
    std::string path = dir.path() + "/saved";
    proplist_t name = PLMakeString(path.c_str());
    // PLSave takes its target from the object's file name, so the name has to be set before
    // saving.
    PLSetFilename(dict, name);
    ASSERT_TRUE(PLSave(dict, 1));

    proplist_t back = wReadPropListFile(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(PLIsEqual(back, dict));
    // Each object is released once for the reference held here, even k1, which sits in two
    // dictionaries; the containers hold references of their own.
    for (proplist_t o : {k1, v1, k2, e1, e2, e3, inner, v2, dict, name, back})
        PLRelease(o);
}

} // namespace

// Diagnostics: the exact line each one writes, the error text of wsyserror,
// the order against ordinary output, long texts and the contract check.
#include "testkit/capture.h"
#include "toolkit/util/wutil.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <string>

namespace {

using testkit::inChild;

// One row per diagnostic. The emitters are lambdas without captures, so they convert to the plain
// function pointer, and expected holds the whole of standard error, newline included.
struct LineCase {
    const char *name;
    void (*emit)();
    const char *expected;
};

const LineCase kLines[] = {
    {"warning", [] { wwarning("cannot open %s (%d)", "menu", 3); },
     "/usr/local/bin/corvane warning: cannot open menu (3)\n"},
    {"fatal", [] { wfatal("virtual memory %s", "exhausted"); },
     "/usr/local/bin/corvane fatal error: virtual memory exhausted\n"},
    {"syserror",
     [] {
         // wsyserror reads errno on entry, so setting it here fixes the reason text without a real
         // failed call.
         errno = EACCES;
         wsyserror("could not write %s", "state");
     },
     "/usr/local/bin/corvane error: could not write state: Permission denied\n"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class DiagnosticLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(DiagnosticLine, IsProgramNameLabelTextAndNewline)
{
    const LineCase &c = GetParam();
    auto r = inChild([&] {
        // The program name is used as invoked, directory part included.
        wsetprogramname("/usr/local/bin/corvane");
        c.emit();
    });
    // This covers wfatal too, which prints its line and returns; stopping is left to its caller.
    EXPECT_EQ(r.status, 0) << "diagnostics never end the process";
    EXPECT_EQ(r.err, c.expected);
    EXPECT_EQ(r.out, "");
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, DiagnosticLine, ::testing::ValuesIn(kLines),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Syserror, ReportsTheErrorOfTheFailedCallAndKeepsErrno)
{
    auto r = inChild([] {
        wsetprogramname("corvane");
        // A failing flush of standard output inside the diagnostic would
        // change errno if it were read late.
        close(1);
        printf("pending output");
        int fd = open("/nonexistent-dir-for-test/file", O_RDONLY);
        // The separate exit codes tell a path that could be opened (3) from an errno that
        // wsyserror did not restore (4).
        if (fd >= 0)
            _exit(3);
        wsyserror("could not open %s", "/nonexistent-dir-for-test/file");
        if (errno != ENOENT)
            _exit(4);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "corvane error: could not open /nonexistent-dir-for-test/file: No such file or "
              "directory\n");
}

TEST(DiagnosticText, EarlierOrdinaryOutputComesFirst)
{
    auto r = inChild(
        [] {
            wsetprogramname("corvane");
            // Standard output into a file is fully buffered.
            printf("ordinary line\n");
            wwarning("after it");
            // Written after the warning has flushed, so it must land behind it; sameStream puts
            // both streams into r.err.
            printf("more\n");
        },
        {.sameStream = true});
    EXPECT_EQ(r.err, "ordinary line\ncorvane warning: after it\nmore\n");
}

TEST(DiagnosticText, LongTextIsCutButStaysOneLine)
{
    std::string longText(3000, 'x');
    struct {
        const char *label;
        void (*emit)(const char *);
    } emitters[] = {
        {"corvane warning: ", [](const char *t) { wwarning("%s", t); }},
        {"corvane error: ",
         [](const char *t) {
             errno = ENOENT;
             wsyserror("%s", t);
         }},
    };
    for (const auto &e : emitters) {
        auto r = inChild([&] {
            wsetprogramname("corvane");
            e.emit(longText.c_str());
        });
        EXPECT_EQ(r.status, 0);
        // Matching at position 0 is a prefix test. It must stop the test on failure, since substr
        // throws when the label is longer than the text.
        ASSERT_EQ(r.err.rfind(e.label, 0), 0u) << r.err;
        std::string text = r.err.substr(strlen(e.label));
        // The text and its newline fit the 1024-byte message buffer.
        EXPECT_LT(text.size(), 1024u);
        // The cut leaves 1022 characters plus the newline, 1023 in all. For wsyserror that leaves
        // no room for the reason, so only x's precede the newline.
        EXPECT_GT(text.size(), 1000u);
        EXPECT_EQ(text.find('\n'), text.size() - 1);
        EXPECT_EQ(text.find_first_not_of('x'), text.size() - 1);
    }
}

TEST(DiagnosticText, BeforeTheNameIsRecordedTheInvocationNameIsUsed)
{
    auto r = inChild([] {
        // A null name makes prefix() fall back to program_invocation_name.
        wsetprogramname(nullptr);
        wwarning("early");
    });
    EXPECT_EQ(r.err, std::string(program_invocation_name) + " warning: early\n");
}

TEST(ContractCheck, NamesTheExpressionAndStops)
{
    const char *nothing = nullptr;
    // The pattern may match anywhere in standard error, so the program name, file and line ahead
    // of it are not pinned.
    EXPECT_DEATH(wstrdup(nothing), "Assertion `str!=NULL' failed");
}

} // namespace

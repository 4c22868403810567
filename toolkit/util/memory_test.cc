// Memory: the exhausted-memory path of wmalloc, wrealloc's failure, the
// string copies and the reference counts of shared blocks.
#include "testkit/capture.h"
#include "toolkit/util/wutil.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

// An impossible allocation must come back as null here, the way the system
// allocator answers it, rather than stopping the sanitized test program.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using testkit::inChild;

// Far beyond any address space, yet small enough for the allocators to
// treat as an ordinary request that fails.
const size_t kImpossible = SIZE_MAX / 4;

const char kRetry[] = "corvane warning: malloc() failed. Retrying after 2s.\n";
const char kExhausted[] = "corvane fatal error: virtual memory exhausted\n";

// The sanitizer runtime may add its own notes about the failed request.
std::string withoutRuntimeNotes(const std::string &text)
{
    std::string kept;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, end - pos);
        if (line.rfind("==", 0) != 0 && line.find("AddressSanitizer") == std::string::npos)
            kept += line;
        pos = end;
    }
    return kept;
}

void recordingHandler(int dumpCore)
{
    printf("abort handler dumpCore=%d\n", dumpCore);
    fflush(stdout);
    exit(1);
}

void reallocatingHandler(int)
{
    // Saving state while memory is still exhausted.
    void *again = wmalloc(kImpossible);
    printf("wmalloc returned %p\n", again);
    exit(1);
}

TEST(Wmalloc, GivesAnUsableBlock)
{
    char *p = static_cast<char *>(wmalloc(64));
    ASSERT_NE(p, nullptr);
    memset(p, 0x5a, 64);
    free(p);
}

TEST(Wmalloc, RetriesThenTakesTheAbnormalExitWithStatusOne)
{
    auto r = inChild([] {
        wsetprogramname("corvane");
        wsetaborthandler(recordingHandler);
        wmalloc(kImpossible);
        printf("wmalloc returned\n");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutRuntimeNotes(r.err), std::string(kRetry) + kExhausted);
    EXPECT_EQ(r.out, "abort handler dumpCore=0\n");
}

TEST(Wmalloc, WithoutAHandlerExitsWithStatusOne)
{
    auto r = inChild([] {
        wsetprogramname("corvane");
        wsetaborthandler(nullptr);
        wmalloc(kImpossible);
        printf("wmalloc returned\n");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutRuntimeNotes(r.err), std::string(kRetry) + kExhausted);
    EXPECT_EQ(r.out, "");
}

TEST(Wmalloc, ExhaustionDuringTheAbnormalExitEndsAtOnce)
{
    auto r = inChild([] {
        wsetprogramname("corvane");
        wsetaborthandler(reallocatingHandler);
        wmalloc(kImpossible);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(withoutRuntimeNotes(r.err), std::string(kRetry) + kExhausted + kRetry);
    EXPECT_EQ(r.out, "Real Bad Error: recursive malloc() failure.\n");
}

TEST(Wrealloc, AllocatesResizesAndKeepsTheBlockOnFailure)
{
    auto r = inChild([] {
        char *p = static_cast<char *>(wrealloc(nullptr, 4));
        if (!p)
            _exit(2);
        memcpy(p, "abc", 4);
        p = static_cast<char *>(wrealloc(p, 4096));
        if (!p || strcmp(p, "abc") != 0)
            _exit(3);
        if (wrealloc(p, kImpossible) != nullptr)
            _exit(4);
        // The old block is still there and intact.
        if (strcmp(p, "abc") != 0)
            _exit(5);
        // A size of 0 must not free the block behind the caller's back.
        char *q = static_cast<char *>(wrealloc(p, 0));
        if (!q)
            _exit(6);
        free(q);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Could not do realloc");
    EXPECT_EQ(withoutRuntimeNotes(r.err), "");
}

struct ConcatCase {
    const char *a, *b, *expected;
};

TEST(StringCopies, DupAndConcatMakeNewBlocks)
{
    const char source[] = "dock";
    char *d = wstrdup(source);
    EXPECT_STREQ(d, "dock");
    EXPECT_NE(d, source);
    free(d);

    const ConcatCase cases[] = {
        {"Work", "space", "Workspace"}, {nullptr, "space", "space"},
        {"Work", nullptr, "Work"},      {"", "", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        char *s = wstrconcat(c.a, c.b);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.expected);
        EXPECT_TRUE(s != c.a && s != c.b) << "a copy, never an argument";
        free(s);
    }
}

TEST(RetainRelease, TheLastReleaseFreesAndAnotherOneWarns)
{
    auto r = inChild([] {
        wsetprogramname("corvane");
        char *p = static_cast<char *>(wmalloc(32));
        if (wretain(p) != p || wretain(p) != p)
            _exit(2);
        wrelease(p);
        // Still held once: the sanitizer would stop a write into a freed block.
        memset(p, 1, 32);
        wrelease(p);
        wrelease(p);
        printf("%p", static_cast<void *>(p));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "corvane warning: trying to release unexisting data " + r.out + "\n");
}

TEST(RetainRelease, ABlockNeverRetainedIsNotFreed)
{
    static char notFromMalloc[8];
    auto r = inChild([] {
        wsetprogramname("corvane");
        wrelease(notFromMalloc);
        printf("%p", static_cast<void *>(notFromMalloc));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "corvane warning: trying to release unexisting data " + r.out + "\n");
}

TEST(RetainRelease, CountsAreKeptPerBlock)
{
    char *a = static_cast<char *>(wmalloc(8));
    char *b = static_cast<char *>(wmalloc(8));
    wretain(a);
    wretain(b);
    wretain(b);
    wrelease(b);
    wrelease(a); // a freed, b still held
    memset(b, 0, 8);
    wrelease(b);
}

} // namespace

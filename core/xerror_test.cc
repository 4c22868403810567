// X error reports: the request name table, which errors of vanished clients
// stay silent, the formatting with its limits, and the handler's warning.
#include "testkit/capture.h"
#include "testkit/testkit.h"

#include <X11/Xproto.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/xerror.h"

namespace {

// Checks the error reports from the bottom up: the name table, the filter, the counting of runs,
// the formatting, and finally the handler with its real output. Most cases use events built by
// hand with makeError, which zeroes the fields it is not given; only the last test has the server
// produce the errors. The table, filter and counting tests need no display, while those on
// XErrorFormat use the connection dpy. The handler keeps its run in static storage, so within one
// process a report sent by one test can still be the current run in the next.
XErrorEvent makeError(unsigned char code, unsigned char request, XID resource,
                      unsigned char minor = 0, unsigned long serial = 77)
{
    XErrorEvent e;
    memset(&e, 0, sizeof e);
    e.type = 0;
    e.error_code = code;
    e.request_code = request;
    e.minor_code = minor;
    e.resourceid = resource;
    e.serial = serial;
    return e;
}

TEST(RequestNames, FollowTheCoreProtocolOpcodes)
{
    EXPECT_STREQ(wRequestNames[0], "DUMMY");
    struct {
        int code;
        const char *name;
    } const cases[] = {
        {X_CreateWindow, "X_CreateWindow"},
        {X_GetGeometry, "X_GetGeometry"},
        {X_SetInputFocus, "X_SetInputFocus"},
        {X_InstallColormap, "X_InstallColormap"},
        {X_PolyFillRectangle, "X_PolyFillRectangle"},
        {X_LookupColor, "X_LookupColor"},
        {X_KillClient, "X_KillClient"},
        {X_GetModifierMapping, "X_GetModifierMapping"},
    };
    // A missing comma in the table would join two names, move the later ones down by one and leave
    // the last entry null. The samples are spread over the opcodes so that such a shift shows.
    for (const auto &c : cases)
        EXPECT_STREQ(wRequestNames[c.code], c.name) << c.code;
    EXPECT_EQ(X_GetModifierMapping, 119);
    // The index is written as a plain number because the constant X_NoOperation is 127 in Xproto.h
    // and would read past the table.
    EXPECT_STREQ(wRequestNames[120], "X_NoOperation");
    for (int i = 1; i <= 119; i++)
        EXPECT_EQ(strncmp(wRequestNames[i], "X_", 2), 0) << i;
}

TEST(XErrorFilter, IgnoresOnlyTheTracesOfVanishedClients)
{
    // The ignored cases stand beside near misses that change the resource, the request or the
    // code, so a condition that became too wide fails on a named row.
    struct {
        const char *what;
        unsigned char code, request;
        XID resource;
        bool ignored;
    } const cases[] = {
        {"BadWindow on any request", BadWindow, X_ConfigureWindow, 0x400001, true},
        {"BadWindow for resource 0", BadWindow, X_ConfigureWindow, 0, false},
        {"any error of InstallColormap", BadColor, X_InstallColormap, 0x200003, true},
        {"InstallColormap for resource 0", BadColor, X_InstallColormap, 0, false},
        {"BadDrawable on GetGeometry", BadDrawable, X_GetGeometry, 0x400002, true},
        {"BadDrawable on CopyArea", BadDrawable, X_CopyArea, 0x400002, false},
        {"BadMatch on SetInputFocus", BadMatch, X_SetInputFocus, 0x400003, true},
        {"BadMatch on ConfigureWindow", BadMatch, X_ConfigureWindow, 0x400003, false},
        {"BadAccess on ChangeWindowAttributes", BadAccess, X_ChangeWindowAttributes, 0x1e, false},
        {"BadValue on GetGeometry", BadValue, X_GetGeometry, 0x400002, false},
    };
    for (const auto &c : cases) {
        XErrorEvent e = makeError(c.code, c.request, c.resource);
        EXPECT_EQ(wXErrorIsIgnored(&e), c.ignored) << c.what;
    }
}

// A run counts the reports identical to its first (error, request, minor
// code, resource); a different one, or a quiet spell, starts a new run; a
// count waits at most WXERROR_REPEAT_MS to be handed out.
TEST(XErrorRepeats, IdenticalReportsAreCountedAndTheCountHandedOut)
{
    const long T = WXERROR_REPEAT_MS;
    XErrorEvent a = makeError(BadWindow, X_GetWindowAttributes, 0);
    XErrorEvent otherCode = makeError(BadDrawable, X_GetWindowAttributes, 0);
    XErrorEvent otherRequest = makeError(BadWindow, X_GetGeometry, 0);
    XErrorEvent otherMinor = makeError(BadWindow, X_GetWindowAttributes, 0, 1);
    XErrorEvent otherResource = makeError(BadWindow, X_GetWindowAttributes, 0x400001);
    // Differs from a in the serial alone and must be counted as the same report.
    XErrorEvent otherSerial = makeError(BadWindow, X_GetWindowAttributes, 0, 0, 999);
    // One call: the report, the time in milliseconds at which it is noted, and the expected return
    // value and pending count.
    struct Step {
        const XErrorEvent *error;
        long at;
        int what, pending;
    };
    // In the flood, the line printed at 0 is followed by reports at 10, T - 1 and T, so 3 are
    // handed out at T. The interval then starts again, and T + 10 and 2 * T give 2. In the second
    // case a is printed again at 4, although it was seen before, because a run remembers only the
    // latest kind of report.
    struct {
        const char *what;
        std::vector<Step> steps;
    } const cases[] = {
        {"the first is printed, the same ones counted",
         {{&a, 0, WXERROR_PRINT, 0},
          {&a, 1, WXERROR_COUNTED, 0},
          {&otherSerial, 2, WXERROR_COUNTED, 0},
          {&a, 3, WXERROR_COUNTED, 0}}},
        {"a different report hands out the count and is printed",
         {{&a, 0, WXERROR_PRINT, 0},
          {&a, 1, WXERROR_COUNTED, 0},
          {&a, 2, WXERROR_COUNTED, 0},
          {&otherCode, 3, WXERROR_PRINT, 2},
          {&a, 4, WXERROR_PRINT, 0}}},
        {"request, minor code and resource each make it different",
         {{&a, 0, WXERROR_PRINT, 0},
          {&otherRequest, 1, WXERROR_PRINT, 0},
          {&otherMinor, 2, WXERROR_PRINT, 0},
          {&otherResource, 3, WXERROR_PRINT, 0}}},
        {"a flood hands out its count once a bound",
         {{&a, 0, WXERROR_PRINT, 0},
          {&a, 10, WXERROR_COUNTED, 0},
          {&a, T - 1, WXERROR_COUNTED, 0},
          {&a, T, WXERROR_COUNTED, 3},
          {&a, T + 10, WXERROR_COUNTED, 0},
          {&a, 2 * T, WXERROR_COUNTED, 2}}},
        {"after a quiet spell the same report is printed again",
         {{&a, 0, WXERROR_PRINT, 0}, {&a, T, WXERROR_PRINT, 0}, {&a, T + 1, WXERROR_COUNTED, 0}}},
    };
    for (const auto &c : cases) {
        WXErrorRepeats run;
        // Zeroing leaves active false, which is the state a run must start from; each case gets
        // its own.
        memset(&run, 0, sizeof run);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &s = c.steps[i];
            // Starting from -1 shows that the function sets the count on each call, also when it
            // is 0.
            int pending = -1;
            EXPECT_EQ(wXErrorNoteRepeat(&run, s.error, s.at, &pending), s.what)
                << c.what << ", step " << i;
            EXPECT_EQ(pending, s.pending) << c.what << ", step " << i;
        }
    }
    WXErrorRepeats run;
    memset(&run, 0, sizeof run);
    strcpy(run.text, "BadWindow in X_GetWindowAttributes, resource 0x0");
    char line[256];
    EXPECT_STREQ(wFormatXErrorRepeats(&run, 1, line, sizeof line),
                 "BadWindow in X_GetWindowAttributes, resource 0x0 (repeated once more)");
    EXPECT_STREQ(wFormatXErrorRepeats(&run, 41, line, sizeof line),
                 "BadWindow in X_GetWindowAttributes, resource 0x0 (repeated 41 more times)");
    // Ten bytes hold nine characters and the terminator, which is just the word BadWindow.
    EXPECT_STREQ(wFormatXErrorRepeats(&run, 41, line, 10), "BadWindow");
}

// The formatting needs a Display because the error's wording comes from XGetErrorText.
class XErrorFormat : public testkit::XTest {};

TEST_F(XErrorFormat, NamesTheRequestAndEveryField)
{
    XErrorEvent e = makeError(BadWindow, X_MapWindow, 0x1234abc, 5, 4242);
    char buffer[1024];
    std::string text = wFormatXError(dpy, &e, buffer, sizeof buffer);
    char serverText[200];
    // The wording is fetched from Xlib and not written out here, so the test does not depend on
    // how the library phrases it.
    XGetErrorText(dpy, BadWindow, serverText, sizeof serverText);
    EXPECT_EQ(text, std::string(serverText) + "\n\tRequest code: 8 X_MapWindow\n"
                                              "\tRequest minor code: 5\n"
                                              "\tResource ID: 0x1234abc\n"
                                              "\tError serial: 4242\n");
}

TEST_F(XErrorFormat, RequestCodesBeyondTheTableAreUnknown)
{
    // 121 is the first code past the table, 128 the first opcode for extensions, and 255 the
    // largest that the event's field can hold.
    for (int code : {121, 128, 255}) {
        XErrorEvent e = makeError(BadRequest, (unsigned char)code, 0);
        char buffer[1024];
        std::string text = wFormatXError(dpy, &e, buffer, sizeof buffer);
        EXPECT_NE(text.find("\n\tUnknown request code: " + std::to_string(code) + "\n"),
                  std::string::npos)
            << text;
        // The search is case sensitive: the line for unknown codes has a small r, so a match would
        // mean that the named form was printed as well.
        EXPECT_EQ(text.find("Request code:"), std::string::npos);
    }
    // 120 is the last index in the table and must still get its name.
    XErrorEvent last = makeError(BadRequest, 120, 0);
    char buffer[1024];
    EXPECT_NE(std::string(wFormatXError(dpy, &last, buffer, sizeof buffer))
                  .find("Request code: 120 X_NoOperation"),
              std::string::npos);
}

// Each step stops the report when the text so far leaves too little room.
TEST_F(XErrorFormat, SmallBuffersStopAtEachLimit)
{
    XErrorEvent e = makeError(BadWindow, X_MapWindow, 0x99, 1, 3);
    char serverText[200];
    XGetErrorText(dpy, BadWindow, serverText, sizeof serverText);
    // The sizes below are counted from this length, since the limits compare the text so far with
    // the size of the buffer.
    int base = (int)strlen(serverText);
    std::string request = "\n\tRequest code: 8 X_MapWindow\n";
    std::string minor = "\tRequest minor code: 1\n";
    std::string resource = "\tResource ID: 0x99\n";
    std::string upToResource = serverText + request + minor + resource;
    std::string full = upToResource + "\tError serial: 3\n";

    // With base + 100 bytes the error text is not above size - 100, so the report goes on. The
    // request line adds 30 characters, the minor code 23 and the resource 19, which makes base +
    // 72. That exceeds the last limit, base + 70, and the serial is left out. The pair at 29 and
    // 30 bytes beyond upToResource stands on either side of the same limit.
    struct {
        int size;
        std::string expected;
    } const cases[] = {
        {base + 99, serverText},    // the text exceeds size - 100
        {base + 100, upToResource}, // the resource line exceeds size - 30
        {(int)upToResource.size() + 29, upToResource},
        {(int)upToResource.size() + 30, full},
        {8, std::string(serverText, 7)}, // the server's text cut to the buffer
        {1, ""},
    };
    for (const auto &c : cases) {
        // The vector is longer than the size passed on, and the byte just behind that size must
        // keep its x.
        std::vector<char> buffer((size_t)c.size + 16, 'x');
        std::string text = wFormatXError(dpy, &e, buffer.data(), c.size);
        EXPECT_EQ(text, c.expected) << "size " << c.size;
        EXPECT_EQ(buffer[(size_t)c.size], 'x') << "wrote past size " << c.size;
    }
}

TEST_F(XErrorFormat, HandlerWarnsUnlessIgnored)
{
    // The two events differ only in the resource: 0 is what makes the second one worth a warning.
    XErrorEvent quiet = makeError(BadWindow, X_ConfigureWindow, 0x400001);
    XErrorEvent loud = makeError(BadWindow, X_ConfigureWindow, 0);
    std::string quietText, loudText;
    {
        testkit::OutputCapture capture;
        EXPECT_EQ(wXErrorHandler(dpy, &quiet), 0);
        quietText = capture.finish();
    }
    {
        testkit::OutputCapture capture;
        EXPECT_EQ(wXErrorHandler(dpy, &loud), 0);
        loudText = capture.finish();
    }
    EXPECT_EQ(quietText, "");
    EXPECT_NE(loudText.find(" warning: internal X error: "), std::string::npos) << loudText;
    EXPECT_NE(loudText.find("Request code: 12 X_ConfigureWindow"), std::string::npos) << loudText;
    EXPECT_NE(loudText.find("Resource ID: 0x0"), std::string::npos) << loudText;
}

// The handler prints the first of a run of identical reports in full and
// the others as one line with their count when a different one comes.
TEST_F(XErrorFormat, HandlerPrintsARunOfIdenticalReportsOnce)
{
    // Resource 0 keeps this BadWindow from being ignored. Minor code 7 sets it apart from the
    // reports of the other tests, which the handler's run may still hold.
    XErrorEvent same = makeError(BadWindow, X_GetWindowAttributes, 0, 7);
    XErrorEvent next = makeError(BadValue, X_ConfigureWindow, 0x400005, 7);
    testkit::OutputCapture capture;
    // One report is printed and 49 are counted. The loop has to finish within WXERROR_REPEAT_MS,
    // or a count would be printed in between.
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(wXErrorHandler(dpy, &same), 0);
    // Makes the handler print the waiting 49 first and then this report in full.
    EXPECT_EQ(wXErrorHandler(dpy, &next), 0);
    // No count is left at this point, so this adds no line; it removes the timer that the counted
    // reports set.
    wXErrorFlushRepeats();
    std::string text = capture.finish();
    std::vector<std::string> lines = testkit::splitLines(text);
    char serverText[200];
    XGetErrorText(dpy, BadWindow, serverText, sizeof serverText);
    std::vector<std::string> reports;
    for (const auto &line : lines)
        if (line.find("internal X error: ") != std::string::npos)
            reports.push_back(line.substr(line.find("internal X error: ")));
    ASSERT_EQ(reports.size(), 3u) << text;
    // The line ends with the server's text because the request and the other fields follow on
    // lines of their own.
    EXPECT_EQ(reports[0], "internal X error: " + std::string(serverText)) << text;
    EXPECT_EQ(reports[1], "internal X error: " + std::string(serverText) +
                              " in X_GetWindowAttributes, resource 0x0 (repeated 49 more times)");
    EXPECT_NE(reports[2].find("internal X error: "), std::string::npos);
    EXPECT_NE(text.find("Request code: 12 X_ConfigureWindow"), std::string::npos) << text;
    // Two full reports of seven lines each and the count's line.
    EXPECT_EQ(lines.size(), 15u) << text;
}

// A real failing request reaches the installed handler with the server's
// own error, and a window that just went away stays silent.
TEST_F(XErrorFormat, RealErrorsFromTheServer)
{
    XSetErrorHandler(wXErrorHandler);
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy, w);
    // Makes sure the server has destroyed the window before the capture starts.
    XSync(dpy, False);
    std::string vanished, bad;
    {
        testkit::OutputCapture capture;
        XMapWindow(dpy, w);
        // Requests are buffered and their errors come back later, so the round trip is needed for
        // the error to reach the handler while the output is still captured.
        XSync(dpy, False);
        vanished = capture.finish();
    }
    {
        testkit::OutputCapture capture;
        // A valid create and free, which must add no error of its own.
        XFreeGC(dpy, XCreateGC(dpy, DefaultRootWindow(dpy), 0, nullptr));
        // A resource other than 0 is not enough to silence an error: BadPixmap from this request
        // matches none of the ignored combinations.
        XFreePixmap(dpy, 0x1fffff0); // no such pixmap: BadPixmap
        XSync(dpy, False);
        bad = capture.finish();
    }
    // Null puts Xlib's default handler back, so that later tests do not run with this one.
    XSetErrorHandler(nullptr);
    EXPECT_EQ(vanished, "");
    EXPECT_NE(bad.find("internal X error"), std::string::npos) << bad;
    EXPECT_NE(bad.find("X_FreePixmap"), std::string::npos) << bad;
}

} // namespace

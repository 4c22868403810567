// The options in the running window manager: a live edit of the user
// Corvane file shows on the screen within seconds, and a hostile file, at
// start and on reload, is reported and never stops the program.
#include "testkit/testkit.h"
#include "testkit/wmtest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

void writeFile(const std::string &path, const std::string &text, time_t mtime)
{
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class OptionsInTheProgram : public testkit::XTest {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(access(testkit::corvanePath().c_str(), X_OK), 0)
            << "no program at " << testkit::corvanePath();
        testkit::XTest::SetUp();
    }
    // Away from the clip icon in the corner and the dock at the edge.
    unsigned long rootPixel()
    {
        return testkit::readPixelRGB(dpy, DefaultRootWindow(dpy), 300, 700);
    }
    bool rootShows(unsigned long rgb, int timeoutMs)
    {
        return testkit::waitFor([&] { return rootPixel() == rgb; }, timeoutMs);
    }
    testkit::TempHome home;
};

TEST_F(OptionsInTheProgram, LiveEditShowsWithinSeconds)
{
    std::string user = home.userDefaults("Corvane");
    time_t now = time(nullptr);
    writeFile(user, "{ WorkspaceBack = (solid, \"#336699\"); }\n", now - 100);
    testkit::Process wm;
    ASSERT_TRUE(wm.start({testkit::corvanePath(), "-nocpp"}));
    ASSERT_TRUE(rootShows(0x336699, 10000)) << wm.err();

    writeFile(user, "{ WorkspaceBack = (solid, \"#993366\"); }\n", now - 50);
    // the first check runs 3 s after set-up, then every 2 s
    EXPECT_TRUE(rootShows(0x993366, 8000)) << wm.err();
    EXPECT_TRUE(wm.running());
    EXPECT_EQ(wm.terminate(), 0);
}

TEST_F(OptionsInTheProgram, HostileFilesAreReportedAndNeverStopIt)
{
    std::string user = home.userDefaults("Corvane");
    time_t now = time(nullptr);
    writeFile(user,
              "{ IconSize = 100000; ColormapSize = 1000; ModifierKey = Bogus; FocusMode = (x);"
              "  DisableDithering = maybe; WorkspaceBack = (hgradient, nosuchcolour, red);"
              "  IconBack = (spixmap, nothing.xpm); WidgetColor = (mdgradient);"
              "  FTitleBack = (mhgradient, red); UTitleBack = {a = b;};"
              "  WindowTitleFont = \"-nosuch-font-*\"; MenuTextFont = (x);"
              "  HighlightColor = nosuchcolour; MenuTextColor = \"#zz\";"
              "  RaiseKey = \"Bogus+Up\"; LowerKey = \"Meta+NoSuchKey\";"
              "  WindowPlaceOrigin = (\"99999999999\", 1); DoubleClickTime = \"-5\";"
              "  PixmapPath = {}; IconPath = (); RaiseDelay = \"2147483648\";"
              "  IconPosition = x; TitleJustify = (left); }\n",
              now - 100);
    testkit::Process wm;
    ASSERT_TRUE(wm.start({testkit::corvanePath(), "-nocpp"}));
    // the key options come last in the table
    ASSERT_TRUE(testkit::waitFor(
        [&] { return contains(wm.err(), "RaiseKey:invalid key modifier"); }, 10000))
        << wm.err();
    // the background falls back to its default, black
    EXPECT_TRUE(rootShows(0x000000, 5000));
    // every start-up warning is out once the window manager is idle
    ASSERT_TRUE(testkit::waitWmIdle(dpy)) << wm.err();
    std::string text = wm.err();
    for (const char *line :
         {"warning: icon size is configured to 100000, but it's too large. Using 512, instead",
          "warning: ModifierKey: modifier key Bogus is not valid",
          "warning: Wrong option format for key \"FocusMode\". Should be one of Manual, Auto or "
          "Sloppy.",
          "warning: Error in texture specification for key \"WorkspaceBack\"",
          "warning: using default \"(solid, black)\" instead",
          "warning: could not get color for key \"HighlightColor\"",
          "warning: RaiseKey:invalid key modifier \"Bogus+Up\"",
          "warning: can't convert array to integers for \"WindowPlaceOrigin\".",
          "warning: Wrong option format for key \"PixmapPath\". Should be an array of paths."})
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
    EXPECT_TRUE(wm.running());

    // a reload with every value of the wrong kind, and one good change to
    // see it taken
    writeFile(user,
              "{ IconPosition = (a); PixmapPath = \"x\"; WorkspaceBack = (solid, \"#225588\");"
              "  IconBack = x; FTitleBack = x; MenuTitleBack = (solid); WindowTitleFont = {};"
              "  DisplayFont = (); FTitleColor = (); CClipTitleColor = {}; RootMenuKey = ();"
              "  WindowPlaceOrigin = (1); DoubleClickTime = \"0\"; }\n",
              now - 50);
    EXPECT_TRUE(rootShows(0x225588, 8000)) << wm.err();
    EXPECT_TRUE(wm.running());
    EXPECT_EQ(wm.terminate(), 0);
}

} // namespace

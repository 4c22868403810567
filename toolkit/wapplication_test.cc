// The application and its screen: user defaults of the application and
// KVGLOBAL domains, the toolkit configuration, the built-in images, the
// widget images file, and the contract checks of initialisation.
#include "testkit/capture.h"
#include "testkit/toolkit.h"

#include "platform/proplist/proplist.h"
#include "raster/imagewriters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using testkit::ToolkitTest;

namespace {

// Writes two domains before the fixture initialises the application: KVGLOBAL, and OstrelTest for
// the application itself. Shared stands in both with different values, so the value read back
// tells which domain won, while each of the other keys stands in one domain alone and shows that
// both are searched. Tests may call write again to replace a whole domain file and then initialise
// once more to have it read.
class DefaultsTest : public ToolkitTest {
  protected:
    void writeDefaults() override
    {
        write("KVGLOBAL", "{ DoubleClickTime = \"0x20\"; Shared = global; OnlyGlobal = \"017\"; "
                          "List = (a, b); }");
        write("OstrelTest", "{ Shared = app; Number = \"-12\"; }");
    }
    void write(const std::string &domain, const std::string &text)
    {
        std::filesystem::create_directories(home->home() + "/GNUstep/Defaults");
        FILE *f = fopen(home->userDefaults(domain).c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
};

TEST_F(DefaultsTest, ApplicationDomainComesBeforeKVGLOBAL)
{
    KVUserDefaults *defaults = KVStandardUserDefaults();
    EXPECT_EQ(defaults, KVStandardUserDefaults()); // built once

    // Each key is read both as a string and as an integer. Text without a leading number, such as
    // "app", gives 0, and so does a key that is missing or holds a list.
    struct Case {
        const char *key;
        const char *string; // null: none
        int integer;
    } cases[] = {
        {"Shared", "app", 0},
        {"Number", "-12", -12},
        {"OnlyGlobal", "017", 15}, // octal
        {"DoubleClickTime", "0x20", 32},
        {"List", nullptr, 0}, // not a string
        {"Missing", nullptr, 0},
    };
    for (const Case &c : cases) {
        char *value = KVGetUDStringForKey(defaults, c.key);
        if (c.string) {
            EXPECT_STREQ(value, c.string) << c.key;
        } else {
            EXPECT_EQ(value, nullptr) << c.key;
        }
        // The string getter hands over a copy that the caller frees.
        free(value);
        // The number's base follows its prefix: "017" is 1*8+7 = 15 and "0x20" is 2*16 = 32.
        EXPECT_EQ(KVGetUDIntegerForKey(defaults, c.key), c.integer) << c.key;
    }
    // OstrelTest has no DoubleClickTime, so the 32 comes from KVGLOBAL. Neither domain names a
    // font, so both fonts are the built-in ones with their %d untouched.
    EXPECT_EQ(KVConfiguration.doubleClickDelay, 32);
    EXPECT_STREQ(KVConfiguration.systemFont, "-*-helvetica-medium-r-normal-*-%d-*-*-*-*-*-*-*");
    EXPECT_STREQ(KVConfiguration.boldSystemFont, "-*-helvetica-bold-r-normal-*-%d-*-*-*-*-*-*-*");
}

TEST_F(DefaultsTest, TheWindowManagerReadsNoApplicationDomainHere)
{
    // Both keys carry values that would show up below, 400 and "wm", if this domain were read.
    write("Corvane", "{ DoubleClickTime = 400; Shared = wm; }");
    // Replaces the fixture's KVGLOBAL, and with it the "global" value of Shared; otherwise the
    // lookup below would find that one instead of null.
    write("KVGLOBAL", "{ DoubleClickTime = 0; BoldSystemFont = \"-x-%d\"; }");
    // A second initialisation in the same process: it must drop the delay of 32 and the fonts that
    // the fixture's own start has read.
    testkit::initApplication("Corvane");
    KVUserDefaults *defaults = KVStandardUserDefaults();
    EXPECT_EQ(KVGetUDStringForKey(defaults, "Shared"), nullptr);
    EXPECT_EQ(KVConfiguration.doubleClickDelay, 250); // 0 counts as missing
    EXPECT_STREQ(KVConfiguration.boldSystemFont, "-x-%d");
    EXPECT_STREQ(KVApplicationName(), "Corvane");
    // The helper passes two arguments, so index 2 is the closing null and not an argument.
    EXPECT_EQ(KVApplication.argc, 2);
    EXPECT_EQ(KVApplication.argv[2], nullptr);
}

TEST_F(DefaultsTest, UserRootComesFromTheEnvironment)
{
    testkit::TempDir root;
    // Defaults lies directly under the root given by the environment, without the GNUstep level
    // used below the home directory.
    root.write("Defaults/KVGLOBAL", "{ DoubleClickTime = 77; }");
    testkit::ScopedEnv env("GNUSTEP_USER_ROOT", root.path().c_str());
    testkit::ScopedEnv noRedirection("X11ROOT", nullptr); // the root is an absolute path
    testkit::initApplication("OstrelTest");
    EXPECT_EQ(KVConfiguration.doubleClickDelay, 77);
    // Shared is set in both domain files under the home directory and in none under the new root,
    // so null shows that the home directory is no longer searched for either domain.
    EXPECT_EQ(KVGetUDStringForKey(KVStandardUserDefaults(), "Shared"), nullptr);
}

// A FIFO, a device, a directory or a file past the bound as KVGLOBAL is
// refused at once with a warning naming it and read as missing; the
// application domain is still read. Each run is a child bounded in time and
// memory, so a start that blocks on the FIFO or swallows /dev/zero fails.
TEST_F(DefaultsTest, HostileKVGLOBALIsReadAsMissing)
{
    testkit::ChildOptions bounds;
    // Ten seconds and 1 GiB (1 << 30 bytes) per child.
    bounds.timeLimitSeconds = 10;
    bounds.memoryLimit = 1ull << 30;
    std::string global = home->userDefaults("KVGLOBAL");
    for (const testkit::HostileFile &h : testkit::hostileFiles()) {
        SCOPED_TRACE(h.name);
        // remove_all and not remove, since the previous round may have left a directory at this
        // path.
        std::filesystem::remove_all(global);
        // The size passed is one byte past the limit, the smallest file that must be refused for
        // its length.
        ASSERT_TRUE(h.make(global, PL_DOMAIN_FILE_LIMIT + 1ull));
        testkit::ChildResult r = testkit::inChild(
            [&] {
                wsetprogramname("ostreltest");
                testkit::initApplication("OstrelTest");
                char *shared = KVGetUDStringForKey(KVStandardUserDefaults(), "Shared");
                char *only = KVGetUDStringForKey(KVStandardUserDefaults(), "OnlyGlobal");
                // A dash stands for null, so that printf is never given a null string.
                printf("%s %s %d", shared ? shared : "-", only ? only : "-",
                       KVConfiguration.doubleClickDelay);
                free(shared);
                free(only);
            },
            bounds);
        EXPECT_EQ(r.status, 0);
        // "app" shows that the application domain was still read, the dash that OnlyGlobal went
        // missing with KVGLOBAL, and 250 that the delay fell back to its default.
        EXPECT_EQ(r.out, "app - 250");
        std::string why = std::string(h.name) == "oversized file"
                              ? "is larger than " + std::to_string(PL_DOMAIN_FILE_LIMIT) + " bytes"
                              : "is not a regular file";
        // Comparing the full list of lines also fails on a second warning or any other output.
        EXPECT_EQ(testkit::splitLines(r.err),
                  std::vector<std::string>{"ostreltest warning: file \"" + global + "\" " + why +
                                           ": not read"});
    }
    std::filesystem::remove_all(global);
}

// The application domain is saved at exit under the lock that every writer
// of the file takes: a lock held by another writer is waited for up to the
// bound, then the save is skipped and said so, leaving the file as that
// writer made it.
TEST_F(DefaultsTest, TheExitSaveTakesTheWritersLock)
{
    const std::string file = home->userDefaults("OstrelTest");
    const std::string lockName = file + ".lock";
    // Tells a saved file from an untouched one: a save leaves a different inode at the path. A
    // failed stat gives 0, which the check on before rules out at the start of each case.
    auto inode = [&] {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    enum Holder { Nobody, AnotherWriter, LinkedLock };
    // Each case gives who holds the lock, whether the file must be replaced, and how the child's
    // message must begin.
    const struct {
        const char *name;
        Holder holder;
        bool saved;
        const char *err; // the start of the one message, "" for none; %s: the file
    } cases[] = {
        {"free", Nobody, true, ""},
        {"held", AnotherWriter, false,
         "warning: %s stays locked by another writer; gave up after 10000 ms: not saved"},
        {"lock file a link", LinkedLock, false, "error: could not lock %s.lock: %s not saved: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind, since a leftover link or lock file would
        // change the outcome of the next one.
        std::filesystem::remove(lockName);
        int held = -1;
        if (c.holder == AnotherWriter) {
            // The lock is taken in this process and kept until the child has ended, so the child
            // meets it as a second writer.
            held = PLLockDomainFile(file.c_str(), 0, nullptr);
            ASSERT_GE(held, 0);
        } else if (c.holder == LinkedLock) {
            // Here the lock path itself is a symbolic link. The child must report an error and
            // leave the defaults file alone, rather than wait as it does for a held lock.
            ASSERT_EQ(symlink((home->home() + "/elsewhere").c_str(), lockName.c_str()), 0);
        }
        const ino_t before = inode();
        ASSERT_NE(before, 0u);
        testkit::ChildOptions options;
        options.statusOnReturn = 99; // the body ends through exit
        // Must stay well above the 10000 ms that the child spends waiting in the held case, or
        // that child would be cut off before it prints its warning.
        options.timeLimitSeconds = 30;
        testkit::ChildResult r = testkit::inChild(
            [&] {
                wsetprogramname("ostreltest");
                testkit::initApplication("OstrelTest");
                // Marks the defaults as changed without altering a value, so the save at exit has
                // something to do while the contents checked below stay the same.
                W_MarkStandardUserDefaultsChanged();
                exit(0);
            },
            options);
        PLUnlockDomainFile(held);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(inode() != before, c.saved);
        std::string want = c.err;
        // Puts the file path in place of each %s; the link case has two, one inside the lock's
        // name and one for the file itself.
        for (size_t at; (at = want.find("%s")) != std::string::npos;)
            want.replace(at, 2, file);
        if (want.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_EQ(r.err.rfind("ostreltest " + want, 0), 0u) << r.err;
        // The file holds what was read, saved or not.
        proplist_t saved = PLGetProplistWithPath(file.c_str());
        ASSERT_NE(saved, nullptr);
        proplist_t key = PLMakeString("Shared");
        proplist_t value = PLGetDictionaryEntry(saved, key);
        ASSERT_NE(value, nullptr);
        // Read while the dictionary is still held, as the entry is part of it; key and saved are
        // released after this.
        EXPECT_STREQ(PLGetString(value), "app");
        PLRelease(key);
        PLRelease(saved);
    }
    std::filesystem::remove(lockName);
}

TEST(ApplicationDeathTest, NullArgumentsStopTheProcess)
{
    // In this style the child runs the test program afresh up to the death statement instead of
    // going on from a plain fork, which suits a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char arg0[] = "x";
    static char *argv[] = {arg0, nullptr};
    int argc = 1;
    // The pattern also asks for the source file's name ahead of the expression, as wassert reports
    // both.
    EXPECT_DEATH(KVInitializeApplication(nullptr, &argc, argv),
                 "wapplication.*applicationName!=NULL");
    EXPECT_DEATH(KVInitializeApplication("x", nullptr, argv), "argc!=NULL");
    EXPECT_DEATH(KVInitializeApplication("x", &argc, nullptr), "argv!=NULL");
}

// ---- the screen ----

using ScreenTest = ToolkitTest;

// Each image is fetched by its code and checked for its size, for having a mask or not, and for
// the reference that the call adds.
TEST_F(ScreenTest, SystemPixmapsAreNewReferencesOfTheBuiltInImages)
{
    struct Case {
        int code;
        unsigned width, height;
        bool mask;
    } cases[] = {
        {KVSIReturnArrow, 18, 10, false},        {KVSIHighlightedReturnArrow, 18, 10, false},
        {KVSIScrollerDimple, 6, 6, false},       {KVSIArrowLeft, 9, 9, true},
        {KVSIHighlightedArrowLeft, 9, 9, true},  {KVSIArrowRight, 9, 9, true},
        {KVSIHighlightedArrowRight, 9, 9, true}, {KVSIArrowUp, 9, 9, true},
        {KVSIHighlightedArrowUp, 9, 9, true},    {KVSIArrowDown, 9, 9, true},
        {KVSIHighlightedArrowDown, 9, 9, true},
    };
    for (const Case &c : cases) {
        KVPixmap *pixmap = KVGetSystemPixmap(screen, c.code);
        ASSERT_NE(pixmap, nullptr) << c.code;
        // One reference is the screen's own and the other was added by this call; the release at
        // the end of the loop gives the second one back.
        EXPECT_EQ(pixmap->refCount, 2) << c.code;
        KVSize size = KVGetPixmapSize(pixmap);
        EXPECT_EQ(size.width, c.width) << c.code;
        EXPECT_EQ(size.height, c.height) << c.code;
        EXPECT_EQ(KVGetPixmapMaskXID(pixmap) != None, c.mask) << c.code;
        KVReleasePixmap(pixmap);
    }
    // The codes 0 and 12 name no image and must give null, not a neighbouring picture.
    EXPECT_EQ(KVGetSystemPixmap(screen, 0), nullptr);
    EXPECT_EQ(KVGetSystemPixmap(screen, 12), nullptr);
    // These images are fields of the screen and have no code in the table above, so their sizes
    // are checked directly.
    EXPECT_EQ(KVGetPixmapSize(screen->checkButtonImageOn).width, 16u);
    EXPECT_EQ(KVGetPixmapSize(screen->radioButtonImageOff).height, 15u);
    EXPECT_EQ(KVGetPixmapSize(screen->pullDownIndicator).height, 7u);
}

TEST_F(ScreenTest, CharacterMapsGiveThePixels)
{
    // The toolkit's grey is (174, 170, 174), or 0xAEAAAE, and the dark grey is (81, 85, 81), or
    // 0x515551; neither is neutral, so swapping green with another channel would show.
    const unsigned long white = 0xFFFFFF, black = 0, gray = 0xAEAAAE, dark = 0x515551;
    struct Case {
        KVPixmap *pixmap;
        int x, y;
        unsigned long rgb;
        int opaque; // -1: no mask to look at
    } cases[] = {
        {screen->checkButtonImageOn, 0, 0, white, -1},  // ' '
        {screen->checkButtonImageOn, 15, 0, dark, -1},  // '%'
        {screen->checkButtonImageOn, 1, 1, gray, -1},   // '.'
        {screen->checkButtonImageOn, 15, 1, black, -1}, // '#'
        // a short row ends in black
        {screen->pushedButtonArrow, 17, 0, black, -1},
        {screen->pushedButtonArrow, 16, 0, white, -1},
        // arrow down is arrow up upside down
        {screen->downArrow, 4, 8, dark, 1},
        {screen->downArrow, 4, 0, black, 1},
        {screen->upArrow, 0, 8, dark, 1},
        // '=' is grey and transparent
        {screen->popUpIndicator, 9, 0, gray, 0},
        {screen->popUpIndicator, 8, 0, black, 1},
        {screen->popUpIndicator, 0, 6, gray, 0},
        {screen->pullDownIndicator, 0, 0, gray, 0},
        {screen->pullDownIndicator, 1, 0, black, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(testkit::readPixelRGB(dpy, KVGetPixmapXID(c.pixmap), c.x, c.y), c.rgb)
            << c.x << "," << c.y;
        if (c.opaque >= 0) {
            // Fetches a single mask pixel, so the wanted bit is at (0, 0) of the returned image
            // whatever x and y were. A 1 means that the pixmap's pixel is drawn, a 0 that it is
            // transparent.
            XImage *mask = XGetImage(dpy, KVGetPixmapMaskXID(c.pixmap), c.x, c.y, 1, 1, 1, ZPixmap);
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(XGetPixel(mask, 0, 0), (unsigned long)c.opaque) << c.x << "," << c.y;
            XDestroyImage(mask);
        }
    }
}

TEST_F(ScreenTest, WithoutTheWidgetImagesFileTheScreenWarnsAndWorks)
{
    // The fixture's X11ROOT tree has no widget images file.
    EXPECT_EQ(screen->widgetImage, nullptr);
    // Capturing starts after the fixture's own screen was made, so the text holds only what the
    // second screen prints.
    testkit::OutputCapture capture;
    KVScreen *second = KVCreateScreenWithRContext(dpy, DefaultScreen(dpy), context);
    std::string err = capture.finish();
    // The second screen is handed to the helper's list and not freed here.
    testkit::keepAlive().push_back(second);
    EXPECT_NE(err.find("ostreltest warning: Ostrel: could not load widget images file: " +
                       std::string(RErrorText)),
              std::string::npos)
        << err;
    EXPECT_EQ(second->widgetImage, nullptr);
    // The missing picture must not cut the set-up short: the root view exists, stands for the real
    // root window, and the screen is marked as initialised.
    EXPECT_NE(second->rootView, nullptr);
    EXPECT_EQ(second->rootView->window, DefaultRootWindow(dpy));
    EXPECT_TRUE(second->flags.initialized);
}

// Copies the built Images.tiff into the fixture's X11ROOT tree before the screen is created, so
// that the screen finds it while starting. This is the counterpart of the test above, where the
// same tree lacks the file.
class WidgetImageTest : public ToolkitTest {
  protected:
    void writeDefaults() override
    {
        std::string built = testkit::binaryDir() + "/data/Ostrel/Images.tiff";
        std::string target = home->x11root() + "/XFree86/lib/X11/Ostrel/Images.tiff";
        std::filesystem::create_directories(home->x11root() + "/XFree86/lib/X11/Ostrel");
        std::filesystem::copy_file(built, target);
    }
};

TEST_F(WidgetImageTest, TheScreenLoadsTheCornerOfOurWidgetImages)
{
    // The rest of the test reads through this pixmap, so it stops here if the file was not loaded.
    ASSERT_NE(screen->widgetImage, nullptr);
    KVSize size = KVGetPixmapSize(screen->widgetImage);
    EXPECT_EQ(size.width, 24u);
    EXPECT_EQ(size.height, 24u);
    EXPECT_EQ(KVGetPixmapMaskXID(screen->widgetImage), (Pixmap)None);
    // The transparent corner is flattened onto the toolkit grey (174, 170,
    // 174), up to the rounding of the compositing.
    unsigned long corner = testkit::readPixelRGB(dpy, KVGetPixmapXID(screen->widgetImage), 0, 0);
    // The pixel is packed as 0xRRGGBB: shifting by 16 leaves red, by 8 with the mask leaves green,
    // and the low byte is blue. Each may be off by 2.
    EXPECT_NEAR((double)(corner >> 16), 174, 2);
    EXPECT_NEAR((double)((corner >> 8) & 0xff), 170, 2);
    EXPECT_NEAR((double)(corner & 0xff), 174, 2);
    // The knob's lit rim is brighter than the grey.
    EXPECT_GT(testkit::readPixelRGB(dpy, KVGetPixmapXID(screen->widgetImage), 6, 4) >> 16, 200u);

    // The same file through the file constructors.
    std::string file = home->x11root() + "/XFree86/lib/X11/Ostrel/Images.tiff";
    KVPixmap *plain = KVCreatePixmapFromFile(screen, file.c_str());
    ASSERT_NE(plain, nullptr);
    // Loaded this way the picture keeps its transparency as a mask, unlike the screen's own copy,
    // which was flattened and has none.
    EXPECT_NE(KVGetPixmapMaskXID(plain), (Pixmap)None);
    RColor black = {0, 0, 0, 255};
    KVPixmap *blended = KVCreateBlendedPixmapFromFile(screen, file.c_str(), &black);
    ASSERT_NE(blended, nullptr);
    // The corner is fully transparent, so blending onto black leaves pure black, 0.
    EXPECT_EQ(testkit::readPixelRGB(dpy, KVGetPixmapXID(blended), 0, 0), 0u);
    KVReleasePixmap(plain);
    KVReleasePixmap(blended);
    EXPECT_EQ(KVCreatePixmapFromFile(screen, "/nonexistent/file.tiff"), nullptr);

    // Pictures of more than four screens are refused from their header.
    const std::string huge = home->home() + "/huge.png";
    imagewriters::PngSpec spec;
    spec.width = spec.height = 8192;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 1;
    spec.palette = {{1, 2, 3}, {0, 0, 0}};
    // At one bit per pixel a row takes 8192 / 8 = 1024 bytes, so the 67108864 pixels need only
    // 8388608 bytes here. The picture is thus cheap to write but far larger once decoded.
    spec.pixels.assign(8192 / 8 * 8192, 0);
    ASSERT_TRUE(imagewriters::writePNG(huge, spec));
    EXPECT_EQ(KVCreatePixmapFromFile(screen, huge.c_str()), nullptr);
    // The bound depends on the display the test runs on: a screen of 1024x768 gives 4 * 1024 * 768
    // = 3145728 pixels. It is computed here for that reason and not written out.
    const std::string refusal = "image \"" + huge +
                                "\" is too large: 8192x8192 pixels, more than " +
                                std::to_string(4 * DisplayWidth(dpy, DefaultScreen(dpy)) *
                                               DisplayHeight(dpy, DefaultScreen(dpy)));
    EXPECT_EQ(std::string(RErrorText), refusal);
    // The blending constructor must apply the same bound and leave the same text.
    EXPECT_EQ(KVCreateBlendedPixmapFromFile(screen, huge.c_str(), &black), nullptr);
    EXPECT_EQ(std::string(RErrorText), refusal);
}

} // namespace

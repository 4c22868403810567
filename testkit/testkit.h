/* Test support: a private Xvfb per test, small Xlib test clients with exactly
 * the properties a case needs, bounded waits, temporary HOME trees and a
 * helper that runs a program and captures its output. */
#ifndef CORVANE_TESTKIT_H
#define CORVANE_TESTKIT_H

// gtest comes before the X headers: Xlib defines None as a macro, which
// gtest uses as a type name. Include this header before any X header.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// ---- bounded waiting ----

// Polls cond until it holds or timeoutMs passes; returns its last value.
bool waitFor(const std::function<bool()> &cond, int timeoutMs = 5000);

// ---- files and environment ----

// A fresh temporary directory, removed with everything in it at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes text to a file below the directory (parents created); returns its path.
    std::string write(const std::string &relative, const std::string &text) const;
    std::string read(const std::string &relative) const;

  private:
    std::string path_;
};

// Things standing where a file to be read should be, which a reader must
// refuse at once without reading: a FIFO with no writer, a link to
// /dev/zero, a directory, and a sparse regular file of oversize bytes (it
// takes no disk). make creates one at path (which must not exist yet).
struct HostileFile {
    const char *name;
    bool (*make)(const std::string &path, unsigned long long oversize);
};
const std::vector<HostileFile> &hostileFiles();

// Sets an environment variable for its lifetime, restoring the old value.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value); // value null: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A temporary HOME with a GNUstep/Defaults directory, GNUSTEP_USER_ROOT unset
// and X11ROOT pointing at a second temporary tree (the global tree lives in
// x11root() + "/XFree86/lib/X11/...").
class TempHome {
  public:
    TempHome();
    const std::string &home() const { return home_.path(); }
    const std::string &x11root() const { return root_.path(); }
    std::string userDefaults(const std::string &domain) const;
    std::string globalDefaults(const std::string &domain) const;

  private:
    TempDir home_, root_;
    ScopedEnv envHome_, envRoot_, envUser_;
};

// Runs argv (argv[0] searched on PATH) with extra environment, feeding
// stdinText; waits at most timeoutMs, killing it after that.
struct RunResult {
    int status = -1; // exit status, or 128 + signal
    bool timedOut = false;
    std::string out, err;
};
RunResult run(const std::vector<std::string> &argv,
              const std::map<std::string, std::string> &env = {}, const std::string &stdinText = "",
              int timeoutMs = 20000);

// Paths of the build and source trees (set by the test runner).
std::string sourceDir();
std::string binaryDir();

// ---- Xvfb ----

struct XvfbOptions {
    int width = 1024;
    int height = 768;
    int depth = 24;
    // X visual class of the default visual: -1 keeps the server's choice,
    // else StaticGray 0, GrayScale 1, StaticColor 2, PseudoColor 3,
    // TrueColor 4, DirectColor 5.
    int visualClass = -1;
    std::vector<std::string> extraArgs;
};

// One private X server on a display it chose itself, not listening on TCP.
// The server is killed at destruction, also when a test fails.
class Xvfb {
  public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;
    bool start(const XvfbOptions &options = {});
    void stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string &display() const { return display_; } // ":N"
    Display *open() const;                                  // a new connection, or null

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Fixture: a server and one open connection per test. DISPLAY is set to the
// server for the duration of the test.
class XTest : public ::testing::Test {
  protected:
    virtual XvfbOptions serverOptions() { return {}; }
    void SetUp() override;
    void TearDown() override;
    Xvfb server;
    Display *dpy = nullptr;
    std::optional<ScopedEnv> displayEnv;
};

// ---- test clients ----

struct MotifHints {
    unsigned long flags = 0, functions = 0, decorations = 0;
    long inputMode = 0;
    unsigned long status = 0;
};

struct GNUstepAttributes { // nine 32-bit items, in order
    unsigned long flags = 0, window_style = 0, window_level = 0, reserved = 0;
    Pixmap miniaturize_pixmap = 0, close_pixmap = 0, miniaturize_mask = 0, close_mask = 0;
    unsigned long extra_flags = 0;
};

struct RawProperty {
    std::string name;
    std::string type;                 // atom name of the type
    int format = 8;                   // 8, 16 or 32
    std::vector<unsigned char> bytes; // format 32: longs in host order
};

struct ClientSpec {
    int x = 0, y = 0;
    unsigned width = 200, height = 100;
    unsigned borderWidth = 0;
    std::string instance = "test", className = "Test";            // WM_CLASS; empty class: none
    std::optional<std::string> name = std::string("test window"); // WM_NAME
    std::optional<std::string> iconName;
    std::optional<XWMHints> wmHints;
    std::optional<XSizeHints> normalHints;
    std::vector<std::string> protocols; // WM_PROTOCOLS atom names
    Window transientFor = None;
    Window clientLeader = None;
    std::optional<MotifHints> motifHints;
    std::optional<GNUstepAttributes> gnustepAttributes;
    std::vector<RawProperty> raw;
    long eventMask = StructureNotifyMask | PropertyChangeMask | FocusChangeMask | ExposureMask;
    bool overrideRedirect = false;
};

// A top-level window built from a spec on its own connection or a shared one.
class TestClient {
  public:
    TestClient(Display *dpy, const ClientSpec &spec);
    ~TestClient(); // destroys the window if it still exists
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    Window window() const { return win_; }
    Display *display() const { return dpy_; }
    void map();
    void unmap();
    void withdraw();            // unmap plus the synthetic UnmapNotify of ICCCM
    void requestIconic() const; // WM_CHANGE_STATE IconicState to the root, as ICCCM asks
    void configure(int x, int y, unsigned width, unsigned height);
    void destroy();
    void setName(const std::string &name);
    void setProperty(const RawProperty &property);

    // WM_STATE: state (WithdrawnState 0, NormalState 1, IconicState 3) or
    // nullopt when the property is absent.
    std::optional<long> wmState() const;
    Window parent() const; // immediate parent
    Window frame() const;  // the ancestor that is a child of the root
    XWindowAttributes attributes() const;
    // Geometry of the frame (the ancestor below the root) in root coordinates.
    bool frameGeometry(int &x, int &y, unsigned &width, unsigned &height) const;
    bool waitForState(long state, int timeoutMs = 5000) const;
    bool waitForReparent(int timeoutMs = 5000) const;

  private:
    Display *dpy_;
    Window win_ = None;
};

// The parent of a window, or None when it is gone.
Window parentOf(Display *dpy, Window w);
// Atom by name (created when absent).
Atom atom(Display *dpy, const char *name);
// Raw reading of a window property; false when absent.
bool getProperty(Display *dpy, Window w, const char *name, Atom &type, int &format,
                 std::vector<unsigned char> &bytes);
// Frees one reference of pixel in cmap; true when the server accepted it
// (a pixel nobody holds any more gives BadAccess, which is caught here).
bool freeColorOnce(Display *dpy, Colormap cmap, unsigned long pixel);
// Takes every free cell of cmap read-write, so that allocations fail.
std::vector<unsigned long> takeAllColorCells(Display *dpy, Colormap cmap);
// A pixel of a window read back from the server as 0xRRGGBB (24-bit visuals
// and others via the visual's masks or the colormap).
unsigned long readPixelRGB(Display *dpy, Drawable d, int x, int y);
// The server's clock now, read from the time stamp of a property change.
Time serverTime(Display *dpy);
// Waits until the server's clock has moved ms past what it shows now: the
// events that come after are that much later by their time stamps (which
// the double-click time is measured with).
bool waitServerClock(Display *dpy, unsigned long ms, int timeoutMs = 5000);

} // namespace testkit

#endif

/* Running the real window manager in tests: the program in the background
 * with its output in files, and a fixture that gives each test a private
 * server, a temporary home, a running corvane and the clean-exit checks. */
#ifndef CORVANE_TESTKIT_WMTEST_H
#define CORVANE_TESTKIT_WMTEST_H

#include "testkit/testkit.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

// The built window manager program.
std::string corvanePath();

// A program running in the background, its standard output and error kept
// in files. Killed at destruction if it still runs.
class Process {
  public:
    Process() = default;
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // argv[0] is the program path; env is added to the test's environment.
    bool start(const std::vector<std::string> &argv,
               const std::map<std::string, std::string> &env = {});
    pid_t pid() const { return pid_; }
    bool running();
    // The exit status (128 + signal when killed), or -1 after timeoutMs.
    int wait(int timeoutMs = 10000);
    // SIGTERM, then the exit status.
    int terminate(int timeoutMs = 10000);
    std::string out() const { return dir_.read("out"); }
    std::string err() const { return dir_.read("err"); }

  private:
    TempDir dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// The one barrier of the tests that run the window manager: true once it
// has handled everything this connection sent before the call (and the
// input made with XTEST before it), false after timeoutMs of a step. A
// marker window out of the screen is managed only after the events queued
// ahead of its map request; the marker's WM_CLASS instance can name
// window attributes that keep it from taking the focus. The markers are
// gone, frames and all, when it returns.
bool waitWmIdle(Display *dpy, int timeoutMs = 10000, const std::string &markerInstance = "marker");

// True when stderr text holds no X error report and no sanitizer report.
::testing::AssertionResult cleanOutput(const std::string &err);

// Fixture: a server, a temporary home with the user Defaults directory, and
// helpers to run corvane on it. TearDown ends a running corvane with
// SIGTERM, expects status 0 and a clean standard error.
class WmTest : public XTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the user's Corvane domain (property-list text) before start.
    void writeUserDefaults(const std::string &domain, const std::string &text);
    // Starts corvane with the arguments and waits until it is ready.
    bool startWm(const std::vector<std::string> &args = {},
                 const std::map<std::string, std::string> &env = {}, int timeoutMs = 15000);
    // The window manager owns the root and has finished setting it up.
    bool wmReady();
    // SIGHUP: true once the restarting instance has written the restart
    // state on the root, the new one has taken it and is idle.
    bool restartWm();

    std::unique_ptr<TempHome> home;
    Process wm;
    Window root = None;
};

} // namespace testkit

#endif

/* Test support: private Xvfb servers, test clients, bounded waits, temporary
 * trees and child processes. Everything here is for tests only; a failing
 * test must still leave no server or child process behind. */
#include "testkit/testkit.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testkit {

namespace fs = std::filesystem;

// Polls cond until it holds or the time is up. cond runs at least once, even with a timeout of 0,
// and may run many times, so it must bear being repeated.
bool waitFor(const std::function<bool()> &cond, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int pause = 1;
    for (;;) {
        if (cond())
            return true;
        // One last look after the deadline: the condition may have come true since the check
        // above, for instance when this process was held up.
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        // The pauses run 1, 2, 4, 8, 16 and then stay at 32 ms, so quick events are noticed at
        // once and slow ones cost little processor time.
        if (pause < 20)
            pause *= 2;
    }
}

// ---- files and environment ----

TempDir::TempDir()
{
    // An empty TMPDIR is treated like an unset one.
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/corvane-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp overwrites the X's in place, hence the writable, terminated copy. On failure path_
    // stays empty, which tells the destructor that there is nothing to remove.
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
        return;
    }
    path_ = buf.data();
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    // The error_code overloads report failures here instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    // Tests may leave read-only directories behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The permissions are added while the iterator stands on the directory; the following
        // increment is what opens it and descends.
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

// Makes missing parent directories, replaces an existing file and returns the full path, ready to
// be passed to the code under test.
std::string TempDir::write(const std::string &relative, const std::string &text) const
{
    fs::path p = fs::path(path_) / relative;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    return p.string();
}

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
std::string TempDir::read(const std::string &relative) const
{
    std::ifstream in(fs::path(path_) / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each entry pairs a label with a function that creates the object at path and tells whether it
// succeeded. The path must not exist yet, as all four calls refuse an existing one. The size
// argument matters to the last entry only.
const std::vector<HostileFile> &hostileFiles()
{
    static const std::vector<HostileFile> files = {
        {"fifo", [](const std::string &path,
                    unsigned long long) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"link to /dev/zero",
         [](const std::string &path, unsigned long long) {
             // Reading through this link yields zero bytes without end, so a reader that waits for
             // the end of the file would not finish.
             return symlink("/dev/zero", path.c_str()) == 0;
         }},
        {"directory", [](const std::string &path,
                         unsigned long long) { return mkdir(path.c_str(), 0700) == 0; }},
        {"oversized file",
         [](const std::string &path, unsigned long long oversize) {
             int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
             if (fd < 0)
                 return false;
             // Extending the file without writing gives it the wanted length with no data to
             // write, so even a huge size is quick to make.
             bool ok = ftruncate(fd, (off_t)oversize) == 0;
             close(fd);
             return ok;
         }},
    };
    return files;
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    // The old value is copied before the change, since setenv and unsetenv may invalidate the
    // pointer from getenv. A variable that was not set leaves old_ empty.
    if (const char *old = getenv(name))
        old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // An empty old value is set again as empty; only a variable that was absent before is removed.
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TempHome::TempHome()
    : envHome_("HOME", home_.path().c_str()), envRoot_("X11ROOT", root_.path().c_str()),
      envUser_("GNUSTEP_USER_ROOT", nullptr)
{
    // The two trees match the paths that userDefaults() and globalDefaults() build, so a test can
    // write a domain file there directly. The environment members take the paths of home_ and
    // root_, which must therefore be constructed before them.
    std::error_code ec;
    fs::create_directories(home_.path() + "/GNUstep/Defaults", ec);
    fs::create_directories(root_.path() + "/XFree86/lib/X11/Corvane/Defaults", ec);
}

// Only builds the path; the domain file itself need not exist.
std::string TempHome::userDefaults(const std::string &domain) const
{
    return home() + "/GNUstep/Defaults/" + domain;
}

std::string TempHome::globalDefaults(const std::string &domain) const
{
    return x11root() + "/XFree86/lib/X11/Corvane/Defaults/" + domain;
}

// ---- child processes ----

namespace {

// Adds close-on-exec to the descriptor's other flags.
void setCloexec(int fd)
{
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// Follows the shell's convention: an exit code is returned as it is and death by a signal as 128
// plus its number, so SIGKILL (9) gives 137. A status that is neither gives -1.
int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

// Runs argv with stdinText as its input and collects both output streams through pipes. The loop
// ends when both outputs have reached end of file and the input is closed, or when the time is up;
// then the child is reaped and its status decoded.
RunResult run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
              const std::string &stdinText, int timeoutMs)
{
    RunResult result;
    int in[2], out[2], err[2];
    if (argv.empty() || pipe(in) || pipe(out) || pipe(err)) {
        ADD_FAILURE() << "cannot start child";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The kernel kills the child if the thread that forked it ends first, so an aborted test
        // leaves nothing running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The pipes now live on as descriptors 0 to 2. If the child kept in[1], it would hold its
        // own input open and not see the end of it.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // Added to the inherited environment, replacing variables of the same name.
        for (auto &[k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Descriptor 2 is the pipe by now, so the message ends up in result.err. _exit skips the
        // exit handlers and stdio buffers copied from the test process.
        fprintf(stderr, "exec %s: %s\n", args[0], strerror(errno));
        _exit(127);
    }
    // The parent gives up the child's ends. While it held out[1] or err[1], reading those pipes
    // would not reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Keeps programs started meanwhile from inheriting these ends; a stray copy of in[1] would
    // hold this child's input open.
    setCloexec(in[1]);
    setCloexec(out[0]);
    setCloexec(err[0]);
    // A child may exit without reading its input. With the signal ignored the write fails with an
    // error instead of ending the test process; the setting stays in force for the whole process
    // after this call.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // With no text to send the child sees the end of its input at once. From here on -1 marks the
    // input as closed.
    if (stdinText.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen || in[1] >= 0) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        // Output read so far stays in the result; timedOut tells the caller that the child was
        // killed.
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // Only the streams still open are packed into the array, and the index of a closed one
        // stays -1. revents starts at 0, so a poll interrupted by a signal leads to no read or
        // write.
        struct pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outOpen) {
            fds[n] = {out[0], POLLIN, 0};
            outIdx = n++;
        }
        if (errOpen) {
            fds[n] = {err[0], POLLIN, 0};
            errIdx = n++;
        }
        if (in[1] >= 0) {
            fds[n] = {in[1], POLLOUT, 0};
            inIdx = n++;
        }
        if (poll(fds, n, left) < 0 && errno != EINTR)
            break;
        char buf[4096];
        // Any event counts, not just POLLIN: a hang-up must lead to the read that returns 0 and
        // marks the stream as finished.
        if (outIdx >= 0 && fds[outIdx].revents) {
            ssize_t r = read(out[0], buf, sizeof buf);
            if (r > 0)
                result.out.append(buf, size_t(r));
            else
                outOpen = false;
        }
        if (errIdx >= 0 && fds[errIdx].revents) {
            ssize_t r = read(err[0], buf, sizeof buf);
            if (r > 0)
                result.err.append(buf, size_t(r));
            else
                errOpen = false;
        }
        if (inIdx >= 0 && fds[inIdx].revents) {
            // A write may take only part of the text, so written remembers where to go on. Closing
            // the pipe after the last byte, or on an error, is what gives the child its end of
            // file.
            ssize_t w = write(in[1], stdinText.data() + written, stdinText.size() - written);
            if (w > 0)
                written += size_t(w);
            if (w <= 0 || written == stdinText.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0)
        close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (!result.timedOut) {
        // Output closed; the child may still be finishing.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        // A killed child has to be reaped too, or it would remain as a zombie.
        waitpid(pid, &status, 0);
    }
    result.status = decodeStatus(status);
    return result;
}

std::string sourceDir()
{
    // The environment takes precedence over the path compiled in.
    const char *s = getenv("CORVANE_SOURCE_DIR");
    return s ? s : TESTKIT_SOURCE_DIR;
}

std::string binaryDir()
{
    const char *s = getenv("CORVANE_BINARY_DIR");
    return s ? s : TESTKIT_BINARY_DIR;
}

// ---- Xvfb ----

Xvfb::~Xvfb()
{
    stop();
}

bool Xvfb::start(const XvfbOptions &o)
{
    // One object owns at most one server, so a repeated start replaces the earlier one.
    stop();
    int fds[2];
    if (pipe(fds))
        return false;
    // With -displayfd the server picks a free display number itself and writes it to the pipe once
    // it is ready, so servers of parallel tests do not collide. The number of fds[1] stays valid
    // in the child because the descriptor is inherited through fork and exec. -noreset keeps the
    // server's state when its last client leaves.
    std::vector<std::string> args = {"Xvfb",
                                     "-displayfd",
                                     std::to_string(fds[1]),
                                     "-nolisten",
                                     "tcp",
                                     "-noreset",
                                     "-screen",
                                     "0",
                                     std::to_string(o.width) + "x" + std::to_string(o.height) +
                                         "x" + std::to_string(o.depth)};
    // A negative class leaves the choice of the default visual to the server.
    if (o.visualClass >= 0) {
        args.push_back("-cc");
        args.push_back(std::to_string(o.visualClass));
    }
    for (auto &a : o.extraArgs)
        args.push_back(a);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server dies with the test process, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        // The server's messages are dropped unless TESTKIT_XVFB_VERBOSE is set, which leaves its
        // stderr connected.
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            if (!getenv("TESTKIT_XVFB_VERBOSE"))
                dup2(devnull, 2);
        }
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // Without this close, a server that fails to start would not show as end of file, and the loop
    // below would wait its full 20 seconds.
    close(fds[1]);
    pid_ = pid;
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0)
            break;
        struct pollfd p = {fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to wait on.
        if (poll(&p, 1, left) <= 0)
            continue;
        char c;
        ssize_t r = read(fds[0], &c, 1);
        // The newline ends the number; end of file means that the server has exited or closed the
        // pipe.
        if (r <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // No digit arrived, so the child is ended and reaped before the failure is reported.
    if (number.empty()) {
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

// Asks the server to end, gives it 5 seconds and then kills it. Calling it again, or without a
// server, does nothing.
void Xvfb::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status;
    bool gone = waitFor(
        [&] {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            // ECHILD means that the child has been reaped already, so there is nothing left to
            // wait for.
            return r == pid_ || (r < 0 && errno == ECHILD);
        },
        5000);
    if (!gone) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // Forgetting the number matters: once reaped, it may be given to an unrelated process.
    pid_ = -1;
    display_.clear();
}

Display *Xvfb::open() const
{
    // Each successful call makes a new connection, which the caller has to close.
    if (display_.empty())
        return nullptr;
    return XOpenDisplay(display_.c_str());
}

void XTest::SetUp()
{
    ASSERT_TRUE(server.start(serverOptions())) << "Xvfb did not start";
    // DISPLAY can be set only now that the number is known. Programs that the test starts then
    // reach the private server.
    displayEnv.emplace("DISPLAY", server.display().c_str());
    dpy = server.open();
    ASSERT_NE(dpy, nullptr) << "cannot connect to " << server.display();
}

void XTest::TearDown()
{
    // The connection is closed while the server still runs; Xlib treats a lost server as a fatal
    // error. dpy is null when SetUp failed early.
    if (dpy)
        XCloseDisplay(dpy);
    dpy = nullptr;
    server.stop();
    displayEnv.reset();
}

// ---- properties ----

Atom atom(Display *dpy, const char *name)
{
    // False for only_if_exists: an unknown name is created.
    return XInternAtom(dpy, name, False);
}

bool getProperty(Display *dpy, Window w, const char *name, Atom &type, int &format,
                 std::vector<unsigned char> &bytes)
{
    // Fetches the whole property in one request and leaves it in place. The length counts 32-bit
    // units, so 1 << 24 allows 64 MiB.
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bytes.clear();
    if (XGetWindowProperty(dpy, w, atom(dpy, name), 0, 1 << 24, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return false;
    // Type None is how the server answers for a property that does not exist. One that exists but
    // is empty returns true with no bytes.
    if (type == None) {
        if (data)
            XFree(data);
        return false;
    }
    // Xlib hands out items of format 32 as longs, whatever their size on the wire. Where long has
    // 8 bytes, two items give 16 bytes here.
    size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (data) {
        bytes.assign(data, data + count * unit);
        XFree(data);
    }
    return true;
}

static void putLongs(Display *dpy, Window w, const char *name, const char *type,
                     const unsigned long *v, int n)
{
    XChangeProperty(dpy, w, atom(dpy, name), atom(dpy, type), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(v), n);
}

// ---- test clients ----

TestClient::TestClient(Display *dpy, const ClientSpec &s) : dpy_(dpy)
{
    // Creates the window and sets just the properties that the spec names, without mapping it: a
    // test can still change things before map().
    XSetWindowAttributes a = {};
    a.event_mask = s.eventMask;
    a.override_redirect = s.overrideRedirect;
    a.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
    win_ = XCreateWindow(dpy, DefaultRootWindow(dpy), s.x, s.y, s.width, s.height, s.borderWidth,
                         CopyFromParent, InputOutput, CopyFromParent,
                         CWEventMask | CWOverrideRedirect | CWBackPixel, &a);
    // One of the two names is enough; the other is then written as an empty string.
    if (!s.className.empty() || !s.instance.empty()) {
        XClassHint ch;
        ch.res_name = const_cast<char *>(s.instance.c_str());
        ch.res_class = const_cast<char *>(s.className.c_str());
        XSetClassHint(dpy, win_, &ch);
    }
    if (s.name)
        setName(*s.name);
    if (s.iconName)
        XSetIconName(dpy, win_, s.iconName->c_str());
    if (s.wmHints) {
        // The setters take a pointer to non-const, so they get a copy of the hints in the const
        // spec.
        XWMHints h = *s.wmHints;
        XSetWMHints(dpy, win_, &h);
    }
    if (s.normalHints) {
        XSizeHints h = *s.normalHints;
        XSetWMNormalHints(dpy, win_, &h);
    }
    if (!s.protocols.empty()) {
        std::vector<Atom> atoms;
        for (auto &p : s.protocols)
            atoms.push_back(atom(dpy, p.c_str()));
        XSetWMProtocols(dpy, win_, atoms.data(), int(atoms.size()));
    }
    if (s.transientFor != None)
        XSetTransientForHint(dpy, win_, s.transientFor);
    if (s.clientLeader != None) {
        unsigned long v = s.clientLeader;
        putLongs(dpy, win_, "WM_CLIENT_LEADER", "WINDOW", &v, 1);
    }
    if (s.motifHints) {
        // The order of the values is the layout of the property, one format-32 item per field.
        unsigned long v[5] = {
            s.motifHints->flags, s.motifHints->functions, s.motifHints->decorations,
            static_cast<unsigned long>(s.motifHints->inputMode), s.motifHints->status};
        putLongs(dpy, win_, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", v, 5);
    }
    if (s.gnustepAttributes) {
        const GNUstepAttributes &g = *s.gnustepAttributes;
        unsigned long v[9] = {
            g.flags,        g.window_style,     g.window_level, g.reserved,   g.miniaturize_pixmap,
            g.close_pixmap, g.miniaturize_mask, g.close_mask,   g.extra_flags};
        putLongs(dpy, win_, "_GNUSTEP_WM_ATTR", "_GNUSTEP_WM_ATTR", v, 9);
    }
    // Raw properties come last and replace what was set above under the same name, so a test can
    // put malformed data in place of a regular hint.
    for (auto &r : s.raw)
        setProperty(r);
    XFlush(dpy);
}

TestClient::~TestClient()
{
    destroy();
}

void TestClient::map()
{
    XMapWindow(dpy_, win_);
    XFlush(dpy_);
}

void TestClient::unmap()
{
    XUnmapWindow(dpy_, win_);
    XFlush(dpy_);
}

void TestClient::withdraw()
{
    // Besides unmapping, this sends the root a synthetic UnmapNotify, so a window manager learns
    // of the withdrawal even when the window was already unmapped.
    XWithdrawWindow(dpy_, win_, DefaultScreen(dpy_));
    XFlush(dpy_);
}

void TestClient::requestIconic() const
{
    // Sends a WM_CHANGE_STATE message to the root window. The sync ensures that the server has
    // handled it, not that a window manager has acted on it; waitForState() is there for that.
    XIconifyWindow(dpy_, win_, DefaultScreen(dpy_));
    XSync(dpy_, False);
}

void TestClient::configure(int x, int y, unsigned width, unsigned height)
{
    XMoveResizeWindow(dpy_, win_, x, y, width, height);
    XFlush(dpy_);
}

void TestClient::destroy()
{
    // Lets a test destroy the window early without the destructor doing it a second time.
    if (win_ == None)
        return;
    XDestroyWindow(dpy_, win_);
    XSync(dpy_, False);
    win_ = None;
}

void TestClient::setName(const std::string &name)
{
    // The bytes are stored as given, with their length and the type STRING, without any conversion
    // of encoding.
    XChangeProperty(dpy_, win_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(name.data()), int(name.size()));
    XFlush(dpy_);
}

void TestClient::setProperty(const RawProperty &p)
{
    // Format-32 data must be laid out as longs, as getProperty() returns it. Where long has 8
    // bytes, 16 bytes make 2 items; an incomplete item at the end is left out.
    int unit = p.format == 32 ? int(sizeof(long)) : p.format == 16 ? int(sizeof(short)) : 1;
    XChangeProperty(dpy_, win_, atom(dpy_, p.name.c_str()), atom(dpy_, p.type.c_str()), p.format,
                    PropModeReplace, p.bytes.data(), int(p.bytes.size()) / unit);
    XFlush(dpy_);
}

// Returns the first item of WM_STATE. A property that is missing, of another format or too short
// gives no value, which differs from the state 0 (withdrawn).
std::optional<long> TestClient::wmState() const
{
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    if (!getProperty(dpy_, win_, "WM_STATE", type, format, bytes) || format != 32 ||
        bytes.size() < sizeof(long))
        return std::nullopt;
    long v;
    memcpy(&v, bytes.data(), sizeof v);
    return v;
}

Window parentOf(Display *dpy, Window w)
{
    Window root, parent = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
        return None;
    if (children)
        XFree(children);
    return parent;
}

Window TestClient::parent() const
{
    return parentOf(dpy_, win_);
}

Window TestClient::frame() const
{
    // Climbs from the client to the ancestor directly below the root, which is the outermost
    // frame. A window that nobody has reparented is its own frame.
    Window w = win_, root = DefaultRootWindow(dpy_);
    for (;;) {
        Window r, parent = None, *children = nullptr;
        unsigned n;
        if (!XQueryTree(dpy_, w, &r, &parent, &children, &n))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return w;
        w = parent;
    }
}

XWindowAttributes TestClient::attributes() const
{
    XWindowAttributes a = {};
    XGetWindowAttributes(dpy_, win_, &a);
    return a;
}

bool TestClient::frameGeometry(int &x, int &y, unsigned &width, unsigned &height) const
{
    // The frame is a child of the root, so x and y are root coordinates. The border is not part of
    // width and height.
    Window f = frame();
    if (f == None)
        return false;
    Window root;
    unsigned border, depth;
    return XGetGeometry(dpy_, f, &root, &x, &y, &width, &height, &border, &depth);
}

bool TestClient::waitForState(long state, int timeoutMs) const
{
    // A missing WM_STATE compares unequal to any state, so waiting goes on until the property
    // appears.
    return waitFor([&] { return wmState() == state; }, timeoutMs);
}

bool TestClient::waitForReparent(int timeoutMs) const
{
    Window root = DefaultRootWindow(dpy_);
    return waitFor([&] { return parent() != root && parent() != None; }, timeoutMs);
}

// An X error handler gets no user data, so the count has to be static.
static int colorErrors = 0;

static int countColorError(Display *, XErrorEvent *)
{
    colorErrors++;
    return 0;
}

bool freeColorOnce(Display *dpy, Colormap cmap, unsigned long pixel)
{
    // Earlier errors are delivered to the old handler first. The second sync brings in the answer
    // to the free before that handler returns, so the count covers this request alone. A pixel
    // that this client has not allocated makes the result false.
    XSync(dpy, False);
    colorErrors = 0;
    XErrorHandler old = XSetErrorHandler(countColorError);
    XFreeColors(dpy, cmap, &pixel, 1, 0);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return colorErrors == 0;
}

std::vector<unsigned long> takeAllColorCells(Display *dpy, Colormap cmap)
{
    std::vector<unsigned long> cells;
    unsigned long cell;
    // Cells are taken one by one until the server refuses, which leaves no free cell in the
    // colormap for others. The caller gets the pixels to free them later.
    while (XAllocColorCells(dpy, cmap, False, nullptr, 0, &cell, 1))
        cells.push_back(cell);
    return cells;
}

unsigned long readPixelRGB(Display *dpy, Drawable d, int x, int y)
{
    XImage *img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
    // Cannot be mistaken for a colour, since those end at 0xffffff.
    if (!img)
        return ~0ul;
    unsigned long pixel = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    // The pixel is decoded with the default visual and colormap of the default screen, so the
    // drawable has to use these.
    Visual *v = DefaultVisual(dpy, DefaultScreen(dpy));
    if (v->c_class == TrueColor) {
        auto channel = [&](unsigned long mask) -> unsigned long {
            if (!mask)
                return 0;
            int shift = __builtin_ctzl(mask);
            unsigned long max = mask >> shift;
            // Rounds to nearest as the fields are widened to 8 bits: in a 5-6-5 visual the pixel
            // 0xf800 comes out as 0xff0000.
            return (((pixel & mask) >> shift) * 255 + max / 2) / max;
        };
        return channel(v->red_mask) << 16 | channel(v->green_mask) << 8 | channel(v->blue_mask);
    }
    XColor c;
    c.pixel = pixel;
    XQueryColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
    return (unsigned long)(c.red >> 8) << 16 | (unsigned long)(c.green >> 8) << 8 | (c.blue >> 8);
}

Time serverTime(Display *dpy)
{
    // Appending nothing to a property still causes a PropertyNotify, and that event carries the
    // server's time. A window of its own keeps the request away from the windows under test.
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, w, PropertyChangeMask);
    unsigned char nothing = 0;
    XChangeProperty(dpy, w, XA_STRING, XA_STRING, 8, PropModeAppend, &nothing, 0);
    // The notification is queued before the reply to the round trip.
    XSync(dpy, False);
    XEvent ev;
    Time now = CurrentTime;
    // Takes only this window's event and leaves the others queued for the test. Without one the
    // result is CurrentTime, which is 0.
    if (XCheckTypedWindowEvent(dpy, w, PropertyNotify, &ev))
        now = ev.xproperty.time;
    XDestroyWindow(dpy, w);
    return now;
}

bool waitServerClock(Display *dpy, unsigned long ms, int timeoutMs)
{
    Time start = serverTime(dpy);
    // Server times are 32-bit and wrap around.
    return waitFor([&] { return (uint32_t)(serverTime(dpy) - start) >= ms; }, timeoutMs);
}

} // namespace testkit

// Leaks inside the X and image libraries themselves (caches kept until the
// process ends, and libXpm's own losses on malformed files) are not ours;
// every test program links this harness, so the sanitizer learns it here.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its C name. Each line suppresses leaks whose
    // allocation stack passes through the named library.
    return "leak:libX11.so\nleak:libxcb.so\nleak:libXpm.so\nleak:libfontconfig.so\n";
}

// lumra conversion at screen size: a 1280 x 1024 image into a 24-bit
// TrueColor pixmap (best match) and a dithered 16-bit (5-6-5) one, on private
// Xvfb servers started here. Each whole conversion (X image, fill, the put,
// and a round trip so that the server has taken the pixels) is measured, with
// and without a mask, through shared memory and through the connection
// (LUMRA_NO_SHM), beside the floor of a plain XPutImage of pixels packed
// beforehand; and the fill alone on the fast and the reference path. Every
// result carries the memset and memcpy time of the X image's bytes as its
// limit.
#include "bench/bandwidth.h"
#include "raster/rcontext.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// The size of every image and pixmap measured here. start() spells the same size out again in its
// screen string, so the two change together.
constexpr unsigned W = 1280, H = 1024;

// A private server on a display it picks itself.
struct Server {
    // Stays -1 until fork() and after a failed one. The destructor signals only a pid above 0,
    // because kill(-1) would reach every process the user may signal.
    pid_t pid = -1;
    Display *dpy = nullptr;
    RContext *ctx = nullptr;
    // Made with the same attributes as ctx; the two differ only in the environment that their
    // first conversion saw.
    RContext *plain = nullptr; // converts through the connection

    // Starts Xvfb, learns its display number through a pipe, connects and warms up both contexts.
    // On failure it returns false and leaves what it has acquired in the fields, where the
    // destructor releases it.
    bool start(int depth)
    {
        int fds[2];
        if (pipe(fds))
            return false;
        // The server writes its display number to this descriptor, which stays open across exec
        // since pipe() sets no close-on-exec flag.
        std::string fd = std::to_string(fds[1]);
        std::string screen = "1280x1024x" + std::to_string(depth);
        pid = fork();
        if (pid == 0) {
            // The kernel kills the server if the benchmark dies without running the destructor.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            // Keeps the server's messages out of the benchmark report.
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                   "-screen", "0", screen.c_str(), (char *)nullptr);
            // Reached only when exec fails. _exit leaves the parent's copied stdio buffers and
            // exit handlers alone, and the closing pipe gives the parent an end of file.
            _exit(127);
        }
        // With its own write end open, the parent would see no end of file from a server that died
        // and would sit out the whole timeout.
        close(fds[1]);
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        char c;
        // The 20 seconds apply to each byte, not to the whole number. "57" and a newline give
        // display ":57"; a timeout or end of file before the first digit leaves the string empty.
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        dpy = XOpenDisplay((":" + number).c_str());
        if (!dpy)
            return false;
        RContextAttributes a = {};
        a.flags = RC_RenderMode | RC_ColorsPerChannel | RC_DefaultVisual;
        a.renderMode = RRenderDithered;
        a.colorsPerChannel = 4;
        ctx = RCreateContext(dpy, 0, &a);
        plain = RCreateContext(dpy, 0, &a);
        if (!ctx || !plain)
            return false;
        // The put is chosen at a context's first conversion.
        RImage *one = RCreateImage(1, 1, 0);
        Pixmap pixmap = None;
        // Set only around the first conversion of plain. ctx has to make its first one after the
        // unset, or both contexts would put through the connection.
        setenv("LUMRA_NO_SHM", "1", 1);
        bool ok = RConvertImage(plain, one, &pixmap);
        unsetenv("LUMRA_NO_SHM");
        if (ok)
            XFreePixmap(dpy, pixmap);
        ok = ok && RConvertImage(ctx, one, &pixmap);
        if (ok)
            XFreePixmap(dpy, pixmap);
        RDestroyImage(one);
        return ok;
    }

    ~Server()
    {
        // Contexts go before the display they use, and the connection closes before the server is
        // stopped: Xlib ends the process when it finds a connection broken.
        if (ctx)
            RDestroyContext(ctx);
        if (plain)
            RDestroyContext(plain);
        if (dpy)
            XCloseDisplay(dpy);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Null until main() has started the server. Benchmarks of a missing one report an error, and those
// of the other still run.
Server *server24, *server16;

// The fixed seed gives the same pixels in every run, which keeps results comparable. The caller
// destroys the image.
RImage *noise(bool alpha = false)
{
    RImage *image = RCreateImage(W, H, alpha);
    std::mt19937 rng(7);
    for (int p = 0; p < (alpha ? 4 : 3); p++)
        for (size_t i = 0; i < (size_t)W * H; i++)
            image->data[p][i] = (unsigned char)rng();
    return image;
}

size_t ximageBytes(RContext *ctx)
{
    // Created without data, only to let Xlib work out the padded line length. At 32 bits per pixel
    // that is 1280 * 4 = 5120 bytes, so 5242880 for 1024 lines.
    XImage *x = XCreateImage(ctx->display, ctx->visual, unsigned(ctx->depth), ZPixmap, 0, nullptr,
                             W, H, 8, 0);
    size_t bytes = size_t(x->bytes_per_line) * H;
    XDestroyImage(x);
    return bytes;
}

void convert(benchmark::State &state, Server *s, bool plain, bool mask)
{
    if (!s) {
        state.SkipWithError("no server");
        return;
    }
    RContext *ctx = plain ? s->plain : s->ctx;
    RImage *image = noise(mask);
    for (auto _ : state) {
        Pixmap p = None, m = None;
        if (!RConvertImageWithMask(ctx, image, &p, &m, 128)) {
            state.SkipWithError(RErrorText);
            // Leaves the loop instead of returning, so that the image is still destroyed.
            break;
        }
        XFreePixmap(s->dpy, p);
        // m was reset to None in this iteration, and freeing None would be an X protocol error.
        if (m != None)
            XFreePixmap(s->dpy, m);
        // Without the round trip Xlib could merely queue requests, and a later iteration would pay
        // for this one's.
        XSync(s->dpy, False);
    }
    RDestroyImage(image);
    // Called after the loop, so its own memset and memcpy runs are not timed and the iteration
    // count is final. Both contexts share visual and depth, so ctx gives the size for plain too.
    bench::reportLimit(state, ximageBytes(s->ctx));
}

// The floor: XPutImage of an X image filled before the loop (no buffer, no
// fill), into a new pixmap, and the round trip.
void plainPut(benchmark::State &state, Server *s)
{
    if (!s) {
        state.SkipWithError("no server");
        return;
    }
    RImage *image = noise();
    XImage *x = XCreateImage(s->dpy, s->ctx->visual, unsigned(s->ctx->depth), ZPixmap, 0, nullptr,
                             W, H, 8, 0);
    // Comes from calloc because XDestroyImage releases the data with free().
    x->data = (char *)calloc(size_t(x->bytes_per_line) * H, 1);
    RFillXImage(s->ctx, image, x, false);
    for (auto _ : state) {
        // A new pixmap for each put, as each conversion also makes one.
        Pixmap p = XCreatePixmap(s->dpy, s->ctx->drawable, W, H, unsigned(s->ctx->depth));
        XPutImage(s->dpy, p, s->ctx->copyGC, x, 0, 0, 0, 0, W, H);
        XFreePixmap(s->dpy, p);
        XSync(s->dpy, False);
    }
    XDestroyImage(x);
    RDestroyImage(image);
    bench::reportLimit(state, ximageBytes(s->ctx));
}

// Times RFillXImage alone: the X image is allocated once and refilled, and the loop itself sends
// nothing to the server.
void fill(benchmark::State &state, Server *s, bool reference)
{
    if (!s) {
        state.SkipWithError("no server");
        return;
    }
    RImage *image = noise();
    XImage *x = XCreateImage(s->dpy, s->ctx->visual, unsigned(s->ctx->depth), ZPixmap, 0, nullptr,
                             W, H, 8, 0);
    x->data = (char *)calloc(size_t(x->bytes_per_line) * H, 1);
    for (auto _ : state) {
        RFillXImage(s->ctx, image, x, reference);
        benchmark::DoNotOptimize(x->data);
        // Makes the compiler treat the pixels as read, so that the fill's stores are not dropped.
        benchmark::ClobberMemory();
    }
    XDestroyImage(x);
    RDestroyImage(image);
    bench::reportLimit(state, ximageBytes(s->ctx));
}

void BM_PlainPut24(benchmark::State &state)
{
    plainPut(state, server24);
}
void BM_Convert24BestMatch(benchmark::State &state)
{
    convert(state, server24, false, false);
}
// The first flag selects the context that puts through the connection, the second an image with
// alpha converted with a mask.
void BM_Convert24BestMatchPlainPut(benchmark::State &state)
{
    convert(state, server24, true, false);
}
void BM_Convert24WithMask(benchmark::State &state)
{
    convert(state, server24, false, true);
}
void BM_Convert24WithMaskPlainPut(benchmark::State &state)
{
    convert(state, server24, true, true);
}
void BM_PlainPut16(benchmark::State &state)
{
    plainPut(state, server16);
}
void BM_Convert16Dithered(benchmark::State &state)
{
    convert(state, server16, false, false);
}
void BM_Convert16DitheredPlainPut(benchmark::State &state)
{
    convert(state, server16, true, false);
}
void BM_Fill24BestMatch(benchmark::State &state)
{
    fill(state, server24, false);
}
void BM_Fill24BestMatchReference(benchmark::State &state)
{
    fill(state, server24, true);
}
void BM_Fill16Dithered(benchmark::State &state)
{
    fill(state, server16, false);
}
void BM_Fill16DitheredReference(benchmark::State &state)
{
    fill(state, server16, true);
}

// Benchmarks run in the order registered, which puts each depth's floor just ahead of its
// conversions.
BENCHMARK(BM_PlainPut24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert24BestMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert24BestMatchPlainPut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert24WithMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert24WithMaskPlainPut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPut16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert16Dithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert16DitheredPlainPut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill24BestMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill24BestMatchReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill16Dithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill16DitheredReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Declared after the argument check, so a bad option starts no server, and local to main() so
    // that both outlive the benchmark run and are stopped on return.
    Server s24, s16;
    if (s24.start(24))
        server24 = &s24;
    else
        fprintf(stderr, "no 24-bit server: %s\n", RErrorText);
    if (s16.start(16))
        server16 = &s16;
    else
        fprintf(stderr, "no 16-bit server: %s\n", RErrorText);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/* lumra conversion: images into pixmaps and masks for the context's visual
 * (best match and dithered, for TrueColor, colour-mapped and grey visuals),
 * the matching of single colours, and the shared quantisation tables.
 *
 * Every visual class has one plain reference path that stores each pixel
 * with XPutPixel. TrueColor, the common case, also has a fast path with
 * per-channel pixel tables that writes straight into the X image's buffer
 * when its byte order is the machine's and its pixels are 8, 16 or 32 bits;
 * it must give the same bytes as the reference path. */
#undef NDEBUG
#include "raster/rcontext.h"
#include "raster/rprivate.h"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cassert>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

static void appendError(const char *text)
{
    size_t n = strnlen(RErrorText, RERRORTEXT_SIZE - 1);
    snprintf(RErrorText + n, RERRORTEXT_SIZE - n, "%s", text);
}

// ---- quantisation tables ----

namespace {
struct QuantisationTable {
    QuantisationTable *next;
    unsigned maximum;
    unsigned short value[256];
};
} // namespace

static QuantisationTable *quantisationTables;

const unsigned short *RQuantisationTable(unsigned m)
{
    for (QuantisationTable *t = quantisationTables; t; t = t->next)
        if (t->maximum == m)
            return t->value;
    QuantisationTable *t = (QuantisationTable *)malloc(sizeof(QuantisationTable));
    if (!t)
        return nullptr;
    t->maximum = m;
    for (unsigned v = 0; v < 256; v++)
        t->value[v] = (unsigned short)((v * m + 127) / 255);
    t->next = quantisationTables;
    quantisationTables = t;
    return t->value;
}

// ---- how a visual class maps channel levels to pixels ----

namespace {
struct Mapping {
    int channels; // 3, or 1 for the grey value of grey visuals
    unsigned maximum[3];
    const unsigned short *table[3];
    int step[3]; // 255 / maximum: the value distance of two levels
};
} // namespace

static inline unsigned greyValue(unsigned r, unsigned g, unsigned b)
{
    return (30 * r + 59 * g + 11 * b) / 100;
}

static int greyLevels(const RContext *ctx)
{
    if (ctx->visualClass == StaticGray)
        return 1 << ctx->depth;
    int n = ctx->attributes->colorsPerChannel;
    return n * n * n;
}

static bool setupMapping(const RContext *ctx, Mapping &m)
{
    switch (ctx->visualClass) {
    case TrueColor:
        m.channels = 3;
        m.maximum[0] = unsigned(ctx->visual->red_mask >> ctx->redOffset);
        m.maximum[1] = unsigned(ctx->visual->green_mask >> ctx->greenOffset);
        m.maximum[2] = unsigned(ctx->visual->blue_mask >> ctx->blueOffset);
        break;
    case PseudoColor:
    case StaticColor:
        m.channels = 3;
        m.maximum[0] = m.maximum[1] = m.maximum[2] =
            unsigned(ctx->attributes->colorsPerChannel - 1);
        break;
    case GrayScale:
    case StaticGray:
        m.channels = 1;
        m.maximum[0] = m.maximum[1] = m.maximum[2] = unsigned(greyLevels(ctx) - 1);
        break;
    default:
        return false;
    }
    for (int c = 0; c < 3; c++) {
        m.table[c] = RQuantisationTable(m.maximum[c]);
        if (!m.table[c]) {
            lumraSetError("out of memory");
            return false;
        }
        m.step[c] = m.maximum[c] ? int(255 / m.maximum[c]) : 0;
    }
    return true;
}

static inline unsigned long levelsToPixel(const RContext *ctx, const unsigned q[3])
{
    switch (ctx->visualClass) {
    case TrueColor:
        return ((unsigned long)q[0] << ctx->redOffset) | ((unsigned long)q[1] << ctx->greenOffset) |
               ((unsigned long)q[2] << ctx->blueOffset);
    case PseudoColor:
    case StaticColor: {
        unsigned n = unsigned(ctx->attributes->colorsPerChannel);
        return ctx->colors[(q[0] * n + q[1]) * n + q[2]].pixel;
    }
    default:
        return ctx->colors[q[0]].pixel;
    }
}

// The value of channel c at pixel offset i: a plane, or the grey value.
static inline int channelValue(const RImage *image, const Mapping &m, int c, size_t i)
{
    if (m.channels == 1)
        return int(greyValue(image->data[0][i], image->data[1][i], image->data[2][i]));
    return image->data[c][i];
}

// ---- the reference path ----

static void referenceBestMatch(const RContext *ctx, const Mapping &m, const RImage *image,
                               XImage *ximage)
{
    size_t i = 0;
    for (unsigned y = 0; y < image->height; y++)
        for (unsigned x = 0; x < image->width; x++, i++) {
            unsigned q[3] = {0, 0, 0};
            for (int c = 0; c < m.channels; c++)
                q[c] = m.table[c][channelValue(image, m, c, i)];
            XPutPixel(ximage, int(x), int(y), levelsToPixel(ctx, q));
        }
}

namespace {
// Two rows of 16-bit error terms per channel, each width + 1 long.
struct DitherRows {
    int16_t *buffer = nullptr;
    int16_t *cur[3];
    int16_t *next[3];
    bool allocate(unsigned width, int channels)
    {
        size_t row = size_t(width) + 1;
        buffer = (int16_t *)calloc(row * 2 * channels, sizeof(int16_t));
        if (!buffer)
            return false;
        for (int c = 0; c < channels; c++) {
            cur[c] = buffer + row * (2 * c);
            next[c] = buffer + row * (2 * c + 1);
        }
        return true;
    }
    ~DitherRows() { free(buffer); }
    void swap(int channels)
    {
        for (int c = 0; c < channels; c++) {
            int16_t *t = cur[c];
            cur[c] = next[c];
            next[c] = t;
        }
    }
};
} // namespace

static void loadRow(const RImage *image, const Mapping &m, unsigned y, int16_t *const rows[3],
                    bool repeatLast)
{
    unsigned w = image->width;
    size_t base = size_t(y) * w;
    for (int c = 0; c < m.channels; c++) {
        for (unsigned x = 0; x < w; x++)
            rows[c][x] = int16_t(channelValue(image, m, c, base + x));
        rows[c][w] = repeatLast ? rows[c][w - 1] : 0;
    }
}

static bool referenceDithered(const RContext *ctx, const Mapping &m, const RImage *image,
                              XImage *ximage)
{
    DitherRows rows;
    if (!rows.allocate(image->width, m.channels)) {
        lumraSetError("out of memory");
        return false;
    }
    unsigned w = image->width, h = image->height;
    loadRow(image, m, 0, rows.cur, false);
    for (unsigned y = 0; y < h; y++) {
        if (y + 1 < h)
            loadRow(image, m, y + 1, rows.next, true);
        for (unsigned x = 0; x < w; x++) {
            unsigned q[3] = {0, 0, 0};
            for (int c = 0; c < m.channels; c++) {
                int term = rows.cur[c][x];
                if (term < 0)
                    term = 0;
                else if (term > 255)
                    term = 255;
                q[c] = m.table[c][term];
                int e = term - int(q[c]) * m.step[c];
                int t = 3 * e / 8;
                rows.cur[c][x + 1] = int16_t(rows.cur[c][x + 1] + t);
                rows.next[c][x] = int16_t(rows.next[c][x] + t);
                rows.next[c][x + 1] = int16_t(rows.next[c][x + 1] + e - 2 * t);
            }
            XPutPixel(ximage, int(x), int(y), levelsToPixel(ctx, q));
        }
        rows.swap(m.channels);
    }
    return true;
}

// ---- the TrueColor fast path ----

namespace {
template <typename P> struct DirectStore {
    static inline void put(unsigned char *row, unsigned x, unsigned long pixel)
    {
        P v = P(pixel);
        memcpy(row + size_t(x) * sizeof(P), &v, sizeof(P));
    }
};

// Per channel and 8-bit value: the shifted pixel bits, and the two shares of
// the dithering error, 3e/8 (to the right and below) and e - 2 * 3e/8
// (below right).
struct TrueColorTables {
    uint32_t pixel[3][256];
    int16_t spread[3][256];
    int16_t diagonal[3][256];
    bool eightBit; // every table is the identity: pixel bits are the values
    TrueColorTables(const RContext *ctx, const Mapping &m)
    {
        const int offset[3] = {ctx->redOffset, ctx->greenOffset, ctx->blueOffset};
        eightBit = true;
        for (int c = 0; c < 3; c++) {
            if (m.maximum[c] != 255)
                eightBit = false;
            for (int v = 0; v < 256; v++) {
                unsigned q = m.table[c][v];
                int e = v - int(q) * m.step[c];
                int t = 3 * e / 8;
                pixel[c][v] = uint32_t(q) << offset[c];
                spread[c][v] = int16_t(t);
                diagonal[c][v] = int16_t(e - 2 * t);
            }
        }
    }
};
} // namespace

template <typename P>
static void fastTrueColorBestMatch(const RContext *ctx, const TrueColorTables &t,
                                   const RImage *image, XImage *ximage)
{
    const unsigned char *r = image->data[0], *g = image->data[1], *b = image->data[2];
    unsigned w = image->width;
    const int ro = ctx->redOffset, go = ctx->greenOffset, bo = ctx->blueOffset;
    for (unsigned y = 0; y < image->height; y++) {
        unsigned char *row =
            (unsigned char *)ximage->data + size_t(y) * size_t(ximage->bytes_per_line);
        size_t base = size_t(y) * w;
        if (t.eightBit) {
            // Shifts instead of lookups, which the compiler can vectorise.
            for (unsigned x = 0; x < w; x++) {
                size_t i = base + x;
                DirectStore<P>::put(row, x,
                                    (uint32_t(r[i]) << ro) | (uint32_t(g[i]) << go) |
                                        (uint32_t(b[i]) << bo));
            }
            continue;
        }
        for (unsigned x = 0; x < w; x++) {
            size_t i = base + x;
            DirectStore<P>::put(row, x, t.pixel[0][r[i]] | t.pixel[1][g[i]] | t.pixel[2][b[i]]);
        }
    }
}

static inline int clampTerm(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Dithering terms stay within about [-260, 515]: an error is the distance of
// a clamped value from a level below 256, so at most 255 either way, and a
// term is an 8-bit value plus 3e/8 of two errors and e - 2 * 3e/8 of a third,
// together at most about one error. The dithering tables cover [-512, 767]
// with the clamping to 0..255 built in, so that the chain from one pixel's
// term to the next is an addition and a table read.
enum { TermBias = 512, TermRange = 1280 };

namespace {
struct DitherTables {
    uint32_t pixel[3][TermRange];
    int16_t spread[3][TermRange];
    int16_t diagonal[3][TermRange];
    explicit DitherTables(const TrueColorTables &t)
    {
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < TermRange; i++) {
                int v = clampTerm(i - TermBias);
                pixel[c][i] = t.pixel[c][v];
                spread[c][i] = t.spread[c][v];
                diagonal[c][i] = t.diagonal[c][v];
            }
    }
};
} // namespace

// The same diffusion as the reference path, with the share for the right
// neighbour kept in a register and the next row of terms written once (the
// next image row plus its shares) instead of being loaded first and updated
// twice.
template <typename P>
static bool fastTrueColorDithered(const TrueColorTables &base, const Mapping &m,
                                  const RImage *image, XImage *ximage)
{
    DitherRows rows;
    DitherTables *t = (DitherTables *)malloc(sizeof(DitherTables));
    if (!t || !rows.allocate(image->width, 3)) {
        free(t);
        lumraSetError("out of memory");
        return false;
    }
    new (t) DitherTables(base);
    const uint32_t *pr = t->pixel[0] + TermBias, *pg = t->pixel[1] + TermBias,
                   *pb = t->pixel[2] + TermBias;
    const int16_t *tr = t->spread[0] + TermBias, *tg = t->spread[1] + TermBias,
                  *tb = t->spread[2] + TermBias;
    const int16_t *dr = t->diagonal[0] + TermBias, *dg = t->diagonal[1] + TermBias,
                  *db = t->diagonal[2] + TermBias;
    unsigned w = image->width, h = image->height;
    loadRow(image, m, 0, rows.cur, false);
    for (unsigned y = 0; y < h; y++) {
        unsigned char *row =
            (unsigned char *)ximage->data + size_t(y) * size_t(ximage->bytes_per_line);
        const int16_t *__restrict cr = rows.cur[0], *__restrict cg = rows.cur[1],
                                  *__restrict cb = rows.cur[2];
        int16_t *__restrict nr = rows.next[0], *__restrict ng = rows.next[1],
                            *__restrict nb = rows.next[2];
        bool last = y + 1 == h;
        size_t below = size_t(last ? y : y + 1) * w;
        const unsigned char *sr = image->data[0] + below, *sg = image->data[1] + below,
                            *sb = image->data[2] + below;
        int rightR = 0, rightG = 0, rightB = 0; // shares for pixel x from x - 1
        int diagR = 0, diagG = 0, diagB = 0;    // shares for next[x] from x - 1
        for (unsigned x = 0; x < w; x++) {
            int vr = cr[x] + rightR, vg = cg[x] + rightG, vb = cb[x] + rightB;
            rightR = tr[vr];
            rightG = tg[vg];
            rightB = tb[vb];
            nr[x] = int16_t(sr[x] + rightR + diagR);
            ng[x] = int16_t(sg[x] + rightG + diagG);
            nb[x] = int16_t(sb[x] + rightB + diagB);
            diagR = dr[vr];
            diagG = dg[vg];
            diagB = db[vb];
            DirectStore<P>::put(row, x, pr[vr] | pg[vg] | pb[vb]);
        }
        if (!last) {
            nr[w] = int16_t(sr[w - 1] + diagR);
            ng[w] = int16_t(sg[w - 1] + diagG);
            nb[w] = int16_t(sb[w - 1] + diagB);
        }
        rows.swap(3);
    }
    free(t);
    return true;
}

static int nativeByteOrder()
{
    const uint16_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    return first ? LSBFirst : MSBFirst;
}

// Whether pixels can be written straight into the buffer as P values.
static bool directLayout(const XImage *ximage)
{
    if (ximage->format != ZPixmap || !ximage->data)
        return false;
    switch (ximage->bits_per_pixel) {
    case 8:
        return true;
    case 16:
    case 32:
        return ximage->byte_order == nativeByteOrder();
    default:
        return false;
    }
}

template <typename P>
static bool fastTrueColor(const RContext *ctx, const Mapping &m, const RImage *image,
                          XImage *ximage)
{
    TrueColorTables *t = (TrueColorTables *)malloc(sizeof(TrueColorTables));
    if (!t) {
        lumraSetError("out of memory");
        return false;
    }
    new (t) TrueColorTables(ctx, m);
    bool ok = true;
    if (ctx->attributes->renderMode == RRenderDithered)
        ok = fastTrueColorDithered<P>(*t, m, image, ximage);
    else
        fastTrueColorBestMatch<P>(ctx, *t, image, ximage);
    free(t);
    return ok;
}

bool RFillXImage(RContext *ctx, RImage *image, XImage *ximage, bool reference)
{
    // clang-format off
    assert(ctx!=NULL);
    assert(image!=NULL);
    assert(ximage!=NULL);
    // clang-format on
    assert(ximage->width == int(image->width) && ximage->height == int(image->height));
    Mapping m;
    if (!setupMapping(ctx, m))
        return false;
    if (!reference && ctx->visualClass == TrueColor && directLayout(ximage)) {
        switch (ximage->bits_per_pixel) {
        case 8:
            return fastTrueColor<uint8_t>(ctx, m, image, ximage);
        case 16:
            return fastTrueColor<uint16_t>(ctx, m, image, ximage);
        default:
            return fastTrueColor<uint32_t>(ctx, m, image, ximage);
        }
    }
    if (ctx->attributes->renderMode == RRenderDithered)
        return referenceDithered(ctx, m, image, ximage);
    referenceBestMatch(ctx, m, image, ximage);
    return true;
}

// ---- X images and pixmaps ----

// An X image of the given size and depth with its own buffer; pad is the
// row padding in bits.
static XImage *createXImage(RContext *ctx, unsigned width, unsigned height, int depth, int pad)
{
    XImage *x = XCreateImage(ctx->display, ctx->visual, unsigned(depth), ZPixmap, 0, nullptr, width,
                             height, pad, 0);
    if (!x) {
        lumraSetError("error creating XImage");
        return nullptr;
    }
    // The fill stores every pixel, but rows may end in padding that it
    // leaves alone; zeroed pages cost no more than fresh ones.
    x->data = (char *)calloc(size_t(x->bytes_per_line) * height, 1);
    if (!x->data) {
        XDestroyImage(x);
        lumraSetError("out of memory trying to create XImage");
        return nullptr;
    }
    return x;
}

// ---- the shared-memory put ----

// Whether the connection is a local socket: only then is the server on this
// machine and a segment id names the same segment on both sides.
static bool localConnection(Display *dpy)
{
    struct sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (getsockname(ConnectionNumber(dpy), (struct sockaddr *)&address, &length) != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

static bool sharedPutWanted(RContext *ctx)
{
    if (ctx->sharedPut == 0) {
        const char *off = getenv("LUMRA_NO_SHM");
        bool usable = !(off && *off && strcmp(off, "0") != 0) && XShmQueryExtension(ctx->display) &&
                      localConnection(ctx->display);
        ctx->sharedPut = usable ? 1 : -1;
    }
    return ctx->sharedPut > 0;
}

namespace {
// What the attach probe caught: errors of other requests go on to the
// handler that was installed before.
struct AttachProbe {
    int (*previous)(Display *, XErrorEvent *);
    int majorOpcode;
    bool failed;
};
} // namespace

static AttachProbe attachProbe;

// The minor opcode of ShmAttach in the MIT-SHM protocol (X_ShmAttach of
// shmproto.h, which needs the server's protocol types).
enum { ShmAttachMinor = 1 };

static int attachErrorHandler(Display *dpy, XErrorEvent *event)
{
    if (event->request_code == attachProbe.majorOpcode && event->minor_code == ShmAttachMinor) {
        attachProbe.failed = true;
        return 0;
    }
    return attachProbe.previous ? attachProbe.previous(dpy, event) : 0;
}

// Attaches the segment on the server; false when the server refuses it
// (another machine's server, or one without access to the segment).
static bool attachSegment(Display *dpy, XShmSegmentInfo *info)
{
    int major = 0, event = 0, error = 0;
    if (!XQueryExtension(dpy, "MIT-SHM", &major, &event, &error))
        return false;
    // Errors of requests sent before belong to the handler in place.
    XSync(dpy, False);
    attachProbe.majorOpcode = major;
    attachProbe.failed = false;
    attachProbe.previous = XSetErrorHandler(attachErrorHandler);
    Status sent = XShmAttach(dpy, info);
    XSync(dpy, False);
    XSetErrorHandler(attachProbe.previous);
    attachProbe.previous = nullptr;
    return sent && !attachProbe.failed;
}

// Images smaller than this go through the connection: for them the round
// trip that a shared put needs before its segment is written again costs
// more than the copy into the connection saves.
enum { SharedPutMinimumBytes = 32 * 1024 };

// The largest segment a context keeps for reuse. Larger images go through
// the connection: a fresh segment for each put (its page faults on both
// sides, the attach round trip) is slower than the plain put.
enum { SharedSegmentMaximumBytes = 64 * 1024 * 1024 };

namespace {
// The one segment of a context, attached on the server, written by each
// shared put after the server has read the one before.
struct SharedSegment {
    XShmSegmentInfo info;
    size_t size;
};

// An X image whose buffer is either the context's segment or memory of its
// own.
struct PutImage {
    XImage *ximage = nullptr;
    bool shared = false;
};
} // namespace

static void detachSegment(RContext *ctx, SharedSegment *segment)
{
    if (!segment->size)
        return;
    XShmDetach(ctx->display, &segment->info);
    shmdt(segment->info.shmaddr);
    segment->size = 0;
}

void RReleaseSharedPut(RContext *ctx)
{
    SharedSegment *segment = (SharedSegment *)ctx->sharedSegment;
    if (!segment)
        return;
    detachSegment(ctx, segment);
    free(segment);
    ctx->sharedSegment = nullptr;
}

// The context's segment, made or grown to at least bytes; null when the
// server refuses it.
static SharedSegment *segmentFor(RContext *ctx, size_t bytes)
{
    SharedSegment *segment = (SharedSegment *)ctx->sharedSegment;
    if (segment && segment->size >= bytes)
        return segment;
    if (!segment) {
        segment = (SharedSegment *)calloc(1, sizeof(SharedSegment));
        if (!segment)
            return nullptr;
        ctx->sharedSegment = segment;
    }
    detachSegment(ctx, segment);
    // Room to grow a little without a new segment for every larger image.
    size_t size = (bytes + 0xffff) & ~size_t(0xffff);
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void *address = shmat(id, nullptr, 0);
    if (address == (void *)-1) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    segment->info.shmid = id;
    segment->info.shmaddr = (char *)address;
    segment->info.readOnly = True;
    bool attached = attachSegment(ctx->display, &segment->info);
    // Marked for removal once attached on both sides: the segment goes away
    // with its last user, also when the process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(address);
        return nullptr;
    }
    segment->size = size;
    return segment;
}

static void releasePutImage(PutImage &p)
{
    if (!p.ximage)
        return;
    if (p.shared) {
        // The buffer and the segment record belong to the context.
        p.ximage->data = nullptr;
        p.ximage->obdata = nullptr;
    }
    XDestroyImage(p.ximage);
    p.ximage = nullptr;
    p.shared = false;
}

static bool createSharedImage(RContext *ctx, unsigned width, unsigned height, int depth,
                              PutImage &p)
{
    XShmSegmentInfo probe = {};
    XImage *x = XShmCreateImage(ctx->display, ctx->visual, unsigned(depth), ZPixmap, nullptr,
                                &probe, width, height);
    if (!x)
        return false;
    size_t bytes = size_t(x->bytes_per_line) * height;
    if (bytes < SharedPutMinimumBytes || bytes > SharedSegmentMaximumBytes) {
        x->obdata = nullptr;
        XDestroyImage(x);
        return false;
    }
    SharedSegment *segment = segmentFor(ctx, bytes);
    if (!segment) {
        x->obdata = nullptr;
        XDestroyImage(x);
        // Refused once, refused for good: the server cannot reach our
        // segments.
        ctx->sharedPut = -1;
        return false;
    }
    x->obdata = (char *)&segment->info;
    x->data = segment->info.shmaddr;
    p.ximage = x;
    p.shared = true;
    return true;
}

// An image to fill and put, shared with a local server when that is faster.
static bool createPutImage(RContext *ctx, unsigned width, unsigned height, int depth, PutImage &p)
{
    // The protocol carries sizes in 16 bits.
    if (width > 65535 || height > 65535) {
        lumraSetError("error creating XImage");
        return false;
    }
    if (sharedPutWanted(ctx) && createSharedImage(ctx, width, height, depth, p))
        return true;
    p.ximage = createXImage(ctx, width, height, depth, depth == 1 ? BitmapPad(ctx->display) : 8);
    return p.ximage != nullptr;
}

// Puts the whole image on the drawable and releases it. A shared put waits
// for the round trip: then the server has read the segment and the next
// conversion may write it.
static void putAndRelease(RContext *ctx, Drawable drawable, GC gc, PutImage &p)
{
    XImage *x = p.ximage;
    if (p.shared) {
        XShmPutImage(ctx->display, drawable, gc, x, 0, 0, 0, 0, unsigned(x->width),
                     unsigned(x->height), False);
        XSync(ctx->display, False);
        ctx->sharedPuts++;
    } else {
        XPutImage(ctx->display, drawable, gc, x, 0, 0, 0, 0, unsigned(x->width),
                  unsigned(x->height));
    }
    releasePutImage(p);
}

bool RConvertImage(RContext *context, RImage *image, Pixmap *pixmap)
{
    // clang-format off
    assert(context!=NULL);
    assert(image!=NULL);
    assert(pixmap!=NULL);
    // clang-format on
    RErrorText[0] = 0;
    PutImage p;
    if (!createPutImage(context, image->width, image->height, context->depth, p)) {
        appendError(":could not convert RImage to XImage");
        return false;
    }
    if (!RFillXImage(context, image, p.ximage, false)) {
        releasePutImage(p);
        appendError(":could not convert RImage to XImage");
        return false;
    }
    *pixmap = XCreatePixmap(context->display, context->drawable, image->width, image->height,
                            unsigned(context->depth));
    putAndRelease(context, *pixmap, context->copyGC, p);
    return true;
}

// ---- masks ----

// Where the byte holding pixels 8k .. 8k + 7 of a bitmap unit lies: units
// are stored in the image's byte order, and the first pixel is the unit's
// low bit (LSBFirst) or its high bit (MSBFirst).
static inline size_t maskByteIndex(size_t k, unsigned unitBytes, bool swapped)
{
    return swapped ? (k - k % unitBytes) + (unitBytes - 1 - k % unitBytes) : k;
}

bool RFillXMask(RImage *image, XImage *ximage, int threshold, bool reference)
{
    // clang-format off
    assert(image!=NULL);
    assert(image->data[3]!=NULL);
    assert(ximage!=NULL);
    // clang-format on
    assert(ximage->width == int(image->width) && ximage->height == int(image->height));
    assert(ximage->depth == 1);
    const unsigned char *alpha = image->data[3];
    unsigned w = image->width, h = image->height;
    unsigned unitBytes = unsigned(ximage->bitmap_unit) / 8;
    bool msb = ximage->bitmap_bit_order == MSBFirst;
    bool swapped = unitBytes > 1 && ximage->bitmap_bit_order != ximage->byte_order;
    size_t rowBytes = (size_t(w) + 7) / 8;
    // Packed bytes are whole units of the row only when the row is padded to
    // a unit; otherwise, and on request, pixel by pixel.
    if (reference || ximage->bits_per_pixel != 1 || ximage->xoffset != 0 || unitBytes == 0 ||
        ximage->bytes_per_line % int(unitBytes) != 0 ||
        size_t(ximage->bytes_per_line) < (rowBytes + unitBytes - 1) / unitBytes * unitBytes) {
        size_t i = 0;
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++, i++)
                XPutPixel(ximage, int(x), int(y), alpha[i] > threshold ? 1 : 0);
        return true;
    }
    unsigned char reversed[256];
    for (unsigned v = 0; v < 256; v++) {
        unsigned r = 0;
        for (unsigned j = 0; j < 8; j++)
            r |= ((v >> j) & 1) << (7 - j);
        reversed[v] = (unsigned char)r;
    }
    for (unsigned y = 0; y < h; y++) {
        unsigned char *row =
            (unsigned char *)ximage->data + size_t(y) * size_t(ximage->bytes_per_line);
        const unsigned char *a = alpha + size_t(y) * w;
        size_t k = 0;
#ifdef __SSE2__
        // Sixteen pixels at a time: a > threshold where the saturating
        // difference is not zero; movemask gives pixel j as bit j.
        const __m128i limit = _mm_set1_epi8((char)(unsigned char)threshold);
        const __m128i zero = _mm_setzero_si128();
        if (threshold >= 0 && threshold <= 255)
            for (; k + 2 <= size_t(w) / 8; k += 2) {
                __m128i v = _mm_loadu_si128((const __m128i *)(a + k * 8));
                unsigned bits =
                    ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, limit), zero))) &
                    0xffffu;
                unsigned char lo = (unsigned char)bits, hi = (unsigned char)(bits >> 8);
                row[maskByteIndex(k, unitBytes, swapped)] = msb ? reversed[lo] : lo;
                row[maskByteIndex(k + 1, unitBytes, swapped)] = msb ? reversed[hi] : hi;
            }
#endif
        for (; k < rowBytes; k++) {
            unsigned n = w - unsigned(k * 8) < 8 ? w - unsigned(k * 8) : 8;
            unsigned bits = 0;
            for (unsigned j = 0; j < n; j++)
                bits |= unsigned(a[k * 8 + j] > threshold) << j;
            unsigned char *at = row + maskByteIndex(k, unitBytes, swapped);
            // The last byte keeps the bits beyond the row's end.
            unsigned keep = n == 8 ? 0 : (0xffu << n) & 0xffu;
            unsigned old = msb ? reversed[*at] : *at;
            unsigned v = (old & keep) | bits;
            *at = msb ? reversed[v] : (unsigned char)v;
        }
    }
    return true;
}

bool RConvertImageWithMask(RContext *context, RImage *image, Pixmap *pixmap, Pixmap *mask,
                           int threshold)
{
    // clang-format off
    assert(context!=NULL);
    assert(image!=NULL);
    assert(pixmap!=NULL);
    assert(mask!=NULL);
    // clang-format on
    if (!RConvertImage(context, image, pixmap))
        return false;
    *mask = None;
    if (!image->data[3])
        return true;
    PutImage p;
    if (!createPutImage(context, image->width, image->height, 1, p)) {
        appendError(":could not convert RImage mask to XImage");
        return false;
    }
    RFillXMask(image, p.ximage, threshold, false);
    Display *dpy = context->display;
    *mask = XCreatePixmap(dpy, context->drawable, image->width, image->height, 1);
    XGCValues gcv;
    gcv.foreground = context->blackPixel;
    gcv.background = context->whitePixel;
    gcv.graphics_exposures = False;
    GC gc = XCreateGC(dpy, *mask, GCForeground | GCBackground | GCGraphicsExposures, &gcv);
    putAndRelease(context, *mask, gc, p);
    XFreeGC(dpy, gc);
    return true;
}

// ---- single colours ----

bool RMatchXColor(RContext *context, const RColor *color, XColor *xcolor)
{
    // clang-format off
    assert(context!=NULL);
    assert(color!=NULL);
    assert(xcolor!=NULL);
    // clang-format on
    RErrorText[0] = 0;
    switch (context->visualClass) {
    case TrueColor:
    case PseudoColor:
    case StaticColor:
    case GrayScale:
    case StaticGray:
        break;
    default:
        lumraSetError("internal bug:unsupported visual:%i", context->visualClass);
        return false;
    }
    Mapping m;
    if (!setupMapping(context, m))
        return false;
    unsigned q[3] = {0, 0, 0};
    if (m.channels == 1) {
        q[0] = m.table[0][greyValue(color->red, color->green, color->blue)];
    } else {
        q[0] = m.table[0][color->red];
        q[1] = m.table[1][color->green];
        q[2] = m.table[2][color->blue];
    }
    if (context->visualClass == TrueColor) {
        xcolor->pixel = levelsToPixel(context, q);
        // Components on the 16-bit scale: the level brought back to 8 bits
        // (the level itself on 8-bit channels), shifted left by 8.
        unsigned short *component[3] = {&xcolor->red, &xcolor->green, &xcolor->blue};
        for (int c = 0; c < 3; c++)
            *component[c] = (unsigned short)((m.maximum[c] ? q[c] * 255 / m.maximum[c] : 0) << 8);
        xcolor->flags = DoRed | DoGreen | DoBlue;
        return true;
    }
    if (m.channels == 1) {
        *xcolor = context->colors[q[0]];
    } else {
        unsigned n = unsigned(context->attributes->colorsPerChannel);
        *xcolor = context->colors[(q[0] * n + q[1]) * n + q[2]];
    }
    return true;
}

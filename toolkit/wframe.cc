/* Frames: a relief around a group of widgets, with a title on, above or
 * below its top or bottom line. */
#include "toolkit/ostrelP.h"

#include <string.h>

namespace {

// Draws a relief with an optional title and keeps the settings that shape it. A new frame gets a
// view and an event handler; from then on the setters store a value and repaint at once, and the
// last Expose event of a series repaints too. Both ways lead to the same painting code, which
// works out the layout afresh from the view's size, the font height and the title position. The
// frame's memory is released when its DestroyNotify event arrives, so its pointer must not be used
// after that.
void paintFrame(KVFrame *frame)
{
    KVView *view = frame->view;
    if (!view->flags.realized)
        return;
    KVScreen *screen = view->screen;
    Display *display = screen->display;
    KVFont *font = KVScreenNormalFont(screen);
    int height = (int)view->size.height, width = (int)view->size.width;
    // Without a caption, a position or a font the frame counts as untitled, and the relief then
    // takes the whole height.
    bool titled = frame->caption && frame->flags.titlePosition != KVTPNoTitle && font;
    int fh = titled ? (int)KVFontHeight(font) : 0;

    // These values suit an untitled frame; each case below changes just what differs.
    int reliefY = 0, reliefHeight = height, titleY = 0;
    switch (titled ? (int)frame->flags.titlePosition : (int)KVTPNoTitle) {
    case KVTPAboveTop:
        reliefY = fh + 4;
        reliefHeight = height - fh - 4;
        titleY = 0;
        break;
    // The relief's top line runs behind the middle of the title. With height 80 and a font height
    // of 14, the relief starts at row 7 and is 73 high, while the title fills rows 0 to 13.
    case KVTPAtTop:
        reliefY = fh / 2;
        reliefHeight = height - fh / 2;
        titleY = 0;
        break;
    case KVTPBelowTop:
        titleY = 4;
        break;
    case KVTPAboveBottom:
        titleY = height - fh - 4;
        break;
    case KVTPAtBottom:
        reliefHeight = height - fh / 2;
        titleY = height - fh;
        break;
    // With the same numbers the relief is 62 high, rows 0 to 61, and the title starts at row 66,
    // which leaves a gap of 4.
    case KVTPBelowBottom:
        reliefHeight = height - fh - 4;
        titleY = height - fh;
        break;
    default:
        break;
    }

    XClearWindow(display, view->window);
    // In a frame lower than its title the height can be negative, such as 10 - 14 - 4 = -8, which
    // would turn into a huge number when cast to unsigned.
    if (reliefHeight > 0)
        KVDrawRelief(screen, view->window, 0, reliefY, (unsigned)width, (unsigned)reliefHeight,
                     frame->flags.relief);
    if (titled) {
        int length = (int)strlen(frame->caption);
        int titleWidth = KVWidthOfString(font, frame->caption, length);
        // Negative when the title is wider than the frame, so that it is cut off at both ends
        // alike.
        int titleX = (width - titleWidth) / 2;
        // Blanks out the relief's line behind the title, so it has to come after the relief and
        // before the text.
        if (titleWidth > 0)
            XFillRectangle(display, view->window, screen->gray->gc, titleX, titleY,
                           (unsigned)titleWidth, (unsigned)fh);
        KVDrawString(screen, view->window, screen->black->gc, font, titleX, titleY, frame->caption,
                     length);
    }
}

void handleEvents(XEvent *event, void *data)
{
    KVFrame *frame = (KVFrame *)data;
    if (event->type == Expose) {
        // The whole frame is repainted, so the earlier events of a series, with a count above 0,
        // can be passed over.
        if (event->xexpose.count == 0)
            paintFrame(frame);
    } else if (event->type == DestroyNotify) {
        free(frame->caption);
        free(frame);
    }
}

// Stops the program when the widget is of another class, before its fields are touched; otherwise
// it hands the pointer back for use in the same expression.
KVFrame *checkedFrame(KVFrame *frame)
{
    W_CHECK_CLASS(frame, KVC_Frame);
    return frame;
}

} // namespace

KVFrame *KVCreateFrame(KVWidget *parent)
{
    KVFrame *frame = (KVFrame *)wmalloc(sizeof(KVFrame));
    // Leaves the caption null, so the first KVSetFrameTitle has nothing to free.
    memset(frame, 0, sizeof(KVFrame));
    frame->widgetClass = KVC_Frame;
    frame->view = W_CreateView(W_VIEW(parent));
    if (!frame->view) {
        free(frame);
        return nullptr;
    }
    frame->view->self = frame;
    frame->flags.relief = KVRGroove;
    frame->flags.titlePosition = KVTPAtTop;
    W_ResizeView(frame->view, 40, 40);
    // ExposureMask brings the events that paint the frame, StructureNotifyMask the DestroyNotify
    // that frees it.
    KVCreateEventHandler(frame->view, ExposureMask | StructureNotifyMask, handleEvents, frame);
    return frame;
}

// Keeps its own copy of the title; null takes the title away.
void KVSetFrameTitle(KVFrame *frame, const char *title)
{
    checkedFrame(frame);
    free(frame->caption);
    frame->caption = title ? wstrdup(title) : nullptr;
    paintFrame(frame);
}

void KVSetFrameRelief(KVFrame *frame, int relief)
{
    // Checked while still signed, because the flags hold unsigned values and a negative number
    // would be lost in the cast.
    wassert(relief >= KVRFlat && relief <= KVRRidge);
    checkedFrame(frame)->flags.relief = (unsigned)relief;
    paintFrame(frame);
}

void KVSetFrameTitlePosition(KVFrame *frame, int position)
{
    wassert(position >= KVTPNoTitle && position <= KVTPBelowBottom);
    checkedFrame(frame)->flags.titlePosition = (unsigned)position;
    paintFrame(frame);
}

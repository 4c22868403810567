/* Labels: a text, an image or both, in a relief, aligned and wrapped, in a
 * colour and font of their own. */
#include "toolkit/ostrelP.h"

#include <string.h>

namespace {

// Setters call this at any time. Before realization it does nothing, as the stored state is drawn
// by the first Expose. A null colour or font is replaced only here, by black and the screen's
// normal font.
void paintLabel(KVLabel *label)
{
    KVView *view = label->view;
    if (!view->flags.realized)
        return;
    KVScreen *screen = view->screen;
    KVPaintTextAndImage(
        view, !label->flags.noWrap, label->textColor ? label->textColor : screen->black,
        label->font ? label->font : KVScreenNormalFont(screen), label->flags.relief, label->caption,
        label->flags.alignment, label->image, label->flags.imagePosition, nullptr, 0);
}

// Frees the caption copy and gives back the references that the setters and KVCreateLabel took.
void destroyLabel(KVLabel *label)
{
    free(label->caption);
    if (label->textColor)
        KVReleaseColor(label->textColor);
    if (label->font)
        KVReleaseFont(label->font);
    if (label->image)
        KVReleasePixmap(label->image);
    free(label);
}

void handleEvents(XEvent *event, void *data)
{
    KVLabel *label = (KVLabel *)data;
    if (event->type == Expose) {
        if (event->xexpose.count == 0)
            paintLabel(label);
    } else if (event->type == DestroyNotify) {
        // The label is gone after this, so nothing may use it once its view is destroyed.
        destroyLabel(label);
    }
}

// Stops on a widget of another class before its fields are touched, and returns the label so that
// the check can stand inside an expression.
KVLabel *checkedLabel(KVLabel *label)
{
    W_CHECK_CLASS(label, KVC_Label);
    return label;
}

} // namespace

KVLabel *KVCreateLabel(KVWidget *parent)
{
    KVLabel *label = (KVLabel *)wmalloc(sizeof(KVLabel));
    // Zero leaves caption, image and font null and noWrap off, so a new label wraps.
    memset(label, 0, sizeof(KVLabel));
    label->widgetClass = KVC_Label;
    label->view = W_CreateView(W_VIEW(parent));
    if (!label->view) {
        free(label);
        return nullptr;
    }
    label->view->self = label;
    // Retained like any colour set later, because destroyLabel releases whatever is there.
    label->textColor = KVRetainColor(label->view->screen->black);
    label->flags.relief = KVRFlat;
    label->flags.alignment = KVTALeft;
    label->flags.imagePosition = KVIPNoImage;
    W_ResizeView(label->view, 60, 14);
    KVCreateEventHandler(label->view, ExposureMask | StructureNotifyMask, handleEvents, label);
    return label;
}

void KVSetLabelText(KVLabel *label, const char *text)
{
    checkedLabel(label);
    free(label->caption);
    // The label keeps its own copy; null removes the text.
    label->caption = text ? wstrdup(text) : nullptr;
    paintLabel(label);
}

// The string belongs to the label and is valid until the next KVSetLabelText or the label's
// destruction.
const char *KVGetLabelText(KVLabel *label)
{
    return checkedLabel(label)->caption;
}

void KVSetLabelImage(KVLabel *label, KVPixmap *image)
{
    KVPixmap *old = checkedLabel(label)->image;
    // The new image is retained before the old one is released, so setting the same image again
    // cannot drop its last reference.
    label->image = KVRetainPixmap(image);
    if (old)
        KVReleasePixmap(old);
    paintLabel(label);
}

void KVSetLabelImagePosition(KVLabel *label, int position)
{
    wassert(position >= KVIPNoImage && position <= KVIPImageOverlaps);
    checkedLabel(label)->flags.imagePosition = (unsigned)position;
    paintLabel(label);
}

void KVSetLabelTextAlignment(KVLabel *label, int alignment)
{
    // Keeps the low two bits instead of asserting a range: 5 would be stored as 1.
    checkedLabel(label)->flags.alignment = (unsigned)alignment & 3;
    paintLabel(label);
}

void KVSetLabelRelief(KVLabel *label, int relief)
{
    wassert(relief >= KVRFlat && relief <= KVRRidge);
    checkedLabel(label)->flags.relief = (unsigned)relief;
    paintLabel(label);
}

void KVSetLabelFont(KVLabel *label, KVFont *font)
{
    KVFont *old = checkedLabel(label)->font;
    // Same order as for images: retain, then release. Null goes back to the normal font.
    label->font = font ? KVRetainFont(font) : nullptr;
    if (old)
        KVReleaseFont(old);
    paintLabel(label);
}

void KVSetLabelTextColor(KVLabel *label, KVColor *color)
{
    KVColor *old = checkedLabel(label)->textColor;
    label->textColor = color ? KVRetainColor(color) : nullptr;
    if (old)
        KVReleaseColor(old);
    paintLabel(label);
}

void KVSetLabelWraps(KVLabel *label, bool wraps)
{
    // Stored inverted, so that the zeroed flag means wrapping.
    checkedLabel(label)->flags.noWrap = wraps ? 0 : 1;
    paintLabel(label);
}

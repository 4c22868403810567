// Writes the toolkit's widget images file: an RGBA TIFF whose 24 x 24
// top-left corner is the widget image the screen loads (a raised round
// knob, shaded from the top left, transparent around it).
//
// Usage: mkwidgetimages output.tiff
#include <math.h>
#include <stdio.h>
#include <tiffio.h>

#include <vector>

namespace {

const int Width = 24;
const int Height = 24;

unsigned char clamp(double v)
{
    return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : lround(v));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s output.tiff\n", argv[0]);
        return 2;
    }

    std::vector<unsigned char> pixels((size_t)Width * Height * 4);
    const double cx = 11.5, cy = 11.5, radius = 10.5;
    for (int y = 0; y < Height; y++) {
        for (int x = 0; x < Width; x++) {
            double dx = x - cx, dy = y - cy;
            double d = sqrt(dx * dx + dy * dy);
            // coverage of the disc, smoothed over one pixel at the rim
            double alpha = radius + 0.5 - d;
            alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
            // light from the top left; a dark rim and a soft centre dimple
            double light = (-dx - dy) / (2 * radius);
            double shade = 174 + 70 * light;
            if (d > radius - 1.5)
                shade = light > 0 ? 235 : 82;
            if (d < 3.0)
                shade = 150 - 40 * light;
            unsigned char *p = &pixels[((size_t)y * Width + x) * 4];
            p[0] = clamp(shade);
            p[1] = clamp(shade - 4);
            p[2] = clamp(shade);
            p[3] = clamp(alpha * 255);
        }
    }

    TIFF *tif = TIFFOpen(argv[1], "w");
    if (!tif) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)Width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)Height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)Height);
    bool ok = true;
    for (int y = 0; y < Height && ok; y++)
        ok = TIFFWriteScanline(tif, &pixels[(size_t)y * Width * 4], (uint32_t)y, 0) >= 0;
    TIFFClose(tif);
    if (!ok) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

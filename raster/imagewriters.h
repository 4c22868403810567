/* Writers of small image files for the tests, benchmarks and fuzz corpus of
 * the image file readers: PNG, JPEG, TIFF and GIF through their libraries,
 * PPM and XPM as text. Header only; each returns false when writing fails. */
#ifndef LUMRA_IMAGEWRITERS_H
#define LUMRA_IMAGEWRITERS_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace imagewriters {

// Turns pixel buffers and byte strings into image files on disk, and reads files back whole. The
// PNG, JPEG, TIFF and GIF writers share one path: open the file, describe the image to the
// library, hand over the rows by offset into the caller's buffer, then close. Buffers must be as
// long as the dimensions imply, since rows are found by arithmetic alone. PPM takes two steps, as
// ppmText only builds the bytes and writeBytes stores them. No state is kept between calls.
inline bool writeBytes(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may reach the disk only here.
    return fclose(f) == 0 && ok;
}

// Reads in blocks of 4096 bytes until fread returns 0. A file that cannot be opened gives an empty
// string, the same as an empty file.
inline std::string readBytes(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// Describes one PNG for writePNG. The defaults give an 8-bit RGB picture of one pixel, which still
// needs its three bytes in pixels. The optional chunks are left out unless their field is set.
struct PngSpec {
    unsigned width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<unsigned char> pixels; // packed rows as libpng takes them
    // Written as PLTE when not empty; a picture of palette colour type cannot do without it.
    std::vector<png_color> palette;
    // May be shorter than the palette: PNG takes the entries past its end as opaque.
    std::vector<unsigned char> paletteAlpha; // tRNS for palettes
    bool greyTransparent = false;            // tRNS for grey: greyKey
    // Compared with raw samples, so it is on the scale of bitDepth: 0 to 15 for a 4-bit grey
    // picture.
    unsigned greyKey = 0;
    double gamma = 0; // 0: no gAMA chunk
    bool background = false;
    // Read only when background is set. Which members count depends on the colour type: index for
    // palettes, gray for grey, the three colours otherwise.
    png_color_16 backgroundColor{};
    bool interlaced = false;
};

inline bool writePNG(const std::string &path, const PngSpec &s)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(s.height); // made before the setjmp: it outlives a longjmp
    // libpng reports an error by jumping back to this point, which then frees its structures,
    // closes the file and returns false. png, info and f are set before the setjmp and not changed
    // until cleanup, so their values are still good after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The optional chunks must be set before png_write_info, which writes the header out. PLTE
    // goes first because tRNS for a palette refers to its entries.
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), (int)s.palette.size());
    if (!s.paletteAlpha.empty())
        png_set_tRNS(png, info, s.paletteAlpha.data(), (int)s.paletteAlpha.size(), NULL);
    if (s.greyTransparent) {
        // For grey, tRNS holds one sample value instead of a list of alphas, hence the null list
        // and the count of 0.
        png_color_16 key{};
        key.gray = (png_uint_16)s.greyKey;
        png_set_tRNS(png, info, NULL, 0, &key);
    }
    if (s.gamma > 0)
        png_set_gAMA(png, info, s.gamma);
    if (s.background) {
        png_color_16 bg = s.backgroundColor;
        png_set_bKGD(png, info, &bg);
    }
    png_write_info(png, info);
    if (s.bitDepth == 16)
        png_set_swap(png); // rows are given little-endian, as the host keeps them
    // libpng gives the packed length of a row, rounded up to whole bytes: 10 pixels of 1-bit grey
    // take 2 bytes, 5 pixels of 8-bit RGB take 15.
    size_t rowBytes = png_get_rowbytes(png, info);
    for (unsigned y = 0; y < s.height; y++)
        rows[y] = (png_bytep)s.pixels.data() + y * rowBytes;
    // Takes whole rows even for an interlaced picture; libpng makes the seven Adam7 passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

// An 8-bit RGB or RGBA PNG from interleaved samples.
inline bool writeSimplePNG(const std::string &path, unsigned width, unsigned height, bool alpha,
                           const std::vector<unsigned char> &samples)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    s.colorType = alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    s.pixels = samples;
    return writePNG(path, s);
}

// Compresses packed RGB, three bytes a pixel with no padding between rows. Quality is on libjpeg's
// scale, up to 100.
inline bool writeJPEG(const std::string &path, unsigned width, unsigned height,
                      const std::vector<unsigned char> &rgb, int quality = 95,
                      bool progressive = false)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    // The input format must be set before jpeg_set_defaults, which chooses the file's colour space
    // from it. Quality and progression come after, since the defaults would overwrite them.
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter. With width 5, row
    // 2 starts at byte 2 * 5 * 3 = 30.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = (JSAMPROW)rgb.data() + (size_t)c.next_scanline * width * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return fclose(f) == 0;
}

// A four-channel CMYK JPEG from interleaved ink amounts (0: no ink). With
// `adobe` the file carries the Adobe marker and stores the amounts inverted,
// as print software writes CMYK; without it they are stored as they are.
inline bool writeCMYKJPEG(const std::string &path, unsigned width, unsigned height,
                          const std::vector<unsigned char> &cmyk, bool adobe)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
    // Must follow jpeg_set_colorspace, which turns the marker on for CMYK; set earlier, a false
    // adobe would be lost.
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // A scratch row, as the caller's buffer is const and the samples may have to be inverted. With
    // the marker an ink amount of 40 is stored as 215, and no ink as 255.
    std::vector<unsigned char> row(width * 4);
    while (c.next_scanline < c.image_height) {
        const unsigned char *s = cmyk.data() + (size_t)c.next_scanline * width * 4;
        for (size_t i = 0; i < row.size(); i++)
            row[i] = adobe ? (unsigned char)(255 - s[i]) : s[i];
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return fclose(f) == 0;
}

// One page of a TIFF file, always 8 bits a sample. extraSample is read only when samples is 4, and
// must then be set.
struct TiffPage {
    unsigned width = 1, height = 1;
    int samples = 3;                   // 3: RGB, 4: RGB plus one extra sample
    int extraSample = -1;              // EXTRASAMPLE_* for the fourth sample
    std::vector<unsigned char> pixels; // interleaved, top row first
};

inline bool writeTIFF(const std::string &path, const std::vector<TiffPage> &pages)
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    bool ok = true;
    // Each page is a directory of its own. TIFFWriteDirectory finishes it and starts an empty one,
    // so the tags are set afresh for each page.
    for (const TiffPage &p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // The whole page is one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        if (p.samples == 4) {
            uint16_t extra = (uint16_t)p.extraSample;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        for (unsigned y = 0; y < p.height && ok; y++)
            ok = TIFFWriteScanline(tif, (void *)(p.pixels.data() + (size_t)y * p.width * p.samples),
                                   y, 0) == 1;
        // After a failed row no further row or directory is asked for, but the loop still ends at
        // TIFFClose, which releases the handle.
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// One frame, placed by writeGIF at the top left corner of the screen. Each byte of pixels is an
// index into the colour map in force.
struct GifFrame {
    unsigned width = 1, height = 1;
    bool interlaced = false;
    std::vector<GifColorType> localMap; // empty: the global one
    std::vector<unsigned char> pixels;  // indices, top row first
};

// Writes rows of interlaced frames in the order of the four passes.
inline bool writeGIF(const std::string &path, unsigned screenWidth, unsigned screenHeight,
                     const std::vector<GifColorType> &globalMap,
                     const std::vector<GifFrame> &frames)
{
    int error = 0;
    // The false lets giflib overwrite an existing file.
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    auto makeMap = [](const std::vector<GifColorType> &colors) -> ColorMapObject * {
        if (colors.empty())
            return NULL;
        // giflib accepts only map sizes that are powers of two, so the colours are padded with
        // black: 5 colours make a map of 8. An empty list gives NULL, which means no map.
        int size = 2;
        while (size < (int)colors.size())
            size *= 2;
        std::vector<GifColorType> padded(colors);
        padded.resize(size, GifColorType{0, 0, 0});
        return GifMakeMapObject(size, padded.data());
    };
    ColorMapObject *global = makeMap(globalMap);
    bool ok = EGifPutScreenDesc(gif, (int)screenWidth, (int)screenHeight, 8, 0, global) == GIF_OK;
    for (const GifFrame &fr : frames) {
        if (!ok)
            break;
        ColorMapObject *local = makeMap(fr.localMap);
        ok = EGifPutImageDesc(gif, 0, 0, (int)fr.width, (int)fr.height, fr.interlaced, local) ==
             GIF_OK;
        // giflib keeps its own copy of a map passed to it, so this one is freed here; the same
        // holds for the global map.
        GifFreeMapObject(local);
        std::vector<unsigned> order;
        if (fr.interlaced) {
            // giflib writes lines in the order given, even when the frame is marked interlaced, so
            // the order is made here. Ten rows go out as 0 8, then 4, then 2 6, then 1 3 5 7 9.
            static const unsigned start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; pass++)
                for (unsigned y = start[pass]; y < fr.height; y += step[pass])
                    order.push_back(y);
        } else {
            for (unsigned y = 0; y < fr.height; y++)
                order.push_back(y);
        }
        for (unsigned y : order) {
            if (!ok)
                break;
            ok = EGifPutLine(gif, (GifPixelType *)fr.pixels.data() + (size_t)y * fr.width,
                             (int)fr.width) == GIF_OK;
        }
    }
    GifFreeMapObject(global);
    // The file is closed whatever happened before, and an earlier failure still makes the result
    // false.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// A PPM (P6) or PGM (P5) file with the usual three header lines.
inline std::string ppmText(bool grey, unsigned width, unsigned height, unsigned maxValue,
                           const std::vector<unsigned char> &samples)
{
    std::string s = grey ? "P5\n" : "P6\n";
    s += std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxValue) +
         "\n";
    s.append((const char *)samples.data(), samples.size());
    return s;
}

} // namespace imagewriters

#endif

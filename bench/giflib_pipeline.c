/* giflib_pipeline: the yardstick of export_bench, the plain C way of making a
 * looping animated GIF from 24-bit BMP files with giflib:
 *
 *   giflib_pipeline OUT.gif FRAME.bmp...
 *
 * Each frame is read, split into red, green and blue planes, quantized to 256
 * colours (GifQuantizeBuffer, median cut), and its lines encoded (EGifPutLine)
 * with its own colour table; a NETSCAPE2.0 extension makes it loop. It is a
 * program of its own, so that it is timed, and its memory measured, as a whole
 * process, exactly like zvtool encode-gif. */
#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t Get32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Reads a 24-bit uncompressed bottom-up BMP into planes of w * h bytes, top
 * row first. Returns 0 on failure. */
static int ReadFrame(const char* path, int* width, int* height, GifByteType** red, GifByteType** green,
                     GifByteType** blue, unsigned char** row) {
    unsigned char head[54];
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    if (fread(head, 1, sizeof head, file) != sizeof head || head[0] != 'B' || head[1] != 'M' ||
        head[28] != 24 || Get32(head + 30) != 0) {
        fclose(file);
        return 0;
    }
    const uint32_t offset = Get32(head + 10);
    const int w = (int)Get32(head + 18), h = (int)Get32(head + 22);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || fseek(file, (long)offset, SEEK_SET) != 0) {
        fclose(file);
        return 0;
    }
    if (w != *width || h != *height) {
        const size_t n = (size_t)w * (size_t)h;
        *red = realloc(*red, n);
        *green = realloc(*green, n);
        *blue = realloc(*blue, n);
        *row = realloc(*row, (size_t)w * 3 + 4);
        *width = w;
        *height = h;
    }
    const size_t rowSize = ((size_t)w * 24 + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        if (fread(*row, 1, rowSize, file) != rowSize) {
            fclose(file);
            return 0;
        }
        const unsigned char* p = *row;
        const size_t at = (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x, p += 3) {
            (*blue)[at + x] = p[0];
            (*green)[at + x] = p[1];
            (*red)[at + x] = p[2];
        }
    }
    fclose(file);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: giflib_pipeline OUT.gif FRAME.bmp...\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(argv[1], 0, &error);
    if (!gif) {
        fprintf(stderr, "giflib_pipeline: cannot create %s\n", argv[1]);
        return 1;
    }
    EGifSetGifVersion(gif, 1);
    GifByteType *red = NULL, *green = NULL, *blue = NULL, *indices = NULL;
    unsigned char* row = NULL;
    int width = 0, height = 0, ok = 1;
    for (int i = 2; ok && i < argc; ++i) {
        const int oldWidth = width, oldHeight = height;
        if (!ReadFrame(argv[i], &width, &height, &red, &green, &blue, &row)) {
            fprintf(stderr, "giflib_pipeline: cannot read %s\n", argv[i]);
            ok = 0;
            break;
        }
        if (width != oldWidth || height != oldHeight) indices = realloc(indices, (size_t)width * height);
        int mapSize = 256;
        GifColorType colours[256];
        memset(colours, 0, sizeof colours);
        ok = GifQuantizeBuffer((unsigned)width, (unsigned)height, &mapSize, red, green, blue, indices,
                               colours) == GIF_OK;
        ColorMapObject* map = GifMakeMapObject(256, colours);
        if (ok && i == 2) ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, 0, map) == GIF_OK;
        for (int y = 0; ok && y < height; ++y)
            ok = EGifPutLine(gif, indices + (size_t)y * width, width) == GIF_OK;
        GifFreeMapObject(map);
    }
    GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof netscape, netscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    free(red);
    free(green);
    free(blue);
    free(indices);
    free(row);
    return ok ? 0 : 1;
}

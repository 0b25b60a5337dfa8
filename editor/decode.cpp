// Decoding of the embedded front-panel JPEG into a Cairo RGB24 image.
#include <climits>
#include <cstdint>
#include <cstring>

#include "editor/gui.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace zlgui {

cairo_surface_t* decodePanel(const unsigned char* data, size_t size) {
    // stbi takes an int length, so larger inputs are refused rather than truncated.
    if (!data || size == 0 || size > INT_MAX) return nullptr;
    int w = 0, h = 0, comps = 0;
    // Three requested channels give packed RGB, w * 3 bytes a row, whatever the JPEG holds.
    unsigned char* rgb = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comps, 3);
    if (!rgb) return nullptr;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        stbi_image_free(rgb);
        return nullptr;
    }
    // Cairo needs a flush before its pixel data is written directly, and mark_dirty after.
    cairo_surface_flush(img);
    unsigned char* dst = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = rgb + static_cast<size_t>(y) * w * 3;
        // Destination rows advance by Cairo's stride, which can exceed 4 * w.
        unsigned char* row = dst + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            // RGB24 keeps each pixel as a native-endian 32-bit word with red in bits 16 to 23, so
            // the word is built and copied whole: (255, 128, 0) becomes 0xFFFF8000.
            const uint32_t px = 0xFF000000u | uint32_t(src[3 * x]) << 16 |
                                uint32_t(src[3 * x + 1]) << 8 | uint32_t(src[3 * x + 2]);
            std::memcpy(row + 4 * x, &px, 4);
        }
    }
    cairo_surface_mark_dirty(img);
    stbi_image_free(rgb);
    return img;
}

} // namespace zlgui

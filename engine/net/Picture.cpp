#include "engine/net/Picture.h"

// Downloads are untrusted, so they are decoded by libpng and libjpeg-turbo, which are made for
// hostile input and fuzzed upstream; only the two formats banners use, and a bound on the size
// they may unpack to.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <csetjmp>
#include <climits>
#include <cstring>
#include <string>

namespace engine {
namespace {
// A 4 MiB download must not turn into gigabytes of pixels.
constexpr long long kMaxPixels = 4096LL * 4096LL;
constexpr int kMaxSide = 8192;
// A progressive JPEG may hold any number of scans, each a pass over the whole picture.
constexpr int kMaxJpegScans = 100;

bool FitsLimits(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// The header's size against what the use needs; the reason names both.
bool FitsUse(long long w, long long h, PictureBounds b, std::string& why) {
    if (w <= b.maxWidth && h <= b.maxHeight) return true;
    why = "picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than " +
          std::to_string(b.maxWidth) + "x" + std::to_string(b.maxHeight) + ", the most its use needs; not decoded";
    return false;
}

Picture DecodePng(std::string_view bytes, const char*& why, PictureBounds bounds, std::string& useWhy) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        why = "picture data is damaged";
        return {};
    }
    if (!FitsLimits(image.width, image.height)) {
        png_image_free(&image);
        why = "picture dimensions out of range";
        return {};
    }
    if (!FitsUse(image.width, image.height, bounds, useWhy)) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    Picture img;
    img.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, img.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        why = "picture data is damaged";
        return {};
    }
    img.width = int(image.width);
    img.height = int(image.height);
    return img;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}
void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) JpegFail(cinfo);
}

// No C++ object may begin between the setjmp and a jump back to it, so everything the decode
// needs lives in the caller's frame.
bool DecodeJpegInto(std::string_view bytes, Picture& img, const char*& why, jpeg_decompress_struct& cinfo,
                    JpegError& err, jpeg_progress_mgr& progress, PictureBounds bounds, std::string& useWhy) {
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    err.base.output_message = JpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (!why) why = "picture data is damaged";
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!FitsLimits(cinfo.image_width, cinfo.image_height)) {
        why = "picture dimensions out of range";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!FitsUse(cinfo.image_width, cinfo.image_height, bounds, useWhy)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    img.width = int(cinfo.output_width);
    img.height = int(cinfo.output_height);
    img.rgba.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            img.rgba.data() + static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(img.width) * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

Picture DecodeImage(std::string_view bytes, std::string* why, PictureBounds bounds) {
    // Set before the JPEG decoder's setjmp, so no object begins between it and a jump back.
    std::string useWhy;
    auto fail = [why, &useWhy](const char* reason) {
        if (why) *why = useWhy.empty() ? std::string(reason ? reason : "picture data is damaged") : useWhy;
        return Picture{};
    };
    if (bytes.empty()) return fail("empty body");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("too large to decode");
    const char* reason = nullptr;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        Picture img = DecodePng(bytes, reason, bounds, useWhy);
        return img.empty() ? fail(reason) : img;
    }
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3) == 0) {
        Picture img;
        jpeg_decompress_struct cinfo;
        JpegError err;
        jpeg_progress_mgr progress{};
        std::memset(&cinfo, 0, sizeof cinfo);
        if (!DecodeJpegInto(bytes, img, reason, cinfo, err, progress, bounds, useWhy)) return fail(reason);
        return img;
    }
    return fail("not a PNG or JPEG picture");
}

}  // namespace engine

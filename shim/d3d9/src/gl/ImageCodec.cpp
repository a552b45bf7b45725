#include "ImageCodec.h"
#include "GLCommon.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "win32/PngChunks.h"

namespace d3d9gl {

namespace {

// Larger images are refused before any allocation: a corrupt header must not
// ask for gigabytes. A side may reach 16,384 (a long strip), but the picture
// as a whole stays within 2^26 pixels, 256 MB of BGRA: a square of 16,384 on
// each side would be 1 GB for one file. PNG headers go through the one rule
// both PNG readers keep (PngChunks::pictureFits).
constexpr UINT kMaxDimension = PngChunks::kMaxSide;
constexpr std::uint64_t kMaxPixels = PngChunks::kMaxPixels;

bool dimensionsOk(UINT width, UINT height)
{
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
           std::uint64_t(width) * height <= kMaxPixels;
}

// How many bytes of BGRA pixels one byte of a file can hold at most (for PNG,
// PngChunks::kPixelBytesPerByte). Huffman-coded JPEG spends at least one bit
// on every 8 x 8 block, 512 pixels a byte of coded data; arithmetic coding
// can spend less, and is given 64 times that. A header that claims more
// pixels than its file could hold is corrupt or hostile: it is refused before
// any allocation instead of filling a gigabyte with nothing.
constexpr std::uint64_t kJpegBytesPerByte = 512 * 4;
constexpr std::uint64_t kArithmeticJpegBytesPerByte = kJpegBytesPerByte * 64;
// What the JPEG decoder may hold beside the pixels it hands back.
constexpr long kMaxJpegWorkBytes = 256L << 20;
// Every scan of a progressive or multi-scan picture is a pass over all of
// its blocks, whatever data the scan holds: a file of empty scans made the
// decoder walk a large picture once per twelve bytes. Encoders write ten or
// so (eighteen for four components); past this the file is refused.
constexpr int kMaxJpegScans = 64;

bool fitsInFile(UINT width, UINT height, std::size_t size, std::uint64_t bytesPerByte)
{
    return std::uint64_t(width) * height * 4 <= std::uint64_t(size) * bytesPerByte;
}

std::uint32_t readLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint32_t readBE32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void fillInfo(D3DXIMAGE_INFO* info, UINT width, UINT height, UINT mips, D3DFORMAT format,
              D3DXIMAGE_FILEFORMAT fileFormat)
{
    info->Width = width;
    info->Height = height;
    info->Depth = 1;
    info->MipLevels = mips;
    info->Format = format;
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = fileFormat;
}

// ---- PNG ----

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPNG(const std::uint8_t* data, std::size_t size)
{
    return size >= 24 && std::memcmp(data, kPngSignature, 8) == 0 && std::memcmp(data + 12, "IHDR", 4) == 0;
}

bool probePNG(const std::uint8_t* data, std::size_t size, D3DXIMAGE_INFO* info)
{
    UINT width = readBE32(data + 16);
    UINT height = readBE32(data + 20);
    if (!PngChunks::pictureFits(width, height, size))
        return false;
    fillInfo(info, width, height, 1, D3DFMT_A8R8G8B8, D3DXIFF_PNG);
    return true;
}

bool decodePNG(const std::uint8_t* data, std::size_t size, DecodedImage* out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!PngChunks::lengthsFit(data, size) || !png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (!PngChunks::pictureFits(image.width, image.height, size)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    out->level0.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->level0.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    fillInfo(&out->info, image.width, image.height, 1, D3DFMT_A8R8G8B8, D3DXIFF_PNG);
    return true;
}

// ---- JPEG ----

bool isJPEG(const std::uint8_t* data, std::size_t size)
{
    return size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// Warnings are quiet, except the two that say the data ran out before the
// picture was filled: libjpeg would go on with made-up zeros, so a file of
// headers and no data was decoded whole (a picture's worth of work and
// memory for nothing). Such a picture is refused.
void jpegRefuseMissingData(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF))
        jpegErrorExit(info);
}

struct JpegProgress {
    jpeg_progress_mgr base;
};

// Called by libjpeg as it reads each row of blocks: a scan past the bound
// ends the decode there.
void jpegCountScans(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        jpegErrorExit(info);
}

// What the file's markers say of its scans: how many there are and how many
// bytes of coded data they hold together (markers and table segments not
// counted). Walked before libjpeg reads the file.
struct JpegScans {
    int count = 0;
    std::size_t codedBytes = 0;
};

JpegScans walkJpegScans(const std::uint8_t* data, std::size_t size)
{
    JpegScans scans;
    std::size_t i = 2;  // after SOI
    while (i + 1 < size) {
        if (data[i] != 0xFF) {
            // Stray bytes between segments: libjpeg skips to the next marker.
            ++i;
            continue;
        }
        const std::uint8_t marker = data[i + 1];
        if (marker == 0xFF) {
            ++i;  // fill byte
            continue;
        }
        i += 2;
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8))
            continue;  // markers without a length
        if (i + 1 >= size)
            break;
        const std::size_t length = (std::size_t(data[i]) << 8) | data[i + 1];
        if (length < 2)
            break;
        i += length;
        if (marker != 0xDA)
            continue;
        ++scans.count;
        // The coded data runs to the next marker that is not a stuffed zero
        // or a restart.
        const std::size_t start = i;
        while (i + 1 < size &&
               !(data[i] == 0xFF && data[i + 1] != 0x00 && !(data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7)))
            ++i;
        if (i + 1 >= size)
            i = size;
        if (i > start)
            scans.codedBytes += i - start;
    }
    return scans;
}

// Only plain C objects live between setjmp and a possible longjmp here; the
// caller owns the output vector.
bool runJpegDecode(const std::uint8_t* data, std::size_t size, bool headerOnly, UINT* width, UINT* height,
                   std::vector<std::uint8_t>* pixels)
{
    // The pixels a file may claim are those its coded data can hold: a file
    // padded with tables or comments, or made of headers alone, holds none.
    // The probe and the decoder read the same walk, so both refuse the same
    // files.
    const JpegScans scans = walkJpegScans(data, size);
    if (scans.count > kMaxJpegScans)
        return false;
    jpeg_decompress_struct cinfo;
    JpegError error;
    JpegProgress progress;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegRefuseMissingData;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.base.progress_monitor = jpegCountScans;
    cinfo.progress = &progress.base;
    // A progressive or multi-scan picture keeps every coefficient of the
    // whole image (2 bytes a sample): at the largest size that is 1.5 GB
    // beside the pixels. Past this the decoder stops (it has no backing
    // store to fall back on) instead of allocating it.
    cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    *width = cinfo.image_width;
    *height = cinfo.image_height;
    // A byte a scan is allowed beside the coded data: an arithmetic coder
    // may drop a scan's trailing zero bytes, all of them in a tiny picture.
    const std::uint64_t rate = cinfo.arith_code ? kArithmeticJpegBytesPerByte : kJpegBytesPerByte;
    if (!dimensionsOk(*width, *height) || !fitsInFile(*width, *height, scans.codedBytes + scans.count, rate)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (headerOnly) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    pixels->assign(std::size_t(cinfo.output_width) * cinfo.output_height * 4, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels->data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // BGRA from libjpeg leaves alpha at 0xFF already; nothing more to fix.
    return true;
}

// ---- DDS ----

constexpr std::size_t kDdsHeaderSize = 128;  // magic + 124-byte header
constexpr std::uint32_t kDdpfFourCC = 0x4;
constexpr std::uint32_t kDdpfRGB = 0x40;
constexpr std::uint32_t kDdpfAlphaPixels = 0x1;

bool isDDS(const std::uint8_t* data, std::size_t size)
{
    return size >= kDdsHeaderSize && std::memcmp(data, "DDS ", 4) == 0 && readLE32(data + 4) == 124;
}

struct DdsLayout {
    UINT width, height, mips;
    D3DFORMAT format;
    // For uncompressed 32-bit data: channel masks.
    std::uint32_t masks[4];
    bool hasAlpha;
};

bool parseDDS(const std::uint8_t* data, std::size_t size, DdsLayout* layout)
{
    layout->height = readLE32(data + 12);
    layout->width = readLE32(data + 16);
    layout->mips = readLE32(data + 28);
    if (layout->mips == 0)
        layout->mips = 1;
    if (!dimensionsOk(layout->width, layout->height))
        return false;
    std::uint32_t pfFlags = readLE32(data + 80);
    if (pfFlags & kDdpfFourCC) {
        std::uint32_t fourCC = readLE32(data + 84);
        if (fourCC != D3DFMT_DXT1 && fourCC != D3DFMT_DXT3 && fourCC != D3DFMT_DXT5)
            return false;
        layout->format = static_cast<D3DFORMAT>(fourCC);
        return true;
    }
    if ((pfFlags & kDdpfRGB) && readLE32(data + 88) == 32) {
        layout->format = D3DFMT_A8R8G8B8;
        for (int i = 0; i < 4; ++i)
            layout->masks[i] = readLE32(data + 92 + 4 * i);
        layout->hasAlpha = (pfFlags & kDdpfAlphaPixels) != 0 && layout->masks[3] != 0;
        return true;
    }
    return false;
}

int maskShift(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::uint8_t extract(std::uint32_t pixel, std::uint32_t mask)
{
    if (!mask)
        return 0;
    std::uint32_t value = (pixel & mask) >> maskShift(mask);
    std::uint32_t max = mask >> maskShift(mask);
    return static_cast<std::uint8_t>(max == 255 ? value : value * 255 / max);
}

bool decodeDDS(const std::uint8_t* data, std::size_t size, DecodedImage* out)
{
    DdsLayout layout{};
    if (!parseDDS(data, size, &layout))
        return false;
    std::size_t bytes = std::size_t(rowPitch(layout.format, layout.width)) * rowCount(layout.format, layout.height);
    if (size - kDdsHeaderSize < bytes)
        return false;
    const std::uint8_t* src = data + kDdsHeaderSize;
    if (isBlockFormat(layout.format)) {
        out->level0.assign(src, src + bytes);
    } else {
        out->level0.resize(bytes);
        for (std::size_t i = 0; i < bytes; i += 4) {
            std::uint32_t pixel = readLE32(src + i);
            out->level0[i] = extract(pixel, layout.masks[2]);
            out->level0[i + 1] = extract(pixel, layout.masks[1]);
            out->level0[i + 2] = extract(pixel, layout.masks[0]);
            out->level0[i + 3] = layout.hasAlpha ? extract(pixel, layout.masks[3]) : 0xFF;
        }
    }
    fillInfo(&out->info, layout.width, layout.height, layout.mips, layout.format, D3DXIFF_DDS);
    return true;
}

}  // namespace

bool probeImage(const std::uint8_t* data, std::size_t size, D3DXIMAGE_INFO* info)
{
    if (!data || !info)
        return false;
    if (isPNG(data, size))
        return probePNG(data, size, info);
    if (isJPEG(data, size)) {
        UINT width = 0, height = 0;
        if (!runJpegDecode(data, size, true, &width, &height, nullptr))
            return false;
        fillInfo(info, width, height, 1, D3DFMT_A8R8G8B8, D3DXIFF_JPG);
        return true;
    }
    if (isDDS(data, size)) {
        DdsLayout layout{};
        if (!parseDDS(data, size, &layout))
            return false;
        fillInfo(info, layout.width, layout.height, layout.mips, layout.format, D3DXIFF_DDS);
        return true;
    }
    return false;
}

bool decodeImage(const std::uint8_t* data, std::size_t size, DecodedImage* image)
{
    if (!data || !image)
        return false;
    if (isPNG(data, size))
        return decodePNG(data, size, image);
    if (isJPEG(data, size)) {
        UINT width = 0, height = 0;
        if (!runJpegDecode(data, size, false, &width, &height, &image->level0))
            return false;
        fillInfo(&image->info, width, height, 1, D3DFMT_A8R8G8B8, D3DXIFF_JPG);
        return true;
    }
    if (isDDS(data, size))
        return decodeDDS(data, size, image);
    return false;
}

bool encodePNG(UINT width, UINT height, const std::uint8_t* bgra, std::vector<std::uint8_t>* out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgra, 0, nullptr) || size == 0)
        return false;
    out->resize(size);
    if (!png_image_write_to_memory(&image, out->data(), &size, 0, bgra, 0, nullptr))
        return false;
    out->resize(size);
    return true;
}

namespace {

bool runJpegEncode(UINT width, UINT height, const std::uint8_t* rgb, int quality, std::vector<std::uint8_t>* out)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out->assign(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

}  // namespace

bool encodeJPEG(UINT width, UINT height, const std::uint8_t* bgra, int quality, std::vector<std::uint8_t>* out)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i) {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }
    return runJpegEncode(width, height, rgb.data(), quality, out);
}

}  // namespace d3d9gl

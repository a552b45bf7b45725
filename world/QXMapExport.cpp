/*
 * Creates empty maps and saves a map together with a scaled-down picture of it. saveMap writes the
 * map data first, then checks the minimap's target, picks its size, and paints each cell's ground
 * and occlusion pictures into one RGB buffer. That buffer is encoded as PNG in memory and handed
 * to the same file writer as the map data. QXMapPictures supplies the pictures with only the
 * pixels this scale needs, so its sampling and that of drawPicture must stay in step.
 */
#include "world/QXMapExport.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/QXAssets.h"
#include "core/QXByteArray.h"
#include "core/QXFileWriter.h"
#include "core/QXUtils.h"
#include "platform/win32/QXPlatform.h"
#include "platform/win32/Win32Platform.h"
#include "win32/Io.h"
#include "world/QXMap.h"
#include "world/QXMapPictures.h"
#include "world/QXTileUrl.h"

namespace {

constexpr int kCellWidth = 48;
constexpr int kCellHeight = 32;

bool report(const std::string& error)
{
    std::printf("IO_ERROR: %s\n", error.c_str());
    return false;
}

// libpng calls this with each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushPng(png_structp) {}

// Encodes into memory, so that the file is written whole by the one writer.
bool encodeRgbPng(int width, int height, const std::vector<unsigned char>& rgb, std::vector<unsigned char>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // A libpng error jumps back to this setjmp with a nonzero value, which leads to the else
    // branch, so the structs are still destroyed below.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, appendPng, flushPng);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, &rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3]);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

// A base with a leading slash is taken relative to the assets folder; other bases pass through
// unchanged.
std::string basePath(const std::string& base)
{
    if (!base.empty() && base[0] == '/')
        return QXAssets::ASSETS_URL + base;
    return base;
}

// Draws one picture into the minimap at (left, top), scaled by (sx, sy).
void drawPicture(std::vector<unsigned char>& target, int width, int height, const QXMapPictures::Sampled& pic, int left,
                 int top, float sx, float sy, bool additive)
{
    const int pw = pic.width;
    const int ph = pic.height;
    if (pw <= 0 || ph <= 0)
        return;
    // QXMapPictures uses the same drawnSize to choose which pixels to keep, so another rounding
    // here could ask for pixels that were dropped.
    const int dw = QXMapPictures::drawnSize(pw, sx);
    const int dh = QXMapPictures::drawnSize(ph, sy);
    if (dw <= 0 || dh <= 0)
        return;
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, pw - 1);
        y = std::clamp(y, 0, ph - 1);
        return static_cast<float>(pic.pixel(x, y)[c]);
    };
    for (int y = 0; y < dh; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= height)
            continue;
        // Nearest source row, rounded down: with ph 64 and dh 10, y 3 reads row 19. positionsRead
        // marks rows by the same formula, and the 64-bit product cannot overflow.
        const int srcY = static_cast<int>(static_cast<int64_t>(y) * ph / dh);
        for (int x = 0; x < dw; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= width)
                continue;
            const int srcX = static_cast<int>(static_cast<int64_t>(x) * pw / dw);
            const float a = at(srcX, srcY, 3) / 255.0f;
            unsigned char* out = &target[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(tx)) *
                                         3];
            for (int c = 0; c < 3; ++c) {
                // The centre weighs 0.2 and its eight neighbours 0.1 each, 1.0 in all, so an even
                // area keeps its brightness. At the edges, at() repeats the border pixel. Only
                // colours are blurred; alpha comes from the centre alone.
                float blurred = at(srcX, srcY, c) * 0.2f;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx != 0 || dy != 0)
                            blurred += at(srcX + dx, srcY + dy, c) * 0.1f;
                    }
                }
                // Additive pictures ignore alpha and saturate: 200 plus 100 is stored as 255.
                // Others blend: with a at 0.5, 100 under 200 gives 150.
                const float value = additive ? out[c] + blurred : out[c] * (1.0f - a) + blurred * a;
                out[c] = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, value)));
            }
        }
    }
}

}  // namespace

QXMap* QXMapExport::createMap(int columns, int rows)
{
    if (columns < 0 || rows < 0)
        return nullptr;
    auto* map = QXMap::createObj();
    if (!map)
        return nullptr;
    // The grid is sized in map units, so 100 columns by 50 rows ask for 4800 x 1600. On refusal
    // the new map is still owned here and has to be deleted.
    if (!map->initWithEmpty(static_cast<float>(columns) * kCellWidth, static_cast<float>(rows) * kCellHeight,
                            kCellWidth, kCellHeight)) {
        delete map;
        return nullptr;
    }
    map->bgWidth = 0;
    map->bgHeight = 0;
    map->tileWidth = 0;
    map->tileHeight = 0;
    // No tile size, so no tile pictures across or down.
    map->tileCol = 0;
    map->tileRow = 0;
    return map;
}

bool QXMapExport::minimapSize(unsigned int w, unsigned int h, int& width, int& height)
{
    if (w == 0 || h == 0)
        return false;
    const float t = static_cast<float>(w) / static_cast<float>(h);
    // 1.5 is the ratio of 600 to 400, so the side that reaches its limit first is fixed and the
    // other follows from t. A 9600 x 3200 map gets width max(600, 300) = 600 and height 200; at
    // 28800 x 9600 the width is 900 and the height 300.
    if (t >= 1.5f) {
        width = static_cast<int>(std::max(std::min(w, 600u), std::min(w / 32u, 900u)));
        height = static_cast<int>(static_cast<float>(width) / t);
    } else {
        height = static_cast<int>(std::max(std::min(h, 400u), std::min(h / 32u, 600u)));
        width = static_cast<int>(static_cast<float>(height) * t);
    }
    // A very thin map can round down to nothing: 10000 x 10 gives width 600 but height 0, and is
    // refused.
    return width > 0 && height > 0;
}

bool QXMapExport::saveMap(const char* mapPath, QXMap* map, const char* minimapPath)
{
    if (!map || !map->getAStar())
        return false;
    QXAStar& grid = *map->getAStar();
    bool ok = true;
    if (mapPath) {
        QXByteArray bytes;
        std::string error;
        // A failed map write is remembered in ok but does not stop the minimap. The array starts
        // empty, so its position after writing is the length of the data.
        ok = map->writeByteArray(bytes);
        if (ok && !QXFileWriter::replace(Win32Shim_NativePath(mapPath), bytes.data(), bytes.getPosition(), error))
            ok = report(error);
    }
    if (!minimapPath)
        return ok;
    const std::string path = minimapPath;
    const std::string folder = QXUtils::trimFilename(path);
    // The result is not checked because the folder may already exist; if it is still missing, the
    // access test below reports it.
    if (!folder.empty())
        ::mkdir(Win32Shim_NativePath(folder.c_str()).c_str(), 0755);
    // Checked before any work: a minimap that cannot be written stops the
    // save here, before a single progress line.
    const std::string native = Win32Shim_NativePath(path.c_str());
    struct stat target {};
    if (::stat(native.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        return report("cannot write " + native + ": " + std::strerror(EISDIR));
    const std::string nativeFolder = folder.empty() ? "." : Win32Shim_NativePath(folder.c_str());
    if (::access(nativeFolder.c_str(), W_OK) != 0)
        return report("cannot write " + native + ": " + std::strerror(errno));
    int width = 0;
    int height = 0;
    // A map without size has no picture to scale to.
    if (!minimapSize(map->getMapWidth(), map->getMapHeight(), width, height))
        return false;
    const float sx = static_cast<float>(width) / static_cast<float>(map->getMapWidth());
    const float sy = static_cast<float>(height) / static_cast<float>(map->getMapHeight());
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    QXMapPictures pictures(sx, sy, width, height);
    bool additive = false;
    // The returned pointer may die at the next get, which can evict or replace the picture, so
    // each one is drawn before another is fetched. additive is set by the same call, and a url
    // keeps the flag of its first use.
    auto picture = [&](const std::string& base, int file, int id, bool standing, bool flag) {
        return pictures.get(QXTileUrl::url(basePath(base), file, id, 0, QXMap::sFillZero), standing, flag, additive);
    };
    const int cols = grid.tileXNum;
    const int rows = grid.tileYNum;
    const int64_t cells = static_cast<int64_t>(cols) * rows;
    int printed = 0;
    for (int row = 0; row < rows; ++row) {
        // Rows run downwards and columns right to left, so where pictures overlap, the lower row
        // covers the upper and the left cell covers the right.
        for (int col = cols - 1; col >= 0; --col) {
            const QXAStarTile& cell = *grid.getCell(col, row);
            if (cell.picID != 0) {
                const auto* pic =
                    picture(QXMap::sTilePicPath, cell.picFile, cell.picID, false, (cell.picAnim & 0x80) != 0);
                // Ground pictures snap to even cells: column 5 of 100 on a 600 wide minimap starts
                // at 4 * 600 / 100 = 24.
                if (pic)
                    drawPicture(rgb, width, height, *pic, (col & ~1) * width / cols, (row & ~1) * height / rows, sx, sy,
                                false);
            }
            if (cell.occID != 0) {
                const auto* pic =
                    picture(QXMap::sOccPicPath, cell.occFile, cell.occID, true, (cell.occAnim & 0x80) != 0);
                // A standing picture starts higher by its height in steps of 32: one 96 tall at
                // row 10 starts at row 7. A start above the top is clipped in drawPicture.
                if (pic)
                    drawPicture(rgb, width, height, *pic, col * width / cols, (row - pic->height / 32) * height / rows,
                                sx, sy, additive);
            }
            const int64_t index = col + static_cast<int64_t>(row) * cols;
            const int percent = static_cast<int>((index + 1) * 100 / cells);
            // A row's first visited cell has its highest index, so in a 10 x 10 grid row 0 prints
            // 10% at column 9 and nothing more. The test keeps the printed numbers rising.
            if (percent > printed) {
                printed = percent;
                std::printf("%d%%\n", percent);
            }
        }
    }
    std::vector<unsigned char> png;
    if (!encodeRgbPng(width, height, rgb, png))
        return report("cannot encode the minimap " + path);
    std::string error;
    if (!QXFileWriter::replace(native, png.data(), png.size(), error))
        return report(error);
    // Done only once the new file is in place, so the assets drop the resource under this url
    // after the replacement. The given path stands in when convert returns null.
    if (QXAssets* assets = QXAssets::instance) {
        const char* converted = QXPlatform::instance ? QXPlatform::instance->convert(minimapPath, false) : minimapPath;
        assets->removeResource(assets->adjustUrl(converted ? converted : minimapPath));
    }
    return ok;
}

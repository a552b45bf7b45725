/*
 * Lays out text by byte count, draws it into a scratch surface and hands that to QXTextHalo::copy,
 * which fills the bitmap. Plain and rich text take the same path: measure, prepareSurface, draw
 * runs, finishSurface, so the surface has its size before the first pixel is drawn. Rich text is
 * walked twice with the same nextCode scanner. The first walk gives the height of every line, the
 * second uses those heights to place runs and to record link segments. The scratch surface and the
 * last plain-text font live on in the object between calls, while rich text makes its own fonts.
 */
#include "render/QXTextRasterizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "d3d9/D3DX9.h"
#include "render/QXBitmapData.h"
#include "render/QXTextHalo.h"

// Measuring and drawing both read this switch at the moment of the call, so a text measured before
// a change and drawn after it gets another size: 10 bytes at size 12 go from 60 to 70 wide.
bool QXTextFormat::SHOW_BOLD = false;
bool QXTextFormat::SHOW_SHADOW = true;

namespace {

// The same limit as in QXTextHalo::bitmapSide; the two belong together, since the bitmap is filled
// from this surface.
constexpr int kMaxSurface = 1024;
// Measures are kept far below int range whatever size or length a script
// gives; everything past 1024 pixels is cut off anyway.
constexpr long long kMaxMeasure = 1 << 24;

long long clampMeasure(long long value)
{
    // Both ends are needed because a size read from mark-up can be negative.
    return std::max(-kMaxMeasure, std::min(value, kMaxMeasure));
}

// The device would draw into a render target of the next power of two
// (at most 1024); nothing is ever drawn past measure + 4, the edge of the
// text's rectangle, so a surface of just that size gives the same pixels.
int surfaceSide(long long measure)
{
    // A measure of 100 gives 104, one of 2000 gives 1024.
    long long wanted = measure + 4;
    // A side is at least 1, even for a negative measure, so the product of the sides in
    // prepareSurface is positive and the buffer has a pixel to point at.
    if (wanted <= 1)
        return 1;
    return static_cast<int>(std::min<long long>(wanted, kMaxSurface));
}

// The width the layout counts for `bytes` bytes.
long long runWidth(int size, int extra, std::size_t bytes)
{
    // The product is halved last, so an odd size loses at most half a pixel per run: 3 bytes at
    // size 13 give 39 / 2 = 19. Measuring the same bytes as separate runs can give less, since 1
    // byte gives 6 and three of them 18.
    return clampMeasure((static_cast<long long>(size) + extra) * static_cast<long long>(bytes) / 2);
}

// Reads up to the first character that is not a hexadecimal digit and keeps what it has by then:
// "1Fz" gives 0x1F, and no digits at all give 0. Callers pass at most 8 digits, which just fill 32
// bits.
unsigned int parseHex(const char* text, std::size_t length)
{
    unsigned int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<unsigned int>(digit);
    }
    return value;
}

// A colour argument: up to 8 hexadecimal digits, after an optional "0x"
// (the form the UI writes its colour spans in).
unsigned int parseColour(const std::string& argument)
{
    std::size_t start = 0;
    // "0xFF0000" and "FF0000" both give 0xFF0000. The alpha byte of the result does not matter for
    // drawing, as drawRun sets it.
    if (argument.size() >= 2 && argument[0] == '0' && (argument[1] == 'x' || argument[1] == 'X'))
        start = 2;
    return parseHex(argument.data() + start, std::min<std::size_t>(argument.size() - start, 8));
}

int parseDecimal(const std::string& text)
{
    // strtol skips leading blanks, stops at the first non-digit and gives 0 when there is no
    // number, so "12px" is 12 and an empty argument is size 0. Out-of-range input saturates and is
    // then clamped.
    long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::max(-kMaxMeasure, std::min<long long>(value, kMaxMeasure)));
}

bool takesArgument(char code)
{
    return code == 's' || code == 'c' || code == 'f' || code == 'l';
}

// One mark-up code at text[at] == '#': its letter, its argument (up to the
// ','), and where the text after it begins.
struct Code {
    char letter = 0;
    std::size_t at = 0;
    std::size_t end = 0;
    std::size_t argument = 0;
    // Stays npos for a code without an argument, so argumentOf is meant for codes that take one
    // and were found complete.
    std::size_t comma = std::string::npos;
    // A code that needs its ',' and has none ends the mark-up.
    bool endsMarkup = false;
    // Where the next run starts: "##" and unknown letters give their second
    // byte to it.
    std::size_t nextRun = 0;
    // Where the search for the next code goes on.
    std::size_t nextSearch = 0;
};

// Finds the next code at or after `from` and fills `code` afresh. False means the rest is plain
// text, which includes a lone "#" as the last byte. Both passes of a rich text rely on this one
// scanner, so they split the text at the same places.
bool nextCode(const std::string& text, std::size_t from, Code& code)
{
    std::size_t at = text.find('#', from);
    if (at == std::string::npos || at + 1 >= text.size())
        return false;
    code = Code();
    code.at = at;
    code.letter = text[at + 1];
    code.argument = at + 2;
    code.end = at + 2;
    code.nextRun = at + 2;
    code.nextSearch = at + 2;
    if (takesArgument(code.letter)) {
        code.comma = text.find(',', at + 2);
        // `end` stays just after the letter here, so the callers show the unfinished argument as
        // text: "ab#s12" shows "ab" and then "12".
        if (code.comma == std::string::npos) {
            code.endsMarkup = true;
        } else {
            code.end = code.comma + 1;
            code.nextRun = code.end;
            code.nextSearch = code.end;
        }
    } else if (code.letter == '#') {
        // In "a##b" the next run starts at the second "#", giving "#b", while the search goes on
        // after it. Searching from that second "#" would take "#b" for the bold code.
        code.nextRun = at + 1;
    } else if (std::strchr("nSCFbBiIuUoL", code.letter) == nullptr) {
        // In "a#xb" the "#" is dropped and "xb" is shown.
        code.nextRun = at + 1;
        code.nextSearch = at + 1;
    }
    return true;
}

std::string argumentOf(const std::string& text, const Code& code)
{
    return text.substr(code.argument, code.comma - code.argument);
}

// A face name as the font description holds it (31 bytes): the face a font
// is made of, and the one a link run's text field is given, whatever length
// the mark-up or the format names.
std::string faceOf(const std::string& name)
{
    return name.substr(0, LF_FACESIZE - 1);
}

}  // namespace

// A D3DX font of one description, released when it goes.
class QXTextRasterizer::Font {
public:
    Font(const std::string& face, int size, bool bold, bool italic)
    {
        D3DXFONT_DESCA desc{};
        // The size goes in unchecked by this class; a size from mark-up may be 0 or negative.
        desc.Height = size;
        desc.Width = 0;
        desc.Weight = bold ? 1000 : 0;
        desc.MipLevels = 0;
        desc.Italic = italic ? TRUE : FALSE;
        desc.CharSet = DEFAULT_CHARSET;
        desc.OutputPrecision = OUT_DEFAULT_PRECIS;
        desc.Quality = DEFAULT_QUALITY;
        desc.PitchAndFamily = DEFAULT_PITCH;
        // The description holds 31 bytes of name; a longer one is cut.
        std::size_t length = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
        std::memcpy(desc.FaceName, face.data(), length);
        desc.FaceName[length] = '\0';
        // A failed creation leaves a null font. drawRun then draws nothing, and the layout is
        // unaffected because widths come from byte counts and not from the font.
        if (D3DXCreateFontIndirectA(nullptr, &desc, &mFont) != D3D_OK)
            mFont = nullptr;
    }
    ~Font()
    {
        if (mFont)
            mFont->Release();
    }
    // The destructor releases the interface, so a copy would release it a second time.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    ID3DXFont* get() const { return mFont; }

private:
    ID3DXFont* mFont = nullptr;
};

// Constructor and destructor are defined here, below Font, because the unique_ptr member needs the
// complete type to destroy it and the header merely declares it.
QXTextRasterizer::QXTextRasterizer() = default;
QXTextRasterizer::~QXTextRasterizer() = default;

QXTextRasterizer::Font& QXTextRasterizer::fontFor(const std::string& face, int size, bool bold, bool italic)
{
    // Colour and underline are not compared, as they are applied when drawing and need no new
    // font. A Font whose creation failed is kept like any other, so it is not tried again while
    // the description stays the same.
    if (!mFont || mFontStyle.face != face || mFontStyle.size != size || mFontStyle.bold != bold ||
        mFontStyle.italic != italic) {
        mFont = std::make_unique<Font>(face, size, bold, italic);
        mFontStyle.face = face;
        mFontStyle.size = size;
        mFontStyle.bold = bold;
        mFontStyle.italic = italic;
    }
    // The reference holds until a call with another description replaces the font.
    return *mFont;
}

void QXTextRasterizer::prepareSurface(long long width, long long height)
{
    mSurfaceWidth = surfaceSide(width);
    mSurfaceHeight = surfaceSide(height);
    // assign() overwrites old pixels as well as new ones, so nothing of the previous text shows
    // through. It reuses the kept memory when that is large enough.
    mSurface.assign(static_cast<std::size_t>(mSurfaceWidth) * mSurfaceHeight, 0u);
}

void QXTextRasterizer::finishSurface(long long width, long long height, const QXTextFormat& format,
                                     QXBitmapData* bitmap)
{
    // The copy has to come before the buffer is let go below.
    QXTextHalo::copy(mSurface.data(), mSurfaceWidth, mSurfaceHeight, width, height, format, bitmap);
    // Capacity is tested rather than size, because a small text can sit in memory grown for a
    // larger one. The limit is 65536 pixels: a 300 x 300 surface (90000) is let go.
    if (mSurface.capacity() > kKeptScratchPixels) {
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // sides are set to 0 to match the empty buffer.
        std::vector<std::uint32_t>().swap(mSurface);
        mSurfaceWidth = 0;
        mSurfaceHeight = 0;
    }
}

void QXTextRasterizer::drawRun(Font& font, const char* text, std::size_t bytes, int left, int top, long long right,
                               long long bottom, unsigned int color, bool underline)
{
    if (!font.get() || bytes == 0)
        return;
    D3DLOCKED_RECT target;
    // The pitch is in bytes, 4 to a pixel, with no padding between rows.
    target.Pitch = mSurfaceWidth * 4;
    target.pBits = mSurface.data();
    RECT rect;
    rect.left = left;
    rect.top = top;
    rect.right = static_cast<LONG>(std::min<long long>(right, kMaxMeasure));
    rect.bottom = static_cast<LONG>(std::min<long long>(bottom, kMaxMeasure));
    // A colour written without alpha, such as 0x00FF0000, would otherwise leave pixels of alpha 0,
    // which count as undrawn when the halo is made.
    const D3DCOLOR opaque = color | 0xFF000000u;
    font.get()->DrawTextToBitsA(&target, mSurfaceWidth, mSurfaceHeight, text, static_cast<INT>(bytes), &rect,
                                DT_SINGLELINE, opaque);
    if (underline) {
        // The underline is a second draw of one "_" per byte in the same font and rectangle, which
        // follows the layout's rule of counting bytes.
        std::string underscores(bytes, '_');
        rect.right = static_cast<LONG>(std::min<long long>(right, kMaxMeasure));
        font.get()->DrawTextToBitsA(&target, mSurfaceWidth, mSurfaceHeight, underscores.c_str(),
                                    static_cast<INT>(bytes), &rect, DT_SINGLELINE, opaque);
    }
}

// Takes the widest line and the number of lines. For "ab\n\ncd" at size 12, not bold, the width is
// 12 * 2 / 2 = 12 and the height 3 * 14 = 42, the empty line counting in full.
QXTextRasterizer::Measure QXTextRasterizer::measurePlain(const std::string& source, const QXTextFormat& format)
{
    const int extra = (format.bold || QXTextFormat::SHOW_BOLD) ? 2 : 0;
    const long long lineAdvance = static_cast<long long>(format.size) + 2;
    Measure measure;
    long long lines = 0;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        measure.width = std::max(measure.width, runWidth(format.size, extra, end - start));
        ++lines;
        // After a final "\n" this equals the text's length and the loop ends, so "ab\n" is one
        // line.
        start = end + 1;
    }
    measure.height = clampMeasure(lineAdvance * lines);
    return measure;
}

QXTextRasterizer::BitmapSize QXTextRasterizer::measureText(const char* text, const QXTextFormat& format)
{
    // A null text measures like an empty one. The same measurePlain serves rasterizeText, which
    // keeps the size promised here equal to the size drawn.
    const Measure measure = measurePlain(text ? text : "", format);
    BitmapSize size;
    size.width = QXTextHalo::bitmapWidth(measure.width);
    size.height = QXTextHalo::bitmapHeight(measure.height);
    return size;
}

void QXTextRasterizer::rasterizeText(const char* text, const QXTextFormat& format, QXBitmapData* bitmap)
{
    if (!bitmap)
        return;
    ++mCount;
    const std::string source = text ? text : "";
    const bool bold = format.bold || QXTextFormat::SHOW_BOLD;
    const long long lineAdvance = static_cast<long long>(format.size) + 2;
    const Measure measure = measurePlain(source, format);
    const long long width = measure.width;
    const long long height = measure.height;

    // The loop below is bounded by the surface height this sets, so it has to run first.
    prepareSurface(width, height);
    Font& font = fontFor(format.fontName, format.size, bold, format.italic);
    // The copy takes bitmap pixel (0, 0) from surface pixel (1, 1), so text drawn from (3, 4)
    // starts at (2, 3) in the bitmap, which leaves room for the halo around it.
    long long top = 4;
    std::size_t start = 0;
    // Lines starting below the surface cannot show, so a very long text stops here early.
    while (start < source.size() && top < mSurfaceHeight) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        drawRun(font, source.data() + start, end - start, 3, static_cast<int>(top), width + 4, height + 4, format.color,
                format.underline);
        top += lineAdvance;
        start = end + 1;
    }
    finishSurface(width, height, format, bitmap);
}

// Each line is as wide as its runs at the size in force, and as high as the
// largest size in force on it plus 2.
QXTextRasterizer::Measure QXTextRasterizer::measureRich(const std::string& source, const QXTextFormat& format,
                                                        std::vector<long long>* lineHeights)
{
    // The extra comes from the format and the global switch; "#b" in the text adds no width to the
    // measure.
    const int extra = (format.bold || QXTextFormat::SHOW_BOLD) ? 2 : 0;
    Measure measure;
    int size = format.size;
    long long lineWidth = 0;
    long long lineHeight = static_cast<long long>(size) + 2;
    // Closes the line measured so far. It runs at each "#n" and once after the loop, so an empty
    // rich text still has one line: at size 12 it measures 0 x 14.
    auto endLine = [&]() {
        measure.width = std::max(measure.width, lineWidth);
        measure.height = clampMeasure(measure.height + lineHeight);
        if (lineHeights)
            lineHeights->push_back(lineHeight);
    };
    std::size_t run = 0;
    std::size_t search = 0;
    Code code;
    while (nextCode(source, search, code)) {
        // Text before a code is counted before the code takes effect, at the size in force until
        // then. In "ab#s20,cd" from size 12 the line is 12 + 20 = 32 wide and 22 high.
        lineWidth = clampMeasure(lineWidth + runWidth(size, extra, code.at - run));
        if (code.endsMarkup) {
            run = code.end;
            break;
        }
        switch (code.letter) {
        case 'n':
            endLine();
            lineWidth = 0;
            // The size carries over a line break, so the new line starts with the height of the
            // size in force, even if a smaller size follows at once.
            lineHeight = static_cast<long long>(size) + 2;
            break;
        case 's':
            size = parseDecimal(argumentOf(source, code));
            // A smaller size leaves the height as it is; the line keeps room for its largest.
            lineHeight = std::max(lineHeight, static_cast<long long>(size) + 2);
            break;
        case 'S':
        case 'o':
            size = format.size;
            lineHeight = std::max(lineHeight, static_cast<long long>(size) + 2);
            break;
        default:
            break;
        }
        run = code.nextRun;
        search = code.nextSearch;
    }
    lineWidth = clampMeasure(lineWidth + runWidth(size, extra, source.size() - std::min(run, source.size())));
    endLine();
    return measure;
}

QXTextRasterizer::BitmapSize QXTextRasterizer::measureRichText(const char* text, const QXTextFormat& format)
{
    const Measure measure = measureRich(text ? text : "", format, nullptr);
    BitmapSize size;
    size.width = QXTextHalo::bitmapWidth(measure.width);
    size.height = QXTextHalo::bitmapHeight(measure.height);
    return size;
}

void QXTextRasterizer::rasterizeRichText(const char* text, const QXTextFormat& format, QXBitmapData* bitmap,
                                         std::vector<QXRichTextLink>* links)
{
    if (!bitmap)
        return;
    ++mCount;
    const std::string source = text ? text : "";
    std::vector<long long> lineHeights;
    // The heights are needed before drawing, since a small run at the start of a line is placed by
    // a larger one that may come later on it.
    const Measure measure = measureRich(source, format, &lineHeights);
    const long long width = measure.width;
    const long long height = measure.height;

    prepareSurface(width, height);
    if (links)
        links->clear();

    // Pass 2: draw, and record the links.
    const std::string formatFace = faceOf(format.fontName);
    Style style;
    style.face = formatFace;
    style.size = format.size;
    style.color = format.color;
    style.bold = format.bold;
    style.italic = format.italic;
    style.underline = format.underline;
    // The switch for all text holds every font bold: the mark-up's own bold
    // is kept apart, so "#B" and "#o" end only what "#b" began.
    const bool allBold = QXTextFormat::SHOW_BOLD;
    auto makeFont = [&]() {
        // The font is remade when face, size, bold or italic really changes; colour and underline
        // go to drawRun instead.
        return std::make_unique<Font>(style.face, style.size, style.bold || allBold, style.italic);
    };
    auto font = makeFont();
    auto remake = [&]() { font = makeFont(); };

    long long penX = 0;
    long long lineTop = 0;
    std::size_t lineIndex = 0;
    long long lineHeight = lineHeights.empty() ? 0 : lineHeights[0];
    bool linkOpen = false;
    // What every segment of the open link repeats.
    int openIndex = 0;
    QXLinkSource openSource;
    int openHover = -1;
    // The open link's segments are recorded (until the list holds as many
    // as it may), and the open segment's record is the last of the list.
    bool linkRecorded = false;
    bool recording = false;
    std::size_t runFields = 0;
    long long fieldPixels = 0;
    std::size_t segmentStart = 0;
    int linkCount = 0;
    // Without a list, or with a full one, nothing is recorded and the run is drawn as ordinary
    // text.
    auto addRecord = [&](QXRichTextLink made) {
        recording = links && links->size() < kMaxLinkRecords;
        if (recording)
            links->push_back(std::move(made));
        return recording;
    };

    // Finishes the run that a code ends: sets the open link segment's width, decides whether the
    // run gets a field of its own or is drawn here, then moves the pen.
    auto handleRun = [&](std::size_t runStart, std::size_t runEnd, bool linkStart) {
        std::size_t bytes = runEnd > runStart ? runEnd - runStart : 0;
        bool drawn = true;
        if (linkOpen && recording && !linkStart) {
            QXRichTextLink& segment = links->back();
            std::size_t segmentBytes = runEnd > segmentStart ? runEnd - segmentStart : 0;
            segment.width = static_cast<float>(runWidth(style.size, 0, segmentBytes));
            if (segment.width == 0.0f) {
                // A segment that shows nothing (codes one after another)
                // goes now rather than at the end: the list's room is for
                // segments that show something.
                links->pop_back();
                // The list's last record now belongs to an earlier segment, so it must not be
                // touched through back() until another is added.
                recording = false;
            } else if (segment.normalColor != -1 && bytes > 0 && runFields < kMaxRunFields) {
                QXTextFormat run;
                run.fontName = style.face;
                run.size = style.size;
                run.color = style.color;
                run.shadowColor = format.shadowColor;
                run.bkColor = format.bkColor;
                // The global bold switch is left out because measureText and rasterizeText add it
                // themselves.
                run.bold = style.bold;
                run.italic = style.italic;
                run.underline = style.underline;
                run.unshadow = format.unshadow;
                const std::string runText = source.substr(runStart, bytes);
                const BitmapSize field = measureText(runText.c_str(), run);
                const long long pixels = static_cast<long long>(field.width) * field.height;
                // 10 bytes at size 12 make a raster of 63 x 18 = 1134 pixels, so 924 such runs fit
                // before the pixel limit is reached, ahead of the limit of 1024 runs.
                if (fieldPixels + pixels <= kMaxRunFieldPixels) {
                    ++runFields;
                    fieldPixels += pixels;
                    // The run's own field shows it, so its place in this raster stays blank.
                    drawn = false;
                    segment.hasRun = true;
                    segment.runText = runText;
                    segment.runFormat = run;
                }
            }
        }
        if (drawn && bytes > 0) {
            long long top = lineTop + lineHeight - style.size + 2;
            if (top < mSurfaceHeight && penX + 2 < mSurfaceWidth)
                drawRun(*font, source.data() + runStart, bytes, static_cast<int>(penX + 2), static_cast<int>(top),
                        width + 4, height + 4, style.color, style.underline);
        }
        // The pen moves on for runs not drawn here too, so the text after them keeps its place.
        penX = clampMeasure(penX + runWidth(style.size, 0, bytes));
    };

    std::size_t run = 0;
    std::size_t search = 0;
    Code code;
    while (nextCode(source, search, code)) {
        // The run before the code is handled first, while `style` and the pen are still those it
        // was written under.
        handleRun(run, code.at, code.letter == 'l');
        if (code.endsMarkup) {
            run = code.end;
            break;
        }
        switch (code.letter) {
        case 'n':
            // Adds the height of the line being left, so it must come before lineHeight changes.
            lineTop = clampMeasure(lineTop + lineHeight);
            ++lineIndex;
            lineHeight = lineIndex < lineHeights.size() ? lineHeights[lineIndex] : lineHeight;
            penX = 0;
            break;
        case 's': {
            int size = parseDecimal(argumentOf(source, code));
            if (size != style.size) {
                style.size = size;
                remake();
            }
            break;
        }
        case 'S':
            if (style.size != format.size) {
                style.size = format.size;
                remake();
            }
            break;
        case 'f': {
            // The name is cut before comparing, so two long names alike in their first 31 bytes do
            // not cause a new font.
            std::string face = faceOf(argumentOf(source, code));
            if (face != style.face) {
                style.face = face;
                remake();
            }
            break;
        }
        case 'F':
            if (style.face != formatFace) {
                style.face = formatFace;
                remake();
            }
            break;
        case 'b':
        case 'B':
        case 'i':
        case 'I': {
            bool on = code.letter == 'b' || code.letter == 'i';
            bool& flag = (code.letter == 'b' || code.letter == 'B') ? style.bold : style.italic;
            if (flag != on) {
                flag = on;
                remake();
            }
            break;
        }
        case 'o':
            if (style.face != formatFace || style.size != format.size || style.bold || style.italic) {
                style.face = formatFace;
                style.size = format.size;
                style.bold = false;
                style.italic = false;
                remake();
            }
            style.color = format.color;
            style.underline = false;
            lineHeight = std::max(lineHeight, static_cast<long long>(style.size) + 2);
            break;
        case 'c': {
            style.color = parseColour(argumentOf(source, code));
            break;
        }
        case 'C':
            style.color = format.color;
            break;
        case 'u':
            style.underline = true;
            break;
        case 'U':
            style.underline = false;
            break;
        case 'l': {
            QXRichTextLink record;
            // Links past the record limit are counted too, so an index is the link's place among
            // the "#l" codes of the text.
            record.index = linkCount++;
            record.x = static_cast<float>(penX);
            record.y = static_cast<float>(lineTop + lineHeight - style.size);
            record.width = 0.0f;
            record.height = static_cast<float>(style.size);
            record.flag = 0;
            std::size_t sourceStart = code.argument;
            // For "#lcFF0000?abc," the digits are FF0000, the "?" is skipped and the source is
            // "abc". Both minimums stop at the comma: "#lcFF," reads two digits and leaves an
            // empty source.
            if (code.argument < code.comma && source[code.argument] == 'c') {
                // "#lc", six hexadecimal digits, one character skipped.
                std::size_t digits = std::min<std::size_t>(6, code.comma - (code.argument + 1));
                record.normalColor = static_cast<int>(style.color);
                record.hoverColor = static_cast<int>(parseHex(source.data() + code.argument + 1, digits));
                sourceStart = std::min(code.argument + 8, code.comma);
            }
            record.source = QXLinkSource(source.substr(sourceStart, code.comma - sourceStart));
            // These are copied before the record is moved into the list, and they outlive it if
            // its segment turns out empty and is removed.
            openIndex = record.index;
            openSource = record.source;
            openHover = record.hoverColor;
            linkRecorded = addRecord(std::move(record));
            linkOpen = true;
            segmentStart = code.end;
            break;
        }
        case 'L':
            linkOpen = false;
            break;
        default:
            break;
        }
        // Any code inside a link may move the pen or change the style, so the segment before it is
        // closed and another begins where the pen now stands.
        if (linkOpen && code.letter != 'l' && code.letter != 'L') {
            // The link goes on past the code in a segment of its own, which
            // shares the link's source.
            if (linkRecorded) {
                QXRichTextLink next;
                next.index = openIndex;
                next.source = openSource;
                next.hoverColor = openHover;
                next.normalColor = static_cast<int>(style.color);
                next.x = static_cast<float>(penX);
                next.y = static_cast<float>(lineTop + lineHeight - style.size - 2);
                next.continuation = true;
                next.width = 0.0f;
                next.height = static_cast<float>(style.size);
                next.flag = 0;
                // Once the list refuses a segment, the rest of this link is not recorded, even if
                // room appears later.
                linkRecorded = addRecord(std::move(next));
            }
            segmentStart = code.end;
        }
        run = code.nextRun;
        search = code.nextSearch;
    }
    // The rest is drawn as it stands: no link handling applies to it.
    {
        // With the link taken as closed, handleRun leaves the last record alone and draws the tail
        // into this raster.
        bool open = linkOpen;
        linkOpen = false;
        handleRun(std::min(run, source.size()), source.size(), false);
        linkOpen = open;
    }
    // A segment gets its width from a code that follows it, so in "#l1,ab" with no "#L" the record
    // is still at 0 and goes here, while "ab" stays drawn.
    if (links)
        links->erase(std::remove_if(links->begin(), links->end(),
                                    [](const QXRichTextLink& record) { return record.width == 0.0f; }),
                     links->end());
    finishSurface(width, height, format, bitmap);
}

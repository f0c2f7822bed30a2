// Every PNG the writer makes decodes, with Qt and with libpng, to the very pixels, palette and
// texts it was given; the stream deflated on every core is the one-thread stream.
#include "png/deflate_pieces.h"
#include "png/png_read.h"
#include "png/png_write.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>

namespace {

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, bitDepth = 0, colorType = 0;
    std::vector<uint32_t> palette; // 0xRRGGBB
    std::vector<uint8_t> rows;     // picture rows, top first
    std::vector<PngText> texts;
};

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep to, png_size_t n) {
    auto* m = static_cast<Memory*>(png_get_io_ptr(png));
    if (m->at + n > m->bytes->size()) {
        png_error(png, "read past the end");
    }
    std::memcpy(to, m->bytes->data() + m->at, n);
    m->at += n;
}

Decoded DecodeWithLibpng(const std::vector<uint8_t>& file) {
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Memory memory{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        d.ok = false;
        return d;
    }
    png_set_read_fn(png, &memory, ReadFromMemory);
    png_read_info(png, info);
    d.width = static_cast<int>(png_get_image_width(png, info));
    d.height = static_cast<int>(png_get_image_height(png, info));
    d.bitDepth = png_get_bit_depth(png, info);
    d.colorType = png_get_color_type(png, info);
    png_colorp colors = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colors, &count);
    for (int k = 0; k < count; k++) {
        d.palette.push_back(static_cast<uint32_t>(colors[k].red) << 16 |
                            static_cast<uint32_t>(colors[k].green) << 8 | colors[k].blue);
    }
    png_textp text = nullptr;
    int texts = 0;
    png_get_text(png, info, &text, &texts);
    for (int k = 0; k < texts; k++) {
        d.texts.push_back({text[k].key, std::string(text[k].text, text[k].itxt_length > 0
                                                                      ? text[k].itxt_length
                                                                      : text[k].text_length)});
    }
    d.rows.resize(static_cast<size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; y++) {
        png_read_row(png, d.rows.data() + static_cast<size_t>(y) * d.width, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = true;
    return d;
}

Decoded DecodeWithQt(const std::vector<uint8_t>& file) {
    Decoded d;
    QImage image;
    if (!image.loadFromData(QByteArray(reinterpret_cast<const char*>(file.data()),
                                       static_cast<qsizetype>(file.size())),
                            "PNG")) {
        return d;
    }
    d.ok = image.format() == QImage::Format_Indexed8;
    d.width = image.width();
    d.height = image.height();
    for (const QRgb c : image.colorTable()) {
        d.palette.push_back(c & 0xffffff);
    }
    for (int y = 0; y < d.height; y++) {
        d.rows.insert(d.rows.end(), image.constScanLine(y), image.constScanLine(y) + d.width);
    }
    for (const QString& key : image.textKeys()) {
        d.texts.push_back({key.toStdString(), image.text(key).toStdString()});
    }
    return d;
}

// Pixels with long runs, as renders have, and noise, as deep views have.
std::vector<uint8_t> TestImage(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> image(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.size(); i++) {
        const size_t x = i % width, y = i / width;
        image[i] = (x * 7 + y * 3) % 5 == 0 ? static_cast<uint8_t>(random())
                                            : static_cast<uint8_t>((x / 9 + y / 5) & 0xff);
    }
    return image;
}

std::vector<uint32_t> TestPalette() {
    std::vector<uint32_t> palette(256);
    for (uint32_t k = 0; k < 256; k++) {
        // The top byte holds the palette's options, never written.
        palette[k] = 0x5a000000u | (k * 0x010305u + 0x123456u) % 0x1000000u;
    }
    return palette;
}

TEST(PngWrite, QtAndLibpngDecodeThePixelsPaletteAndTextsGiven) {
    const std::vector<PngText> texts = {{"Software", "Vortexa (vortexa-render)"},
                                        {"Vortexa-View",
                                         "-0.18315081969671851,"
                                         "1.091565334097969,1.9165898550671251e-07"},
                                        {"Title", "Grüße, ∞"}};
    const std::vector<uint32_t> palette = TestPalette();
    const struct {
        int32_t width, height;
        PngFilter filter;
    } cases[] = {
        {1, 1, PngFilter::None},    {1, 1, PngFilter::Paeth},      {3, 2, PngFilter::Sub},
        {7, 5, PngFilter::Up},      {255, 3, PngFilter::Average},  {1001, 2, PngFilter::Adaptive},
        {1, 700, PngFilter::Paeth}, {2048, 2048, PngFilter::None}, {513, 601, PngFilter::Up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " filter " +
                     std::to_string(static_cast<int>(c.filter)));
        const std::vector<uint8_t> image = TestImage(c.width, c.height, c.width * 31 + c.height);
        const std::vector<uint8_t> file =
            EncodeIndexedPng(image.data(), c.width, c.height, palette.data(), texts,
                             {c.filter, {6, c.filter == PngFilter::Up}});
        // Picture row 0 is image row height - 1.
        std::vector<uint8_t> expected;
        for (int32_t y = c.height - 1; y >= 0; y--) {
            expected.insert(expected.end(), image.begin() + static_cast<size_t>(y) * c.width,
                            image.begin() + static_cast<size_t>(y + 1) * c.width);
        }
        std::vector<uint32_t> colours;
        for (const uint32_t p : palette) {
            colours.push_back(p & 0xffffff);
        }
        for (const Decoded& d : {DecodeWithLibpng(file), DecodeWithQt(file)}) {
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
            EXPECT_EQ(d.palette, colours);
            EXPECT_TRUE(d.rows == expected);
            ASSERT_EQ(d.texts.size(), texts.size());
        }
        const Decoded libpng = DecodeWithLibpng(file);
        EXPECT_EQ(libpng.bitDepth, 8);
        EXPECT_EQ(libpng.colorType, PNG_COLOR_TYPE_PALETTE);
        for (size_t k = 0; k < texts.size(); k++) {
            EXPECT_EQ(libpng.texts[k].key, texts[k].key);
            EXPECT_EQ(libpng.texts[k].value, texts[k].value);
        }
        const Decoded qt = DecodeWithQt(file);
        for (const PngText& t : texts) {
            bool found = false;
            for (const PngText& q : qt.texts) {
                found = found || (q.key == t.key && q.value == t.value);
            }
            EXPECT_TRUE(found) << t.key;
        }
    }
}

TEST(PngWrite, TheTextsAreWrittenAsGivenInPlainChunks) {
    const std::vector<uint32_t> palette(256, 0);
    const uint8_t pixel = 0;
    const std::vector<uint8_t> file =
        EncodeIndexedPng(&pixel, 1, 1, palette.data(),
                         {{"Vortexa-View", "0.10000000000000001,-0,4.9406564584124654e-324"}});
    const std::string bytes(file.begin(), file.end());
    // Readable as it stands, without inflating: key, zero, value.
    EXPECT_NE(bytes.find(std::string("tEXtVortexa-View\0"
                                     "0.10000000000000001,-0,4.9406564584124654e-324",
                                     63)),
              std::string::npos);
    for (const PngText& bad : {PngText{"", "x"}, PngText{std::string(80, 'k'), "x"},
                               PngText{"tab\tkey", "x"}, PngText{"key", std::string("a\0b", 3)}}) {
        EXPECT_THROW(EncodeIndexedPng(&pixel, 1, 1, palette.data(), {bad}), std::invalid_argument);
    }
}

std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stream, size_t size) {
    std::vector<uint8_t> out(size + 1);
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &n, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) {
        return {};
    }
    out.resize(n);
    return out;
}

TEST(DeflatePieces, OneValidStreamWhateverTheCoresAndPieces) {
    const std::vector<uint8_t> data = TestImage(1500, 700, 5);
    for (const size_t piece : {size_t{1} << 40, kDeflatePieceBytes, size_t{40000}, size_t{4099}}) {
        for (const DeflateSettings settings :
             {DeflateSettings{1, false}, DeflateSettings{9, false}, DeflateSettings{6, true}}) {
            SCOPED_TRACE("piece " + std::to_string(piece) + " level " +
                         std::to_string(settings.level) + (settings.runs ? " runs" : ""));
            std::vector<uint8_t> many;
            const uint32_t crc = DeflatePieces(data.data(), data.size(), settings, &many, piece);
            std::vector<uint8_t> one;
            DeflatePieces(data.data(), data.size(), settings, &one, piece, 0, 1);
            // The bytes do not depend on the number of threads.
            EXPECT_TRUE(many == one);
            EXPECT_TRUE(Inflated(many, data.size()) == data);
            EXPECT_EQ(crc, crc32(0, many.data(), static_cast<uInt>(many.size())));
        }
    }
    // Tiny inputs, pieces of a byte: every seam is a flush, the stream still whole.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{5}}) {
        const std::vector<uint8_t> small(data.begin(), data.begin() + size);
        std::vector<uint8_t> stream;
        DeflatePieces(small.data(), size, {}, &stream, 1);
        EXPECT_TRUE(Inflated(stream, size) == small);
    }
}

} // namespace

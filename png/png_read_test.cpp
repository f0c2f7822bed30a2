// The text reader walks only the chunks before the image data, and a broken or hostile file
// gives a status and a reason: never a crash, a hang or a large allocation.
#include "png/png_read.h"
#include "png/png_write.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sys/stat.h>

namespace {

const std::vector<PngText> kTexts = {{"Software", "Vortexa (vortexa-render)"},
                                     {"Vortexa-Size", "3x2"},
                                     {"Vortexa-View", "-2.1000000000000001,-1.1625,3.1"},
                                     {"Title", "Grüße"}};

std::vector<uint8_t> GoodPng() {
    const std::vector<uint32_t> palette(256, 0x00102030);
    const uint8_t image[6] = {1, 2, 3, 4, 5, 6};
    return EncodeIndexedPng(image, 3, 2, palette.data(), kTexts);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) {
        (*out)[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    }
}

// The offset of the first chunk of the type.
size_t Find(const std::vector<uint8_t>& png, const char* type) {
    const std::string s(png.begin(), png.end());
    return s.find(type) - 4;
}

// A chunk of the type and body, as a writer would make it.
std::vector<uint8_t> Chunk(const char* type, const std::string& body) {
    std::vector<uint8_t> c(8 + body.size() + 4);
    Put32(&c, 0, static_cast<uint32_t>(body.size()));
    std::memcpy(c.data() + 4, type, 4);
    std::memcpy(c.data() + 8, body.data(), body.size());
    Put32(&c, 8 + body.size(), static_cast<uint32_t>(crc32(0, c.data() + 4, body.size() + 4)));
    return c;
}

std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, const std::vector<uint8_t>& chunk) {
    const size_t at = Find(png, "IDAT");
    png.insert(png.begin() + at, chunk.begin(), chunk.end());
    return png;
}

std::string Compressed(const std::string& text) {
    std::vector<uint8_t> out(compressBound(text.size()));
    uLongf n = out.size();
    compress(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size());
    return std::string(out.begin(), out.begin() + n);
}

class PngReadTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string Write(const std::vector<uint8_t>& bytes, const char* name = "file.png") {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(PngReadTest, ReadsTheTextsOfWhatTheWriterAndQtWrite) {
    const PngTexts mine = ReadPngTexts(Write(GoodPng()).c_str());
    ASSERT_EQ(mine.status, PngReadStatus::Ok) << mine.detail;
    ASSERT_EQ(mine.texts.size(), kTexts.size());
    for (size_t k = 0; k < kTexts.size(); k++) {
        EXPECT_EQ(mine.texts[k].key, kTexts[k].key);
        EXPECT_EQ(mine.texts[k].value, kTexts[k].value);
    }

    // Qt keeps long values in zTXt and values beyond Latin-1 in iTXt: files written before
    // still read.
    QImage image(4, 3, QImage::Format_Indexed8);
    image.setColorTable({qRgb(1, 2, 3)});
    image.fill(0);
    const QString longView = "-0.18315081969671851,1.091565334097969,1.9165898550671251e-07";
    image.setText("Vortexa-View", longView);
    image.setText("Latin", QString::fromUtf8("Grüße"));
    image.setText("Wide", QString::fromUtf8("∞ and ∅"));
    const QString qtPath = dir.filePath("qt.png");
    ASSERT_TRUE(image.save(qtPath, "PNG"));
    const PngTexts qt = ReadPngTexts(qtPath.toLocal8Bit().constData());
    ASSERT_EQ(qt.status, PngReadStatus::Ok) << qt.detail;
    std::map<std::string, std::string> found;
    for (const PngText& t : qt.texts) {
        found[t.key] = t.value;
    }
    EXPECT_EQ(found["Vortexa-View"], longView.toStdString());
    EXPECT_EQ(found["Latin"], "Grüße");
    EXPECT_EQ(found["Wide"], "∞ and ∅");
}

TEST_F(PngReadTest, HostileFilesGiveAStatusAndAReason) {
    const std::vector<uint8_t> good = GoodPng();
    const size_t ihdr = Find(good, "IHDR");
    const size_t text = Find(good, "tEXt");
    std::vector<uint8_t> badCrc = good;
    badCrc[text + 9] ^= 1;
    std::vector<uint8_t> hugeLength = good;
    Put32(&hugeLength, text, 0xfffffff0u);
    std::vector<uint8_t> pastTheEnd = good;
    Put32(&pastTheEnd, text, 0x7ffffff0u);
    std::vector<uint8_t> badType = good;
    badType[text + 4] = '1';
    std::vector<uint8_t> noIhdr = good;
    noIhdr.erase(noIhdr.begin() + ihdr, noIhdr.begin() + ihdr + 25);
    std::vector<uint8_t> noImage = good;
    noImage.resize(Find(good, "IDAT"));
    // A compressed text that inflates far beyond any record.
    const std::vector<uint8_t> bomb = WithChunk(
        good, Chunk("zTXt", std::string("Bomb\0\0", 6) + Compressed(std::string(8u << 20, 'a'))));
    const std::vector<uint8_t> brokenZtxt =
        WithChunk(good, Chunk("zTXt", std::string("Key\0\0not zlib", 13)));
    const std::vector<uint8_t> noKeyword = WithChunk(good, Chunk("tEXt", "no zero byte"));
    const std::vector<uint8_t> bigText =
        WithChunk(good, Chunk("tEXt", "Key" + std::string(kPngMaxTextChunk, '\0')));
    // Large chunks that are not text are checked, not kept.
    const std::vector<uint8_t> bigOther =
        WithChunk(good, Chunk("prVt", std::string(3u << 20, 'x')));

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        PngReadStatus status;
        const char* says;
    } cases[] = {
        {"empty", {}, PngReadStatus::NotPng, "shorter"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0}, PngReadStatus::NotPng, "signature"},
        {"signature only", {good.begin(), good.begin() + 8}, PngReadStatus::Damaged, "ends"},
        {"bad CRC", badCrc, PngReadStatus::Damaged, "bad CRC in a tEXt chunk"},
        {"length over 2^31", hugeLength, PngReadStatus::Damaged, "over 2^31"},
        {"length past the end", pastTheEnd, PngReadStatus::Damaged, "cut short"},
        {"type not letters", badType, PngReadStatus::Damaged, "four letters"},
        {"no IHDR", noIhdr, PngReadStatus::Damaged, "IHDR"},
        {"no image data", noImage, PngReadStatus::Damaged, "before its image data"},
        {"zTXt bomb", bomb, PngReadStatus::Damaged, "malformed zTXt"},
        {"zTXt not zlib", brokenZtxt, PngReadStatus::Damaged, "malformed zTXt"},
        {"tEXt without keyword", noKeyword, PngReadStatus::Damaged, "malformed tEXt"},
        {"tEXt over the bound", bigText, PngReadStatus::Damaged, "over 1024 KiB"},
        {"large private chunk", bigOther, PngReadStatus::Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PngTexts r = ReadPngTexts(Write(c.bytes).c_str());
        EXPECT_EQ(r.status, c.status) << r.detail;
        EXPECT_NE(r.detail.find(c.says), std::string::npos) << r.detail;
    }

    // Every prefix of the file: cut short before the image data, whole from there on.
    const size_t idat = Find(good, "IDAT");
    for (size_t n = 0; n < good.size(); n++) {
        const PngTexts r = ReadPngTexts(
            Write(std::vector<uint8_t>(good.begin(), good.begin() + n), "cut.png").c_str());
        const PngReadStatus expected = n < 8          ? PngReadStatus::NotPng
                                       : n < idat + 8 ? PngReadStatus::Damaged
                                                      : PngReadStatus::Ok;
        ASSERT_EQ(r.status, expected) << n << ": " << r.detail;
    }
}

TEST_F(PngReadTest, WhatIsNotARegularFileIsNotOpened) {
    const std::string fifo = dir.filePath("fifo.png").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.filePath("link.png").toStdString();
    ASSERT_EQ(symlink(Write(GoodPng()).c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        PngReadStatus status;
    } cases[] = {
        {dir.filePath("missing.png").toStdString(), PngReadStatus::NotAFile},
        {dir.path().toStdString(), PngReadStatus::NotAFile},
        {fifo, PngReadStatus::NotAFile}, // a reader would wait for a writer for ever
        {"/dev/zero", PngReadStatus::NotAFile},
        {"", PngReadStatus::NotAFile},
        {link, PngReadStatus::Ok}, // a link to a file is the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadPngTexts(c.path.c_str()).status, c.status);
    }
}

} // namespace

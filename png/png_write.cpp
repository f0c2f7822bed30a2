#include "png/png_write.h"

#include "png/deflate_pieces.h"

#include "png/every_core.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out->insert(out->end(), b, b + 4);
}

// Length, type, body, and the CRC over type and body.
void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* body, size_t size) {
    Put32(out, static_cast<uint32_t>(size));
    const size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), body, body + size);
    Put32(out, static_cast<uint32_t>(crc32(0, out->data() + at, static_cast<uInt>(size + 4))));
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& body) {
    PutChunk(out, type, body.data(), body.size());
}

bool IsAscii(const std::string& s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

void PutText(std::vector<uint8_t>* out, const PngText& text) {
    if (text.key.empty() || text.key.size() > 79 || text.key.front() == ' ' ||
        text.key.back() == ' ') {
        throw std::invalid_argument("PNG keyword of 1 to 79 characters without outer blanks");
    }
    for (const char c : text.key) {
        if (c < 0x20 || c > 0x7e) {
            throw std::invalid_argument("PNG keyword of printable ASCII");
        }
    }
    if (text.value.find('\0') != std::string::npos) {
        throw std::invalid_argument("PNG text without zero bytes");
    }
    std::vector<uint8_t> body(text.key.begin(), text.key.end());
    body.push_back(0);
    if (IsAscii(text.value)) {
        body.insert(body.end(), text.value.begin(), text.value.end());
        PutChunk(out, "tEXt", body);
        return;
    }
    // Uncompressed, no language tag, no translated keyword.
    const uint8_t flags[4] = {0, 0, 0, 0};
    body.insert(body.end(), flags, flags + 4);
    body.insert(body.end(), text.value.begin(), text.value.end());
    PutChunk(out, "iTXt", body);
}

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One picture row with one filter type: line (x) and the row above it (prior, zeros for the
// first) into out.
void FilterRow(int type, const uint8_t* line, const uint8_t* prior, size_t width, uint8_t* out) {
    out[0] = static_cast<uint8_t>(type);
    uint8_t* o = out + 1;
    switch (type) {
    case 0:
        std::memcpy(o, line, width);
        break;
    case 1:
        o[0] = line[0];
        for (size_t x = 1; x < width; x++) {
            o[x] = static_cast<uint8_t>(line[x] - line[x - 1]);
        }
        break;
    case 2: {
        // Eight bytes at a time, each subtracted without a borrow into the next: the default
        // filter, so its cost is the writer's.
        constexpr uint64_t kHigh = 0x8080808080808080u;
        size_t x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t a, b;
            std::memcpy(&a, line + x, 8);
            std::memcpy(&b, prior + x, 8);
            const uint64_t d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
            std::memcpy(o + x, &d, 8);
        }
        for (; x < width; x++) {
            o[x] = static_cast<uint8_t>(line[x] - prior[x]);
        }
        break;
    }
    case 3:
        o[0] = static_cast<uint8_t>(line[0] - prior[0] / 2);
        for (size_t x = 1; x < width; x++) {
            o[x] = static_cast<uint8_t>(line[x] - (line[x - 1] + prior[x]) / 2);
        }
        break;
    default:
        o[0] = static_cast<uint8_t>(line[0] - Paeth(0, prior[0], 0));
        for (size_t x = 1; x < width; x++) {
            o[x] = static_cast<uint8_t>(line[x] - Paeth(line[x - 1], prior[x], prior[x - 1]));
        }
        break;
    }
}

// The usual heuristic: the type whose bytes, read as signed, sum smallest in magnitude.
void FilterRowAdaptive(const uint8_t* line, const uint8_t* prior, size_t width, uint8_t* out,
                       std::vector<uint8_t>* trial) {
    trial->resize(width + 1);
    uint64_t best = UINT64_MAX;
    for (int type = 0; type <= 4; type++) {
        FilterRow(type, line, prior, width, trial->data());
        uint64_t sum = 0;
        for (size_t x = 1; x <= width; x++) {
            sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>((*trial)[x])));
        }
        if (sum < best) {
            best = sum;
            std::memcpy(out, trial->data(), width + 1);
        }
    }
}

} // namespace

namespace {

// The filtered scanlines into rows (height * (width + 1) bytes), a band of rows per task.
void FilterRowsInto(const uint8_t* image, int32_t width, int32_t height, PngFilter filter,
                    uint8_t* rows, unsigned threads) {
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const std::vector<uint8_t> zeros(w, 0);
    constexpr size_t kBand = 64;
    const auto filterBand = [&](size_t band) {
        std::vector<uint8_t> trial;
        for (size_t y = band * kBand; y < std::min(h, band * kBand + kBand); y++) {
            // Picture row y is image row h - 1 - y; the row above it is the next image row.
            const uint8_t* line = image + (h - 1 - y) * w;
            const uint8_t* prior = y == 0 ? zeros.data() : line + w;
            uint8_t* out = rows + y * (w + 1);
            if (filter == PngFilter::Adaptive) {
                FilterRowAdaptive(line, prior, w, out, &trial);
            } else {
                FilterRow(static_cast<int>(filter), line, prior, w, out);
            }
        }
    };
    OnEveryCore((h + kBand - 1) / kBand, filterBand, threads);
}

void CheckSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        throw std::invalid_argument("PNG of at least 1x1 pixels");
    }
}

} // namespace

std::vector<uint8_t> FilterIndexedRows(const uint8_t* image, int32_t width, int32_t height,
                                       PngFilter filter) {
    CheckSize(width, height);
    std::vector<uint8_t> rows(static_cast<size_t>(height) * (static_cast<size_t>(width) + 1));
    FilterRowsInto(image, width, height, filter, rows.data(), 0);
    return rows;
}

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* image, int32_t width, int32_t height,
                                      const uint32_t* palette, const std::vector<PngText>& texts,
                                      PngEncoding encoding) {
    CheckSize(width, height);
    // Not cleared first: every byte is written by the filter, each page first by its task.
    const size_t size = static_cast<size_t>(height) * (static_cast<size_t>(width) + 1);
    const std::unique_ptr<uint8_t[]> rows(new uint8_t[size]);
    FilterRowsInto(image, width, height, encoding.filter, rows.get(), encoding.threads);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> out(signature, signature + 8);

    std::vector<uint8_t> ihdr;
    Put32(&ihdr, static_cast<uint32_t>(width));
    Put32(&ihdr, static_cast<uint32_t>(height));
    // 8 bits per index, colour type 3 (palette), deflate, filter method 0, not interlaced.
    const uint8_t rest[5] = {8, 3, 0, 0, 0};
    ihdr.insert(ihdr.end(), rest, rest + 5);
    PutChunk(&out, "IHDR", ihdr);

    std::vector<uint8_t> plte;
    for (int k = 0; k < 256; k++) {
        plte.push_back(static_cast<uint8_t>(palette[k] >> 16));
        plte.push_back(static_cast<uint8_t>(palette[k] >> 8));
        plte.push_back(static_cast<uint8_t>(palette[k]));
    }
    PutChunk(&out, "PLTE", plte);

    // 3937 pixels per metre (100 per inch), as the images always said.
    std::vector<uint8_t> phys;
    Put32(&phys, 3937);
    Put32(&phys, 3937);
    phys.push_back(1);
    PutChunk(&out, "pHYs", phys);

    for (const PngText& text : texts) {
        PutText(&out, text);
    }

    // The image data in one IDAT, its length filled in once the stream is there.
    const size_t idat = out.size();
    Put32(&out, 0);
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    const uint32_t crc =
        DeflatePieces(rows.get(), size, encoding.deflate, &out, kDeflatePieceBytes,
                      static_cast<uint32_t>(crc32(0, out.data() + idat + 4, 4)), encoding.threads);
    const size_t streamBytes = out.size() - idat - 8;
    if (streamBytes > 0x7fffffffu) {
        throw std::invalid_argument("PNG image data over 2 GiB");
    }
    for (int k = 0; k < 4; k++) {
        out[idat + k] = static_cast<uint8_t>(streamBytes >> (24 - 8 * k));
    }
    Put32(&out, crc);
    PutChunk(&out, "IEND", nullptr, 0);
    return out;
}

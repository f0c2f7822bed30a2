#include "png/deflate_pieces.h"

#include "png/every_core.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kWindowBytes = 32 * 1024;

struct Piece {
    std::unique_ptr<uint8_t[]> out; // not cleared: deflate writes what is kept
    size_t outBytes = 0;
    uLong adler = 0;
    uLong crc = 0;
    size_t inBytes = 0;
};

// One piece as raw deflate: the last ends the stream, the others end on a byte boundary (a
// sync flush) so the next piece's blocks follow it directly.
void DeflatePiece(const uint8_t* data, size_t begin, size_t end, bool last,
                  DeflateSettings settings, Piece* piece) {
    z_stream z{};
    if (deflateInit2(&z, settings.level, Z_DEFLATED, -15, 8,
                     settings.runs ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    if (begin > 0) {
        const size_t from = begin > kWindowBytes ? begin - kWindowBytes : 0;
        deflateSetDictionary(&z, data + from, static_cast<uInt>(begin - from));
    }
    // Room for the worst case, plus the flush marker and the final block.
    const size_t room = deflateBound(&z, static_cast<uLong>(end - begin)) + 16;
    piece->out.reset(new uint8_t[room]);
    z.next_in = const_cast<Bytef*>(data + begin);
    z.avail_in = static_cast<uInt>(end - begin);
    z.next_out = piece->out.get();
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
    piece->outBytes = room - z.avail_out;
    deflateEnd(&z);
    if (!done) {
        throw std::bad_alloc(); // the bound above leaves room: only memory can fail
    }
    piece->adler = adler32(1, data + begin, static_cast<uInt>(end - begin));
    piece->crc = crc32(0, piece->out.get(), static_cast<uInt>(piece->outBytes));
    piece->inBytes = end - begin;
}

} // namespace

uint32_t DeflatePieces(const uint8_t* data, size_t size, DeflateSettings settings,
                       std::vector<uint8_t>* out, size_t pieceBytes, uint32_t crc,
                       unsigned threads) {
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    const size_t count = std::max<size_t>((size + pieceBytes - 1) / pieceBytes, 1);
    std::vector<Piece> pieces(count);
    OnEveryCore(
        count,
        [&](size_t k) {
            const size_t begin = k * pieceBytes;
            const size_t end = std::min(size, begin + pieceBytes);
            DeflatePiece(data, begin, end, k + 1 == count, settings, &pieces[k]);
        },
        threads);

    // The header says deflate with a 32 KiB window and the level's class (RFC 1950), as zlib
    // writes it.
    const int level = settings.level;
    const uint8_t levelClass = settings.runs || level <= 1 ? 0
                               : level <= 5                ? 1
                               : level == 6                ? 2
                                                           : 3;
    uint8_t head[2] = {0x78, static_cast<uint8_t>(levelClass << 6)};
    head[1] = static_cast<uint8_t>(head[1] + (31 - (head[0] * 256 + head[1]) % 31) % 31);
    size_t total = sizeof head + 4;
    for (const Piece& p : pieces) {
        total += p.outBytes;
    }
    const size_t start = out->size();
    out->resize(start + total);
    uint8_t* at = out->data() + start;
    std::memcpy(at, head, sizeof head);
    at += sizeof head;
    uLong sum = 1;
    uLong check = crc32(crc, head, sizeof head);
    for (const Piece& p : pieces) {
        std::memcpy(at, p.out.get(), p.outBytes);
        at += p.outBytes;
        sum = adler32_combine(sum, p.adler, static_cast<z_off_t>(p.inBytes));
        check = crc32_combine(check, p.crc, static_cast<z_off_t>(p.outBytes));
    }
    const uint8_t tail[4] = {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                             static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
    std::memcpy(at, tail, sizeof tail);
    return static_cast<uint32_t>(crc32(check, tail, sizeof tail));
}

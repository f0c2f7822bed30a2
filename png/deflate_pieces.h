// A zlib stream compressed on every core: the input is cut into pieces of a fixed size, each
// deflated on its own (primed with the 32 KiB before it, as parallel gzip does) and joined into
// one stream. The pieces do not depend on the number of cores, so neither do the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How much input each piece holds: large enough that the seams cost little, small enough that
// a 2048x2048 image gives every core a few pieces.
inline constexpr size_t kDeflatePieceBytes = 128 * 1024;

// How each piece is deflated: a zlib level (1..9), and whether matches are only runs of the
// byte before (zlib's run-length strategy: fast, and for rows filtered against the row above,
// smaller than level 6 on Vortexa's images).
struct DeflateSettings {
    int level = 6;
    bool runs = false;
};

// Appends to *out the zlib stream (RFC 1950) of data[0..size) deflated with the settings, in
// pieces of pieceBytes (at least 1) on up to threads threads (0: one per core), and returns the
// CRC-32 of the stream's bytes continued from crc, so a caller can fold the stream into a chunk's
// check. Throws std::bad_alloc when memory runs out.
uint32_t DeflatePieces(const uint8_t* data, size_t size, DeflateSettings settings,
                       std::vector<uint8_t>* out, size_t pieceBytes = kDeflatePieceBytes,
                       uint32_t crc = 0, unsigned threads = 0);

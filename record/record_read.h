// Reading the record back from a PNG's text chunks, never decoding its image: from a file or
// from bytes in memory (a clipboard's). Bounded in what it reads (png/png_read.h).
#pragma once

#include "record/image_record.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class RecordProblem {
    None,
    NotAFile,     // missing, a folder, a FIFO, a device
    NotReadable,  // not a PNG, or a file that cannot be read
    Damaged,      // a PNG broken before its image data; detail says how
    MissingKey,   // a key every record has is not there: not a PNG of Vortexa
    BadValue,     // key's value is not of the form expected
    NewerVersion, // a record form this build does not know
};

struct RecordError {
    RecordProblem problem = RecordProblem::None;
    std::string detail;        // Damaged: what is wrong; NotReadable: why it could not be read
    const char* key = "";      // MissingKey, BadValue, NewerVersion
    std::string value;         // BadValue, NewerVersion: the first 40 characters of the value
    const char* expected = ""; // BadValue: the form wanted
};

// The record of a PNG at path, or of the PNG in data. False with *error filled; *record is
// only written on success. A text repeated takes its last value and blanks are folded, as PNG
// readers have always given them.
bool ReadImageRecordFile(const char* path, ImageRecord* record, RecordError* error);
bool ReadImageRecordBytes(const uint8_t* data, size_t size, ImageRecord* record,
                          RecordError* error);

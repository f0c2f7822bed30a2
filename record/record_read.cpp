#include "record/record_read.h"

#include "png/png_read.h"
#include "record/number_text.h"

#include <map>

namespace {

// Blanks at either end dropped and every run of blanks inside made one space.
std::string Simplified(const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        const bool isBlank =
            c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (isBlank) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

// The first 40 characters (not bytes: a UTF-8 sequence is never cut).
std::string Quoted(const std::string& value) {
    size_t at = 0;
    for (int chars = 0; at < value.size() && chars < 40; chars++) {
        at++;
        while (at < value.size() && (static_cast<unsigned char>(value[at]) & 0xc0) == 0x80)
            at++;
    }
    return value.substr(0, at);
}

bool FromTexts(const PngTexts& png, ImageRecord* record, RecordError* error) {
    switch (png.status) {
    case PngReadStatus::Ok:
        break;
    case PngReadStatus::NotAFile:
        error->problem = RecordProblem::NotAFile;
        return false;
    case PngReadStatus::CannotOpen:
        // Why the system refused it (permission denied, ...): the user can mend that.
        error->problem = RecordProblem::NotReadable;
        error->detail = png.detail;
        return false;
    case PngReadStatus::NotPng:
        error->problem = RecordProblem::NotReadable;
        return false;
    case PngReadStatus::Damaged:
        error->problem = RecordProblem::Damaged;
        error->detail = png.detail;
        return false;
    }
    std::map<std::string, std::string> texts;
    for (const PngText& t : png.texts)
        texts[t.key] = Simplified(t.value);
    const auto value = [&texts](const char* key) {
        const auto found = texts.find(key);
        return found == texts.end() ? std::string() : found->second;
    };
    const std::string view = value(kViewKey);
    const std::string iterations = value(kIterationsKey);
    const std::string size = value(kSizeKey);
    const std::string seed = value(kSeedKey);
    // Every key must be there: a PNG from elsewhere, or one whose text was stripped, cannot
    // say which image it shows.
    for (const auto& [key, text] :
         {std::pair{kViewKey, &view}, std::pair{kIterationsKey, &iterations},
          std::pair{kSizeKey, &size}, std::pair{kSeedKey, &seed}}) {
        if (text->empty()) {
            error->problem = RecordProblem::MissingKey;
            error->key = key;
            return false;
        }
    }
    const auto bad = [error](const char* key, const std::string& text, const char* expected) {
        error->problem = RecordProblem::BadValue;
        error->key = key;
        error->value = Quoted(text);
        error->expected = expected;
        return false;
    };

    ImageRecord r;
    r.version = 1;
    const std::string version = value(kRecordVersionKey);
    if (!version.empty()) {
        if (!ParseInt32Text(version, &r.version) || r.version < 1)
            return bad(kRecordVersionKey, version, "a whole number from 1");
        if (r.version > kRecordVersion) {
            error->problem = RecordProblem::NewerVersion;
            error->key = kRecordVersionKey;
            error->value = Quoted(version);
            return false;
        }
    }
    if (!ParseViewNumbers(view, &r.xStart, &r.yStart, &r.xRange))
        return bad(kViewKey, view, "XSTART,YSTART,XRANGE");
    if (!ParseInt32Text(iterations, &r.maxIter))
        return bad(kIterationsKey, iterations, "a 32-bit integer");
    bool inRange = false;
    if (!ParseSizeNumbers(size, &r.width, &r.height, &inRange) || !inRange)
        return bad(kSizeKey, size, "WxH with each of 1..16384");
    if (seed != kStartupSeed) {
        if (!ParseInt32Text(seed, &r.seed))
            return bad(kSeedKey, seed, "a 32-bit integer or 'startup'");
        r.haveSeed = true;
    }
    r.deepView = value(kDeepViewKey);
    if (!r.deepView.empty() && !DeepViewTextIsWellFormed(r.deepView))
        return bad(kDeepViewKey, r.deepView, "XSTART,YSTART,XRANGE of up to 12000 characters each");
    const std::string palette = value(kPaletteKey);
    if (!palette.empty()) {
        if (!ParsePaletteText(palette, r.palette))
            return bad(kPaletteKey, palette, "256 words of 8 hexadecimal digits");
        r.havePalette = true;
    }
    const std::string software = value("Software");
    r.software = software;
    *record = r;
    return true;
}

} // namespace

bool ReadImageRecordFile(const char* path, ImageRecord* record, RecordError* error) {
    *error = {};
    return FromTexts(ReadPngTexts(path), record, error);
}

bool ReadImageRecordBytes(const uint8_t* data, size_t size, ImageRecord* record,
                          RecordError* error) {
    *error = {};
    return FromTexts(ReadPngTextsFromMemory(data, size), record, error);
}

// The plain design as a single-thread program of its own, the yardstick of the whole-process
// figures: the start-up view's coordinate tables, every point's escape count under the 16-bit
// limit, rectangles subdivided with their borders traced, the half of a view across the axis
// mirrored. A copy of the engine's plain path without the program around it (no threads, no
// windows, no libraries beyond the C++ runtime), so its time is the algorithm's alone.
//
//   vortexa-plain [--size WxH] [--view XSTART,YSTART,XRANGE] [--iterations N] [--raw FILE]
//
// Prints the three counters as vortexa-render does; --raw writes the image bytes, row 0 first.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Plain {
    int32_t width = 640;
    int32_t height = 640;
    int32_t maxIter = 256;
    std::vector<double> xCoord;
    std::vector<double> yCoord;
    std::vector<uint8_t> image;
    uint32_t computed = 0;
    uint32_t reused = 0;
    uint32_t filled = 0;
};

Plain plain;

uint8_t FoldCount(int32_t count) {
    if (count >= 256) {
        count = count % 256 + 1;
    }
    return static_cast<uint8_t>(count);
}

int32_t EscapeCount(double px, double py, int32_t maxIter) {
    const int32_t limit = static_cast<int16_t>(static_cast<uint16_t>(maxIter & 0xffff));
    int32_t count = 1;
    double x = px;
    double y = py;
    double xx = px * px;
    double yy = py * py;
    if (limit <= 0 || !(xx + yy < 4.0)) {
        return count;
    }
    for (;;) {
        const double nx = (xx - yy) + px;
        const double ny = y * (x + x) + py;
        x = nx;
        y = ny;
        const int32_t done = count;
        count++;
        if (done >= limit) {
            break;
        }
        xx = x * x;
        yy = y * y;
        if (!(xx + yy < 4.0)) {
            break;
        }
    }
    return count;
}

uint8_t EvaluatePoint(int32_t col, int32_t row) {
    uint8_t* pixel = plain.image.data() + static_cast<size_t>(row) * plain.width + col;
    if (*pixel != 0) {
        plain.reused++;
        return *pixel;
    }
    *pixel = FoldCount(EscapeCount(plain.xCoord[col], plain.yCoord[row], plain.maxIter));
    plain.computed++;
    return *pixel;
}

void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value) {
    plain.filled += static_cast<uint32_t>(y2 - y1 + 1) * static_cast<uint32_t>(x2 - x1 + 1);
    for (int32_t row = y1; row <= y2; row++) {
        std::memset(plain.image.data() + static_cast<size_t>(row) * plain.width + x1, value,
                    static_cast<size_t>(x2 - x1 + 1));
    }
}

bool WalkColumn(int32_t col, int32_t first, int32_t end, uint8_t ref) {
    for (int32_t row = first; row < end; row += 2) {
        if (EvaluatePoint(col, row) != ref) {
            return false;
        }
    }
    return true;
}

bool WalkRow(int32_t row, int32_t first, int32_t end, uint8_t ref) {
    for (int32_t col = first; col < end; col += 2) {
        if (EvaluatePoint(col, row) != ref) {
            return false;
        }
    }
    return true;
}

bool BorderIsUniform(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t ref) {
    if (EvaluatePoint(x2, y2) != ref || EvaluatePoint(x1, y2) != ref ||
        EvaluatePoint(x2, y1) != ref) {
        return false;
    }
    return WalkColumn(x2, y1 + 2, y2, ref) && WalkRow(y2, x1 + 2, x2, ref) &&
           WalkColumn(x1, y1 + 2, y2, ref) && WalkRow(y1, x1 + 2, x2, ref);
}

void RenderRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x2 - x1 < 5) {
        for (int32_t row = y1; row <= y2; row++) {
            for (int32_t col = x1; col <= x2; col++) {
                EvaluatePoint(col, row);
            }
        }
        return;
    }
    const uint8_t ref = EvaluatePoint(x1, y1);
    if (BorderIsUniform(x1, y1, x2, y2, ref)) {
        FillRect(x1, y1, x2, y2, ref);
        return;
    }
    const int32_t h = (x2 - x1) / 2;
    const int32_t k = (y2 - y1) / 2;
    const int32_t xa = x1 + h;
    const int32_t xb = x2 - h;
    const int32_t ya = y1 + k;
    const int32_t yb = y2 - k;
    RenderRect(x1, y1, xa, ya);
    RenderRect(xb, y1, x2, ya);
    RenderRect(xb, yb, x2, y2);
    RenderRect(x1, yb, xa, y2);
}

void MirrorRows(int32_t count, int32_t axisRow, int32_t towardLast) {
    const size_t width = static_cast<size_t>(plain.width);
    uint8_t* image = plain.image.data();
    for (int32_t d = 1; d <= count; d++) {
        const int32_t from = towardLast ? axisRow - d : axisRow + d;
        const int32_t to = towardLast ? axisRow + d : axisRow - d;
        std::memcpy(image + to * width, image + from * width, width);
    }
}

void RenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const std::vector<double>& yCoord = plain.yCoord;
    if (!(yCoord[y1] < 0.0 && yCoord[y2] > 0.0)) {
        RenderRect(x1, y1, x2, y2);
        return;
    }
    int32_t m = y1;
    for (int32_t i = y1; i < y2; i++) {
        if (std::fabs(yCoord[i]) < std::fabs(yCoord[m])) {
            m = i;
        }
    }
    const int32_t below = m - y1;
    const int32_t above = y2 - m;
    if (below > above) {
        RenderRect(x1, y1, x2, m);
        MirrorRows(above, m, 1);
    } else {
        RenderRect(x1, m, x2, y2);
        MirrorRows(below, m, 0);
    }
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--size WxH] [--view XSTART,YSTART,XRANGE] [--iterations N] "
                 "[--raw FILE]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double xStart = -2.1;
    double xRange = 3.1;
    double yStart = 0.0;
    bool view = false;
    const char* raw = nullptr;
    for (int i = 1; i < argc; i++) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && valued) {
            int end = 0;
            const char* text = argv[++i];
            if (std::sscanf(text, "%dx%d%n", &plain.width, &plain.height, &end) != 2 ||
                text[end] != '\0' || plain.width < 1 || plain.width > 16384 || plain.height < 1 ||
                plain.height > 16384) {
                return Usage(argv[0]);
            }
        } else if (std::strcmp(argv[i], "--view") == 0 && valued) {
            int end = 0;
            const char* text = argv[++i];
            if (std::sscanf(text, "%lf,%lf,%lf%n", &xStart, &yStart, &xRange, &end) != 3 ||
                text[end] != '\0') {
                return Usage(argv[0]);
            }
            view = true;
        } else if (std::strcmp(argv[i], "--iterations") == 0 && valued) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
                return Usage(argv[0]);
            }
            plain.maxIter = static_cast<int32_t>(value);
        } else if (std::strcmp(argv[i], "--raw") == 0 && valued) {
            raw = argv[++i];
        } else {
            return Usage(argv[0]);
        }
    }
    if (!view) {
        yStart = ((-xRange) * plain.height / plain.width) / 2.0;
    }
    plain.xCoord.resize(plain.width);
    plain.yCoord.resize(plain.height);
    for (int32_t col = 0; col < plain.width; col++) {
        plain.xCoord[col] = ((col * xRange) / plain.width) + xStart;
    }
    for (int32_t row = 0; row < plain.height; row++) {
        plain.yCoord[row] = ((row * xRange) / plain.width) + yStart;
    }
    plain.image.assign(static_cast<size_t>(plain.width) * plain.height, 0);
    RenderMirrored(0, 0, plain.width - 1, plain.height - 1);
    std::printf("computed=%u reused=%u filled=%u\n", plain.computed, plain.reused, plain.filled);
    if (raw != nullptr) {
        FILE* file = std::fopen(raw, "wb");
        if (file == nullptr ||
            std::fwrite(plain.image.data(), 1, plain.image.size(), file) != plain.image.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], raw);
            return 1;
        }
    }
    return 0;
}

// Test support: the stored full-orbit counts of deep views (engine/deep/fixtures, written by
// vortexa-deep-fixtures), one file a view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vortexa::testing {

struct DeepFixture {
    std::string name;
    std::string xStart, yStart, xRange;
    int32_t size = 0;
    int32_t limit = 0;
    std::vector<int32_t> counts; // size x size, row 0 first
};

// A comment line, "xStart X", "yStart Y", "xRange R", "size N", "limit L", then the counts.
inline DeepFixture ReadDeepFixture(const std::filesystem::path& path) {
    DeepFixture f;
    f.name = path.stem().string();
    std::ifstream in(path);
    std::string line, key;
    std::getline(in, line);
    in >> key >> f.xStart >> key >> f.yStart >> key >> f.xRange >> key >> f.size >> key >> f.limit;
    for (int32_t count; in >> count;) {
        f.counts.push_back(count);
    }
    return f;
}

} // namespace vortexa::testing

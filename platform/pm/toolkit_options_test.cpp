// The toolkit's command-line options as the program's parser sees them: how many arguments each
// takes, and a missing value.
#include "platform/pm/pm.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case hands an argument list to PmToolkitOptionLength with index 1 and compares the count it
// gives. An option with a separate value counts 2, one that stands alone or carries its value
// after an equals sign 1, one whose value is missing -1, and an argument that is not a toolkit
// option 0.
TEST(ToolkitOptions, RecognisedWithTheirValuesAndNothingElse) {
    struct Case {
        std::vector<const char*> args; // the option at index 1
        int length;
    };
    const Case cases[] = {
        {{"vortexa", "-platform", "offscreen"}, 2},
        {{"vortexa", "--platform", "offscreen"}, 2},
        {{"vortexa", "-platform=offscreen"}, 1},
        {{"vortexa", "-display", ":1"}, 2},
        {{"vortexa", "-geometry", "300x200+10+10"}, 2},
        {{"vortexa", "-qwindowgeometry", "300x200"}, 2},
        {{"vortexa", "-style", "fusion"}, 2},
        {{"vortexa", "-style=fusion"}, 1},
        {{"vortexa", "-reverse"}, 1},
        {{"vortexa", "-platform"}, -1},
        {{"vortexa", "--bogus"}, 0},
        {{"vortexa", "-bogus=1"}, 0},
        {{"vortexa", "-displayx", ":1"}, 0},
        {{"vortexa", "platform", "offscreen"}, 0},
        {{"vortexa", "-"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<char*> argv;
        // The function takes writable strings, but these are literals, so it must not write to
        // them.
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(PmToolkitOptionLength(int(argv.size()), argv.data(), 1), c.length);
    }
    // With a count of 0, index 0 is already past the end.
    char* none[] = {nullptr};
    EXPECT_EQ(PmToolkitOptionLength(0, none, 0), 0);
}

} // namespace

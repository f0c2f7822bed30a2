// The toolkit's own command-line options: recognised for the program's parser, and kept for the
// application that the first WinInitialize makes.
#include "platform/pm/pm.h"
#include "platform/pm/qt/widgets.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::qt {

namespace {

// Qt's options that take the next argument as their value.
constexpr std::string_view kWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "session",
                                           "display",
                                           "geometry",
                                           "title",
                                           "icon",
                                           "name",
                                           "style",
                                           "stylesheet",
                                           "visual"};
// Qt's options that stand alone.
constexpr std::string_view kAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
// Qt's options that may carry their value after "=".
constexpr std::string_view kWithEquals[] = {"platform",      "style",   "stylesheet",
                                            "qmljsdebugger", "dialogs", "fontengine"};

std::mutex optionsMutex;
std::vector<std::string> options; // the program's name first

} // namespace

// The arguments handed to QApplication: they must outlive it, which lives as long as the
// process, so they are never freed.
char** ToolkitArguments(int* argc) {
    std::lock_guard<std::mutex> lock(optionsMutex);
    static std::vector<std::string>* kept = nullptr;
    static std::vector<char*>* pointers = nullptr;
    if (kept == nullptr) {
        kept = new std::vector<std::string>(options.empty() ? std::vector<std::string>{"vortexa"}
                                                            : options);
        pointers = new std::vector<char*>();
        for (std::string& s : *kept)
            pointers->push_back(s.data());
        pointers->push_back(nullptr);
    }
    *argc = int(kept->size());
    return pointers->data();
}

std::optional<std::string> ToolkitOptionValue(std::string_view name) {
    // The options as given (Qt takes those it handles out of the arguments it was handed), read
    // as the program's parser reads them: another option's value is never taken for a name.
    std::vector<std::string> copy;
    {
        std::lock_guard<std::mutex> lock(optionsMutex);
        copy = options;
    }
    std::vector<char*> given;
    for (std::string& option : copy)
        given.push_back(option.data());
    const int argc = int(given.size());
    char* const* argv = given.data();
    std::optional<std::string> value;
    for (int i = 1; i < argc;) {
        const int length = PmToolkitOptionLength(argc, argv, i);
        if (length <= 0) {
            ++i;
            continue;
        }
        std::string_view arg(argv[i] + 1);
        if (!arg.empty() && arg[0] == '-')
            arg.remove_prefix(1);
        if (length == 2 && arg == name)
            value = argv[i + 1];
        i += length;
    }
    return value;
}

} // namespace pm::qt

int PmToolkitOptionLength(int argc, char* const* argv, int i) {
    if (i < 0 || i >= argc || argv[i] == nullptr || argv[i][0] != '-')
        return 0;
    std::string_view arg(argv[i] + 1);
    if (!arg.empty() && arg[0] == '-')
        arg.remove_prefix(1); // Qt reads "--platform" as "-platform"
    const size_t equals = arg.find('=');
    if (equals != std::string_view::npos) {
        for (std::string_view name : pm::qt::kWithEquals)
            if (arg.substr(0, equals) == name)
                return 1;
        return 0;
    }
    for (std::string_view name : pm::qt::kAlone)
        if (arg == name)
            return 1;
    for (std::string_view name : pm::qt::kWithValue)
        if (arg == name)
            return i + 1 < argc && argv[i + 1] != nullptr ? 2 : -1;
    return 0;
}

void PmSetToolkitOptions(int argc, char* const* argv) {
    std::lock_guard<std::mutex> lock(pm::qt::optionsMutex);
    pm::qt::options.clear();
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
        pm::qt::options.emplace_back(argv[i]);
}

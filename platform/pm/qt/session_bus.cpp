#include "platform/pm/qt/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pm::qt {

namespace {
bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}
} // namespace

std::string UnreachableSessionBusAddress(const char* address, const char* runtimeDir,
                                         const char* path) {
    if (IsSet(address) || !IsSet(runtimeDir))
        return "";
    const std::string socket = std::string(runtimeDir) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) == 0)
        return ""; // the library's own lookup decides about it
    // The folders the library's start of dbus-launch searches; an empty one is the current.
    const std::string folders = std::string(IsSet(path) ? path : "") + ":/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/dbus-launch").c_str(), X_OK) == 0)
            return "";
        start = end + 1;
    }
    return "unix:path=" + socket;
}

} // namespace pm::qt

// Whether the session bus can be reached without starting one.
#pragma once

#include <string>

namespace pm::qt {

// With no bus address named and no socket in the runtime folder, the bus library starts
// dbus-launch to find or start a bus. Where no dbus-launch can be started (none in the
// folders of `path`, /usr/bin or /bin), that can only fail: gives the address of the socket
// the runtime folder would hold, whose connection fails at once. Otherwise (an address named,
// a socket there, a dbus-launch found, or no runtime folder) gives "": the library decides.
// Null arguments count as unset.
std::string UnreachableSessionBusAddress(const char* address, const char* runtimeDir,
                                         const char* path);

} // namespace pm::qt

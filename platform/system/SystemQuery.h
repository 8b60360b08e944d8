#pragma once
// What the operating system tells about itself: its release text, the
// machine's network name, and how many processors are online.
#include <cstdint>
#include <string>

namespace ZV::Platform::System {

struct OsIdentity {
    std::string release;    // e.g. "6.1.0-18-amd64"
    std::string nodeName;   // the machine's network name
};

// False when the system does not answer.
bool queryOsIdentity(OsIdentity& out);

// Processors online now; at least 1.
uint32_t onlineProcessors();

} // namespace ZV::Platform::System

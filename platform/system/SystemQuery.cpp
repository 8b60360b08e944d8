/*
 * Wraps uname and sysconf: out is written only after uname succeeds, and a processor count that is
 * zero or negative becomes 1.
 */
#include "system/SystemQuery.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace ZV::Platform::System {

bool queryOsIdentity(OsIdentity& out)
{
    struct utsname u {};
    if (uname(&u) != 0)
        return false;
    out.release = u.release;
    out.nodeName = u.nodename;
    return true;
}

uint32_t onlineProcessors()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

} // namespace ZV::Platform::System

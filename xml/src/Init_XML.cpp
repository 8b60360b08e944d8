/*
 * One plain flag, without any locking, ties the Xerces start in initLibrary to its end in
 * exitLibrary, so both calls belong on the same thread.
 */
#include "XML/Init_XML.h"

#include "System/Assertion_GP.h"
#include "System/Init_GP.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace ZV::XML {

namespace {
bool initialised = false;
}

// The low half must equal that of buildInterface and the range test fixes the high half at 7, so
// of all builds only 0x70002 passes.
void checkVersion(std::uint32_t version, std::uint32_t build)
{
    if (version != libraryVersion)
        GP::Assertion::fail(__FILE__, __LINE__);
    if ((build & 0xFFFF) != (buildInterface & 0xFFFF))
        GP::Assertion::fail(__FILE__, __LINE__);
    if (build < 0x70000 || build > 0x7FFFF)
        GP::Assertion::fail(__FILE__, __LINE__);
}

bool initLibrary(std::uint32_t version, std::uint32_t build)
{
    if (initialised)
        GP::Assertion::fail(__FILE__, __LINE__);
    // The foundation as this library was built against it.
    GP::checkVersion(GP::libraryVersion, GP::buildInterface);
    checkVersion(version, build);
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xercesc::XMLException&) {
        // Documents will fail on their own; start-up goes on.
    }
    // Set even when Xerces failed to start, so isLibraryInitialised does not prove that documents
    // can be used.
    initialised = true;
    return true;
}

void exitLibrary()
{
    if (!initialised)
        return;
    initialised = false;
    xercesc::XMLPlatformUtils::Terminate();
}

bool isLibraryInitialised()
{
    return initialised;
}

} // namespace ZV::XML

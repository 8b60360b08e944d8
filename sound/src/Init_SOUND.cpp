/*
 * Holds the library's process-wide state: whether it is initialised, the installed item factory
 * and the host application's identity. Initialisation checks that the caller was built against a
 * matching library before it stores anything. Newly constructed presets and modules take their
 * application id and version from here, so it should run before they are made.
 */
#include "Sound/Init_SOUND.h"

#include "Sound/ItemFactory_SOUND.h"
#include "System/Assertion_GP.h"

namespace ZV::SOUND {

namespace {

// The source name under which set-up failures are reported.
constexpr const char* kInitSource = "Init_SOUND";

struct LibraryState {
    bool initialised = false;
    ItemFactory* factory = nullptr;
};

// A function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
LibraryState& state()
{
    static LibraryState s;
    return s;
}

} // namespace

bool ApplicationInfo::set(uint32_t applicationId, const PA::VersionNumber& version)
{
    applicationId_ = applicationId;
    applicationVersion_ = version;
    return true;
}

void ApplicationInfo::reset()
{
    applicationId_ = 0;
    applicationVersion_ = PA::VersionNumber();
}

ApplicationInfo& getApplicationInfo()
{
    static ApplicationInfo info;
    return info;
}

uint32_t getLibraryVersion()
{
    return kLibraryVersion;
}

void checkVersion(uint32_t libraryVersion, uint32_t buildInterfaceNumber)
{
    if (libraryVersion != kLibraryVersion)
        GP::Assertion::fail(kInitSource, 106, nullptr);
    if ((buildInterfaceNumber & 0xFFFF) != 2)
        GP::Assertion::fail(kInitSource, 109, nullptr);
    // Together with the test above, only 0x00070002 passes: 7 in the upper half, 2 in the lower.
    if ((buildInterfaceNumber & 0xFFFF0000) != 0x70000)
        GP::Assertion::fail(kInitSource, 112, nullptr);
}

bool init(uint32_t applicationId, const PA::VersionNumber& applicationVersion,
          ItemFactory* factory, uint32_t libraryVersion, uint32_t buildInterfaceNumber)
{
    LibraryState& s = state();
    if (s.initialised)
        GP::Assertion::fail(kInitSource, 52, nullptr);
    checkVersion(libraryVersion, buildInterfaceNumber);
    if (!getApplicationInfo().set(applicationId, applicationVersion))
        return false;
    // A null factory keeps the one set earlier through setItemFactory.
    if (factory)
        s.factory = factory;
    s.initialised = true;
    return true;
}

// The factory pointer stays installed; only the flag and the application's identity are reset.
void exit()
{
    state().initialised = false;
    getApplicationInfo().reset();
}

bool isInitialised()
{
    return state().initialised;
}

void setItemFactory(ItemFactory* factory)
{
    state().factory = factory;
}

ItemFactory* getItemFactory()
{
    return state().factory;
}

} // namespace ZV::SOUND

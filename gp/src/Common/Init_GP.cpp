/*
 * Starts the library's services in a fixed order and takes them down again, roughly in reverse.
 * initLibrary checks the caller's version, stores product code and caption, and then starts one
 * service after another. If the main thread or the device notifications fail to start, or a
 * standard exception arrives, it calls exitLibrary and returns false, so exitLibrary also has to
 * cope with a start that stopped halfway.
 */
#include "System/Init_GP.h"

#include "System/Assertion_GP.h"
#include "System/AtomicStack_GP.h"
#include "System/BlockPool_GP.h"
#include "System/FileType_GP.h"
#include "System/LibraryIdentity_GP.h"
#include "System/Log_GP.h"
#include "System/Registry2_GP.h"
#include "System/Registry_GP.h"
#include "System/RegistryLock_GP.h"
#include "System/SystemInfo_GP.h"
#include "System/Thread_GP.h"
#include "System/ThreadState_GP.h"
#include "System/VolumeInfo_GP.h"

#include <exception>

namespace ZV::GP {

namespace {
bool initialised = false;
bool deviceNotificationsStarted = false;
}

void checkVersion(uint32_t version, uint32_t build)
{
    if (version != libraryVersion)
        Assertion::fail(__FILE__, __LINE__);
    // The two halves of the build number are compared separately, so the failing line tells which
    // one differs.
    if ((build & 0xFFFF) != (buildInterface & 0xFFFF))
        Assertion::fail(__FILE__, __LINE__);
    if ((build >> 16) != (buildInterface >> 16))
        Assertion::fail(__FILE__, __LINE__);
}

bool initLibrary(uint32_t code, const char16_t* caption, uint32_t version, uint32_t build)
{
    if (initialised)
        Assertion::fail(__FILE__, __LINE__);
    checkVersion(version, build);

    productCode = code;
    setLibraryCaption(caption ? std::u16string_view(caption) : std::u16string_view(u"Zevora"));

    try {
        ThreadState::allocateSlot();
        SystemInfo::instance().collect();
        DA::initLockPool();
        Atomic::cpuSupportsDoubleCAS();
        if (!MainThread::create()) {
            exitLibrary();
            return false;
        }
        FileType::registerBuiltinTypes();
        deviceNotificationsStarted = startDeviceNotifications();
        if (!deviceNotificationsStarted) {
            exitLibrary();
            return false;
        }
        VolumeInfo::init();
    } catch (const std::exception&) {
        exitLibrary();
        return false;
    }

    RegistryKey::initKeys();
    RegistryLock::create();
    // Set last, so isLibraryInitialised stays false until every step has succeeded.
    initialised = true;
    return true;
}

void exitLibrary()
{
    RegistryLock::destroy();
    Registry::close();
    RegistryKey::exitKeys();
    FileType::shutdown();
    VolumeInfo::exit();
    // A start may fail before the notifications run; the flag keeps them from being stopped then.
    if (deviceNotificationsStarted) {
        stopDeviceNotifications();
        deviceNotificationsStarted = false;
    }
    MainThread::destroy();
    DA::exitLockPool();
    ThreadState::freeSlot();
    Log::clearChannels();
    initialised = false;
}

bool isLibraryInitialised() { return initialised; }

} // namespace ZV::GP

#pragma once
#include <cstdint>

namespace ZV::SOUND {

// The result code of every container operation. 0 and 1 count as success;
// every other code stops a walk and is handed up unchanged.
struct Result {
    enum : uint32_t {
        Ok = 0,
        DepthLimited = 1,         // children left unread by the depth limit
        FrameHeaderFailed = 3,    // a class frame header could not be read or written
        InvalidItemHeader = 4,    // the item tag is not 'zvsh'
        UnsupportedVersion = 6,   // payload, child-container or record version
        StreamFailed = 8,         // payload, record or memory-stream failure
        FileOpenFailed = 9,
        UnknownClass = 11,        // the factory made no item for a stored class
        UnreadItem = 12,          // an item whose frames were never read was to be written
        UnpackSizeMismatch = 13,
        NoSkippedRange = 14,      // no stream range recorded for a skipped item
    };

    uint32_t code = Ok;

    constexpr Result() = default;
    constexpr Result(uint32_t c) : code(c) {}
    constexpr bool succeeded() const { return code == Ok || code == DepthLimited; }
    constexpr bool operator==(const Result&) const = default;

    static constexpr bool isNoError(Result r) { return r.code == Ok; }
    static constexpr bool equals(Result r, uint32_t code) { return r.code == code; }
};

} // namespace ZV::SOUND

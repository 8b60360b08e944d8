#pragma once
// Scoped floating-point mode of the render: results and inputs below the
// normal range become zero while the scope lives; the caller's mode is
// restored when it ends. Rounding stays as the caller had it; the engine
// computes the floors it needs explicitly.

#include <cstdint>

namespace OrvAudioDetail {

class FlushDenormalsScope {
public:
    FlushDenormalsScope();
    ~FlushDenormalsScope();
    FlushDenormalsScope(const FlushDenormalsScope&) = delete;
    FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

private:
    uint64_t saved_;
};

// The current mode word (for tests of the restore).
uint64_t currentFloatMode();

}  // namespace OrvAudioDetail

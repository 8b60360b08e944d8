// Tap tempo.

#include "arpeggiator/TempoTap.h"

#include "System/Log_GP.h"
#include "System/Timer_GP.h"

namespace ZV::DSP {

TempoTap::TempoTap(int32_t minimum) : minimumBpm(minimum) {}

TempoTap::~TempoTap() = default;

void TempoTap::tap() { tapAt(GP::Timer::now()); }

void TempoTap::tapAt(int64_t now) {
    bool goesOn = true;
    if (!taps.empty()) {
        const uint64_t gap = static_cast<uint32_t>(GP::Timer::elapsedMs(taps.back(), now));
        // A gap of 0 ms is an infinite tempo: the series goes on. The tests
        // are the tempo comparisons multiplied out, so no interval is ever a
        // divisor.
        if (gap != 0) {
            if (taps.size() == 1)
                goesOn = 60000u >= uint64_t(minimumBpm > 0 ? minimumBpm : 0) * gap;
            else
                goesOn = 2u * uint64_t(averageInterval()) > gap;
        }
    }
    if (!goesOn) {
        taps.clear();
        GP::debugPrint("\n cleared");
    }
    taps.push_back(now);
}

uint32_t TempoTap::averageInterval() const {
    if (taps.size() < 2) return 0;
    const auto span = static_cast<uint32_t>(GP::Timer::elapsedMs(taps.front(), taps.back()));
    return span / static_cast<uint32_t>(taps.size() - 1);
}

double TempoTap::bpm() const {
    const uint32_t interval = averageInterval();
    return interval == 0 ? 0.0 : 60000.0 / interval;
}

}  // namespace ZV::DSP

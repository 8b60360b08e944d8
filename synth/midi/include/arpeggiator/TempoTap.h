#pragma once
// Tap tempo: a series of taps becomes an average interval and a tempo.
//
// A tap continues the current series when it comes soon enough: the second
// tap within one beat of the slowest tempo allowed, every later tap within
// twice the series' average interval. Otherwise the series starts again
// with this tap. The average covers every tap of the series.

#include <cstdint>
#include <deque>

#include "OrvEditBufferServices.h"

namespace ZV::DSP {

class TempoTap : public IOrvTempoTap {
public:
    explicit TempoTap(int32_t minimumBpm);
    ~TempoTap() override;

    // Registers a tap now (the foundation's high-resolution timer).
    void tap() override;
    // Registers a tap at a given timer reading (nanosecond ticks).
    void tapAt(int64_t ticks);
    bool hasTempo() const override { return taps.size() > 1; }
    // Milliseconds from the first to the last tap over the number of gaps.
    uint32_t averageInterval() const override;
    // 60000 / averageInterval; 0 while there is no usable interval.
    double bpm() const;
    size_t tapCount() const { return taps.size(); }

private:
    std::deque<int64_t> taps;
    int32_t minimumBpm;
};

}  // namespace ZV::DSP

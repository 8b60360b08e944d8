#pragma once
// Fixtures shared by the effect tests: the exponential table the engine
// hands the effects, and a driver that runs the chain the way the render
// does (a control tick every 44 samples, before that sample's effects).

#include <cmath>
#include <vector>

#include "ControlTestTable.h"
#include "effects/OrvEffectChain.h"

namespace fxtest {

inline const float* expTablePairs() { return OrvControlTest::lookup().pairs; }
inline const OrvExpTable& expTable() { return OrvControlTest::lookup(); }

struct ChainDriver {
    OrvEffectChain chain;
    int countdown = 0;
    long ticks = 0;

    explicit ChainDriver(float fs = 44100.0f) {
        chain.setExpTable(expTablePairs());
        chain.constructEffects();
        chain.prepareEffects(fs);
    }

    // Parameter write followed by the control update, as an event does.
    void set(int index, float value) {
        chain.setParameter(index, value);
        chain.updateEffects();
    }

    OrvFrame4 step(float left, float right) {
        if (countdown == 0) {
            countdown = 44;
            chain.controlTick();
            ++ticks;
        }
        --countdown;
        return chain.process(left, right);
    }

    // Runs until just after the next control tick has happened.
    void runToNextTick(float left = 0.0f, float right = 0.0f) {
        const long before = ticks;
        while (ticks == before)
            step(left, right);
    }

    void run(int samples, float left = 0.0f, float right = 0.0f) {
        for (int i = 0; i < samples; ++i)
            step(left, right);
    }
};

inline double sineRms(std::vector<float>& out) {
    double sum = 0.0;
    for (float v : out)
        sum += double(v) * double(v);
    return std::sqrt(sum / double(out.size()));
}

} // namespace fxtest

/*
 * Produces a stereo reverb from 16 parallel damped combs and four all-passes in series per
 * channel, fed through a low-pass. All delay lines share one block, with the combs interleaved
 * frame by frame and the all-passes behind them. process reads a whole frame at one position while
 * each line writes its own distance ahead, so the delays live in the write positions. prepare
 * allocates the block and must come first; reset empties the filters but not the lines, which
 * beginClearing and clearSlice zero in small steps.
 */
#include "effects/OrvReverb.h"

#include <algorithm>
#include <cmath>

namespace {

// Delay lengths in milliseconds; even combs and all-passes 0, 2, 4, 6 belong
// to the left channel.
constexpr double kCombMs[16] = {
    25.306122448979593, 25.82766439909297,  26.93877551020408,  27.46031746031746,
    28.95691609977324,  29.47845804988662,  30.74829931972789,  31.26984126984127,
    32.244897959183675, 32.766439909297056, 33.80952380952381,  34.33106575963719,
    35.30612244897959,  35.827664399092974, 36.666666666666664, 37.188208616780045,
};
// Lanes 0..3 form the first all-pass stage (first and third all-pass of
// each channel), lanes 4..7 the second (second and fourth).
constexpr double kAllPassMs[8] = {
    12.607709750566894, 13.129251700680273, 10.0,              10.52154195011338,
    7.732426303854876,  8.253968253968255,  5.1020408163265305, 5.62358276643991,
};

} // namespace

void OrvReverb::construct() {
    reverbRamp.clear();
    std::fill(std::begin(combLow), std::end(combLow), 0.0f);
    std::fill(std::begin(apState), std::end(apState), 0.0f);
    reverbRoomsize = 0.0f;
    reverbTreble = 0.5f;
    feedback = damp = 0.0f;
    undamp = 0.5f;
    destroy();
}

// The two pointers lead into memory, so they are dropped with it. The zero frame counts make
// process return early and clearSlice report completion.
void OrvReverb::destroy() {
    std::vector<float>().swap(memory);
    combMemory = apMemory = nullptr;
    combFrameCount = apFrameCount = 0;
}

void OrvReverb::prepare(float fs) {
    sampleRate = fs;
    reverbRamp.setLength(fs, 0.02f);
    combRead = apRead = 0;
    // Write offsets are whole frames times the line count plus the lane. At 48 kHz comb 0 lasts
    // 25.306 * 48 = 1214 frames and starts writing at 1214 * 16 = 19424.
    const double c = double(fs) / 1000.0;
    for (int k = 0; k < kCombs; ++k)
        combWriteStart[k] = combWrite[k] = int(kCombMs[k] * c) * kCombs + k;
    for (int k = 0; k < kAllPasses; ++k)
        apWriteStart[k] = apWrite[k] = int(kAllPassMs[k] * c) * kAllPasses + k;
    // Picks the power of two above the longest delay, as the index masks require. At 48 kHz 1785
    // frames give 2 << 10 = 2048, and the all-passes' 630 give 1024.
    combFrameCount = 2 << int(std::log(37.188208616780045 * c) / std::log(2.0));
    apFrameCount = 2 << int(std::log(13.129251700680273 * c) / std::log(2.0));
    std::vector<float>(size_t(combFrameCount) * kCombs + size_t(apFrameCount) * kAllPasses, 0.0f).swap(memory);
    combMemory = memory.data();
    apMemory = combMemory + size_t(combFrameCount) * kCombs;
    // The block is freshly zeroed, so no clearing is pending.
    clearComb = combFrameCount;
    clearAp = apFrameCount;
}

void OrvReverb::update(bool requested, const OrvExpTable& exp) {
    // The wet share is squared and scaled: w = 0.5 gives wet 2 and dry 0.75.
    const float w = reverbDryWet;
    reverbRamp.target[0] = requested ? 8.0f * w * w : 0.0f;
    reverbRamp.target[1] = requested ? 1.0f - w * w : 1.0f;
    reverbRamp.arm();

    // The damping filter has unit gain at DC because damp and undamp sum to 1. The loop gain is
    // therefore the feedback, which runs from 0.65 at room size 0 to 0.98 at 1 and keeps the combs
    // decaying.
    damp = (1.0f - float(reverbBright)) * 0.35f;
    undamp = 1.0f - damp;
    const float room = float(reverbRoomsize) - 1.0f;
    feedback = 0.98f - 0.33f * room * room;

    // Second-order Butterworth low-pass, bilinear transform without
    // pre-warping.
    const float fc = expHz(exp, 85.0f * float(reverbTreble) + 50.0f);
    const float omega = 6.2831855f * fc;
    const float o = omega * omega;
    const float k = 2.0f * sampleRate;
    const float m = 1.4142135f * omega * k;
    const float t = 1.0f / (o + m + k * k);
    inB0 = inB2 = o * t;
    inB1 = 2.0f * o * t;
    inNegA1 = -2.0f * (o - k * k) * t;
    inNegA2 = -(o - m + k * k) * t;
}

void OrvReverb::reset() {
    std::fill(std::begin(inS1), std::end(inS1), 0.0f);
    std::fill(std::begin(inS2), std::end(inS2), 0.0f);
    std::fill(std::begin(combLow), std::end(combLow), 0.0f);
    std::fill(std::begin(apState), std::end(apState), 0.0f);
    const float w = reverbDryWet;
    reverbRamp.current[0] = 0.0f;
    reverbRamp.current[1] = 1.0f;
    // The input gain fades in from 0 as well. Its target of 0.015 is set here and not in update.
    reverbRamp.current[2] = 0.0f;
    reverbRamp.target[0] = 8.0f * w * w;
    reverbRamp.target[1] = 1.0f - w * w;
    reverbRamp.target[2] = 0.015f;
    reverbRamp.zeroIncrements();
    reverbRamp.arm();
}

void OrvReverb::process(OrvFrame4& x) {
    if (combFrameCount == 0)
        return;  // not prepared: nothing to reverberate into
    reverbRamp.advance();
    const float wet = reverbRamp.current[0], dry = reverbRamp.current[1], gainIn = reverbRamp.current[2];

    float y[4];
    for (int i = 0; i < 4; ++i) {
        const float v = gainIn * x.lane[i];
        y[i] = inB0 * v + inS1[i];
        const float s2 = inNegA2 * y[i] + inB2 * v;
        inS1[i] = inNegA1 * y[i] + inB1 * v + inS2[i];
        inS2[i] = s2;
    }

    // Read positions count groups of four floats, so a comb frame advances by 4 and an all-pass
    // frame by 2. The mask is applied before reading, which wraps the last frame to the first.
    combRead &= 4 * combFrameCount - 1;
    const float* readFrame = combMemory + size_t(combRead) * 4;
    combRead += 4;
    const int combMask = kCombs * combFrameCount - 1;
    float sum[2] = {0.0f, 0.0f};
    for (int k = 0; k < kCombs; ++k) {
        combLow[k] = readFrame[k] * undamp + combLow[k] * damp;
        const float out = combLow[k] * feedback + y[k & 3];
        // The stored value is also the comb's output, so the input reaches the sum without waiting
        // for the delay. Even combs go left, odd ones right.
        combMemory[combWrite[k]] = out;
        combWrite[k] = (combWrite[k] + kCombs) & combMask;
        sum[k & 1] += out;
    }

    apRead &= 2 * apFrameCount - 1;
    const float* stage1 = apMemory + size_t(apRead) * 4;
    const float* stage2 = stage1 + 4;
    apRead += 2;
    // Lanes 2 and 3, the third all-passes, receive the second ones' output from the previous
    // frame. That lets four lanes run side by side at the cost of one frame of extra delay. The
    // fourth all-passes end in apState[2] and apState[3], the wet signal.
    const float in1[4] = {sum[0], sum[1], apState[0], apState[1]};
    float out1[4];
    for (int i = 0; i < 4; ++i) {
        // An all-pass with coefficient 0.5: the output is the delayed value minus half the input,
        // and the line stores the input plus half the output.
        out1[i] = stage1[i] - 0.5f * in1[i];
        apMemory[apWrite[i]] = 0.5f * out1[i] + in1[i];
    }
    for (int i = 0; i < 4; ++i) {
        const float out2 = stage2[i] - 0.5f * out1[i];
        apMemory[apWrite[4 + i]] = 0.5f * out2 + out1[i];
        apState[i] = out2;
    }
    const int apMask = kAllPasses * apFrameCount - 1;
    for (int k = 0; k < kAllPasses; ++k)
        apWrite[k] = (apWrite[k] + kAllPasses) & apMask;

    x = OrvFrame4::stereo(x.lane[0] * dry + apState[2] * wet, x.lane[1] * dry + apState[3] * wet);
}

void OrvReverb::beginClearing() {
    clearComb = 0;
    clearAp = 0;
}

// Zeroes one comb frame and one all-pass frame per call, spreading the work out, and returns true
// once both parts are done. With 2048 comb frames that takes 2048 calls. Running process in
// between would write into frames already cleared.
bool OrvReverb::clearSlice() {
    if (clearComb < combFrameCount) {
        std::fill_n(combMemory + size_t(clearComb) * kCombs, kCombs, 0.0f);
        ++clearComb;
    }
    if (clearAp < apFrameCount) {
        std::fill_n(apMemory + size_t(clearAp) * kAllPasses, kAllPasses, 0.0f);
        ++clearAp;
    }
    return clearComb >= combFrameCount && clearAp >= apFrameCount;
}

bool OrvReverb::setParameter(int index, float v) {
    switch (index) {
    case 97: reverbDryWet = v; return true;
    case 98: reverbBright = v; return true;
    case 99: reverbRoomsize = v; return true;
    case 100: reverbTreble = v; return true;
    default: return false;
    }
}

// Also true when no memory is allocated.
bool OrvReverb::memoryIsZero() const {
    return std::all_of(memory.begin(), memory.end(), [](float v) { return v == 0.0f; });
}

// Counts a frame once however many of its lanes are non-zero, and adds comb and all-pass frames
// together.
int OrvReverb::nonZeroFrames() const {
    int count = 0;
    for (int f = 0; f < combFrameCount; ++f)
        count += std::any_of(combMemory + size_t(f) * kCombs, combMemory + size_t(f + 1) * kCombs,
                             [](float v) { return v != 0.0f; });
    for (int f = 0; f < apFrameCount; ++f)
        count += std::any_of(apMemory + size_t(f) * kAllPasses, apMemory + size_t(f + 1) * kAllPasses,
                             [](float v) { return v != 0.0f; });
    return count;
}

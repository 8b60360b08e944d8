#pragma once
// The render's voice loop over the lanes of OrvAudioVoiceLanes, and the copy
// of voice records into lanes and back.

#include <cstdint>

#include "OrvAudio.h"

namespace OrvAudioDetail {

using LaneGroup = OrvAudioVoiceLanes::Group;
using LaneConstants = OrvAudioVoiceLanes::Constants;

// One sample of the first `count` voices held in `groups`, with the engine's
// coefficients from `k` (see fillLaneConstants), adding the voices'
// contributions to (sumL, sumR) in voice order. Two builds of the same
// kernel: the SSE2 baseline every x86-64 processor has (four lanes at a time)
// and AVX2 (eight lanes); synthesizeLanes takes AVX2
// when the processor has it. All agree bit for bit with the scalar reference.
void synthesizeLanesSse2(const OrvAudio& a, const LaneConstants& k, LaneGroup* groups, int32_t count, float noise,
                         bool hasInput, float& sumL, float& sumR);
void synthesizeLanesAvx2(const OrvAudio& a, const LaneConstants& k, LaneGroup* groups, int32_t count, float noise,
                         bool hasInput, float& sumL, float& sumR);
bool haveAvx2();
void synthesizeLanes(const OrvAudio& a, const LaneConstants& k, LaneGroup* groups, int32_t count, float noise,
                     bool hasInput, float& sumL, float& sumR);

// The coefficients of matrixCurrent, the filter and the saturator, each in
// every lane.
void fillLaneConstants(const OrvAudio& a, LaneConstants& k);

// Voice record <-> one lane of a group. An empty lane holds zeros (and reads
// the first table), so that lanes without a voice compute harmless values.
void loadLane(const OrvAudio& a, const OrvAudio::Voice& v, LaneGroup& g, int lane);
void clearLane(LaneGroup& g, int lane);
void storeLane(const LaneGroup& g, int lane, OrvAudio::Voice& v);
// Only the increments and tables of a record into its lane.
void loadLaneIncrements(const OrvAudio& a, const OrvAudio::Voice& v, LaneGroup& g, int lane);
// The record's per-sample state equals the lane's.
bool laneHolds(const LaneGroup& g, int lane, const OrvAudio::Voice& v);

}  // namespace OrvAudioDetail

// Name table of the arpeggiator parameters; the long form is the
// parameter's full name.

#include "ArpeggiatorTables.h"

// The position of a row is the parameter index, so the null rows 19 and 20 must stay to keep
// 21..24 in place. arpParameterName tests only the first form of a row for null; a row with a long
// name therefore needs the other four as well. The extern declaration in the header gives this
// const table external linkage.
const NameForms kArpNames[25] = {
    /* 0 */ {"Arpeggiator On", "Arpeggiator On", "Arpeggiator On", "Arp On", "ArOn"},
    /* 1 */ {"Arpeggiator Number of Steps", "Arp Number of Steps", "Arp Num Steps", "ArpNStep", "ArNS"},
    /* 2 */ {"Arpeggiator Note Length", "Arpeggiator Note Length", "Arp Note Length", "ArpNLeng", "ArNL"},
    /* 3 */ {"Arpeggiator Tempo", "Arpeggiator Tempo", "Arp Tempo", "ArpTempo", "ArTp"},
    /* 4 */ {"Arpeggiator Tripplets", "Arpeggiator Tripplets", "Arp Tripplets", "ArpTripp", "ArTr"},
    /* 5 */ {"Arpeggiator Dotted", "Arpeggiator Dotted", "Arp Dotted", "ArpDottd", "ArDd"},
    /* 6 */ {"Arpeggiator Fixed Velocity", "Arpeggiator Fixed Vel.", "Arp Fixed Vel.", "ArpFVel", "ArFV"},
    /* 7 */ {"Arpeggiator Velocity", "Arpeggiator Velocity", "Arp Velocity", "ArpVel", "ArVl"},
    /* 8 */ {"Arpeggiator Accent", "Arpeggiator Accent", "Arp Accent", "ArpAccnt", "ArAc"},
    /* 9 */ {"Arpeggiator Down", "Arpeggiator Down", "Arp Down", "Arp Down", "ArDn"},
    /* 10 */ {"Arpeggiator Mode", "Arpeggiator Mode", "Arp Mode", "Arp Mode", "ArMd"},
    /* 11 */ {"Arpeggiator Split On", "Arpeggiator Split On", "Arp Split On", "ArpSplOn", "ArSO"},
    /* 12 */ {"Arpeggiator Split Note", "Arpeggiator Split Note", "Arp Split Note", "ArpSplNt", "ArSN"},
    /* 13 */ {"Arpeggiator Split Learn", "rpeggiator Split Learn", "Arp Split Learn", "ArpSplLn", "ArSL"},
    /* 14 */ {"Arpeggiator Split Bass", "Arpeggiator Split Bass", "Arp Split Bass", "ArpSplBs", "ArSB"},
    /* 15 */ {"Arpeggiator Shuffle", "Arpeggiator Shuffle", "Arp Shuffle", "ArpShuff", "ArSh"},
    /* 16 */ {"Arpeggiator Hold", "Arpeggiator Hold", "Arp Hold", "ArpHold", "ArHd"},
    /* 17 */ {"Arpeggiator Rotate Right", "Arpeggiator Rotate Right", "Arp Rot. Right", "ArpRotR", "ArRR"},
    /* 18 */ {"Arpeggiator Rotate Left", "Arpeggiator Rotate Left", "Arp Rot. Left", "ArpRotL", "ArRL"},
    /* 19 */ {nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 20 */ {nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 21 */ {"Arpeggiator Key Sync", "Arpeggiator Key Sync", "Arp Key Sync", "ArpKeySy", "ArKS"},
    /* 22 */ {"Arpeggiator BPM Sync", "Arpeggiator BPM Sync", "Arp BPM Sync", "ArpBPMSy", "ArBS"},
    /* 23 */ {"Arpeggiator BPM", "Arpeggiator BPM", "Arp BPM", "ArpBPM", "ArB"},
    /* 24 */ {"Arpeggiator 1 Shot", "Arpeggiator 1 Shot", "Arp 1 Shot", "Arp1Sht", "Ar1S"},
};

namespace {
// Both flags true make a valid switch with the range 0..1. Triplets and dotted cannot use this
// helper, because they are switches with a maximum of 2, so their entries are written out in full.
constexpr ArpRange onOff(float def, bool assignable = true) { return {true, true, assignable, 0.0f, 1.0f, def}; }
// The arguments run minimum, maximum, default, while the flags come first in ArpRange: span(1, 32,
// 8) gives a step count of 1..32 that starts at 8. Assignable is the default here, so an entry
// without an automation slot has to pass false.
constexpr ArpRange span(float lo, float hi, float def, bool assignable = true) {
    return {true, false, assignable, lo, hi, def};
}
// The false in `valid` becomes the return value of arpParameterInfo, while the 0..1 range still
// reaches the caller's record.
constexpr ArpRange kNotValid{false, false, false, 0.0f, 1.0f, 0.0f};
}  // namespace

// Indices with a host-automation slot (0..12, 14..18, 21..24) are assignable.
const ArpRange kArpRanges[39] = {
    /* 0 on */ onOff(0),
    /* 1 steps */ span(1, 32, 8),
    /* 2 note length */ span(0, 100, 50),
    /* 3 tempo */ span(0, 4, 3),
    /* 4 triplets */ {true, true, true, 0.0f, 2.0f, 0.0f},
    /* 5 dotted */ {true, true, true, 0.0f, 2.0f, 0.0f},
    /* 6 fixed velocity */ onOff(0),
    /* 7 velocity */ span(0, 127, 64),
    /* 8 accent */ span(0, 127, 50),
    /* 9 down */ onOff(0),
    /* 10 mode */ span(0, 8, 0),
    /* 11 split on */ onOff(0),
    /* 12 split note */ span(1, 126, 60),
    /* 13 split learn */ onOff(0, false),
    /* 14 split bass */ onOff(1),
    /* 15 shuffle */ span(-100, 100, 0),
    /* 16 hold */ onOff(0),
    /* 17 rotate right */ onOff(0),
    /* 18 rotate left */ onOff(0),
    /* 19 */ span(0, 64, 0, false),
    /* 20 */ span(0, 64, 0, false),
    /* 21 key sync */ onOff(0),
    /* 22 bpm sync */ onOff(1),
    /* 23 bpm */ span(10, 500, 120),
    /* 24 one shot */ onOff(0),
    /* 25 store pattern */ onOff(0, false),
    /* 26 recall pattern */ onOff(0, false),
    /* 27..32 clear a step field */ kNotValid, kNotValid, kNotValid, kNotValid, kNotValid, kNotValid,
    /* 33..38 randomise a step field */ kNotValid, kNotValid, kNotValid, kNotValid, kNotValid, kNotValid,
};

// The order is the field layout of a step, since arpParameterInfo picks the entry with (index -
// 39) % 8. The two invalid entries at the end keep the table at eight kinds: index 45 gives 6 and
// is refused, and index 47 gives 0, the on switch of the next step. No kind is assignable, as the
// automation map has no slot for step fields.
const ArpRange kArpStepRanges[8] = {
    /* on */ onOff(1, false),
    /* tie */ onOff(0, false),
    /* accent */ onOff(0, false),
    /* note */ span(-2, 9, 0, false),
    /* octave */ span(-2, 2, 0, false),
    /* semitone */ span(-11, 11, 0, false),
    kNotValid,
    kNotValid,
};

// Attribute word tables, transcribed in their stored order.

#include "VocabularyTables_SOUNDINFO.h"

namespace ZV::SOUNDCONVERTER::tables {

// Builds the instrument table in a function-local static, so it is made once, on the first call,
// and C++ makes concurrent first callers wait for that one construction. Each call returns a
// reference to the same object, so iterators taken from two separate calls belong to one
// container. The other table functions here follow the same pattern, which lets one table be built
// from another without depending on the order in which source files are initialised.
const KindWords& instrumentWords()
{
    // The outer braces fill KindWords by position: first the Types with their SubTypes, then the
    // flat Mode list. Within one kind a word may stand only once, whether as Type, SubType or
    // Mode, because the vocabulary tests insert all three into one set. Those tests also fix the
    // sizes at 19 Types, 160 SubTypes and 19 Modes, so adding or removing a word here means
    // changing the counts there.
    static const KindWords words{
        {
            {u"Piano/Keys", {u"Grand Piano", u"Upright Piano", u"Electric Piano", u"Clavinet", u"Harpsichord",
                             u"Digital Piano", u"Other Piano/Keys"}},
            {u"Organ", {u"Electric Organ", u"Digital Organ", u"Pipe Organ", u"Reed Organ", u"Accordion",
                        u"Other Organ"}},
            {u"Synth Lead", {u"Classic Mono Lead", u"Classic Poly Lead", u"Sync Lead", u"Huge Lead", u"Dirty Lead",
                             u"Vox Lead", u"Soft Lead", u"Other Lead"}},
            {u"Synth Pad", {u"Basic Pad", u"Airy Pad", u"Chime Pad", u"Chord Pad", u"Bright Pad", u"Deep Pad",
                            u"Dirty Pad", u"Layered Pad", u"Evolving Pad", u"Other Pad"}},
            {u"Synth Misc", {u"Classic Synth", u"FX Synth", u"Melodic Sequences", u"Other Sequences",
                             u"Sweeps & Swells", u"Stabs & Hits", u"Percussive Synth"}},
            {u"Guitar", {u"Clean E-Guitar", u"Distorted E-Guitar", u"Jazz Guitar", u"Acoustic Guitar",
                         u"Classical Guitar", u"Digital Guitar"}},
            {u"Plucked Strings", {u"Banjo", u"Mandolin", u"Harp", u"Koto", u"Sitar", u"Other Plucked Strings"}},
            {u"Bass", {u"Fingered Bass", u"Picked Bass", u"Slapped Bass", u"Fretless Bass", u"Upright Bass",
                       u"Analog Bass", u"Digital Bass", u"Distorted Bass", u"Sub Bass", u"Bass Line"}},
            {u"Drums", {u"Acoustic Drum Kit", u"Analog Drum Kit", u"Digital Drum Kit", u"Kick Drum", u"Snare Drum",
                        u"Open Hihat", u"Closed Hihat", u"Tom", u"Cymbal", u"Ride", u"Drum Pattern",
                        u"Sliced Drum Loop"}},
            {u"Percussion", {u"Acoustic Perc Kit", u"Synthetic Perc Kit", u"Clap", u"Conga", u"Bongo", u"Wooden",
                             u"Cowbell", u"Shaker", u"Small Metal", u"Timpani", u"Other Percussion",
                             u"Percussion Loop"}},
            {u"Mallet Instruments", {u"Vibraphone", u"Marimba", u"Xylophone", u"Glockenspiel", u"Celesta", u"Chime",
                                     u"Bell", u"Gong", u"Other Mallet"}},
            {u"Flute", {u"Concert Flute", u"Pan Pipe", u"Didgeridoo", u"Whistle", u"Airy Flute",
                        u"Synthetic Flute"}},
            {u"Reed Instruments", {u"Oboe", u"Clarinet", u"Bassoon", u"Saxophone", u"Melodica", u"Harmonica",
                                   u"Bag Pipe", u"Wind Ensemble"}},
            {u"Brass", {u"French Horn", u"Trumpet", u"Trombone", u"Tuba", u"Brass Ensemble", u"Synthetic Brass"}},
            {u"Bowed Strings", {u"Violin", u"Viola", u"Cello", u"Double Bass", u"String Ensemble",
                                u"Synth Strings"}},
            {u"Vocal", {u"Female Choir", u"Male Choir", u"Mixed Choir", u"Synth Choir", u"Solo Voice",
                        u"Vocoded"}},
            {u"Soundscapes", {u"Ambivalent", u"Destructive", u"Gloomy", u"Heavenly", u"Hypnotizing", u"Insanity",
                              u"Peaceful", u"Wind & Noise"}},
            {u"Sound Effects", {u"Big & Bad", u"Machines", u"Metal", u"Nature", u"Noise", u"Shots", u"Vinyl",
                                u"Water", u"Other FX"}},
            {u"Multitrack", {u"Avantgarde", u"Orchestral/Classical", u"Film Music", u"Ambient/Electronica",
                             u"Drum&Bass/Breaks", u"House", u"Techno/Electro", u"Industrial", u"Dance/Trance",
                             u"HipHop/Downbeat", u"Funk/Soul", u"Reggae/Dub", u"Latin/Afro-Cuban", u"Rock", u"Pop",
                             u"Jazz", u"Folk/Country", u"Ethnic/World"}},
        },
        {u"Arpeggiated", u"Sequence/Loop", u"Tempo-synced", u"Sample-based", u"Synthetic", u"FM", u"Additive",
         u"Physical Model", u"Granular", u"Dry", u"Processed", u"Monophonic", u"Chord", u"Glide/Pitch Mod",
         u"Slow Attack", u"Long Release", u"Long/Evolving", u"Percussive", u"Surround"},
    };
    return words;
}

// Has the same shape as the instrument table, but six Types, such as "Enhancer" and "Vocoder",
// carry an empty SubType list. They still need their own entry, because a Type is recognised by
// its own word even when it owns nothing.
const KindWords& effectWords()
{
    // Only "Granular" and "Tempo-synced" may also occur in the instrument table, and both are
    // Modes on either side. Words count as a whole, so the Mode "Granular" does not clash with the
    // SubType "Granular Shifter", which belongs to "Pitch Shift".
    static const KindWords words{
        {
            {u"Delay", {u"Mono Delay", u"Single Tap Delay", u"Multi Tap Delay", u"Space Echo",
                        u"Modulated/FX Delay", u"Spectral Delay"}},
            {u"Chorus", {u"Single Stage Chorus", u"Multi Stage Chorus", u"Ensemble", u"Rotary"}},
            {u"Phaser/Flanger", {u"Single Stage Phaser", u"Multi Stage Phaser", u"Discreet Flanger",
                                 u"Jet Flanger"}},
            {u"Reverb", {u"Plates", u"Rooms", u"Halls", u"Spring Reverb", u"Post Production Reverb",
                         u"Convolution Reverb", u"Modulated/FX Reverb"}},
            {u"Filter/EQ", {u"Lowpass Filter", u"Highpass Filter", u"Notch Filter", u"Bandpass Filter",
                            u"Comb Filter", u"Filterbank", u"Graphic EQ", u"Parametric EQ", u"Wah Wah",
                            u"Auto Filter", u"Spectral Filter"}},
            {u"Dynamics", {u"Single Band Compressor", u"Multi Band Compressor", u"Expander", u"Limiter",
                           u"Transient Shaper", u"Amplitude Modulation", u"Tremolo"}},
            {u"Enhancer", {}},
            {u"Vocoder", {}},
            {u"Distortion", {u"Overdrive", u"Distorted", u"Feedback", u"Clipper", u"Tube Saturation",
                             u"Tape Saturation", u"Frequency Modulation", u"Waveshaper"}},
            {u"Resonator", {}},
            {u"Lo-Fi", {u"Bit Reduction", u"Downsampling"}},
            {u"Pitch Shift", {u"Pitch Shifter", u"Octaver", u"Doubler", u"Autotuner", u"Frequency Shifter",
                              u"Formant Shifter", u"Ring Modulator", u"Vibrato", u"Granular Shifter"}},
            {u"Gate/NR", {u"Gate", u"Denoiser", u"Noise Gate"}},
            {u"Panning", {u"Panning Rotator", u"Stereo Maker", u"Stereo Enhancer"}},
            {u"Re-Sampler", {}},
            {u"Amp Simulator", {}},
            {u"Speaker Simulator", {}},
            {u"Restoration", {u"Crackle Remover", u"Click Remover", u"De-Esser"}},
            {u"Combination", {u"Channelstrip Serial", u"Channelstrip Parallel"}},
        },
        {u"Tempo-synced", u"Side-chain", u"Gated", u"Tuned/MIDI", u"Envelope Follower", u"Random", u"LFO",
         u"Step", u"Impulse Response", u"Overdriven", u"Vintage", u"Multi-band", u"Selective", u"Adaptive",
         u"Channel strip", u"Parallel", u"Chain", u"Stereo", u"Mono", u"Granular"},
    };
    return words;
}

// Differs from the shared instrument Types in two places: "Synth" stands for the three Types
// "Synth Lead", "Synth Pad" and "Synth Misc", and "Other" is added. That gives 19 - 3 + 2 = 18
// words. Neither "Synth" nor "Other" is a word of instrumentWords(), so a value taken from one
// list cannot simply be looked up in the other.
const WordList& v1Instrument()
{
    static const WordList list{u"Piano/Keys", u"Organ", u"Synth", u"Guitar", u"Plucked Strings", u"Bass",
                               u"Drums", u"Percussion", u"Mallet Instruments", u"Flute", u"Reed Instruments",
                               u"Brass", u"Bowed Strings", u"Vocal", u"Soundscapes", u"Sound Effects",
                               u"Multitrack", u"Other"};
    return list;
}

// Ten of these 19 words live on as instrument Modes, for example "FM" and "Surround". The other
// nine are appended by hand in v3RetiredInstrument(), so a change here has to be matched there.
const WordList& v1Source()
{
    static const WordList list{u"Acoustic", u"Electric", u"Analog", u"Digital", u"Synthetic", u"Sample-based",
                               u"FM", u"Additive", u"Granular", u"Physical Model", u"Solo/Single",
                               u"Ensemble/Kit", u"Small", u"Big", u"Dry", u"Processed", u"Layered",
                               u"Sequence/Loop", u"Surround"};
    return list;
}

const WordList& v1Timbre()
{
    static const WordList list{u"High", u"Low", u"Distorted", u"Clean", u"Bright", u"Dark", u"Warm", u"Cold",
                               u"Fat", u"Thin", u"Hard", u"Soft", u"Muted", u"Detuned", u"Dissonant", u"Noisy",
                               u"Metallic", u"Wooden", u"Exotic"};
    return list;
}

// Nine of these 19 words are also instrument Modes; together with the ten from v1Source() they
// make up that whole Mode list. The remaining ten, "Lead" and "Pad" among them, are retired in
// v3RetiredInstrument().
const WordList& v1Articulation()
{
    static const WordList list{u"Slow Attack", u"Decaying", u"Sustained", u"Long Release", u"Percussive",
                               u"Long/Evolving", u"Pulsating", u"Echoing", u"Pad", u"Lead", u"Monophonic",
                               u"Chord", u"Glide/Pitch Mod", u"Sweep/Filter Mod", u"Arpeggiated",
                               u"Tempo-synced", u"Expressive", u"Multiple", u"Randomized"};
    return list;
}

// Holds the same 18 words in the same order as the SubTypes of "Multitrack" in instrumentWords().
// The list also feeds v3RetiredEffect(), so a genre added here becomes a retired value for effects
// as well.
const WordList& v1Genre()
{
    static const WordList list{u"Avantgarde", u"Orchestral/Classical", u"Film Music", u"Ambient/Electronica",
                               u"Drum&Bass/Breaks", u"House", u"Techno/Electro", u"Industrial",
                               u"Dance/Trance", u"HipHop/Downbeat", u"Funk/Soul", u"Reggae/Dub",
                               u"Latin/Afro-Cuban", u"Rock", u"Pop", u"Jazz", u"Folk/Country", u"Ethnic/World"};
    return list;
}

// The shared effect Types in their order, followed by "Other", which effectWords() does not have:
// 19 + 1 = 20 words.
const WordList& v1EffectType()
{
    static const WordList list{u"Delay", u"Chorus", u"Phaser/Flanger", u"Reverb", u"Filter/EQ", u"Dynamics",
                               u"Enhancer", u"Vocoder", u"Distortion", u"Resonator", u"Lo-Fi", u"Pitch Shift",
                               u"Gate/NR", u"Panning", u"Re-Sampler", u"Amp Simulator", u"Speaker Simulator",
                               u"Restoration", u"Combination", u"Other"};
    return list;
}

// Holds the same 20 words as effectWords().modes, but "Granular" follows "Step" here and comes
// last there. "Impulse Response" is therefore at index 9 here and at index 8 there, so one list
// cannot stand in for the other where position counts.
const WordList& v1EffectMode()
{
    static const WordList list{u"Tempo-synced", u"Side-chain", u"Gated", u"Tuned/MIDI", u"Envelope Follower",
                               u"Random", u"LFO", u"Step", u"Granular", u"Impulse Response", u"Overdriven",
                               u"Vintage", u"Multi-band", u"Selective", u"Adaptive", u"Channel strip",
                               u"Parallel", u"Chain", u"Stereo", u"Mono"};
    return list;
}

const WordList& v1Characteristic()
{
    static const WordList list{u"Long", u"Short", u"Fast", u"Slow", u"Bright", u"Dark", u"Warm", u"Cold",
                               u"Intense", u"Discreet", u"Nasty/Evil", u"Enhancing", u"Coloring", u"Neutral",
                               u"Alienating", u"Clean-up", u"Metallic", u"Ambience", u"Spacious"};
    return list;
}

const WordList& v1Application()
{
    static const WordList list{u"Acoustic Piano", u"Electric Piano", u"Organ", u"Pads/Strings", u"Guitar",
                               u"Bass", u"Drums/Percussion", u"Brass/Woodwinds", u"Lead", u"Vocal",
                               u"Sequences", u"Loops", u"Experimental", u"Surround", u"Mastering"};
    return list;
}

// The same 19 words as v1Timbre(), with "Bright", "Dark", "Warm", "Cold" and "Metallic" moved to
// the end; "Bright" goes from index 4 to index 14. These five are the words that the
// characteristic lists hold too.
const WordList& v2Timbre()
{
    static const WordList list{u"High", u"Low", u"Distorted", u"Clean", u"Fat", u"Thin", u"Hard", u"Soft",
                               u"Muted", u"Detuned", u"Dissonant", u"Noisy", u"Wooden", u"Exotic", u"Bright",
                               u"Dark", u"Warm", u"Cold", u"Metallic"};
    return list;
}

// The same 19 words as v1Characteristic(), again with the five words shared with Timbre moved to
// the end, in the same order as in v2Timbre().
const WordList& v2Characteristic()
{
    static const WordList list{u"Long", u"Short", u"Fast", u"Slow", u"Intense", u"Discreet", u"Nasty/Evil",
                               u"Enhancing", u"Coloring", u"Neutral", u"Alienating", u"Clean-up", u"Ambience",
                               u"Spacious", u"Bright", u"Dark", u"Warm", u"Cold", u"Metallic"};
    return list;
}

// The same 15 words as v1Application(), with "Lead" moved from index 8 to the last place.
const WordList& v2Application()
{
    static const WordList list{u"Acoustic Piano", u"Electric Piano", u"Organ", u"Pads/Strings", u"Guitar",
                               u"Bass", u"Drums/Percussion", u"Brass/Woodwinds", u"Vocal", u"Sequences",
                               u"Loops", u"Experimental", u"Surround", u"Mastering", u"Lead"};
    return list;
}

const WordList& v3RetiredInstrument()
{
    // The version-1 Timbre, Source and Articulation words that the instrument
    // Mode list does not take over.
    static const WordList list = [] {
        // This takes a copy, so the appends below extend only the new list and leave the version-2
        // table as it is. All 19 Timbre words go in, since none of them is an instrument Mode.
        WordList words = v2Timbre();
        // The version-1 Source words without an instrument Mode of the same name. "Synthetic" or
        // "Dry", for example, must stay out, because they are still valid Modes. The loop variable
        // is a plain pointer, so emplace_back builds each string in place.
        for (const char16_t* w : {u"Acoustic", u"Electric", u"Analog", u"Digital", u"Solo/Single",
                                  u"Ensemble/Kit", u"Small", u"Big", u"Layered"})
            words.emplace_back(w);
        // The Articulation words left over in the same way. The finished list has 19 + 9 + 10 = 38
        // words, with no repeats.
        for (const char16_t* w : {u"Decaying", u"Sustained", u"Pulsating", u"Echoing", u"Pad", u"Lead",
                                  u"Sweep/Filter Mod", u"Expressive", u"Multiple", u"Randomized"})
            words.emplace_back(w);
        // The lambda runs once, while the static is being initialised, so the list can be filled
        // step by step and still be const afterwards.
        return words;
    }();
    return list;
}

const WordList& v3RetiredEffect()
{
    // Characteristics, the former effect Modes and the genres.
    static const WordList list = [] {
        // Starts from a copy for the same reason as the instrument list. Calling the other table
        // functions during this initialisation is sound because none of them calls back into this
        // one.
        WordList words = v2Characteristic();
        // Appends all the effect Modes, so a Mode added to effectWords() is retired for effects
        // without an edit here. "Stereo" is dropped from an effect this way but kept on an
        // instrument, whose retired list lacks it.
        words.insert(words.end(), effectWords().modes.begin(), effectWords().modes.end());
        // With the genres the list holds 19 + 20 + 18 = 57 words. "Lead" is not among them, so an
        // effect keeps it while an instrument loses it.
        words.insert(words.end(), v1Genre().begin(), v1Genre().end());
        return words;
    }();
    return list;
}

} // namespace ZV::SOUNDCONVERTER::tables

#pragma once
// Transcribed name tables. Formats take "%s" for an operator or matrix label
// (or a note name), "%c" for a letter and "%ld" for a breakpoint number.

#include "NameForms.h"

extern const NameForms kSoundNames[19];         // indices 138..156
extern const NameForms kOperatorRowFormats[33]; // rows 0..32
extern const NameForms kCornerRowFormats[5];    // rows 33..37
extern const NameForms kPointFormats[2][3];     // [envelope, key scaling][kind]
extern const NameForms kFMMatrixFormats;
extern const NameForms kMicrotuningFormats;
extern const NameForms kEasyEditNames[22];
extern const NameForms kGlobalNames[138];

extern const char kMatrixLabels[];    // five characters per row or column
extern const char kMicrotuneNoteNames[];  // three characters per note
extern const char* const kMorphCornerSuffix[4];

// Parameter names: the length rule, the dispatch by group and the composed
// names of the operator, envelope, key-scaling, matrix and microtuning groups.

#include "ParameterNames.h"

#include <algorithm>
#include <cstring>

#include "ArpeggiatorParameters.h"
#include "ParameterNamesTables.h"

namespace {

// Fills a name format: each "%s" takes the next of `labels`, each "%c" the
// next of `letters`, and "%ld" the number.
std::string fillFormat(const char* format, std::string_view label1, std::string_view label2, char letter1,
                       char letter2, long number) {
    // Labels and letters are counted apart, so a "%c" between two "%s" does not use up a label.
    // Past the first of its kind, a placeholder takes the second argument again. A '%' that starts
    // none of the three placeholders is copied as it stands.
    std::string text;
    int labels = 0;
    int letters = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            text.append(labels++ == 0 ? label1 : label2);
            ++p;
        } else if (p[0] == '%' && p[1] == 'c') {
            text.push_back(letters++ == 0 ? letter1 : letter2);
            ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
            text.append(std::to_string(number));
            // Two steps here and one from the loop pass the three characters of "%ld".
            p += 2;
        } else {
            text.push_back(*p);
        }
    }
    return text;
}

// The letter is looked up without a range check, so callers test `op` first.
std::string operatorLabel(int32_t op) {
    if (op == kPitchPosition) return "Pitch";
    return std::string("Op. ") + kOperatorLetters[op];
}

// The labels stand back to back in one string, so a row is found by its offset: row 2 starts at
// character 10. The view has a fixed width of five and takes in any padding.
std::string_view matrixLabel(int32_t row) { return std::string_view(kMatrixLabels + 5 * row, 5); }

// Addresses without a corner carry -1 there, which fails this test.
bool validCorner(int32_t corner) { return corner >= 0 && corner < kCornerCount; }

// Gives an out-of-range address the placeholder forms through the same path as a real name. A bad
// index therefore does not by itself make the call return false.
bool reservedName(std::string& out, int32_t length) { return assignNameForm(out, length, kReservedName); }

bool soundParameterName(std::string& out, int32_t length, int32_t index, int32_t corner) {
    // The range test comes first because the table starts at the first sound index: index 140
    // reads entry 2, and a smaller index than 138 would read in front of the table.
    if (index < kFirstSoundIndex || index >= kFirstSoundIndex + kSoundCount || !validCorner(corner))
        return reservedName(out, length);
    return assignNameForm(out, length, kSoundNames[index - kFirstSoundIndex], kMorphCornerSuffix[corner]);
}

bool operatorParameterName(std::string& out, int32_t length, int32_t row, int32_t op) {
    // The order matters: `row` must be known to be in range before the row's first format is read.
    // A null first format marks a row that has no name.
    if (row < 0 || row >= kOperatorRowCount || op < 0 || op >= kOperatorPositions ||
        kOperatorRowFormats[row][0] == nullptr)
        return reservedName(out, length);
    const std::string label = operatorLabel(op);
    // The callback turns a form number into text. It passes both the full label and the bare
    // letter, so a short format can use the letter where the label would not fit.
    return assignComposedName(out, length, [&](int form) {
        return fillFormat(kOperatorRowFormats[row][form], label, {}, kOperatorLetters[op], 0, 0);
    });
}

bool operatorMainParameterName(std::string& out, int32_t length, int32_t row, int32_t op, int32_t corner) {
    if (row < kFirstCornerRow || row >= kFirstCornerRow + kCornerRowCount || op < 0 || op >= kOperatorPositions ||
        !validCorner(corner))
        return reservedName(out, length);
    const std::string label = operatorLabel(op);
    // The corner rows have a table of their own that starts at row 33, so row 35 reads entry 2.
    const NameForms& forms = kCornerRowFormats[row - kFirstCornerRow];
    return assignComposedName(
        out, length, [&](int form) { return fillFormat(forms[form], label, {}, kOperatorLetters[op], 0, 0); },
        kMorphCornerSuffix[corner]);
}

// Envelope breakpoints (table 0) and key-scaling points (table 1).
bool pointParameterName(std::string& out, int32_t length, int table, int32_t kind, int32_t op, int32_t point,
                        int32_t positions) {
    // The caller passes `positions` because the two tables cover different numbers of operator
    // positions.
    if (kind < 0 || kind >= kPointKinds || op < 0 || op >= positions || point < 0 || point >= kPointCount)
        return reservedName(out, length);
    const std::string label = operatorLabel(op);
    const NameForms& forms = kPointFormats[table][kind];
    return assignComposedName(out, length, [&](int form) {
        // Points are stored from 0 but named from 1, so point 0 shows as 1.
        return fillFormat(forms[form], label, {}, kOperatorLetters[op], 0, static_cast<long>(point) + 1);
    });
}

bool fmMatrixParameterName(std::string& out, int32_t length, int32_t row, int32_t column, int32_t corner) {
    const bool outside = row < 0 || row >= kMatrixSize || column < 0 || column >= kMatrixSize || !validCorner(corner);
    // These cells lie inside the square but have no parameter. Out and Pan are ruled out as rows
    // but stay valid as columns, and two cells on the diagonal are left out.
    const bool noCell = row == kMatrixOut || row == kMatrixPan || (row == 6 && column == 6) ||
                        (row == kFilterPosition && column == kFilterPosition);
    if (outside || noCell) return reservedName(out, length);
    return assignComposedName(
        out, length,
        [&](int form) {
            // The row's label and letter go first, the column's second; swapping them would name
            // the opposite connection.
            return fillFormat(kFMMatrixFormats[form], matrixLabel(row), matrixLabel(column), kMatrixLetters[row],
                              kMatrixLetters[column], 0);
        },
        kMorphCornerSuffix[corner]);
}

bool microtuningParameterName(std::string& out, int32_t length, int32_t note) {
    if (note < 0 || note >= kMicrotuneNotes) return reservedName(out, length);
    // Each note takes three characters of the string and two are used: note 4 starts at character
    // 12, and character 14 is skipped.
    const std::string_view noteName(kMicrotuneNoteNames + 3 * note, 2);
    return assignComposedName(
        out, length, [&](int form) { return fillFormat(kMicrotuningFormats[form], noteName, {}, 0, 0, 0); });
}

bool easyEditParameterName(std::string& out, int32_t length, int32_t index) {
    if (index < 0 || index >= kEasyEditCount) return reservedName(out, length);
    return assignNameForm(out, length, kEasyEditNames[index]);
}

bool controllerParameterName(std::string& out, int32_t length, int32_t index) {
    // Two of the controllers have names. For the others the call returns false and leaves `out` as
    // it was, unlike the groups that answer with the reserved name.
    const char* name = index == 4 ? "Controller 1" : index == 5 ? "Controller 2" : nullptr;
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge size.
    // The result is then an empty name and still true.
    if (name == nullptr) return false;
    // Controllers do not snap the length: the name is cut to the request.
    const std::size_t room = length > 0 ? static_cast<std::size_t>(length) : 0;
    out.assign(name, std::min(room, std::strlen(name)));
    return true;
}

}  // namespace


// Rounds down to the nearest supported length, testing the longest first, so the chosen form is
// not meant for more room than the caller has. A length below the smallest one comes back
// unchanged, and formIndexForLength then answers -1 for it.
int32_t snapNameLength(int32_t length) {
    if (length >= kNameLengthLong) return kNameLengthLong;
    if (length >= kNameLengthMedium) return kNameLengthMedium;
    if (length >= kNameLengthShort) return kNameLengthShort;
    if (length >= kNameLengthEight) return kNameLengthEight;
    if (length >= kNameLengthFour) return kNameLengthFour;
    return length;
}

// Expects a length that snapNameLength has already rounded; a length between two supported ones
// gives -1. Form 0 is the longest.
int formIndexForLength(int32_t snappedLength) {
    switch (snappedLength) {
    case kNameLengthLong: return 0;
    case kNameLengthMedium: return 1;
    case kNameLengthShort: return 2;
    case kNameLengthEight: return 3;
    case kNameLengthFour: return 4;
    default: return -1;
    }
}

bool assignNameForm(std::string& out, int32_t length, const char* const* forms, std::string_view suffix) {
    // A null first form means the entry has no name. The suffix is dropped along with the forms,
    // so the placeholder does not carry a corner.
    if (forms[0] == nullptr) {
        forms = kReservedName;
        suffix = {};
    }
    return assignComposedName(out, length, [&](int form) { return std::string(forms[form]); }, suffix);
}

// `count` includes the terminator: with 5, "Release" becomes "Rele" and the result is 4. With 0
// nothing is written, not even the terminator.
std::size_t copyTruncated(char* buffer, const char* text, std::size_t count) {
    if (count == 0) return 0;
    std::size_t n = 0;
    while (n + 1 < count && text[n] != '\0') {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    return n;
}

bool globalParameterName(std::string& out, int32_t length, int32_t index) {
    // The reserved name stands unless the index is in range and its entry has a first form.
    const char* const* forms = kReservedName;
    if (index >= 0 && index < kGlobalCount && kGlobalNames[index][0] != nullptr) forms = kGlobalNames[index];
    const int32_t snapped = snapNameLength(length);
    const int form = formIndexForLength(snapped);
    if (form < 0) {
        out.clear();
        return false;
    }
    // The test above lets through the supported lengths alone, so a buffer for the longest one
    // plus its terminator holds each of them. A form longer than the snapped length is cut here.
    char buffer[kNameLengthLong + 1];
    copyTruncated(buffer, forms[form], static_cast<std::size_t>(snapped) + 1);
    out = buffer;
    return true;
}

// Picks the helper by group and hands over the address fields it needs: `sub2` is the corner,
// `sub` the breakpoint, and for the matrix `op` is the column. A reserved address still gets a
// name, while an unknown group returns false and leaves `out` untouched.
bool parameterName(std::string& out, int32_t length, const ParameterAddress& a) {
    switch (a.group) {
    case kGroupGlobal: return globalParameterName(out, length, a.index);
    case kGroupSound: return soundParameterName(out, length, a.index, a.sub2);
    case kGroupArpeggiator: return arpParameterName(out, length, a.index);
    case kGroupOperator: return operatorParameterName(out, length, a.index, a.op);
    case kGroupOperatorCorner: return operatorMainParameterName(out, length, a.index, a.op, a.sub2);
    // The literal 0 or 1 selects the half of kPointFormats, and must match the position count
    // passed at the end.
    case kGroupEnvelope: return pointParameterName(out, length, 0, a.index, a.op, a.sub, kOperatorPositions);
    case kGroupKeyScaling: return pointParameterName(out, length, 1, a.index, a.op, a.sub, kKeyScalingPositions);
    case kGroupFMMatrix: return fmMatrixParameterName(out, length, a.index, a.op, a.sub2);
    case kGroupMicrotuning: return microtuningParameterName(out, length, a.index);
    case kGroupEasyEdit: return easyEditParameterName(out, length, a.index);
    case kGroupController: return controllerParameterName(out, length, a.index);
    case kGroupReserved: return reservedName(out, length);
    default: return false;
    }
}

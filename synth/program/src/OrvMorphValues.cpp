/*
 * Converts values from the engine's morph scale back to parameter units, by sound index or by
 * matrix cell. Both functions depend on their arguments alone, and return 0 for an index or cell
 * they do not handle.
 */
#include "OrvMorphValues.h"

#include <algorithm>
#include <cmath>

#include "ParameterAddress.h"

float globalValueFromMorph(int32_t index, float e)
{
    switch (index) {
    case 138: return e;
    case 139:
    case 140: return e * 100.0f;
    case 141:
    case 142: return e * 50.0f;
    case 143: return e - 24.0f;
    case 144: return e * 3.9863136f;
    case 145: return e * 1.9931568f;
    // The curve runs from 0 to 100: e = 0 gives 100 - sqrt(10000) = 0, e = 0.99 gives 100.
    case 146:
    case 147:
    case 149:
        // The engine squares its distance from the top; above 0.99 there is
        // none left, and the root of a negative would be no number.
        return 100.0f - std::sqrt(std::max(0.0f, 0.99f - e) * 10101.011f);
    case 148: return (40.0f + e) * 0.6060606f;
    case 150: return std::sqrt(e * 10.0f);
    case 151: return (15.0f + e) * 3.3333333f;
    case 152: return (30.0f + e) * 2.5f;
    case 153: return e * -3.3333333f;
    case 154:
    case 156: return e * 100.0f;
    case 155: return e;
    default: return 0.0f;
    }
}

float fmValueFromMorph(int32_t source, int32_t destination, float e)
{
    constexpr int32_t kX = 6, kZ = 7;
    if (source == kMatrixOut || source == kMatrixPan || source > kMatrixIn || source < 0)
        return 0.0f;
    if ((source == kX && destination == kX) || (source == kZ && destination == kZ))
        return 0.0f;
    // Pan is centred on 0.5 and its sides differ in scale: 1.0 gives 100, 0.0 gives -99.
    if (destination == kMatrixPan) {
        if (e > 0.5f)
            return (e - 0.5f) * 200.0f;
        if (e < 0.5f)
            return (e - 0.5f) * 198.0f;
        return 0.0f;
    }
    // Undoes a square: 0.25 gives 50.
    return std::sqrt(e) * 100.0f;
}

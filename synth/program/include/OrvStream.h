#pragma once
// OrvStream: the program's file service. Holds the text reader that every
// reader of older and foreign data uses.

#include <string>

namespace ZV::GP {
class Stream;
}

class OrvStream {
public:
    // Reads an int32 length and that many bytes; the text is the bytes up to
    // the first zero byte. A length outside 0..9999 leaves `out` unchanged and
    // reads nothing more. Texts of a byte-order-2 (big-endian, Macintosh)
    // stream get their CR LF pairs turned into LF and their German letters
    // mapped from Mac Roman to Windows-1252. Never fails.
    static void readString(ZV::GP::Stream& stream, std::string& out);
};

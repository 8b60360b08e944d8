#pragma once
// Builds container files for tests: leading marker blocks, tables of
// contents of either record size, with or without an id map, and part files.
// Nothing in the library writes tables of contents, so the tests make their
// own.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct Item {
    std::u16string name;
    uint32_t id = 0;
    uint32_t revision = 0;
    std::string data;
};

struct Toc {
    std::vector<Item> items;
    bool idMap = false;
    uint32_t version = 2;              // 1 selects 640-byte records for the whole file
    int64_t entryCountOverride = -1;   // a lying entry count
    int64_t dataLengthOverride = -1;
    // Data offsets of the record after an entry: -1 keeps the true value.
    std::vector<int64_t> nextOffsetOverride;
};

struct Block {
    uint32_t type = 2;                 // 1 metadata, 2 part info
    std::u16string name;               // metadata name
    std::string metadata;              // bytes after a metadata block
    uint32_t spare = 0;                // spare room after the metadata bytes
    uint32_t parts = 1;                // part-info: number of parts
    uint32_t word = 0;                 // part-info word
    int64_t lengthOverride = -1;       // metadata length field
};

inline void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}
inline void put64(std::string& s, size_t at, uint64_t v)
{
    put32(s, at, static_cast<uint32_t>(v));
    put32(s, at + 4, static_cast<uint32_t>(v >> 32));
}
inline void putText(std::string& s, size_t at, const std::u16string& t, size_t units)
{
    for (size_t i = 0; i < t.size() && i < units; ++i) {
        s[at + 2 * i] = static_cast<char>(t[i] & 0xFF);
        s[at + 2 * i + 1] = static_cast<char>(t[i] >> 8);
    }
}

inline std::string block(const Block& b)
{
    std::string s(256, '\0');
    s.replace(0, 16, "/\\ ZV FC MTD  /\\");
    put32(s, 132, b.type);
    if (b.type == 1) {
        putText(s, 66, b.name, 32);
        put32(s, 144, b.lengthOverride >= 0 ? static_cast<uint32_t>(b.lengthOverride)
                                            : static_cast<uint32_t>(b.metadata.size()));
        put32(s, 148, static_cast<uint32_t>(b.metadata.size() + b.spare));
        return s + b.metadata + std::string(b.spare, '\0');
    }
    put32(s, 136, b.word);
    put32(s, 144, b.parts);
    return s;
}

inline std::string toc(const Toc& t, size_t recordSize)
{
    const size_t n = t.items.size();
    std::string data;
    std::vector<uint64_t> offsets;
    for (const Item& it : t.items) {
        offsets.push_back(data.size());
        data += it.data;
    }
    std::string header(recordSize, '\0');
    put32(header, 0, t.version);
    for (int i = 8; i < 16; ++i)
        header[i] = static_cast<char>(0xF0);
    put32(header, 16, t.entryCountOverride >= 0 ? static_cast<uint32_t>(t.entryCountOverride) : uint32_t(n));
    put32(header, 20, t.idMap ? 1 : 0);
    put64(header, 24, t.dataLengthOverride >= 0 ? uint64_t(t.dataLengthOverride) : data.size());
    header.replace(32, 16, "/\\ ZV FC TOC  /\\");
    std::string out = header;
    if (t.idMap) {
        std::vector<std::pair<uint32_t, uint32_t>> map;
        for (size_t i = 0; i < n; ++i)
            map.emplace_back(uint32_t(i), t.items[i].id);
        std::sort(map.begin(), map.end(), [](auto& a, auto& b) { return a.second < b.second; });
        for (auto& [index, id] : map) {
            std::string pair(8, '\0');
            put32(pair, 0, index);
            put32(pair, 4, id);
            out += pair;
        }
    }
    for (size_t i = 0; i <= n; ++i) {
        std::string r(recordSize, '\0');
        uint64_t offset = i < n ? offsets[i] : data.size();
        if (i > 0 && i - 1 < t.nextOffsetOverride.size() && t.nextOffsetOverride[i - 1] >= 0)
            offset = uint64_t(t.nextOffsetOverride[i - 1]);
        put64(r, 0, offset);
        if (i < n) {
            put32(r, 8, t.items[i].id);
            put32(r, 12, t.items[i].revision);
            put64(r, 16, 0x1111);
            put64(r, 24, 0x2222);
            putText(r, 32, t.items[i].name, (recordSize - 32) / 2);
        }
        out += r;
    }
    return out + data;
}

inline std::string container(const std::vector<Block>& blocks, const std::vector<Toc>& tocs)
{
    std::string out;
    for (const Block& b : blocks)
        out += block(b);
    const size_t recordSize = !tocs.empty() && tocs.front().version == 1 ? 640 : 160;
    for (const Toc& t : tocs)
        out += toc(t, recordSize);
    return out;
}

// The byte position of an item's data inside a container made from tocs
// (after blocks of the given total size).
inline size_t dataStart(const std::vector<Toc>& tocs, size_t tocIndex, size_t blocksSize)
{
    const size_t recordSize = tocs.front().version == 1 ? 640 : 160;
    size_t at = blocksSize;
    for (size_t i = 0; i < tocIndex; ++i)
        at += toc(tocs[i], recordSize).size();
    const Toc& t = tocs[tocIndex];
    return at + (t.idMap ? 8 * t.items.size() : 0) + (t.items.size() + 2) * recordSize;
}

} // namespace fixture

#pragma once
// ZV::GP::Digest: MD5 and SHA-1 digests of memory, strings, streams and
// files, as bytes or as lower-case hexadecimal text.
//
// The product engine checks downloads, product-information files and update
// records with them; "md5" and "sha-1" are the hash names of its download
// descriptions and map to the kinds below. Kind 0 (none), a stream that is
// not good and a file that cannot be opened give an empty result; a null or
// empty block gives the digest of no data.
//
// OpenSSL's EVP interface computes the digests; no OpenSSL header is needed
// by callers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace ZV::GP {

class FilePath;
class Stream;

class Digest {
public:
    enum Kind : std::int32_t {
        None = 0,
        MD5 = 1,   // 16 bytes
        SHA1 = 2,  // 20 bytes
    };

    // Case-insensitive; an unknown name gives None.
    static std::int32_t kindFromName(std::u16string_view name);
    // Empty for an unknown kind.
    static std::u16string nameFromKind(std::int32_t kind);

    static std::vector<std::uint8_t> ofBytes(const void* data, std::size_t length, std::int32_t kind);
    // The bytes from the stream's current position to its end.
    static std::vector<std::uint8_t> ofStreamBytes(Stream& stream, std::int32_t kind);

    // Two digits per byte, high nibble first.
    static std::string toHex(const std::vector<std::uint8_t>& digest);

    static std::string hexOfBytes(const void* data, std::size_t length, std::int32_t kind);
    static std::string hexOfVector(const std::vector<std::uint8_t>& bytes, std::int32_t kind);
    static std::string hexOfString(std::string_view text, std::int32_t kind);
    // Digests the UTF-8 form of the text.
    static std::string hexOfWideString(std::u16string_view text, std::int32_t kind);
    static std::string ofStream(Stream& stream, std::int32_t kind);
    // A plain file, or an item of a container file when the path has a sub
    // path.
    static std::string ofFile(const FilePath& path, std::int32_t kind);

private:
    // Finalises the context's digest.
    static std::vector<std::uint8_t> complete(evp_md_ctx_st* context);
};

} // namespace ZV::GP

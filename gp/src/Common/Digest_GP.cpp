/*
 * Computes MD5 and SHA-1 digests with the OpenSSL EVP functions and translates between digest
 * kinds and their names. Memory and stream input each run through begin(), the updates and
 * complete(), and the hex variants hand the resulting bytes to toHex(). A failed step gives an
 * empty vector, which toHex() turns into an empty string, so callers test the result for
 * emptiness.
 */
#include "System/Digest_GP.h"

#include "System/FilePath_GP.h"
#include "System/FileStream_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

#include <openssl/evp.h>

#include <memory>
#include <utility>

namespace ZV::GP {

namespace {

struct DigestName {
    const char16_t* name;
    std::int32_t kind;
};

// The names of the download descriptions, both ways.
constexpr DigestName digestNames[] = {
    {u"md5", Digest::MD5},
    {u"sha-1", Digest::SHA1},
};

const EVP_MD* algorithmOf(std::int32_t kind)
{
    switch (kind) {
    case Digest::MD5:
        return EVP_md5();
    case Digest::SHA1:
        return EVP_sha1();
    default:
        return nullptr;
    }
}

// Lets the unique_ptr free the context on each early return.
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context begin(std::int32_t kind)
{
    const EVP_MD* algorithm = algorithmOf(kind);
    if (algorithm == nullptr)
        return nullptr;
    Context context(EVP_MD_CTX_new());
    // A context that cannot be started is dropped here, so one null test by the caller covers an
    // unknown kind, a failed allocation and a failed start.
    if (context && EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1)
        context.reset();
    return context;
}

} // namespace

std::int32_t Digest::kindFromName(std::u16string_view name)
{
    // The input is lowered before the comparison, so "SHA-1" finds the entry u"sha-1"; the names
    // in the table must stay lower case.
    String lower{std::u16string(name)};
    lower.toLower();
    for (const DigestName& entry : digestNames) {
        if (lower == entry.name)
            return entry.kind;
    }
    return None;
}

std::u16string Digest::nameFromKind(std::int32_t kind)
{
    for (const DigestName& entry : digestNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    return {};
}

std::vector<std::uint8_t> Digest::complete(evp_md_ctx_st* context)
{
    // 64 bytes is the largest digest EVP writes. The reported length then cuts the vector down, to
    // 16 bytes for MD5 and 20 for SHA-1.
    std::vector<std::uint8_t> digest(64);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1)
        return {};
    digest.resize(length);
    return digest;
}

std::vector<std::uint8_t> Digest::ofBytes(const void* data, std::size_t length, std::int32_t kind)
{
    Context context = begin(kind);
    if (!context)
        return {};
    // Null or zero-length input skips the update and yields the digest of empty input, not a
    // failure.
    if (data != nullptr && length != 0 && EVP_DigestUpdate(context.get(), data, length) != 1)
        return {};
    return complete(context.get());
}

std::vector<std::uint8_t> Digest::ofStreamBytes(Stream& stream, std::int32_t kind)
{
    if (!stream.isGood())
        return {};
    Context context = begin(kind);
    if (!context)
        return {};
    std::uint8_t block[1024];
    for (;;) {
        // A short block is hashed as far as it was filled; only a count of zero ends the loop.
        const std::size_t got = stream.readBytes(block, sizeof block);
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), block, got) != 1)
            return {};
    }
    return complete(context.get());
}

std::string Digest::toHex(const std::vector<std::uint8_t>& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // The high half goes first, so 0xA7 becomes "a7".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::string Digest::hexOfBytes(const void* data, std::size_t length, std::int32_t kind)
{
    return toHex(ofBytes(data, length, kind));
}

std::string Digest::hexOfVector(const std::vector<std::uint8_t>& bytes, std::int32_t kind)
{
    return hexOfBytes(bytes.data(), bytes.size(), kind);
}

std::string Digest::hexOfString(std::string_view text, std::int32_t kind)
{
    return hexOfBytes(text.data(), text.size(), kind);
}

std::string Digest::hexOfWideString(std::u16string_view text, std::int32_t kind)
{
    // The temporary UTF-8 string lives until the call returns, which keeps the view on it valid.
    return hexOfString(String::toUtf8(text), kind);
}

std::string Digest::ofStream(Stream& stream, std::int32_t kind)
{
    return toHex(ofStreamBytes(stream, kind));
}

std::string Digest::ofFile(const FilePath& path, std::int32_t kind)
{
    FileStream stream;
    if (!stream.open(path, IStorage::ModeRead, FileStorage::LockNone))
        return {};
    std::string text = ofStream(stream, kind);
    stream.close();
    return text;
}

} // namespace ZV::GP

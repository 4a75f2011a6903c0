#pragma once

// Digests (lower-case hex) and random identifiers over OpenSSL.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kal::hash {

/// SHA-256 of the bytes, 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);
/// SHA-1 of the bytes, 40 lower-case hex digits.
std::string sha1_hex(std::string_view bytes);
/// MD5 of the bytes, 32 lower-case hex digits (used as identifiers only).
std::string md5_hex(std::string_view bytes);

/// SHA-256 of a file's content, read in 1 MiB chunks.  Throws
/// FileNotFoundError, PermissionError or OsError.
std::string sha256_file_hex(const std::filesystem::path& path);

/// A SHA-256 digest fed in pieces: update() with the bytes in order, then
/// hex() once; the same digest as sha256_hex of the pieces joined.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    Sha256Stream(Sha256Stream&&) noexcept;
    Sha256Stream& operator=(Sha256Stream&&) noexcept;

    void update(std::string_view bytes);
    /// The digest, 64 lower-case hex digits; the stream is spent afterwards.
    std::string hex();

    /// The state after the bytes fed so far, as text: the chaining value,
    /// the count of bytes and the bytes of the block not yet compressed.
    /// A stream resumed from it gives, fed the same further bytes, the
    /// digest this stream would give.
    std::string saved_state() const;
    /// A stream resumed from saved_state()'s text.  ValueError when the text
    /// is not one.
    static Sha256Stream resumed(std::string_view state);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// `count` bytes from OpenSSL's CSPRNG.  Throws RuntimeError when it fails.
std::string random_bytes(std::size_t count);

/// A random (version 4) UUID as 32 lower-case hex digits (Python uuid4().hex).
std::string uuid4_hex();
/// The same in the 8-4-4-4-12 form (Python str(uuid4())).
std::string uuid4_text();

} // namespace kal::hash

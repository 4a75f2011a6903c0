#pragma once

// Shared by the sources of common/sys only: a POSIX file descriptor that
// closes itself, and the translation of errno into the project's errors.

#if !defined(KAL_INSIDE_COMMON_SYS)
#error "for kal_common_sys and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace kal::sys::detail {

/// Throws FileNotFoundError, PermissionError or OsError for `error` (an errno
/// value) met while doing `action` ("odczytać", "zapisać", ...) to `path`.
[[noreturn]] void raise_os_error(const std::filesystem::path& path, int error,
                                 std::string_view action);

/// Owns an open descriptor; the destructor only discards (close() reports).
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const noexcept { return m_fd; }
    bool is_open() const noexcept { return m_fd >= 0; }
    int release() noexcept;
    /// Closes and returns 0, or the errno of a failed close.
    int close() noexcept;

private:
    int m_fd = -1;
};

/// Opens `path` for reading; throws as raise_os_error.
FileDescriptor open_for_reading(const std::filesystem::path& path);

/// Reads up to `size` bytes from `fd`, retrying on EINTR; returns the count
/// (0 at the end).  `path` is for the message of an OsError.
std::size_t read_some(int fd, char* buffer, std::size_t size, const std::filesystem::path& path);

/// Writes all bytes to `fd`, retrying on EINTR and short writes.
void write_all(int fd, std::string_view bytes, const std::filesystem::path& path);

} // namespace kal::sys::detail

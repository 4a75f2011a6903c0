#pragma once

// A second process that holds a folder's lock for a test: forked, it takes
// what the test gives it (a folder lock, a set folder), tells the test that
// it holds them through a pipe, and lets them go once the kernel shows a
// process blocked on the folder's lock (/proc/locks lists each waiter of a
// lock after "->"), so that a test sees a real wait for another process and
// no sleep guesses when the wait has begun.

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"

namespace kal::fs::testing {

/// Whether /proc/locks shows a process waiting for an exclusive flock() of
/// the file with inode `inode`.
inline bool lock_is_waited_for(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string wanted = ":" + std::to_string(inode) + " ";
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(wanted) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class SecondHolder {
public:
    /// Forks; the child calls `take()` and keeps what it returns until a
    /// process waits for the lock of `folder`, then lets it go (its
    /// destructors run) and exits.  Returns once the child holds it.  The
    /// child works on its own copy of the test's memory.
    template <class Take> SecondHolder(const Path& folder, Take take) {
        struct stat info {};
        EXPECT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        int ready[2] = {-1, -1};
        EXPECT_EQ(::pipe(ready), 0);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            int code = 0;
            try {
                auto held = take();
                const char one = '1';
                code = ::write(ready[1], &one, 1) == 1 ? 0 : 3;
                // A wait that never shows (a lock taken by polling, say)
                // ends the hold after a minute, and the test fails.
                for (int polls = 0; code == 0 && !lock_is_waited_for(info.st_ino); ++polls) {
                    code = polls < 60000 ? 0 : 4;
                    ::usleep(1000);
                }
            } catch (const std::exception&) {
                code = 2;
            }
            ::_exit(code);
        }
        ::close(ready[1]);
        char got = 0;
        ssize_t read = 0;
        do {
            read = ::read(ready[0], &got, 1);
        } while (read < 0 && errno == EINTR);
        ::close(ready[0]);
        EXPECT_EQ(read, 1) << "the second process did not take the lock";
    }
    SecondHolder(const SecondHolder&) = delete;
    SecondHolder& operator=(const SecondHolder&) = delete;
    SecondHolder(SecondHolder&&) = delete;
    SecondHolder& operator=(SecondHolder&&) = delete;
    ~SecondHolder() {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    /// Waits for the child's end; true when it held and let go as it should.
    bool ended_well() {
        int status = 0;
        const pid_t child = std::exchange(m_child, -1);
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_child = -1;
};

} // namespace kal::fs::testing

#pragma once

// Progress and cancellation callbacks.  The form of a progress callback
// depends on the road (export, import, clipping, checks, document reading);
// what differs between roads is whether a failure inside the callback reaches
// the caller.  These wrappers make that choice explicit at the call site.

#include <exception>
#include <functional>
#include <string>

#include "common/core/errors.hpp"

namespace kal::progress {

/// Differential export: (percent, stage, detail).
using ExportProgressFn = std::function<void(int, const std::string&, const std::string&)>;
/// Register GML import: (percent, message); percent -1 means indeterminate.
using ImportProgressFn = std::function<void(int, const std::string&)>;
/// Clipping and the legibility pass: (text, percent).
using ClipProgressFn = std::function<void(const std::string&, int)>;
/// Validator and topology checker: (current, total, message).
using CheckProgressFn = std::function<void(int, int, const std::string&)>;
/// Document retrieval: (step, message, percent).
using DocumentProgressFn = std::function<void(int, const std::string&, int)>;
/// Polled cancellation: true asks the operation to stop.
using CancelFn = std::function<bool()>;

/// Calls the callback, if any, and drops any failure inside it.
template <class Fn> class SwallowingProgress {
public:
    explicit SwallowingProgress(Fn fn) : m_fn(std::move(fn)) {}

    template <class... Args> void operator()(Args&&... args) const {
        if (!m_fn) {
            return;
        }
        try {
            m_fn(std::forward<Args>(args)...);
        } catch (const Error&) {
            // A broken progress display never stops the work.
        } catch (const std::exception&) {
        }
    }

    explicit operator bool() const noexcept { return static_cast<bool>(m_fn); }

private:
    Fn m_fn;
};

/// Calls the callback, if any; its failures reach the caller.
template <class Fn> class PropagatingProgress {
public:
    explicit PropagatingProgress(Fn fn) : m_fn(std::move(fn)) {}

    template <class... Args> void operator()(Args&&... args) const {
        if (m_fn) {
            m_fn(std::forward<Args>(args)...);
        }
    }

    explicit operator bool() const noexcept { return static_cast<bool>(m_fn); }

private:
    Fn m_fn;
};

/// Polls a cancellation callback; a failing callback counts as "not cancelled".
class CancelPoll {
public:
    explicit CancelPoll(CancelFn fn) : m_fn(std::move(fn)) {}

    bool requested() const {
        if (!m_fn) {
            return false;
        }
        try {
            return m_fn();
        } catch (const Error&) {
            return false;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    CancelFn m_fn;
};

} // namespace kal::progress

#pragma once

// Whether the geometry library may be used by a module.  GEOS is linked into
// every build, so the answer is yes unless a test has forced its absence to
// exercise the module's fall-back path.

#include <string>
#include <string_view>

namespace kal::geom {

/// True unless a ScopedForceUnavailable for this module, or for all
/// modules, is alive.
bool available(std::string_view module);

/// Test hook: while alive, available() answers false for one module or for
/// every module.  Scopes nest; each restores what it changed.
class ScopedForceUnavailable {
public:
    /// Every module.
    ScopedForceUnavailable();
    /// Only `module`.
    explicit ScopedForceUnavailable(std::string module);
    ScopedForceUnavailable(const ScopedForceUnavailable&) = delete;
    ScopedForceUnavailable& operator=(const ScopedForceUnavailable&) = delete;
    ScopedForceUnavailable(ScopedForceUnavailable&&) = delete;
    ScopedForceUnavailable& operator=(ScopedForceUnavailable&&) = delete;
    ~ScopedForceUnavailable();

private:
    bool m_all;
    std::string m_module;
};

} // namespace kal::geom

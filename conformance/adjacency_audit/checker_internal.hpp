#pragma once

// Shared among the topology checker's own sources and its tests only.

#include <memory>
#include <string>
#include <string_view>

namespace kal::conformance::adjacency_audit::detail {

/// Test hook: while alive, comparing the features `first` and `second` (by
/// gml:id, in that order) in a pair check fails as the geometry library
/// fails, with the text `what`.  Scopes do not nest.
class ScopedPairFailure {
public:
    ScopedPairFailure(std::string first, std::string second, std::string what);
    ScopedPairFailure(const ScopedPairFailure&) = delete;
    ScopedPairFailure& operator=(const ScopedPairFailure&) = delete;
    ScopedPairFailure(ScopedPairFailure&&) = delete;
    ScopedPairFailure& operator=(ScopedPairFailure&&) = delete;
    ~ScopedPairFailure();
};

/// Throws kal::GeometryError when a ScopedPairFailure names this pair.
void fail_if_pair_hooked(const std::string& first, const std::string& second);

/// The text with every leading "#" removed (a reference to a gml:id).
std::string without_leading_hashes(std::string_view text);

/// While alive, extract_shapely_geom() reads each element's geometry once:
/// a later call for the same element shares the first answer (a call that
/// throws is not remembered).  Answers are the same with and without a
/// scope.  The trees must not change while it lives.  Scopes nest; each
/// restores the one before it.
class GeometryMemoScope {
public:
    GeometryMemoScope();
    ~GeometryMemoScope();
    GeometryMemoScope(const GeometryMemoScope&) = delete;
    GeometryMemoScope& operator=(const GeometryMemoScope&) = delete;
    GeometryMemoScope(GeometryMemoScope&&) = delete;
    GeometryMemoScope& operator=(GeometryMemoScope&&) = delete;

    struct Memo;

private:
    std::unique_ptr<Memo> m_memo;
    Memo* m_previous;
};

} // namespace kal::conformance::adjacency_audit::detail

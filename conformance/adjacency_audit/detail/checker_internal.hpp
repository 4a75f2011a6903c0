#pragma once

// Shared among the topology checker's own sources and its tests only.

#if !defined(KAL_INSIDE_ADJACENCY_AUDIT)
#error "for kal_adjacency_audit and its tests only (docs/layout.md)"
#endif

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/xml/element.hpp"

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

/// `geometry->is_valid()` of the geometry extract_shapely_geom() gave for
/// `owner`, shared: while a GeometryMemoScope is alive, the answer for the
/// geometry the scope remembers for `owner` is given again instead of
/// computed again (several checks ask it of the same features).  Any other
/// geometry, and a call without a scope, is asked anew; a failure is not
/// remembered.
bool shared_is_valid(const kal::xml::Element& owner,
                     const std::shared_ptr<const kal::geom::Geometry>& geometry);

/// Whether one geometry meets (intersects) others, asked again and again:
/// through a prepared copy of it, made at the first question, which answers
/// what the plain predicate answers.  When the library cannot prepare it or
/// a prepared question fails, the plain predicate answers instead, with its
/// own failure.
class MeetsTest {
public:
    /// `base` must outlive the test.
    explicit MeetsTest(const kal::geom::Geometry& base) noexcept : m_base(&base) {}

    /// `base.intersects(other)`.
    bool meets(const kal::geom::Geometry& other);

private:
    const kal::geom::Geometry* m_base;
    std::optional<kal::geom::Prepared> m_prepared;
    bool m_plain = false;
};

/// `read()`, the features below `root`: while a GeometryMemoScope is alive
/// the first answer for the same root is given again instead of read again
/// (several cadastral checks walk the same features).  Without a scope
/// every call reads.
std::vector<kal::xml::Element>
shared_features(const kal::xml::Element& root,
                const std::function<std::vector<kal::xml::Element>()>& read);

} // namespace kal::conformance::adjacency_audit::detail

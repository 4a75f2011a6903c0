#pragma once

// Finding and comparing the analysis record that an object-bound decision
// is about, shared among ledger_change_outline's own sources.

#if !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE)
#error "for kal_ledger_change_outline and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/value/value.hpp"

namespace kal::operat::ledger_change_outline::detail {

/// `rekord_obiektu`: a copy (of the top level) of the first record of the
/// plan's analysis list that the decision's prefix names whose `local_id`
/// equals the rest of the id; null when none does or no prefix matches.
Value rekord_obiektu(const Value& plan, std::string_view decision_id);

/// `bez_pol_planu`: the canonical text of an analysis record (the record
/// without its top-level `przedmiotowa`, as JSON with sorted keys, raw
/// non-ASCII and the text form of values JSON has no form for); none for a
/// null record.
std::optional<std::string> bez_pol_planu(const Value& rec);

/// The object records of one plan's analysis: each list indexed by
/// `local_id` on first need (the first record of an id wins) and each
/// record's canonical text written at most once.  Keeps its own copy of the
/// analysis, so that changes of the plan's decisions leave it valid.
class ObjectIndex {
public:
    explicit ObjectIndex(const Value& plan);

    /// The record the decision is about, as `rekord_obiektu` finds it
    /// (not copied), or null.
    const Value* record(std::string_view decision_id);

    /// `bez_pol_planu` of `rekord_obiektu` for the decision.
    const std::optional<std::string>& canonical_text(std::string_view decision_id);

private:
    struct List {
        const Value* records = nullptr;
        std::unordered_map<std::string, std::size_t> first;
        /// The canonical text of each record, once written.
        std::vector<std::optional<std::string>> texts;
    };
    struct Found {
        List* list = nullptr;
        std::size_t position = 0;
    };

    std::optional<Found> find(std::string_view decision_id);
    List& list(const std::string& name);

    Value m_analysis;
    std::unordered_map<std::string, List> m_lists;
};

} // namespace kal::operat::ledger_change_outline::detail

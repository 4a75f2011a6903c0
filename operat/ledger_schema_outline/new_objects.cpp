// Numbers of new contours and identifiers of new building versions.

#include "operat/ledger_schema_outline/new_objects.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/shared_with_ledger_schema_outline.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"

namespace kal::operat::ledger_schema_outline {

namespace {

namespace lco = kal::operat::ledger_change_outline;
namespace sr = kal::host::submission_repairs;
using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;

/// The parcel search of dossier_core over one entity list: the list's
/// parcels are indexed at the first search and the index serves the rest.
class ParcelSearch {
public:
    // Only a reference to the list is kept, so the list must outlive the search.
    explicit ParcelSearch(const EntityList& entities) : m_entities(entities) {}

    /// The parcels under the building, largest overlap first; none when the
    /// search fails (`failed` set).  Its console lines are dropped.
    std::vector<std::string> under(const DxfEntity& building, bool& failed) {
        failed = false;
        // The mute lasts until the function returns, so it also covers loading the module and
        // building the index.
        const kal::console::ConsoleMute mute;
        try {
            kal::dossier_core::ensure_loaded();
            // The index is built inside the try block. If building it throws, the optional stays
            // empty and the next search tries again.
            if (!m_index) {
                m_index.emplace(m_entities);
            }
            return m_index->znajdz(building.points);
        } catch (const kal::Error&) {
            failed = true;
        } catch (const std::exception&) {
            failed = true;
        }
        // The empty result alone is ambiguous; `failed` tells an error from a building with no
        // parcel under it.
        return {};
    }

private:
    const EntityList& m_entities;
    std::optional<kal::dossier_core::detail::EgdeParcelIndex> m_index;
};

std::shared_ptr<lco::ModuleApi> planner() {
    return kal::plugin::require_module<lco::ModuleApi>(lco::MODULE_NAME);
}

// A plain text is ignored although it counts as set, since only a container has subjects to list.
// The items are turned into text so they can be compared with parcel identifiers.
std::set<std::string> texts_of(const Value& przedmiotowe) {
    std::set<std::string> texts;
    if (kal::py::truthy(przedmiotowe) && !przedmiotowe.is_str()) {
        for (const Value& item : przedmiotowe.elements()) {
            texts.insert(kal::py::py_str(item));
        }
    }
    return texts;
}

// A parcel matches by its full identifier or by its short number, because the subjects may be
// given in either form. One match among the parcels is enough.
bool on_subject_parcel(const std::vector<std::string>& parcels,
                       const std::set<std::string>& subjects,
                       const std::function<std::string(const Value&)>& krotki_numer) {
    for (const std::string& parcel : parcels) {
        if (subjects.count(parcel) != 0 || subjects.count(krotki_numer(Value(parcel))) != 0) {
            return true;
        }
    }
    return false;
}

// Takes the first parcel, which is the one with the largest overlap, and cuts it at its last dot:
// "123456_7.0001.89/2" gives "123456_7.0001". A text without a dot is returned whole.
std::string precinct_of_parcel(const std::vector<std::string>& parcels) {
    if (parcels.empty()) {
        return {};
    }
    const std::string& first = parcels.front();
    const std::size_t dot = first.rfind('.');
    return dot == std::string::npos ? first : first.substr(0, dot);
}

/// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; at < text.size() && taken < count; ++taken) {
        ++at;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte and no character is split. Two characters of "Łąka" take four bytes.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return text.substr(0, at);
}

// Returns a copy to be edited and assigned back. Attributes that are no map, or an empty one, are
// replaced by a fresh map so that a key can be set.
Value copied_attributes(const DxfEntity& entity) {
    return entity.gml_attributes.is_map() && !entity.gml_attributes.empty() ? entity.gml_attributes
                                                                            : Value::map();
}

/// `na_dzialce_przedmiotowej` over a search of the list.
bool on_subject_parcel_of(const DxfEntity& ent, ParcelSearch& search,
                          const std::set<std::string>& subjects) {
    const auto api = planner();
    // Checked before the search, so a missing function is reported as such and not hidden by the
    // error handling of the search.
    kal::plugin::require_function(api->krotki_numer, "krotki_numer", lco::MODULE_NAME);
    bool failed = false;
    const std::vector<std::string> parcels = search.under(ent, failed);
    // A building whose parcels cannot be found stays in the plan.
    return failed || on_subject_parcel(parcels, subjects, api->krotki_numer);
}

/// `obreb_budynku` over a search of the list.
std::string precinct_under(const DxfEntity& ent, ParcelSearch& search) {
    bool failed = false;
    // The failure flag is dropped on purpose of the result: a failed search gives no parcels, and
    // no parcels give an empty precinct, which the callers can test.
    return precinct_of_parcel(search.under(ent, failed));
}

} // namespace

namespace detail {

std::vector<ContourNumberPlanRow> contour_number_plan(const EntityList& entities) {
    // The numbering itself is worked out by the provider, which is looked up again at each call.
    const auto repairs = kal::plugin::require_module<sr::Api>(sr::MODULE_NAME);
    return repairs->plan_contour_numbers(entities);
}

// Filters the buildings in steps, with the cheap checks on the entity before the parcel search. It
// changes no entity; `nadaj_id_budynkow` writes the proposals.
std::vector<BuildingIdPlanRow> id_budynkow_plan(const EntityList& entities,
                                                const Value& przedmiotowe) {
    static const kal::re::Regex kPrecinct(R"(^(\d{6}_\d\.\d{4})\.)");
    const std::set<std::string> subjects = texts_of(przedmiotowe);
    // One index of the list's parcels serves every building of the call.
    ParcelSearch search(entities);
    std::vector<BuildingIdPlanRow> plan;
    for (const EntityPtr& entity : entities) {
        if (!entity) {
            continue;
        }
        const DxfEntity& ent = *entity;
        const std::string type = kal::text::upper(ent.entity_type);
        if (ent.gml_code != "EGBU" || ent.is_decoration || type == "TEXT" || type == "MTEXT") {
            continue;
        }
        const std::string& status = ent.gml_status;
        if (status != "new" && status != "modified") {
            continue;
        }
        const std::string current =
            ent.gml_attributes.is_map()
                ? kal::py::trimmed_text(ent.gml_attributes.get_or("id_budynku"))
                : std::string();
        // An identifier that already carries the marker was planned before. Skipping it means that
        // a second run after the values are written does not propose them again.
        if (current.find("auto_nr") != std::string::npos) {
            continue;
        }
        std::string proposed;
        // A new building gets the bare marker and needs no precinct, but only when it has no
        // identifier; an existing one is kept.
        if (status == "new") {
            if (!current.empty()) {
                continue;
            }
            proposed = "auto_nr";
        } else {
            const std::string placeholder = ".0_BUD";
            // The leading dot matters: "123456_7.0001.0_BUD" counts as unnumbered, while
            // "123456_7.0001.10_BUD" does not. The length check keeps the subtraction from
            // wrapping around on short texts.
            const bool numbered_zero = current.size() >= placeholder.size() &&
                                       current.compare(current.size() - placeholder.size(),
                                                       placeholder.size(), placeholder) == 0;
            if (!current.empty() && !numbered_zero) {
                continue;
            }
            // The parcel search runs here only for a change of description.
            if (!subjects.empty() && tylko_opis(ent) &&
                !on_subject_parcel_of(ent, search, subjects)) {
                // Dropped only when subjects are given, just the description changed and the
                // building lies on none of the subject parcels. With no subjects the filter is
                // off.
                continue;
            }
            std::string precinct;
            // The precinct in the old identifier takes precedence: "123456_7.0001.0_BUD" leads to
            // "123456_7.0001.auto_nr_BUD". The parcels are searched only when the identifier is
            // empty or does not begin in this form.
            if (const auto match = kPrecinct.match(current)) {
                precinct = match->group(1).value_or("");
            } else {
                precinct = precinct_under(ent, search);
            }
            // Without a precinct no identifier can be formed, so the building is left out of the
            // plan rather than given a partial one.
            if (precinct.empty()) {
                continue;
            }
            proposed = precinct + ".auto_nr_BUD";
        }
        // The label joins the current identifier, or "(brak)", with the first eight characters of
        // the local id, which helps tell apart buildings that have no identifier.
        plan.push_back({entity,
                        (current.empty() ? std::string("(brak)") : current) + " [" +
                            first_characters(ent.gml_local_id, 8) + "]",
                        status, proposed});
    }
    return plan;
}

bool tylko_opis(const DxfEntity& ent) {
    const auto api = planner();
    kal::plugin::require_function(api->shape_diff_m2, "_shape_diff_m2", lco::MODULE_NAME);
    kal::plugin::require_function(api->attr_changes, "_attr_changes", lco::MODULE_NAME);
    // Written as a negated comparison so that a difference that is not a number counts as a
    // changed shape.
    if (!(api->shape_diff_m2(ent) <= api->SHAPE_TOL_M2)) {
        return false;
    }
    return api->attr_changes(ent).empty();
}

// Builds a parcel index for this one call. The building plan shares a single search among its
// buildings instead, which avoids indexing the list again for each.
bool na_dzialce_przedmiotowej(const DxfEntity& ent, const EntityList& entities,
                              const Value& przedmiotowe) {
    ParcelSearch search(entities);
    return on_subject_parcel_of(ent, search, texts_of(przedmiotowe));
}

std::string obreb_budynku(const DxfEntity& ent, const EntityList& entities) {
    ParcelSearch search(entities);
    return precinct_under(ent, search);
}

// Collects the registers of new objects that have no namespace yet. The result is sorted and free
// of duplicates because it is a set.
std::set<std::string> new_bases_without_namespace(const EntityList& entities) {
    namespace fct = kal::host::feature_code_tables;
    const auto tables = kal::plugin::require_module<fct::Api>(fct::MODULE_NAME);
    const auto& code_to_baza = tables->CODE_TO_BAZA();
    std::set<std::string> bases;
    for (const EntityPtr& entity : entities) {
        if (!entity) {
            continue;
        }
        const DxfEntity& ent = *entity;
        // Compared as stored: unlike the building plan, no case folding.
        if (ent.gml_status != "new" || !ent.gml_przestrzen_nazw.empty() || ent.is_decoration ||
            ent.entity_type == "TEXT" || ent.entity_type == "MTEXT") {
            continue;
        }
        // A code that the table does not know has no register, so the object is passed over
        // without an error.
        if (const auto found = code_to_baza.find(ent.gml_code); found != code_to_baza.end()) {
            bases.insert(found->second);
        }
    }
    return bases;
}

// Looks for the word anywhere in the status, ignoring case. A missing status, or an item that is
// no map, counts as not required.
bool is_required(const Value& item) {
    const std::string status =
        kal::py::trimmed_text(item.is_map() ? item.get_or("status") : Value());
    return kal::text::lower(status).find("wymagana") != std::string::npos;
}

std::string short_(const Value& item) {
    const auto api = planner();
    kal::plugin::require_function(api->krotki_numer, "krotki_numer", lco::MODULE_NAME);
    Value chosen("");
    // The identifier is preferred and the label is used only when the identifier is unset. If both
    // are unset, or the item is no map, the empty text is passed on.
    for (const char* key : {"id_dzialki", "label"}) {
        const Value value = item.is_map() ? item.get_or(key) : Value();
        if (kal::py::truthy(value)) {
            chosen = value;
            break;
        }
    }
    return api->krotki_numer(Value(kal::py::py_str(chosen)));
}

} // namespace detail

Value nadaj_numery_konturow(const EntityList& entities) {
    Value written = Value::list();
    // The whole plan is made before the first write, so the changes made in this loop cannot
    // affect which rows it holds.
    for (const ContourNumberPlanRow& row : detail::contour_number_plan(entities)) {
        // The copy is taken from the entity's current attributes, so if two rows name the same
        // entity, the second keeps what the first wrote.
        Value attributes = copied_attributes(*row.entity);
        const std::string numer = kal::py::py_str(row.new_value);
        attributes.set(row.attr_key, Value(numer));
        row.entity->gml_attributes = std::move(attributes);
        written.push_back(Value::map({{"label", Value(row.label)}, {"numer", Value(numer)}}));
    }
    return written;
}

Value nadaj_id_budynkow(const EntityList& entities, const Value& przedmiotowe) {
    Value written = Value::list();
    // The plan holds the entity pointers themselves, so the writes below reach the caller's
    // objects. As the plan is finished first, writing one identifier does not alter the proposals
    // for the rest.
    for (const BuildingIdPlanRow& row : detail::id_budynkow_plan(entities, przedmiotowe)) {
        Value attributes = copied_attributes(*row.entity);
        attributes.set("id_budynku", Value(row.proposed));
        row.entity->gml_attributes = std::move(attributes);
        written.push_back(
            Value::map({{"budynek", Value(row.label)}, {"id_budynku", Value(row.proposed)}}));
    }
    return written;
}

} // namespace kal::operat::ledger_schema_outline

// Parcel areas: registered and geometric areas, the register state of
// parcels and contours, the shape change of a parcel, the list of parcels
// whose area or land-use rows should be recalculated and the recalculation.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher {

namespace detail {

// The value goes through float_or_zero, so a decimal comma is accepted ("0,1234" gives 0.1234),
// and a missing attribute map, a missing key or a text that is not a number gives 0.0. Callers
// therefore read a result of zero or less as "no registered area".
double egib_parcel_registered_area_ha(const Entity& ent) {
    return float_or_zero(map_or_empty(ent.gml_attributes).get_or("pole_ewidencyjne"));
}

// Absence covers four cases: the ledger module is not registered, its function is not set, the
// call throws, or the result is not finite. Zero and negative areas are passed on, so a caller
// that needs a real area must test for more than 0 itself.
std::optional<double> egib_parcel_geometric_area_ha(const Entity& ent) {
    namespace ll = kal::host::lot_ledger;
    try {
        const auto ledger = kal::plugin::Registry::instance().find<ll::Api>(ll::MODULE_NAME);
        if (!ledger || !ledger->calculate_geometric_area_ha) {
            return std::nullopt;
        }
        const double area = ledger->calculate_geometric_area_ha(ent);
        return std::isfinite(area) ? std::optional<double>(area) : std::nullopt;
    } catch (const kal::Error&) {
        // The ledger's area cannot be had: absent, and nothing is reported.
        return std::nullopt;
    } catch (const std::exception&) {
        // As above: absent.
        return std::nullopt;
    }
}

// Works on a copy, so the entity passed in keeps its current state. Points and attributes are
// replaced independently: where no source value is stored, the view keeps the current one.
EntityPtr egib_source_state_view(const Entity& ent) {
    auto view = std::make_shared<Entity>(ent);
    if (!ent.gml_original_points.empty()) {
        view->points = ent.gml_original_points;
    }
    if (ent.gml_original_attributes.is_map() && !ent.gml_original_attributes.empty()) {
        view->gml_attributes = ent.gml_original_attributes;
    }
    view->gml_status = "from_gml";
    // The copy was taken before its points were replaced, so a bounding box carried over with it
    // could still describe the current outline.
    view->invalidate_bbox();
    return view;
}

// Collects the contours as the register had them, to be set against the contours active now. New
// contours are left out because they had no source state. The status "deleted" is not skipped,
// since such a contour did belong to that state.
ContourSets egib_contours_source_state(const EntityList& entities) {
    ContourSets sets;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT") {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        if (status == "new" || status == "historical") {
            continue;
        }
        // A code maps to one object class, so a contour is either a land use or a class contour,
        // and this one flag is enough to choose the list at the end of the loop.
        const bool land_use = entity_is_egib_land_use(*ent);
        if (!land_use && !entity_is_egib_class_contour(*ent)) {
            continue;
        }
        auto view = egib_source_state_view(*ent);
        auto polygon = entity_to_shapely_polygon(*view);
        if (!polygon) {
            continue;
        }
        // The view is moved only here, after the polygon has been built from it. The pair keeps
        // the geometry together with the entity state it came from.
        ContourPair pair{std::make_shared<const kal::geom::Geometry>(std::move(*polygon)),
                         std::move(view)};
        (land_use ? sets.uzytki : sets.klasy).push_back(std::move(pair));
    }
    return sets;
}

// Measures the change as the area covered by only one of the two outlines. An added vertex on a
// straight edge gives 0 and is no change, while a side 20 m long shifted by 0.01 m gives 0.2 m2,
// above the limit of 0.01, and is one.
bool parcel_shape_changed(const Entity& ent) {
    // Without source points there is nothing to compare with, so a new parcel can come out as
    // unchanged. Callers that want new parcels to count must test the status as well.
    if (ent.gml_original_points.empty()) {
        return false;
    }
    const auto& rounding = *bound().rounding;
    auto before = egib_source_state_view(ent);
    // Both outlines are rounded by the rule of the same entity. Comparing rounded points with raw
    // ones would report the rounding itself as a change.
    before->points = rounding.canonicalize_points_for_entity(ent, ent.gml_original_points);
    Entity after(ent);
    after.points = rounding.canonicalize_points_for_entity(ent, ent.points);
    const auto a = entity_to_shapely_polygon(*before);
    const auto b = entity_to_shapely_polygon(after);
    // Two outlines that both fail to form a polygon count as equal; if just one of them fails, the
    // shape has changed.
    if (!a && !b) {
        return false;
    }
    if (!a || !b) {
        return true;
    }
    try {
        return a->sym_difference(*b).area() > 0.01;
    } catch (const kal::GeometryError&) {
        // Shapes that cannot be compared count as changed.
        return true;
    }
}

namespace {

// No set at all means that every parcel is a subject, while an empty set means that none is.
// Otherwise the full identifier is tried first and then the part after the last dot, so
// "A.0001.12/3" is also matched by "12/3".
bool is_subject(const std::string& public_id, const SubjectSet& subjects) {
    if (!subjects) {
        return true;
    }
    if (subjects->empty()) {
        return false;
    }
    if (subjects->count(public_id) != 0) {
        return true;
    }
    const auto dot = public_id.rfind('.');
    return subjects->count(dot == std::string::npos ? public_id : public_id.substr(dot + 1)) != 0;
}

bool skipped_kind(const Entity& ent) {
    return ent.is_decoration || ent.entity_type == "TEXT" || ent.entity_type == "MTEXT" ||
           !entity_is_egib_parcel(ent);
}

/// One row per key: a later row replaces the kept one only with a strictly
/// smaller `sort`, keeping the key's place.
void keep_one_per_key(std::vector<Value>& rows, std::map<std::string, std::size_t>& place,
                      Value row) {
    const std::string key = row["key"].as_str();
    const auto it = place.find(key);
    if (it == place.end()) {
        // The index is taken before the row is appended, so it points at the row about to be
        // added. The stored indices hold only while rows are neither removed nor reordered, which
        // is why sorting has to wait until all rows are in.
        place.emplace(key, rows.size());
        // With equal `sort` values the first row wins: 1 followed by 0 replaces the row, 0
        // followed by 0 does not.
        rows.push_back(std::move(row));
    } else if (row["sort"].as_int() < rows[it->second]["sort"].as_int()) {
        rows[it->second] = std::move(row);
    }
}

} // namespace

// Only adds texts to `stats`; no parcel is altered. A warning needs a modified parcel with a
// changed shape, a registered area still equal to the source one, a known geometric area, and a
// key that nobody chose for recalculation.
void warn_changed_outlines_keeping_area(Value& stats, const EntityList& parcels,
                                        const Value& recalculate_area_keys) {
    const auto decided = key_texts(recalculate_area_keys);
    const auto& landuse = *bound().landuse;
    for (const auto& ent : parcels) {
        if (!ent || skipped_kind(*ent) || normalize_entity_status(ent->gml_status) != "modified") {
            continue;
        }
        const Value& current = map_or_empty(ent->gml_attributes);
        const Value& registered = map_or_empty(ent->gml_original_attributes);
        const Value* registered_area = registered.find("pole_ewidencyjne");
        // The lookup comes first so that polygons are not built and compared for a parcel that has
        // no source area to report.
        if (registered_area == nullptr || !parcel_shape_changed(*ent)) {
            continue;
        }
        const double before = float_or_zero(*registered_area);
        // The areas are compared as numbers, so "0.5" and "0,5000" are the same value. A parcel
        // whose area was already altered needs no warning.
        if (std::fabs(float_or_zero(current.get_or("pole_ewidencyjne")) - before) >= 1e-09) {
            continue;
        }
        const std::string key = non_survey_parcel_export_key(*ent);
        const auto geometric = egib_parcel_geometric_area_ha(*ent);
        if (decided.count(key) != 0 || !geometric) {
            continue;
        }
        // Affects only the wording of the warning, not whether it is given.
        const bool rows_kept = landuse.klasouzytki_bez_zmian(current.get_or("klasouzytki"),
                                                             registered.get_or("klasouzytki"));
        // The list is created with the first warning, so this function adds no empty "ostrzezenia"
        // entry. The difference is turned from hectares into square metres: 0.1250 against 0.1200
        // ha is 50.0 m2.
        stats.setdefault("ostrzezenia", Value::list())
            .push_back(Value(
                "EGIB: działka " + egib_parcel_public_id(*ent) +
                " - obrys zmieniony, a poleEwidencyjne zostaje jak w zasobie: " +
                kal::py::fixed(before, 4) + " ha, z geometrii " + kal::py::fixed(*geometric, 4) +
                " ha (" + kal::py::signed_fixed((*geometric - before) * 10000.0, 1) + " m2)" +
                (rows_kept ? "; klasoużytki też jak w zasobie" : "") +
                ". Bez decyzji nic nie przeliczono: przeliczenie z geometrii to klucz \"" + key +
                "\" w recalculate_area_egib_parcel_keys pliku --choices."));
    }
}

} // namespace detail

// Builds the rows from which a user can choose; the parcels stay as they are until
// zastosuj_przeliczenie_pola_dzialek_egib is called with the chosen keys. A parcel is listed when
// its registered area is missing or too far from the geometric one, or when its land-use rows
// differ from the proposal.
std::vector<Value>
znajdz_dzialki_egib_do_przeliczenia_pola(const EntityList& entities,
                                         const SubjectSet& dzialki_przedmiotowe) {
    namespace la = kal::host::landuse_areas;
    const auto landuse = kal::plugin::Registry::instance().require<la::Api>(la::MODULE_NAME);
    // Closed entities are taken out before the contours are gathered, so they count neither as
    // parcels nor as contours in the proposals. Both contour sets are built once and shared by all
    // parcels of the loop.
    const EntityList remaining = detail::without_source_closed_entities(entities);
    const auto contours_now = detail::active_egib_contours(remaining);
    const auto contours_source = detail::egib_contours_source_state(remaining);
    std::vector<Value> rows;
    std::map<std::string, std::size_t> place;
    for (const auto& ent : remaining) {
        if (detail::skipped_kind(*ent)) {
            continue;
        }
        const std::string status = detail::base_entity_status_for_export(*ent);
        if (status == "historical" || status == "deleted") {
            continue;
        }
        const double registered = detail::egib_parcel_registered_area_ha(*ent);
        const auto geometric_area = detail::egib_parcel_geometric_area_ha(*ent);
        // A parcel without a positive geometric area gets no row, not even for its land use.
        if (!geometric_area || !(*geometric_area > 0.0)) {
            continue;
        }
        const double geometric = *geometric_area;
        // Hectares to square metres: 0.1234 geometric against 0.1200 registered gives +34.0. A
        // positive value means that the geometry is larger.
        const double difference = (geometric - registered) * 10000.0;
        const bool no_registered = registered <= 0.0;
        // A missing registered area always differs, however small the parcel is. Otherwise a
        // difference exactly equal to the tolerance is still accepted.
        const bool area_differs =
            no_registered || std::fabs(difference) > EGIB_AREA_RECALC_TOLERANCE_M2;
        // Two separate measures of change are kept. This one decides the default choice for the
        // area and the sort order; shape_changed goes into the land-use proposal and its default
        // choice. A new parcel counts as changed in both.
        const bool geometry_changed =
            status == "new" || (status == "modified" && detail::parcel_geometry_changed(*ent));
        const bool shape_changed = status == "new" || detail::parcel_shape_changed(*ent);
        const auto register_map = detail::klasouzytki_attr_to_map(
            detail::map_or_empty(ent->gml_attributes).get_or("klasouzytki"));
        const auto proposal = detail::warianty_klasouzytkow_dzialki(*ent, contours_now,
                                                                    contours_source, shape_changed);
        const detail::LandUseAreaMap current_proposal =
            proposal ? proposal->obecne_pole : detail::LandUseAreaMap{};
        // An empty proposal is not taken as a difference, or it would suggest wiping the
        // registered rows. The tolerance of 0.00005 ha is half a unit of the fourth decimal, the
        // precision at which areas are written.
        const bool current_rows_differ =
            !current_proposal.empty() && !landuse->rowne(register_map, current_proposal, 0.00005);
        // Nothing can differ without a proposal, so a true value here also guarantees that
        // `proposal` may be dereferenced further down. A differing area is enough by itself,
        // because the rows then have a second variant for the new area.
        const bool land_use_differs = proposal.has_value() && (current_rows_differ || area_differs);
        if (!area_differs && !land_use_differs) {
            continue;
        }
        const bool by_hand =
            land_use_differs && detail::bound().landuse->klasouzytki_edytowane_recznie(
                                    ent->gml_attributes, ent->gml_original_attributes);
        const std::string public_id = detail::egib_parcel_public_id(*ent);
        const bool subject = detail::is_subject(public_id, dzialki_przedmiotowe);

        std::vector<std::string> notes;
        if (area_differs && no_registered) {
            notes.push_back("brak pola rejestrowego -> " + kal::py::fixed(geometric, 4) + " ha");
        } else if (area_differs) {
            notes.push_back(kal::py::fixed(registered, 4) + " ha -> " +
                            kal::py::fixed(geometric, 4) + " ha (" +
                            kal::py::signed_fixed(difference, 1) + " m2)");
        } else {
            notes.push_back("pole " + kal::py::fixed(registered, 4) + " ha zgodne z geometria");
        }
        notes.emplace_back(geometry_changed ? "geometria zmieniona" : "geometria bez zmian");
        if (by_hand) {
            notes.emplace_back("klasouzytki edytowane recznie");
        }
        // The note needs a set with entries. With an empty set no parcel is a subject, yet calling
        // all of them neighbours would say nothing.
        if (dzialki_przedmiotowe && !dzialki_przedmiotowe->empty() && !subject) {
            notes.emplace_back("dzialka sasiednia - atrybuty tylko na wyrazne zyczenie");
        }
        std::string status_text;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            status_text += (i == 0 ? "" : ", ") + notes[i];
        }
        // Rows edited by hand and parcels that are not subjects are never ticked in advance.
        // Differing rows on an unchanged shape with a matching area are listed but left unticked,
        // so that accepting them is a deliberate choice.
        const bool default_checked_klasouzytki =
            land_use_differs && subject && !by_hand &&
            ((current_rows_differ && shape_changed) || (area_differs && geometry_changed));
        // Both texts stay empty when land use does not differ. If only the area differs, the first
        // reads "bez zmian" and the second shows the rows for the new area.
        std::string proposal_text;
        std::string proposal_new_area_text;
        if (land_use_differs) {
            proposal_text = current_rows_differ ? detail::format_klasouzytki_map(current_proposal)
                                                : "bez zmian";
            if (area_differs) {
                proposal_new_area_text = detail::format_klasouzytki_map(proposal->nowe_pole);
            }
        }
        // The `sort` value has two uses: keep_one_per_key prefers the smaller one among entities
        // with the same key, and the final ordering puts 0, changed geometry, ahead of 1.
        Value row = Value::map({
            {"key", Value(detail::non_survey_parcel_export_key(*ent))},
            {"id_dzialki", Value(public_id)},
            {"label", Value(detail::non_survey_parcel_display_label(*ent))},
            {"detail", Value(detail::entity_status_error_label(*ent))},
            {"status", Value(status_text)},
            {"selectable", Value(true)},
            {"default_checked", Value(geometry_changed && area_differs && subject)},
            {"przedmiotowa", Value(subject)},
            {"pole_rozne", Value(area_differs)},
            {"pole_rejestrowe_ha", Value(registered)},
            {"pole_geometryczne_ha", Value(geometric)},
            {"roznica_m2", Value(difference)},
            {"brak_pola_rejestrowego", Value(no_registered)},
            {"klasouzytki_rozne", Value(land_use_differs)},
            {"default_checked_klasouzytki", Value(default_checked_klasouzytki)},
            {"klasouzytki_edytowane_recznie", Value(by_hand)},
            {"klasouzytki_metoda", Value(land_use_differs ? proposal->metoda : std::string())},
            {"klasouzytki_rejestr", Value(detail::format_klasouzytki_map(register_map))},
            {"klasouzytki_propozycja", Value(proposal_text)},
            {"klasouzytki_propozycja_nowe_pole", Value(proposal_new_area_text)},
            {"sort", Value(geometry_changed ? 0 : 1)},
        });
        detail::keep_one_per_key(rows, place, std::move(row));
    }
    // Changed geometry comes first, then the larger difference regardless of sign, so -120 m2
    // stands before 45 m2. Ties keep the order of the entities, which makes the list repeatable.
    std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
        const auto sa = a["sort"].as_int();
        const auto sb = b["sort"].as_int();
        if (sa != sb) {
            return sa < sb;
        }
        return std::fabs(a["roznica_m2"].as_float()) > std::fabs(b["roznica_m2"].as_float());
    });
    return rows;
}

// Changes the parcels in place and returns one row for each change made. Status, geometric area
// and tolerance are tested again here, so a wanted key alone does not force a change. Only the
// registered area is written; the land-use rows are left alone.
std::vector<Value> zastosuj_przeliczenie_pola_dzialek_egib(const EntityList& entities,
                                                           const Value& keys) {
    const auto wanted = detail::key_texts(keys);
    std::vector<Value> rows;
    if (wanted.empty()) {
        return rows;
    }
    for (const auto& ent : entities) {
        if (!ent || detail::skipped_kind(*ent)) {
            continue;
        }
        const std::string key = detail::non_survey_parcel_export_key(*ent);
        if (wanted.count(key) == 0) {
            continue;
        }
        const std::string status = detail::base_entity_status_for_export(*ent);
        if (status == "historical" || status == "deleted") {
            continue;
        }
        const auto geometric_area = detail::egib_parcel_geometric_area_ha(*ent);
        if (!geometric_area || !(*geometric_area > 0.0)) {
            continue;
        }
        const double geometric = *geometric_area;
        // Read before the attribute is overwritten, because the returned row has to report the old
        // area.
        const double registered = detail::egib_parcel_registered_area_ha(*ent);
        if (std::fabs(geometric - registered) * 10000.0 <= EGIB_AREA_RECALC_TOLERANCE_M2) {
            continue;
        }
        // A parcel without an attribute map starts from an empty one, so the area can be set in
        // either case.
        Value attrs = detail::map_or_empty(ent->gml_attributes);
        // Stored as text with four decimals, while the returned row carries the unrounded number:
        // 0.12346 is written as "0.1235".
        attrs.set("pole_ewidencyjne", Value(kal::py::fixed(geometric, 4)));
        ent->gml_attributes = std::move(attrs);
        // A new parcel stays new, since marking it modified would imply a source state that it
        // does not have.
        if (status != "new" && status != "modified") {
            ent->gml_status = "modified";
        }
        rows.push_back(Value::map({{"key", Value(key)},
                                   {"id_dzialki", Value(detail::egib_parcel_public_id(*ent))},
                                   {"pole_rejestrowe_ha", Value(registered)},
                                   {"pole_geometryczne_ha", Value(geometric)},
                                   {"roznica_m2", Value((geometric - registered) * 10000.0)}}));
    }
    return rows;
}

} // namespace kal::sketchboard::delta_publisher

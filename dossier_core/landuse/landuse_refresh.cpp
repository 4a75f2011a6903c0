// Land-use recalculation of state-new parcels: each parcel cut by the
// contours of the new state, its rows scaled and rounded to its target area.

#include "dossier_core/landuse/landuse_refresh.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/landuse/landuse.hpp"
#include "dossier_core/landuse/landuse_texts.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/sources/contour_index.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core::detail {

/// The stored `nr` as the coverage lines show it: unchanged, "?" only
/// without the key.
std::string stored_number(const Value& parcel) {
    const Value* nr = parcel.find("nr");
    return nr == nullptr ? std::string("?") : py::py_str(*nr);
}

/// The contours of the texts and the file, as polygons with their trees.
StateNewContours contours_of(const Value& uzytki_records, const Value& klasy_records) {
    // Both lists become polygons and trees once per call.
    StateNewContours contours{ContourIndex(contour_polygons(uzytki_records)),
                              ContourIndex(contour_polygons(klasy_records)), false};
    // True here when any given record yielded a polygon. A caller that passes only part of the
    // state's contours has to set the flag itself afterwards.
    contours.any_land_use = !contours.uzytki.empty();
    return contours;
}

/// The rows of a list as the console lines show them: "R-RVI 0,2715 ha, B 0,0485 ha".
std::string rows_text(const Value& rows) {
    std::string text;
    for (const Value& row : rows.elements()) {
        // Entries that are not maps are passed over, so a list of nothing else also reads as
        // "brak".
        if (!row.is_map()) {
            continue;
        }
        const Value area = row.get_or("area", row.get_or("powierzchnia", Value("")));
        text += (text.empty() ? "" : ", ") + py::text_or_empty(formatuj_klasouzytek(row)) + " " +
                py::text_or_empty(formatuj_powierzchnie(area, Value(4))) + " ha";
    }
    return text.empty() ? std::string("brak") : text;
}

namespace {

/// The new-state rows the parcel's own entry records, taken for its
/// `klasouzytki` where they sum to `area` (the step of the record's accuracy
/// code); told on the console either way, and with a warning where the
/// contours' rows `overlay` give some land use another area beyond that
/// step.  Whether they were taken.
bool take_recorded_rows(Value& parcel, const Value& area, const std::optional<Value>& overlay) {
    const Value* kept = parcel.find("klasouzytki_z_opisu");
    if (kept == nullptr) {
        // A record of a reader that did not keep them: nothing to choose.
        return false;
    }
    // Held by value, because kept points into parcel and parcel is changed further down while the
    // rows are still needed for the messages.
    const Value recorded = *kept;
    const std::string lead = "[WZDE DZIALKI] Działka " + stored_number(parcel);
    const std::string warning_lead = "[WZDE DZIALKI] UWAGA: działka " + stored_number(parcel);
    const Value code = parcel.get_or("dokladnosc_reprezentacji_pola");
    // Nothing recorded means the overlay decides. The line is printed only when there is an
    // overlay to announce; without one the caller reports on the stored rows.
    if (!recorded.is_list() || recorded.empty()) {
        if (overlay) {
            console::progress(lead + ": klasoużytki stanu nowego z nałożenia konturów (opis "
                                     "działki w GML nie podaje klasoużytków).");
        }
        return false;
    }
    // The recorded rows are taken only if they sum to the area the parcel will end up with, which
    // may be the geometric one. The check is also false on a host without landuse_areas, so there
    // the recorded rows are not taken either.
    if (!klasouzytki_zgodne_z_polem(recorded, area, code)) {
        if (overlay) {
            console::warning(lead + ": klasoużytki stanu nowego z nałożenia konturów (" +
                             rows_text(*overlay) + "; klasoużytki opisu działki w GML: " +
                             rows_text(recorded) + ", nie sumują się do powierzchni " +
                             py::text_or_empty(formatuj_powierzchnie(area, Value(4))) + " ha).");
        }
        return false;
    }
    parcel.set("klasouzytki", recorded);
    console::progress(lead + ": klasoużytki stanu nowego z opisu działki w GML (" +
                      rows_text(recorded) + ").");
    // Equal sums do not mean equal rows: 0.30 and 0.10 ha recorded against 0.25 and 0.15 ha from
    // the overlay both make 0.40 ha, yet each land use differs by 0.05 ha. The recorded rows stay
    // in force; this only reports the difference.
    if (overlay && klasouzytki_rozne_ponad_krok(recorded, *overlay, area, code)) {
        console::warning(warning_lead + " - klasoużytki opisu działki w GML stanu nowego (" +
                         rows_text(recorded) + ") różnią się od nałożenia konturów (" +
                         rows_text(*overlay) + "); przyjęto klasoużytki opisu działki.");
    }
    return true;
}

} // namespace

std::optional<Value> overlay_rows(const std::optional<geom::Geometry>& polygon,
                                  ContourIndex& uzytki, ContourIndex& klasy, double target,
                                  double geom_ha, const std::string& number) {
    const Value raw = raw_spatial_klasouzytki(polygon, uzytki, klasy);
    // The coverage has to be judged on the raw rows. Rounding scales them to the target, so a
    // parcel covered to 40% would afterwards look fully covered.
    const double ratio = spatial_klasouzytki_coverage(raw, Value(target));
    // No raw rows at all would give a ratio of 0.0; the test for rows keeps that case out of this
    // message and leaves it to the empty result below.
    if (!raw.empty() && ratio < MIN_CONTOUR_COVERAGE) {
        console::warning("[WZDE DZIALKI] Pomijam przeliczenie klasouzytkow dla " + number +
                         ": kontury pokrywaja tylko " + py::fixed(ratio * 100.0, 1) +
                         "% powierzchni dzialki.");
        return std::nullopt;
    }
    if (!raw.empty() && ratio > MAX_CONTOUR_COVERAGE) {
        // The pieces are disjoint and lie inside the outline, so they
        // exceed the target area only where that area (the register's)
        // falls short of the geometry: the two are named.
        console::warning(
            "[WZDE DZIALKI] Pomijam przeliczenie klasouzytkow dla " + number +
            ": kontury pokrywaja " + py::fixed(ratio * 100.0, 1) + "% powierzchni dzialki (" +
            py::fixed(target, 4) + " ha w ewidencji, " + py::fixed(geom_ha, 4) +
            " ha z geometrii: powierzchnia ewidencyjna rozni sie od geometrii dzialki).");
        return std::nullopt;
    }
    Value rows = round_spatial_klasouzytki(raw, target);
    // Reached with nothing when the contours gave no piece, or when no share of the target was
    // left after rounding.
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows;
}

Value refresh_state_new_klasouzytki(const ContourSources* projekt, const Value& parcels,
                                    const std::optional<BasePolygons>& base_polygons,
                                    const std::function<BasePolygons()>& build_base_polygons,
                                    const OnAreaConflict& on_area_conflict,
                                    const std::optional<AskAreaForNumbers>& ask_area_for_numbers,
                                    const Value& gml_source_path) {
    // Without a project or without parcels the argument goes back as it came, and no contour
    // source is read.
    if (projekt == nullptr || !py::truthy(parcels)) {
        return parcels;
    }
    return refresh_state_new_klasouzytki_over(
        parcels,
        [projekt, &gml_source_path](const Value&) {
            const auto [uzytki, klasy] = load_state_new_contours(*projekt, gml_source_path);
            return contours_of(uzytki, klasy);
        },
        base_polygons, build_base_polygons, on_area_conflict, ask_area_for_numbers);
}

Value refresh_state_new_klasouzytki_over(
    const Value& parcels, const std::function<StateNewContours(const Value& parcels)>& load,
    const std::optional<BasePolygons>& base_polygons,
    const std::function<BasePolygons()>& build_base_polygons,
    const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers) {
    // Loaded once, before the loop, since the two trees serve all parcels. They are held as
    // non-const references because asking a tree for candidates is not a const operation.
    StateNewContours contours = load(parcels);
    ContourIndex& uzytki = contours.uzytki;
    ContourIndex& klasy = contours.klasy;
    std::optional<BasePolygons> built;
    // The base polygons are built at the first parcel that has a polygon of its own, then reused.
    // A list without such parcels never causes the project's rows to be read, and a map passed in
    // by the caller is used directly.
    const auto base = [&]() -> const BasePolygons& {
        if (base_polygons) {
            return *base_polygons;
        }
        if (!built) {
            // An unset builder leaves an empty map, so no parcel finds a base polygon.
            built = build_base_polygons ? build_base_polygons() : BasePolygons();
        }
        return *built;
    };

    // Each parcel's new area is decided whether or not contours give rows:
    // the rows follow from it (the recorded ones where they sum to it, else
    // the overlay, else the stored ones).
    Value result = Value::list();
    int recalculated = 0;
    int from_geometry = 0;
    for (const Value& entry : parcels.elements()) {
        if (!entry.is_map()) {
            // Entries that are not maps pass through, so the result keeps the length and order of
            // the input, which the comparison at the end relies on.
            result.push_back(entry);
            continue;
        }
        // Changes go into a record of its own; the given one must stay as it was for the
        // comparison at the end.
        Value copy = Value(entry.as_map());
        const std::optional<geom::Geometry> polygon =
            polygon_from_points(parcel_points_from_dict(copy));
        const auto stored_rows_kept = [&contours](const Value& parcel) {
            // Speaks only when the state has no land-use contour and the record comes from a
            // reader that keeps the described rows. In the other cases the stored rows stay
            // without a line.
            if (!contours.any_land_use && parcel.contains("klasouzytki_z_opisu")) {
                console::progress("[WZDE DZIALKI] Działka " + stored_number(parcel) +
                                  ": klasoużytki stanu nowego zapisane w projekcie (brak konturów "
                                  "użytków stanu nowego).");
            }
        };
        // With no outline there is no geometric area, no overlay and no conflict to settle. The
        // recorded rows can still be taken if they sum to the stored area, which itself stays
        // unchanged.
        if (!polygon) {
            if (!take_recorded_rows(copy, copy.get_or("pow"), std::nullopt)) {
                stored_rows_kept(copy);
            }
            result.push_back(std::move(copy));
            continue;
        }
        const std::string number = py::trimmed_text(copy.get_or("nr"));
        const std::string full_id = parcel_full_id_for_mapping(copy);
        const double geom_ha = corrected_geometric_area_ha(polygon, parcel_points_from_dict(copy));
        // Without a list of numbers any parcel may be asked about; with one, only the parcels it
        // names by full identifier or number.
        const bool may_ask = !ask_area_for_numbers ||
                             !key_naming_parcel(*ask_area_for_numbers, full_id, number).empty();
        const geom::Geometry* base_poly = find_by_parcel_key(base(), full_id, number);
        // The target is settled before the overlay because the rows are scaled to it. A parcel
        // that may not be asked about gets an empty callback, and a conflict of areas then
        // resolves to the register's area.
        const auto [target, source] = resolve_state_new_target_area(
            copy, polygon, geom_ha, base_poly, may_ask ? on_area_conflict : OnAreaConflict());
        // Computed even if the recorded rows win afterwards, because take_recorded_rows compares
        // the two and warns when they disagree.
        const std::optional<Value> rows =
            contours.any_land_use
                ? overlay_rows(polygon, uzytki, klasy, target, geom_ha, stored_number(copy))
                : std::nullopt;
        // The area the rows are to sum to: the register's as written, or the
        // geometric one the list prints.
        const Value area = source == "geometria" ? Value(py::fixed(target, 4)) : copy.get_or("pow");
        if (!take_recorded_rows(copy, area, rows)) {
            if (rows) {
                copy.set("klasouzytki", *rows);
                // Marks rows that came from the overlay; recorded and stored rows do not get the
                // mark from this loop and are not counted as recalculated.
                copy.set("_klasouzytki_z_przeciecia", true);
                ++recalculated;
            } else {
                stored_rows_kept(copy);
            }
        }
        // Independent of where the rows came from: a parcel can take the geometric area and still
        // keep its stored rows when neither the description nor the contours supply any.
        if (source == "geometria") {
            copy.set("pow", py::fixed(target, 4));
            copy.set("_pow_z_geometrii", true);
            ++from_geometry;
            console::progress(
                "[WZDE DZIALKI] Dzialka " + (number.empty() ? std::string("?") : number) +
                ": powierzchnia stanu nowego z geometrii = " + py::fixed(target, 4) + " ha.");
        }
        result.push_back(std::move(copy));
    }
    if (recalculated > 0) {
        console::progress("[WZDE DZIALKI] Przeliczono klasouzytki z konturow dla " +
                          std::to_string(recalculated) + " dzialek.");
    }
    if (from_geometry > 0) {
        console::progress("[WZDE DZIALKI] Powierzchnie z geometrii przyjeto dla " +
                          std::to_string(from_geometry) + " dzialek.");
    }
    // A decision that changes no record gives the very list given.
    const auto& given = parcels.elements();
    const auto& decided = result.elements();
    // The loop adds exactly one result per entry, so comparing pairwise up to the end of both
    // lists is a full comparison.
    if (std::equal(given.begin(), given.end(), decided.begin(), decided.end())) {
        return parcels;
    }
    return result;
}

Value refresh_state_new_klasouzytki_checked_source(
    const std::shared_ptr<const host::database::Projekt>& projekt, const Value& parcels,
    const std::optional<BasePolygons>& base_polygons, const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers, const Value& gml_source_path) {
    // The index is looked up by the project's id, so a project without one goes the ordinary way,
    // as do a missing project and an empty list.
    if (!projekt || !py::truthy(parcels) || !projekt->id()) {
        return refresh_state_new_klasouzytki_from_project_contours(
            projekt, parcels, base_polygons, on_area_conflict, ask_area_for_numbers,
            gml_source_path);
    }
    // Null selects the stored path, while an empty text stays empty and so means that no file is
    // read.
    const std::string path = py::trimmed_text(
        gml_source_path.is_none() ? projekt->get_or("gml_stan_nowy_path") : gml_source_path);
    std::error_code ec;
    // The error_code form makes a path that cannot be examined count as absent instead of
    // throwing.
    const bool file_there = !path.empty() && std::filesystem::exists(path, ec);
    // Declared before the index so that it is destroyed after it: the index is opened on this
    // session's connection and is queried later, from inside the loader.
    host::database::DbSession session(bound().database->engine);
    const std::optional<IndexedContours> indexed =
        file_there ? IndexedContours::open(session.connection(), *projekt->id(),
                                           stamp_of_items(parcels), path)
                   : std::nullopt;
    // No file, or no index for this stamp and path, leads to the full reading of texts and file.
    if (!indexed) {
        return refresh_state_new_klasouzytki_from_project_contours(
            projekt, parcels, base_polygons, on_area_conflict, ask_area_for_numbers,
            gml_source_path);
    }
    return refresh_state_new_klasouzytki_over(
        parcels,
        [&indexed](const Value& records) {
            // The contours that may meet a parcel: those whose envelopes meet
            // the envelope of its polygon, which the tree asks of them.
            std::vector<geom::Bounds> envelopes;
            for (const Value& entry : records.elements()) {
                if (!entry.is_map()) {
                    // Entries without a polygon add no envelope and need none, since the
                    // recalculation does not overlay them.
                    continue;
                }
                if (const std::optional<geom::Geometry> polygon =
                        polygon_from_points(parcel_points_from_dict(entry))) {
                    envelopes.push_back(polygon->bounds());
                }
            }
            const auto [uzytki, klasy] = indexed->meeting(envelopes);
            StateNewContours contours = contours_of(uzytki, klasy);
            // Replaces the value contours_of derived from the nearby pairs alone. The count covers
            // the indexed state, so parcels with no contour near them are not reported as
            // belonging to a state that has no land-use contours.
            contours.any_land_use = indexed->land_use_count() > 0;
            return contours;
        },
        base_polygons, [&projekt] { return base_parcel_polygons(*projekt); }, on_area_conflict,
        ask_area_for_numbers);
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

// The record's "klasouzytki_z_opisu" decides: absent or not a list leaves the parcel alone, a
// filled list replaces the stored rows, and an empty list leads to the overlay of the contours.
// The stored area is the only target here; nobody is asked about a conflict and "pow" is not
// changed.
Value klasouzytki_stanu_dotychczasowego(const Value& parcels, const Value& kontury_uzytkow,
                                        const Value& kontury_klasyfikacyjne) {
    // The contours are made polygons only once a parcel needs them.
    std::optional<detail::StateNewContours> contours;
    Value result = Value::list();
    for (const Value& entry : parcels.elements()) {
        Value copy = entry;
        const Value* recorded = copy.is_map() ? copy.find("klasouzytki_z_opisu") : nullptr;
        if (recorded == nullptr || !recorded->is_list()) {
            result.push_back(std::move(copy));
            continue;
        }
        if (!recorded->empty()) {
            // Taken without comparing the sum with the area, unlike the recalculation of the new
            // state.
            copy.set("klasouzytki", *recorded);
            result.push_back(std::move(copy));
            continue;
        }
        const std::optional<geom::Geometry> polygon =
            detail::polygon_from_points(detail::parcel_points_from_dict(copy));
        // A text such as "0,2715" is read as 0.2715. An unreadable or missing area gives 0.0, and
        // with nothing to scale the rows to, the stored ones stay.
        const double area = detail::float_ha(copy.get_or("pow"));
        if (polygon && area > 0.0) {
            if (!contours) {
                // Kept for the parcels that follow, so the polygons and trees are made at most
                // once per call.
                contours = detail::contours_of(kontury_uzytkow, kontury_klasyfikacyjne);
            }
            const std::string number = detail::stored_number(copy);
            if (std::optional<Value> rows =
                    detail::overlay_rows(polygon, contours->uzytki, contours->klasy, area,
                                         detail::corrected_geometric_area_ha(
                                             polygon, detail::parcel_points_from_dict(copy)),
                                         number)) {
                console::progress(
                    "[PROJEKT] Działka " + number +
                    ": opis działki w GML nie podaje klasoużytków, stan dotychczasowy z "
                    "nałożenia konturów (" +
                    detail::rows_text(*rows) + ").");
                // The rows are moved away here, so the console line that prints them has to come
                // first.
                copy.set("klasouzytki", std::move(*rows));
            }
        }
        result.push_back(std::move(copy));
    }
    return result;
}

Value refresh_state_new_klasouzytki_from_project_contours(
    const std::shared_ptr<const host::database::Projekt>& projekt, const Value& parcels,
    const std::optional<BasePolygons>& base_polygons, const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers, const Value& gml_source_path) {
    if (!projekt) {
        return parcels;
    }
    detail::ContourSources sources;
    sources.gml_kontury_uzytkow_json = projekt->get_or("gml_kontury_uzytkow_json");
    sources.gml_kontury_klasyfikacyjne_json = projekt->get_or("gml_kontury_klasyfikacyjne_json");
    sources.gml_stan_nowy_path = projekt->get_or("gml_stan_nowy_path");
    // The sources and the captured project are used only during this call, so passing the address
    // of a local is sound. The base polygons are read from the project only if the caller gave
    // none and a parcel needs them.
    return detail::refresh_state_new_klasouzytki(
        &sources, parcels, base_polygons,
        [&projekt] { return detail::base_parcel_polygons(*projekt); }, on_area_conflict,
        ask_area_for_numbers, gml_source_path);
}

} // namespace kal::dossier_core

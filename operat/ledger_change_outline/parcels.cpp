// The parcel half of the drawing analysis.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/index.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

/// The first non-empty of the values (null when none is set).
Value first_set(std::initializer_list<const Value*> values) {
    // A null pointer stands for a key that the map lacks and is skipped just like an empty value,
    // so callers can pass the results of find() unchecked. The order of the arguments is the order
    // of preference.
    for (const Value* value : values) {
        if (value != nullptr && kal::py::truthy(*value)) {
            return *value;
        }
    }
    return Value();
}

// An unknown area becomes a none value and not 0.0, so a record can tell "no area stated" from
// "area of zero".
Value optional_number(const std::optional<double>& value) {
    return value ? Value(*value) : Value();
}

/// "%.2f" of a difference, "inf" for an infinite one.
std::string difference_text(double value) {
    // A boundary difference can be infinite, and it still has to read well inside a reason text,
    // so it is caught before the two-decimal formatting.
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return kal::py::fixed(value, 2);
}

// The separator is added only once some text is there, so {"a", "b"} gives "a, b", one name gives
// just itself and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
}

Value text_list(const std::vector<std::string>& names) {
    Value list = Value::list();
    for (const std::string& name : names) {
        list.push_back(Value(name));
    }
    return list;
}

} // namespace

// Finds the smallest box around the points in one pass. The box is seeded from the first point, so
// no artificial limits are needed: (3,5) and (1,7) give x 1..3 and y 5..7. A single point gives a
// box of zero size, and no points give nullopt, which callers must test before use.
std::optional<BBox> bbox(const PointList& points) {
    if (points.empty()) {
        return std::nullopt;
    }
    BBox box{points.front().first, points.front().second, points.front().first,
             points.front().second};
    for (const auto& [x, y] : points) {
        box.min_x = std::min(box.min_x, x);
        box.min_y = std::min(box.min_y, y);
        box.max_x = std::max(box.max_x, x);
        box.max_y = std::max(box.max_y, y);
    }
    return box;
}

// Tests for a gap on either axis and negates the result. The comparisons are strict, so boxes that
// only share an edge count as overlapping: a.max_x = 10 against b.min_x = 10 leaves no gap.
bool bbox_overlap(const BBox& a, const BBox& b) {
    return !(a.max_x < b.min_x || b.max_x < a.min_x || a.max_y < b.min_y || b.max_y < a.min_y);
}

// Collects boxes for both the present and the original outline of a changed contour, because a
// parcel is affected where a contour arrives and also where it used to lie. One entity adds up to
// two boxes, and the boxes keep no link back to it.
std::vector<BBox> changed_contour_bboxes(const EntityList& entities) {
    std::vector<BBox> boxes;
    for (const EntityPtr& ent : entities) {
        if ((ent->gml_code != "EGUG" && ent->gml_code != "EGKK") || !is_main(*ent) ||
            !is_changed_status(status(*ent))) {
            continue;
        }
        // An outline without points yields no box, so a contour with only one of its two outlines
        // still adds that one.
        if (const auto now = bbox(ent->points)) {
            boxes.push_back(*now);
        }
        if (const auto before = bbox(ent->gml_original_points)) {
            boxes.push_back(*before);
        }
    }
    return boxes;
}

// Gets the land use of one parcel as the planning bridge derives it from the given entity list.
// The list decides which state is described: analizuj_dzialki passes the old state with the old
// view of the parcel, and the new state with the parcel itself.
Value geom_klasouzytki(const EntityList& entities, const Entity& parcel) {
    const auto bridge = detail::planning_adapter();
    kal::plugin::require_function(bridge->pobierz_klasouzytki_dzialki,
                                  "pobierz_klasouzytki_dzialki",
                                  kal::host::planning_adapter::MODULE_NAME);
    // Declared outside the block so that the result outlives the mute, which covers the bridge
    // call alone and ends before the normalisation, also when the call throws.
    Value raw;
    {
        const kal::console::ConsoleMute mute;
        raw = bridge->pobierz_klasouzytki_dzialki(entities, parcel);
    }
    return normalizuj_klasouzytki(raw);
}

// Prepares land-use rows for the record by rounding their areas to 4 decimals, so 0.123456 becomes
// 0.1235. The comparison and the settlement in analizuj_dzialki use the unrounded rows, so
// rounding cannot hide or create a change there.
Value round_ku(const Value& ku) {
    Value rows = Value::list();
    for (const Value& row : ku.elements()) {
        if (!row.is_map()) {
            throw kal::TypeError(
                "Klasoużytek nie jest obiektem (jest: " + kal::py::rodzaj_wartosci(row) + ")");
        }
        // An area may arrive as a number or as text; both leave as a rounded number. Other kinds
        // raise a TypeError that names the kind found.
        const Value& area = row["powierzchnia_ha"];
        double number = 0.0;
        if (area.is_number()) {
            number = area.as_float();
        } else if (area.is_str()) {
            number = kal::py::py_float(area.as_str());
        } else {
            throw kal::TypeError("Powierzchnia klasoużytku nie jest liczbą (jest: " +
                                 kal::py::rodzaj_wartosci(area) + ")");
        }
        Value copy = row;
        copy.set("powierzchnia_ha", Value(kal::py::py_round(number, 4)));
        rows.push_back(std::move(copy));
    }
    return rows;
}

namespace {

/// Index holds of the entity lists that the planning bridge is asked about
/// in one analysis, each taken when the bridge first sees its list; the
/// lists stay unchanged while the analysis runs.
class BridgeHolds {
public:
    // Lists are recognised by address and not by content, so a caller must pass the same object
    // again to avoid a second hold. The search is linear, which is enough for the three lists the
    // analysis passes: old state, new state and all entities.
    const EntityList& take(const EntityList& list) {
        for (const EntityList* held : m_lists) {
            if (held == &list) {
                return list;
            }
        }
        const auto bridge = detail::planning_adapter();
        m_lists.push_back(&list);
        // The index function is optional, unlike the bridge functions that are checked with
        // require_function. Without it the list is still remembered and simply gets no hold.
        if (bridge->index_entities) {
            m_holds.push_back(bridge->index_entities(list));
        }
        return list;
    }

private:
    // Not owned: the lists must outlive this object.
    std::vector<const EntityList*> m_lists;
    // Keeps what the bridge returned alive until the analysis ends. It can be shorter than
    // m_lists, so the two must not be read as pairs.
    std::vector<std::shared_ptr<const void>> m_holds;
};

} // namespace

// Builds one record per main EGDE parcel that has changed itself, or whose derived land use has
// changed because a contour near it did. A parcel passes through a cheap box filter first, then
// its old and new sides are gathered from the register attributes and from the geometry, the
// differences become reasons, and the reasons decide the "wzde" value that zbuduj_plan later
// filters on.
Value analizuj_dzialki(const EntityList& entities) {
    Value records = Value::list();
    // The states and the contour boxes are made once, before the loop; the
    // states only when some parcel is analysed, as they are built lazily.
    std::optional<EntityList> before_state;
    std::optional<EntityList> after_state;
    // Returns a reference into the optional, which is filled once and then left alone. Its address
    // therefore stays the same for the whole loop, and BridgeHolds relies on that.
    auto before = [&]() -> const EntityList& {
        if (!before_state) {
            before_state = stan_encji(entities, "stary");
        }
        return *before_state;
    };
    auto after = [&]() -> const EntityList& {
        if (!after_state) {
            after_state = stan_encji(entities, "nowy");
        }
        return *after_state;
    };
    const std::vector<BBox> contour_boxes = changed_contour_bboxes(entities);
    // Unchanged parcels meet the contour boxes through a tree of the boxes;
    // it answers as the scan of all boxes would.
    kal::geom::STRtree contour_tree;
    // The position of a box serves as its key in the tree, so a query result leads straight back
    // into contour_boxes.
    for (std::size_t i = 0; i < contour_boxes.size(); ++i) {
        const BBox& box = contour_boxes[i];
        contour_tree.insert(i, kal::geom::Bounds{box.min_x, box.min_y, box.max_x, box.max_y});
    }
    // The tree is built only when it holds a box. The query below is safe to reach only under the
    // same condition, which the loop checks first.
    if (!contour_boxes.empty()) {
        contour_tree.build();
    }
    BridgeHolds holds;
    for (const EntityPtr& pointer : entities) {
        const Entity& ent = *pointer;
        if (ent.gml_code != "EGDE" || !is_main(ent)) {
            continue;
        }
        std::string parcel_status = status(ent);
        bool contour_only = false;
        if (!is_changed_status(parcel_status)) {
            const std::optional<BBox> box = bbox(ent.points);
            // Without an outline, or without any changed contour, nothing can have affected an
            // unchanged parcel.
            if (!box || contour_boxes.empty()) {
                continue;
            }
            bool touched = false;
            for (const std::size_t i : contour_tree.query(
                     kal::geom::Bounds{box->min_x, box->min_y, box->max_x, box->max_y})) {
                if (bbox_overlap(*box, contour_boxes[i])) {
                    touched = true;
                    break;
                }
            }
            if (!touched) {
                continue;
            }
            // From here on the parcel is treated as modified so that both its old and its new side
            // are worked out. The flag remembers that only a contour box brought it in.
            parcel_status = "modified";
            contour_only = true;
        }
        const bool is_new = parcel_status == "new";
        const bool is_deleted = parcel_status == "deleted";
        const bool is_modified = parcel_status == "modified";
        const Value a = attrs(ent);
        const Value o = orig_attrs(ent);
        // The present number wins, then the present full identifier, then the old number. With
        // none of them set, the identifier becomes an empty text.
        const Value identifier = first_set(
            {a.find("numer_dzialki"), a.find("identyfikator_dzialki"), o.find("numer_dzialki")});
        const std::string identyfikator =
            identifier.is_none() ? std::string() : kal::py::py_str(identifier);
        // A new parcel has no old side and a deleted one has no new side. The missing side stays
        // nullopt here and becomes an empty list or 0.0 in the values below.
        const std::optional<double> area_before =
            is_new ? std::nullopt : parse_area_ha(o.get_or("pole_ewidencyjne"));
        const std::optional<double> area_after =
            is_deleted ? std::nullopt : parse_area_ha(a.get_or("pole_ewidencyjne"));
        const Value register_before =
            is_new ? Value::list() : normalizuj_klasouzytki(o.get_or("klasouzytki"));
        const Value register_after =
            is_deleted ? Value::list() : normalizuj_klasouzytki(a.get_or("klasouzytki"));
        // Holds the old view beyond the bridge call, which takes it by reference, so that the old
        // area further down can use the same object.
        EntityPtr view;
        const Value geom_before =
            is_new ? Value::list()
                   : geom_klasouzytki(holds.take(before()), *(view = old_view(ent)));
        const Value geom_after =
            is_deleted ? Value::list() : geom_klasouzytki(holds.take(after()), ent);
        // Only a modified parcel has two outlines to compare. New and deleted ones keep 0.0 and so
        // never get a boundary reason.
        const double shape = is_modified ? shape_diff_m2(ent) : 0.0;
        const double geom_area_before = is_new ? 0.0 : geom_area_ha(view ? *view : *old_view(ent));
        const double geom_area_after = is_deleted ? 0.0 : geom_area_ha(ent);
        const bool register_changed = !klasouzytki_rowne(register_before, register_after);
        const bool geom_changed = !klasouzytki_rowne(geom_before, geom_after);
        // Overlapping boxes only hint at contact. If the derived land use is the same on both
        // sides, the contour did not matter and the parcel gets no record.
        if (contour_only && !geom_changed) {
            continue;
        }
        const bool boundary_changed = shape > SHAPE_TOL_M2;
        // Both areas must be known: an area missing on one side does not count as a change of
        // area.
        const bool area_changed =
            area_before && area_after && std::fabs(*area_before - *area_after) > AREA_TOL_HA;
        const std::vector<std::string> changed_attrs = attr_changes(ent);
        std::vector<std::string> reasons;
        if (is_new) {
            reasons.push_back(std::string("dzialka ") + "nowa");
        } else if (is_deleted) {
            reasons.push_back(std::string("dzialka ") + "usunieta");
        }
        if (boundary_changed) {
            reasons.push_back("zmiana granic (" + difference_text(shape) + " m2 roznicy)");
        }
        if (area_changed) {
            reasons.push_back("zmiana pola ewidencyjnego");
        }
        // A register change takes precedence, so at most one of the two land-use reasons is
        // listed. The record still carries both flags separately.
        if (register_changed) {
            reasons.push_back("zmiana klasouzytkow w rejestrze dzialki");
        } else if (geom_changed) {
            reasons.push_back("zmiana konturow uzytkow/klasyfikacyjnych na dzialce");
        }
        if (!changed_attrs.empty()) {
            reasons.push_back("zmiana atrybutow: " + joined(changed_attrs));
        }
        const auto bridge = detail::planning_adapter();
        kal::plugin::require_function(bridge->sprawdz_isd_spd_dzialki, "sprawdz_isd_spd_dzialki",
                                      kal::host::planning_adapter::MODULE_NAME);
        // This check gets the full entity list and not the old or new state. Only its overall
        // verdict goes into the record.
        const Value isd_spd = bridge->sprawdz_isd_spd_dzialki(holds.take(entities), ent);
        const bool isd_spd_ok = kal::py::truthy(isd_spd["all_ok"]);
        Value settled = Value::list();
        // The differential settlement needs a fixed boundary and three non-empty land-use lists:
        // the old register, the old geometry and the new geometry. Otherwise the record carries an
        // empty list.
        if (is_modified && !boundary_changed && kal::py::truthy(register_before) &&
            kal::py::truthy(geom_before) && kal::py::truthy(geom_after)) {
            settled = rozlicz_roznicowo(register_before, geom_before, geom_after, krok(o));
        }
        // A status alone does not propose anything: a modified parcel whose differences all stay
        // within the tolerances has no reasons and is marked as having no substantive change.
        const std::string wzde = reasons.empty() ? "brak_zmian_merytorycznych" : "proponowane";
        // An infinite shape difference is stored as none, while the reason text shows it as "inf".
        // New and deleted parcels store 0.0.
        records.push_back(Value::map({
            {"local_id", Value(ent.gml_local_id)},
            {"isd_spd_1", Value(isd_spd_ok)},
            {"identyfikator", Value(identyfikator)},
            {"numer", Value(krotki_numer(Value(identyfikator)))},
            {"status", Value(parcel_status)},
            {"pole_ewidencyjne_stare", optional_number(area_before)},
            {"pole_ewidencyjne_nowe", optional_number(area_after)},
            {"pow_geom_stara_ha", Value(kal::py::py_round(geom_area_before, 6))},
            {"pow_geom_nowa_ha", Value(kal::py::py_round(geom_area_after, 6))},
            {"roznica_ksztaltu_m2",
             is_modified ? (std::isinf(shape) ? Value() : Value(kal::py::py_round(shape, 4)))
                         : Value(0.0)},
            {"ku_rejestr_stare", register_before},
            {"ku_rejestr_nowe", register_after},
            {"ku_geom_stare", round_ku(geom_before)},
            {"ku_geom_nowe", round_ku(geom_after)},
            {"ku_roznicowo", settled},
            {"zmiana_ku_rejestr", Value(register_changed)},
            {"zmiana_ku_geom", Value(geom_changed)},
            {"zmiana_atrybutow", text_list(changed_attrs)},
            {"zmiana_tylko_konturow", Value(contour_only)},
            {"wzde", Value(wzde)},
            {"powody", text_list(reasons)},
        }));
    }
    return records;
}

} // namespace kal::operat::ledger_change_outline

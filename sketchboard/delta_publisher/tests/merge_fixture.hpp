#pragma once

// Two neighbouring parcels of the EGiB register sample merged into one, as a
// user draws it: both parcels deleted and one new parcel drawn as their union
// with its land-use row, the points of the dropped common boundary and one
// building deleted, a new building drawn inside the new parcel, and the
// corner point shared with the neighbour moved by 0.01 m.  The sample's
// parcels hold JRG2 and lokalizacjaDzialki empty, and the file has no
// precinct or cadastral unit.

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::delta_publisher::testing {

/// The merged pair: 810/4 with the notch 810/3 that shares five of its
/// points; 810/2 is the neighbour that shares the moved corner.
struct MergeFixture {
    EntityList entities;
    EntityPtr first;
    EntityPtr second;
    EntityPtr neighbour;
    EntityPtr child;
    EntityPtr moved_point;
    EntityPtr deleted_building;
    EntityPtr new_building;
    EntityList dropped_points;
    /// The buildings of the sample standing on the merged parcels, kept in force.
    EntityList standing_buildings;
};

inline const char* const kMergedFirst = "061304_5.0012.810/4";
inline const char* const kMergedSecond = "061304_5.0012.810/3";
inline const char* const kMergeNeighbour = "061304_5.0012.810/2";
inline const char* const kMergedChild = "061304_5.0012.810/5";

inline const std::string kGmlNs = "{http://www.opengis.net/gml/3.2}";
inline const std::string kXlinkHref = "{http://www.w3.org/1999/xlink}href";

/// The texts of a list value.
inline std::vector<std::string> texts(const Value& list) {
    std::vector<std::string> out;
    for (const auto& item : list.elements()) {
        out.push_back(item.as_str());
    }
    return out;
}

/// Whether one text of the list holds every part.
inline bool any_contains(const std::vector<std::string>& list,
                         std::initializer_list<std::string> parts) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& text) {
        return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
            return text.find(part) != std::string::npos;
        });
    });
}

/// The parts of an href text that joins several references by "|", read by hand.
inline std::vector<std::string> joined_parts(const std::string& href) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar = href.find('|'); bar != std::string::npos; bar = href.find('|', start)) {
        parts.push_back(href.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(href.substr(start));
    return parts;
}

/// The lokalnyId of one register href "<przestrzen>_<lokalnyId>_<wersja>", read by hand.
inline std::string local_id_in_href(std::string href) {
    if (!href.empty() && href.front() == '#') {
        href.erase(0, 1);
    }
    const auto first = href.find('_');
    const auto last = href.rfind('_');
    return first == std::string::npos || first == last ? href
                                                       : href.substr(first + 1, last - first - 1);
}

/// The hrefs of the ELEMENT relations of the current version of the object
/// of lokalnyId LOCAL_ID, as the sample's text holds them, in their order.
inline std::vector<std::string> sample_relation_hrefs(const std::string& sample,
                                                      const std::string& local_id,
                                                      const std::string& element) {
    std::vector<std::string> hrefs;
    const std::string tag = "<egb:lokalnyId>" + local_id + "</egb:lokalnyId>";
    for (std::size_t at = sample.find(tag); at != std::string::npos;
         at = sample.find(tag, at + 1)) {
        const std::size_t begin = sample.rfind("<gml:featureMember>", at);
        const std::size_t end = sample.find("</gml:featureMember>", at);
        const std::string member = sample.substr(begin, end - begin);
        if (member.find("koniecWersjaObiekt") != std::string::npos) {
            continue;
        }
        const std::string open = "<egb:" + element;
        for (std::size_t rel = member.find(open); rel != std::string::npos;
             rel = member.find(open, rel + 1)) {
            const std::size_t href = member.find("xlink:href=\"", rel) + 12;
            hrefs.push_back(member.substr(href, member.find('"', href) - href));
        }
    }
    return hrefs;
}

inline EntityPtr parcel_by_id(const EntityList& entities, const std::string& id) {
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGDE" && dpd::egib_parcel_public_id(*ent) == id) {
            return ent;
        }
    }
    return nullptr;
}

inline EntityPtr point_at(const EntityList& entities, const dpd::Point& where) {
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGPG" && !ent->points.empty() && ent->points.front() == where) {
            return ent;
        }
    }
    return nullptr;
}

/// The outline of two rings that share one chain of vertices, drawn the same
/// way round: the first ring from the end of the chain to its start, then the
/// second ring's own vertices.
inline PointList union_outline(const PointList& a, const PointList& b) {
    const std::set<dpd::Point> in_b(b.begin(), b.end());
    const auto shared = [&](std::size_t i) { return in_b.count(a[i % a.size()]) != 0; };
    std::size_t start = 0;
    while (!(shared(start) && !shared(start + a.size() - 1))) {
        ++start;
    }
    std::size_t end = start;
    while (shared(end + 1)) {
        ++end;
    }
    PointList outline;
    for (std::size_t i = end; i <= start + a.size(); ++i) {
        outline.push_back(a[i % a.size()]);
    }
    const auto at = [&](const dpd::Point& p) {
        return static_cast<std::size_t>(std::find(b.begin(), b.end(), p) - b.begin());
    };
    for (std::size_t j = at(a[start % a.size()]) + 1; b[j % b.size()] != a[end % a.size()]; ++j) {
        outline.push_back(b[j % b.size()]);
    }
    outline.push_back(outline.front());
    return outline;
}

inline MergeFixture merge_fixture() {
    MergeFixture f;
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    f.entities =
        dp::entities_from_register_objects(importer.import_file(sample_file("dane-EGiB.gml")));
    f.first = parcel_by_id(f.entities, kMergedFirst);
    f.second = parcel_by_id(f.entities, kMergedSecond);
    f.neighbour = parcel_by_id(f.entities, kMergeNeighbour);
    EXPECT_TRUE(f.first && f.second && f.neighbour);
    if (!f.first || !f.second || !f.neighbour) {
        return f;
    }
    const PointList a = dpd::open_ring_points(f.first->points);
    const PointList b = dpd::open_ring_points(f.second->points);
    PointList outline = union_outline(a, b);
    const std::set<dpd::Point> kept(outline.begin(), outline.end());
    for (const auto& vertex : b) {
        if (kept.count(vertex) == 0 && std::find(a.begin(), a.end(), vertex) != a.end()) {
            if (auto point = point_at(f.entities, vertex)) {
                point->gml_status = "deleted";
                f.dropped_points.push_back(point);
            }
        }
    }
    // The corner shared with the neighbour alone moves by 0.01 m, in the new
    // parcel's outline too.
    const auto on_other_parcel = [&](const dpd::Point& vertex) {
        for (const auto& ent : f.entities) {
            if (ent->gml_code == "EGDE" && ent != f.first && ent != f.second &&
                ent != f.neighbour &&
                std::find(ent->points.begin(), ent->points.end(), vertex) != ent->points.end()) {
                return true;
            }
        }
        return false;
    };
    const PointList c = dpd::open_ring_points(f.neighbour->points);
    for (const auto& vertex : c) {
        if (std::find(outline.begin(), outline.end(), vertex) == outline.end() ||
            on_other_parcel(vertex)) {
            continue;
        }
        f.moved_point = point_at(f.entities, vertex);
        if (!f.moved_point) {
            continue;
        }
        f.moved_point->points.front().first += 0.01;
        f.moved_point->gml_status = "modified";
        for (auto& same : outline) {
            if (same == vertex) {
                same.first += 0.01;
            }
        }
        break;
    }
    f.first->gml_status = "deleted";
    f.second->gml_status = "deleted";
    f.child = new_parcel_of(*f.first, outline, Value::map());
    const std::string area = kal::py::fixed(dpd::entity_area_ha(*f.child), 4);
    Value rows = Value::list({Value::map({{"OFU", Value("R")},
                                          {"OZU", Value("R")},
                                          {"OZK", Value("VI")},
                                          {"powierzchnia", Value(area)}})});
    f.child->gml_attributes = Value::map({{"identyfikator_dzialki", Value(kMergedChild)},
                                          {"numer_dzialki", Value(kMergedChild)},
                                          {"pole_ewidencyjne", Value(area)},
                                          {"dokladnosc_reprezentacji_pola", Value("1")},
                                          {"klasouzytki", rows}});
    f.entities.push_back(f.child);

    // The buildings whose dzialkaZabudowana, as the sample file holds it,
    // names a merged parcel; the first that names it alone is demolished.
    const std::set<std::string> merged = {f.first->gml_local_id, f.second->gml_local_id};
    const std::string sample = kal::fs::read_file_bytes(sample_file("dane-EGiB.gml"));
    for (const auto& ent : f.entities) {
        if (ent->gml_code != "EGBU" || ent->gml_status != "from_gml") {
            continue;
        }
        bool names_merged = false;
        bool joined = false;
        for (const auto& element :
             sample_relation_hrefs(sample, ent->gml_local_id, "dzialkaZabudowana")) {
            const auto parts = joined_parts(element);
            joined = joined || parts.size() > 1;
            for (const auto& part : parts) {
                names_merged = names_merged || merged.count(local_id_in_href(part)) != 0;
            }
        }
        if (!names_merged) {
            continue;
        }
        if (!f.deleted_building && !joined) {
            f.deleted_building = ent;
        } else {
            f.standing_buildings.push_back(ent);
        }
    }
    if (f.deleted_building) {
        f.deleted_building->gml_status = "deleted";
    }
    // A new building of 6 x 6 m inside the part that came from the notch.
    dpd::Point centre{0.0, 0.0};
    for (const auto& vertex : b) {
        centre.first += vertex.first / static_cast<double>(b.size());
        centre.second += vertex.second / static_cast<double>(b.size());
    }
    // Its register data as the deleted one's, without its identity and relations.
    Value attrs = f.deleted_building ? f.deleted_building->gml_attributes : Value::map();
    for (const char* key :
         {"dzialki_zabudowane_refs", "dzialka_zabudowana_ref", "adres_budynku_ref"}) {
        attrs.erase(key);
    }
    attrs.erase(kal::host::register_features::SOURCE_FEATURE_XML_ATTR);
    attrs.set("id_budynku", Value(std::string(kMergedChild) + ".9_BUD"));
    f.new_building =
        building("", square(centre.first - 3.0, centre.second - 3.0, 6.0), attrs, "new");
    f.new_building->gml_original_attributes = Value::map();
    f.new_building->gml_original_points.clear();
    f.new_building->gml_local_id.clear();
    f.new_building->gml_version_id.clear();
    f.new_building->gml_przestrzen_nazw = f.first->gml_przestrzen_nazw;
    f.entities.push_back(f.new_building);
    return f;
}

} // namespace kal::sketchboard::delta_publisher::testing

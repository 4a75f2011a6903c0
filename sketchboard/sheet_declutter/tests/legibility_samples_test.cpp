// The legibility pass end to end on the register samples: the entities the
// drawing import makes from dane-EGiB.gml and dane-BDOT500.gml, cut across
// a sheet.  What should be labelled again comes from an own reading of the
// sample files: every drawn object with its geometry and the points of the
// labels presented for it.  Ended objects are drawn as inactive copies; they
// are not on the map, so they get no new label.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "sketchboard/sheet_declutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

namespace fb = kal::sketchboard::feature_bridge;
namespace wc = kal::sketchboard::window_cutter;
using kal::Value;
using kal::geom::Coord;
using kal::geom::Geometry;
using EntityList = std::vector<EntityPtr>;

// --- an own reading of the register file ---------------------------------------------------

/// One drawn object of the file: its identifier, geometry and label points.
/// An ended object (one with an end of object) is drawn inactive: the
/// clipping copies it, and its labels, whole wherever they lie, and the pass
/// neither labels it nor lets its labels mark anything.
struct Feature {
    std::string local_id;
    std::string version;
    std::optional<Geometry> geometry;
    std::vector<Coord> labels;
    bool ended = false;
};

std::optional<kal::xml::Element> first_named(const kal::xml::Element& element,
                                             std::string_view name) {
    for (const auto& e : element.iter_descendants()) {
        if (e.local_name_view() == name) {
            return e;
        }
    }
    return std::nullopt;
}

std::string text_of(const kal::xml::Element& element, std::string_view name) {
    const auto found = first_named(element, name);
    return found ? kal::text::py_strip(found->text_or_empty()) : std::string();
}

/// The coordinates of a pos or posList (the files' axis order is northing, easting).
std::vector<Coord> coords_of(const kal::xml::Element& element) {
    std::istringstream text(element.text_or_empty());
    std::vector<Coord> coords;
    double northing = 0.0;
    double easting = 0.0;
    while (text >> northing >> easting) {
        coords.push_back({easting, northing});
    }
    return coords;
}

/// The geometry under a feature's own `geometria`: points, polygons
/// (single or several) and curves (single or several) as the samples hold them.
std::optional<Geometry> geometry_of(const kal::xml::Element& geometria) {
    std::vector<Geometry> polygons;
    std::vector<Geometry> lines;
    for (const auto& e : geometria.iter_descendants()) {
        const auto name = e.local_name_view();
        if (name == "Point") {
            const auto pos = first_named(e, "pos");
            const auto coords = pos ? coords_of(*pos) : std::vector<Coord>{};
            if (coords.empty()) {
                return std::nullopt;
            }
            return kal::geom::point(coords[0].x, coords[0].y);
        }
        if (name == "exterior") {
            const auto ring = first_named(e, "posList");
            polygons.push_back(kal::geom::polygon(coords_of(*ring)));
        } else if (name == "LineStringSegment") {
            const auto list = first_named(e, "posList");
            lines.push_back(kal::geom::line_string(coords_of(*list)));
        }
    }
    if (!polygons.empty()) {
        return polygons.size() == 1 ? std::move(polygons[0])
                                    : kal::geom::multi_polygon(std::move(polygons));
    }
    if (!lines.empty()) {
        return lines.size() == 1 ? std::move(lines[0])
                                 : kal::geom::multi_line_string(std::move(lines));
    }
    return std::nullopt;
}

/// The drawn objects of the file, in file order, with the label points
/// presented for their version.  A superseded version (an end of version
/// without an end of object) is not drawn.
std::vector<Feature> read_register(const std::string& path) {
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    std::vector<Feature> features;
    // (local id, version with "-" for ":") -> the label points presented for it.
    std::map<std::pair<std::string, std::string>, std::vector<Coord>> labels;
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            if (feature.local_name_view() == "PrezentacjaGraficzna") {
                const auto target = first_named(feature, "obiektPrzedstawiany");
                std::string href;
                for (const auto& attribute :
                     target ? target->attributes() : std::vector<kal::xml::Attribute>{}) {
                    if (attribute.first.ends_with("href")) {
                        href = attribute.second;
                    }
                }
                // "<namespace>_<local id>_<version>"
                const auto first = href.find('_');
                const auto last = href.rfind('_');
                if (first == std::string::npos || last == first) {
                    continue;
                }
                auto& points =
                    labels[{href.substr(first + 1, last - first - 1), href.substr(last + 1)}];
                for (const auto& e : feature.iter_descendants()) {
                    if (e.local_name_view() == "Etykieta") {
                        const auto pos = first_named(e, "pos");
                        const auto coords = pos ? coords_of(*pos) : std::vector<Coord>{};
                        points.insert(points.end(), coords.begin(), coords.end());
                    }
                }
                continue;
            }
            const bool ended = first_named(feature, "koniecObiekt").has_value();
            if (first_named(feature, "koniecWersjaObiekt") && !ended) {
                continue;
            }
            Feature read{text_of(feature, "lokalnyId"),
                         text_of(feature, "wersjaId"),
                         std::nullopt,
                         {},
                         ended};
            if (const auto geometria = feature.first_child_by_local_name("geometria")) {
                read.geometry = geometry_of(*geometria);
            }
            if (!read.local_id.empty() && read.geometry) {
                features.push_back(std::move(read));
            }
        }
    }
    for (auto& feature : features) {
        std::string version = feature.version;
        std::replace(version.begin(), version.end(), ':', '-');
        if (const auto found = labels.find({feature.local_id, version}); found != labels.end()) {
            feature.labels = found->second;
        }
    }
    return features;
}

// --- what the pass should label ------------------------------------------------------------

/// One object that should get a new label: its code, text, geometry on the
/// sheet as drawn (a boundary point drawn as a circle is its disc) and kind.
struct Expected {
    std::string code;
    std::string text;
    Geometry visible;
    std::string kind;
};

/// The simple parts of a geometry of the given kind, each a candidate of
/// its own as the drawing holds one entity per piece.
std::vector<Geometry> parts_of_kind(const Geometry& geometry, const std::string& kind) {
    std::vector<Geometry> kept;
    for (auto& part : geometry.parts()) {
        const std::string type = part.geom_type();
        const bool fits = kind == "polygon" ? type == "Polygon"
                          : kind == "line"  ? type == "LineString"
                                            : type == "Point";
        if (fits && !part.is_empty()) {
            kept.push_back(std::move(part));
        }
    }
    return kept;
}

std::string kind_of(const Geometry& geometry) {
    const std::string type = geometry.geom_type();
    if (type == "Polygon" || type == "MultiPolygon") {
        return "polygon";
    }
    return type == "Point" ? "point" : "line";
}

/// The size by which duplicates are ranked.
double size_of(const Geometry& g) { return g.area() > 0.0 ? g.area() : g.length(); }

/// The length of the longest simple part of a line.
double longest_part(const Geometry& line) {
    double longest = 0.0;
    for (const auto& part : line.parts()) {
        longest = std::max(longest, part.length());
    }
    return longest;
}

/// Whether an old label at `point` marks a drawn piece, by the piece's kind:
/// inside a polygon or less than 2.0 from it, less than 10.0 from a line,
/// less than 5.0 from a point.
bool reaches(const Geometry& piece, const Geometry& point) {
    const std::string type = piece.geom_type();
    const double distance = piece.distance(point);
    return type == "Polygon"      ? piece.contains(point) || distance < 2.0
           : type == "LineString" ? distance < 10.0
           : type == "Point"      ? distance < 5.0
                                  : distance < 10.0;
}

/// The objects of the sheet that should be labelled again: each drawn object
/// that one of the labels kept on the sheet marks, with a text by the label
/// rule, its code labelled by the pass, a line not shorter than 0.1, and of
/// objects of the same code and text whose centroids lie less than 5.0 apart
/// only the largest.
///
/// The sheet keeps an object's pieces inside it and the labels that stand on
/// it; ended objects take no part.  A label marks the first object of its code, in
/// drawing order, that it reaches with one of its pieces (less than 2.0 from
/// a polygon, 10.0 from a line or a multi-part geometry, 5.0 from a point)
/// and that no earlier label marked; the labels are taken in drawing order.
/// Where the file presents an object without a label position, the drawing
/// shows the label the import made for it.
std::vector<Expected> expected_labels(const std::vector<Feature>& features,
                                      const EntityList& entities, const Geometry& sheet) {
    // The first drawn entity of each object, and the first label of each, by their place in the
    // drawing.
    std::map<std::string, std::pair<std::size_t, EntityPtr>> first_entity;
    std::map<std::string, std::size_t> first_label;
    std::map<std::string, std::vector<Coord>> drawn_labels;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const auto& e = entities[i];
        if (e->entity_type == "TEXT" || e->entity_type == "MTEXT") {
            const Value* parent = e->gml_attributes.is_map()
                                      ? e->gml_attributes.find("label_parent_local_id")
                                      : nullptr;
            if (parent != nullptr && parent->is_str() && !e->points.empty()) {
                first_label.emplace(parent->as_str(), i);
                drawn_labels[parent->as_str()].push_back({e->points[0].first, e->points[0].second});
            }
        } else if (!e->gml_local_id.empty() && !e->is_decoration) {
            first_entity.emplace(e->gml_local_id, std::make_pair(i, e));
        }
    }
    struct Candidate {
        const Feature* feature;
        std::size_t order;
        std::string code;
        std::string kind;
        std::vector<Geometry> pieces;
        Geometry visible;
    };
    std::vector<Candidate> candidates;
    // (place of the object's first label in the drawing, code, point)
    std::vector<std::tuple<std::size_t, std::string, Coord>> label_points;
    for (const auto& feature : features) {
        const auto entity = first_entity.find(feature.local_id);
        if (entity == first_entity.end() || feature.ended) {
            continue;
        }
        const auto& [order, first] = entity->second;
        const std::string kind = kind_of(*feature.geometry);
        Geometry visible = feature.geometry->intersection(sheet);
        std::vector<Geometry> pieces = parts_of_kind(visible, kind);
        // A point drawn as a circle is its disc.
        if (kind == "point" && first->entity_type == "CIRCLE" && first->radius > 0.0) {
            for (auto& piece : pieces) {
                piece = piece.buffer(first->radius);
            }
            visible = kal::geom::unary_union(pieces);
        }
        if (!pieces.empty()) {
            candidates.push_back(
                {&feature, order, first->gml_code, kind, std::move(pieces), std::move(visible)});
        }
        const auto drawn = drawn_labels.find(feature.local_id);
        const std::vector<Coord>& labels =
            !feature.labels.empty() || drawn == drawn_labels.end() ? feature.labels : drawn->second;
        const auto label_order = first_label.find(feature.local_id);
        for (const auto& at : labels) {
            if (sheet.contains(kal::geom::point(at.x, at.y))) {
                label_points.emplace_back(label_order == first_label.end() ? entities.size()
                                                                           : label_order->second,
                                          first->gml_code, at);
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    std::stable_sort(label_points.begin(), label_points.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::set<const Feature*> marked;
    for (const auto& [order, code, at] : label_points) {
        const Geometry point = kal::geom::point(at.x, at.y);
        bool found = false;
        for (const auto& candidate : candidates) {
            if (found || candidate.code != code || marked.contains(candidate.feature)) {
                continue;
            }
            for (const auto& piece : candidate.pieces) {
                if (reaches(piece, point)) {
                    marked.insert(candidate.feature);
                    found = true;
                    break;
                }
            }
        }
    }
    std::vector<Expected> labelled;
    for (const auto& candidate : candidates) {
        const std::string& code = candidate.code;
        if (!marked.contains(candidate.feature) || detail::SKIP_LABEL_CODES().contains(code) ||
            wc::NO_LABEL_CODES().contains(code)) {
            continue;
        }
        const auto text = wc::reconstruct_label_text(
            code, first_entity.at(candidate.feature->local_id).second->gml_attributes);
        if (!text || text->empty()) {
            continue;
        }
        if (candidate.kind == "line" && longest_part(candidate.visible) < 0.1) {
            continue;
        }
        labelled.push_back({code, *text, candidate.visible.clone(), candidate.kind});
    }
    // Duplicates: per code and text, largest first, one kept per 5.0 of centroid distance.
    std::vector<Expected> kept;
    std::map<std::pair<std::string, std::string>, std::vector<const Expected*>> groups;
    for (const auto& e : labelled) {
        groups[{e.code, e.text}].push_back(&e);
    }
    for (auto& [key, members] : groups) {
        std::stable_sort(members.begin(), members.end(), [](const Expected* a, const Expected* b) {
            return size_of(a->visible) > size_of(b->visible);
        });
        std::vector<const Expected*> group_kept;
        for (const Expected* e : members) {
            const bool duplicate =
                std::any_of(group_kept.begin(), group_kept.end(), [&](const Expected* k) {
                    return k->visible.centroid().distance(e->visible.centroid()) < 5.0;
                });
            if (!duplicate) {
                group_kept.push_back(e);
                kept.push_back({e->code, e->text, e->visible.clone(), e->kind});
            }
        }
    }
    return kept;
}

/// The largest polygon of a polygonal geometry (the first of equal ones).
Geometry largest_polygon(const Geometry& polygonal) {
    std::optional<Geometry> largest;
    for (auto& part : parts_of_kind(polygonal, "polygon")) {
        if (!largest || part.area() > largest->area()) {
            largest = std::move(part);
        }
    }
    return largest ? std::move(*largest) : kal::geom::polygon({});
}

/// The folded direction of each longest edge of the polygon's largest part
/// (every edge as long as the longest one, as the ring may start anywhere).
std::vector<double> longest_edge_angles(const Geometry& polygon) {
    const auto ring = largest_polygon(polygon).exterior_ring_coords();
    double longest = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        longest =
            std::max(longest, std::hypot(ring[i + 1].x - ring[i].x, ring[i + 1].y - ring[i].y));
    }
    std::vector<double> angles;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double dx = ring[i + 1].x - ring[i].x;
        const double dy = ring[i + 1].y - ring[i].y;
        if (std::hypot(dx, dy) > longest - 1e-6) {
            angles.push_back(std::atan2(dy, dx) * 180.0 / M_PI);
        }
    }
    return angles;
}

/// Whether two directions in degrees run along one line (equal modulo 180).
bool same_direction(double a, double b) {
    const double turn = std::fmod(std::fabs(a - b), 180.0);
    return std::min(turn, 180.0 - turn) < 1e-6;
}

/// The codes whose polygons are labelled along their longest edge.
bool is_building(const std::string& code) {
    static const std::set<std::string> codes{
        "EGBU", "EGBN", "EGBP", "EGBL", "EGBA", "EGBZ", "EGBY", "EGBT", "EGBW", "EGBI",
        "EGBS", "EGBO", "EGBR", "EGBJ", "EGBD", "OTBU", "OTBB", "OTBN", "OTBP", "OTBL",
        "OTBA", "OTBZ", "OTBY", "OTBT", "OTBW", "OTBI", "OTBS", "OTBR", "OTBJ", "OTBD"};
    return codes.contains(code);
}

using Texts = std::multiset<std::pair<std::string, std::string>>;

// --- the runs --------------------------------------------------------------------------------

class legibility_samples : public fb::testing::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        testing::register_module_standins();
        kal::host::map_ratio::register_standin();
        kal::host::trimmed_caption_review::register_standin();
    }
    void TearDown() override {
        unload_for_tests();
        wc::unload_for_tests();
        ImportTest::TearDown();
    }

    static std::string sample(const char* name) {
        return std::string(KAL_SAMPLES_DIR) + "/" + name;
    }

    static EntityList import(const std::string& path) {
        fb::GmlFileImporter importer;
        const kal::console::ConsoleCapture quiet;
        return importer.import_gml(path);
    }

    static LegibilityResult run(const EntityList& entities, const Geometry& sheet,
                                const char* mode) {
        LegibilityOptions options;
        options.klasouzytki_mode = Value(mode);
        return uczytelnij_mape(entities, sheet, options);
    }
};

/// The result split by the counts: geometry, preserved labels, new labels (and the rest).
struct Parts {
    EntityList geometry;
    EntityList preserved;
    EntityList fresh;
    EntityList rest;
};

Parts parts_of(const LegibilityResult& result, std::size_t new_returned) {
    const auto n = [](std::int64_t count) { return static_cast<std::ptrdiff_t>(count); };
    const auto begin = result.entities.begin();
    const auto preserved = begin + n(result.stats.zachowane_geom);
    const auto fresh = preserved + n(result.stats.zachowane_etykiety);
    const auto rest = fresh + static_cast<std::ptrdiff_t>(new_returned);
    return {{begin, preserved}, {preserved, fresh}, {fresh, rest}, {rest, result.entities.end()}};
}

Texts texts_of(const EntityList& labels) {
    Texts texts;
    for (const auto& e : labels) {
        texts.emplace(e->gml_code, e->text_content);
    }
    return texts;
}

Texts texts_of(const std::vector<Expected>& expected) {
    Texts texts;
    for (const auto& e : expected) {
        texts.emplace(e.code, e.text);
    }
    return texts;
}

/// The checks common to both samples on a run in "off" mode; returns the new labels.
EntityList check_sheet(const EntityList& entities, const LegibilityResult& result,
                       const std::vector<Expected>& expected) {
    const LegibilityStats& stats = result.stats;
    EXPECT_EQ(stats.klasouzytki, 0);
    EXPECT_EQ(stats.usuniete_opisy_konturow_egib, 0);
    EXPECT_EQ(result.entities.size(),
              static_cast<std::size_t>(stats.zachowane_geom + stats.zachowane_etykiety +
                                       stats.nowe_etykiety));
    const Parts parts = parts_of(result, static_cast<std::size_t>(stats.nowe_etykiety));
    for (const auto& e : parts.geometry) {
        EXPECT_NE(e->entity_type, "TEXT");
        EXPECT_NE(e->entity_type, "MTEXT");
    }
    for (const auto& e : parts.preserved) {
        EXPECT_TRUE(e->entity_type == "TEXT" || e->entity_type == "MTEXT");
    }
    for (const auto& e : result.entities) {
        EXPECT_EQ(std::find(entities.begin(), entities.end(), e), entities.end())
            << "a caller's entity returned";
    }
    // One new label per object to label, on its code's layer.
    EXPECT_EQ(texts_of(parts.fresh), texts_of(expected));
    for (const auto& label : parts.fresh) {
        EXPECT_EQ(label->entity_type, "TEXT");
        EXPECT_EQ(label->layer, label->gml_code + "_OPIS");
        EXPECT_EQ(label->points.size(), 1U);
        EXPECT_TRUE(label->gml_local_id.empty());
    }
    // Where each label stands, by the kind of its object (one of that code
    // and text): in a polygon's largest part, horizontal or, for buildings,
    // along a longest edge; on a line; at one of the eight places around a
    // point, 1.2 text heights away on each axis, horizontal.
    std::map<std::string, long long> placed_kinds;
    for (const auto& label : parts.fresh) {
        const double x = label->points[0].first;
        const double y = label->points[0].second;
        const Geometry at = kal::geom::point(x, y);
        const bool building = is_building(label->gml_code);
        std::optional<std::string> kind;
        bool placed = false;
        for (const auto& e : expected) {
            if (e.code != label->gml_code || e.text != label->text_content || placed) {
                continue;
            }
            kind = e.kind;
            if (e.kind == "polygon") {
                bool along = !building && label->text_rotation == 0.0;
                for (const double angle :
                     building ? longest_edge_angles(e.visible) : std::vector<double>{}) {
                    along = along || same_direction(angle, label->text_rotation);
                }
                placed = largest_polygon(e.visible).covers(at) && along;
            } else if (e.kind == "line") {
                placed = e.visible.distance(at) < 1e-6;
            } else {
                const Coord anchor = e.visible.centroid().coords().at(0);
                const double offset = 1.2 * label->text_height;
                for (const int dx : {-1, 0, 1}) {
                    for (const int dy : {-1, 0, 1}) {
                        placed = placed || ((dx != 0 || dy != 0) &&
                                            std::hypot(x - (anchor.x + dx * offset),
                                                       y - (anchor.y + dy * offset)) < 1e-6);
                    }
                }
                placed = placed && label->text_rotation == 0.0;
            }
        }
        EXPECT_TRUE(kind.has_value())
            << label->gml_code << " " << label->text_content << " of no object";
        if (!kind) {
            continue;
        }
        ++placed_kinds[*kind];
        EXPECT_TRUE(placed) << label->gml_code << " " << label->text_content << " (" << *kind
                            << ") at " << x << " " << y << ", " << label->text_rotation
                            << " degrees, not where its kind puts it";
    }
    EXPECT_GT(placed_kinds["polygon"], 0);
    return parts.fresh;
}

TEST_F(legibility_samples, egib_sheet) {
    const std::string path = sample("dane-EGiB.gml");
    const auto features = read_register(path);
    const Geometry sheet = kal::geom::box(8430800, 5723950, 8431100, 5724120);
    EntityList entities = import(path);
    const std::size_t imported = entities.size();

    // An elevation label and a label linked to its parcel stay as they are.
    const auto text = [](const char* code, const char* content, double x, double y) {
        auto e = std::make_shared<detail::Entity>();
        e->entity_type = "TEXT";
        e->gml_code = code;
        e->layer = std::string(code) + "_X";
        e->text_content = content;
        e->text_height = 1.0;
        e->text_rotation = 12.5;
        e->points = {{x, y}};
        return e;
    };
    const auto elevation = text("GES_Rzedna", "101.25", 8430950.0, 5724000.0);
    const auto linked = text("EGDE", "55/7", 8430960.0, 5724010.0);
    linked->gml_attributes = Value::map({{"linked_parent_local_ids", Value::list({Value("X1")})}});
    entities.push_back(elevation);
    entities.push_back(linked);

    const auto expected = expected_labels(features, entities, sheet);
    ASSERT_FALSE(expected.empty());
    const LegibilityResult off = run(entities, sheet, "off");
    const EntityList fresh = check_sheet(entities, off, expected);

    // Two ended buildings lie off the sheet with their labels; the result
    // keeps them as the inactive copies they are, and labels neither.
    long long ended_kept = 0;
    for (const auto& feature : features) {
        if (feature.ended && !sheet.intersects(*feature.geometry)) {
            const bool kept =
                std::any_of(off.entities.begin(), off.entities.end(), [&](const EntityPtr& e) {
                    return e->gml_local_id == feature.local_id && !e->visible;
                });
            ended_kept += kept ? 1 : 0;
        }
    }
    EXPECT_EQ(ended_kept, 2);
    const auto off_sheet_labels =
        std::count_if(fresh.begin(), fresh.end(), [&](const EntityPtr& label) {
            return !sheet.covers(kal::geom::point(label->points[0].first, label->points[0].second));
        });
    EXPECT_EQ(off_sheet_labels, 0);

    const Parts parts = parts_of(off, fresh.size());
    long long found = 0;
    for (const auto& e : parts.preserved) {
        for (const auto& original : {elevation, linked}) {
            if (e->gml_code == original->gml_code && e->text_content == original->text_content &&
                e->points == original->points && e->layer == original->layer &&
                e->text_rotation == original->text_rotation &&
                e->gml_attributes == original->gml_attributes) {
                ++found;
            }
        }
    }
    EXPECT_EQ(found, 2);
    // The sample's own labels all carry a code and no link: only the two stay.
    EXPECT_EQ(off.stats.zachowane_etykiety, 2);
    EXPECT_EQ(off.stats.nowe_etykiety, static_cast<std::int64_t>(expected.size()));
    EXPECT_GT(off.stats.usuniete_etykiety, 0);
    EXPECT_GT(off.stats.usuniete_obiekty, 0);
    EXPECT_EQ(entities.size(), imported + 2);

    // "replace", the parcels without their land-use rows (their one row
    // matches no soil-class contour of the sample): the land-use labels
    // retire the new contour labels of the contours they serve, nothing else.
    for (const auto& e : entities) {
        if (e->gml_code == "EGDE" && e->gml_attributes.is_map()) {
            e->gml_attributes.erase("klasouzytki");
            e->gml_attributes.erase("Klasouzytki");
        }
    }
    const LegibilityResult replace = run(entities, sheet, "replace");
    EXPECT_EQ(replace.stats.nowe_etykiety, off.stats.nowe_etykiety);
    EXPECT_EQ(replace.stats.kolizje, off.stats.kolizje);
    EXPECT_GT(replace.stats.klasouzytki, 0);
    const auto returned =
        replace.entities.size() -
        static_cast<std::size_t>(replace.stats.zachowane_geom + replace.stats.zachowane_etykiety +
                                 replace.stats.klasouzytki);
    const Parts replaced = parts_of(replace, returned);
    EXPECT_EQ(replaced.rest.size(), static_cast<std::size_t>(replace.stats.klasouzytki));
    EXPECT_EQ(replace.stats.zachowane_etykiety, 2);
    Texts retired = texts_of(fresh);
    for (const auto& kept : texts_of(replaced.fresh)) {
        const auto at = retired.find(kept);
        ASSERT_NE(at, retired.end())
            << kept.first << " " << kept.second << " not among the labels of \"off\"";
        retired.erase(at);
    }
    EXPECT_FALSE(retired.empty());
    EXPECT_EQ(static_cast<std::int64_t>(retired.size()),
              replace.stats.nowe_etykiety - static_cast<std::int64_t>(returned));
    for (const auto& [code, label] : retired) {
        EXPECT_TRUE(code == "EGUG" || code == "EGKK") << code << " " << label << " retired";
    }
}

TEST_F(legibility_samples, bdot500_sheet) {
    const std::string path = sample("dane-BDOT500.gml");
    const auto features = read_register(path);
    const Geometry sheet = kal::geom::box(8430780, 5723950, 8431200, 5724170);
    const EntityList entities = import(path);
    const auto expected = expected_labels(features, entities, sheet);
    ASSERT_FALSE(expected.empty());
    std::set<std::string> kinds;
    for (const auto& e : expected) {
        kinds.insert(e.kind);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"line", "point", "polygon"}));
    const LegibilityResult off = run(entities, sheet, "off");
    check_sheet(entities, off, expected);
    EXPECT_EQ(off.stats.nowe_etykiety, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(off.stats.zachowane_etykiety, 0);
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter

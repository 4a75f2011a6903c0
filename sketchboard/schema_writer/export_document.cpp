// The register GML export document: its frame (namespaces, schema location,
// signature, envelope) and the envelope of the exported geometry.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

namespace av = kal::host::arc_vertices;

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_two_pi = 2.0 * k_pi;

/// The working lists of the envelope and the arc functions bound for one run.
class BboxCollector {
public:
    explicit BboxCollector(std::shared_ptr<av::Api> arcs) : m_arcs(std::move(arcs)) {}

    // The two lists grow in step, one value each per point, so a check on one of them holds for
    // both.
    void add(double n, double e) {
        m_all_n.push_back(n);
        m_all_e.push_back(e);
    }

    /// A coordinate pair must have exactly two values, as an unpacking would demand.
    void add_pair(const kal::Value& pair) {
        if (!pair.is_sequence() || pair.size() != 2) {
            throw kal::ValueError("Wspolrzedna obiektu nie jest para wartosci: " +
                                  kal::py::py_repr(pair));
        }
        add(number(pair.at(0)), number(pair.at(1)));
    }

    // A value that is not a sequence is passed over in silence, but a malformed pair inside a
    // sequence throws from add_pair and ends the calculation.
    void add_pairs(const kal::Value& pairs) {
        if (!pairs.is_sequence()) {
            return;
        }
        for (const auto& pair : pairs.elements()) {
            add_pair(pair);
        }
    }

    /// Walks lists and maps to any depth; coordinates count only under the
    /// two coordinate keys, and an arc segment map adds its arcs' extremes.
    void collect(const kal::Value& value) {
        if (value.is_list()) {
            for (const auto& item : value.elements()) {
                collect(item);
            }
            return;
        }
        if (!value.is_map()) {
            return;
        }
        // What lies under a coordinate key is read as pairs and not walked further; other entries
        // are searched recursively, so segments nested in parts or members are reached.
        for (const auto& [key, item] : value.as_map()) {
            if (key == "coords" || key == "coordinates") {
                add_pairs(item);
            } else {
                collect(item);
            }
        }
        // Checked on the map itself after its entries: the loop above has added the points of the
        // arc, and this step adds only how far the curve bulges beyond them.
        const kal::Value* type = value.find("type");
        if (type != nullptr && type->is_str() &&
            (type->as_str() == "ArcString" || type->as_str() == "Arc")) {
            add_arc_extremes(value);
        }
    }

    bool empty() const noexcept { return m_all_n.empty(); }

    // Needs at least one collected point, since front() on an empty vector is undefined;
    // calculate_bbox tests empty() first. Seeding from the first point rather than from zero keeps
    // the origin out of the envelope.
    ExportBbox result() const {
        double min_n = m_all_n.front();
        double max_n = m_all_n.front();
        for (const double n : m_all_n) {
            min_n = std::min(min_n, n);
            max_n = std::max(max_n, n);
        }
        double min_e = m_all_e.front();
        double max_e = m_all_e.front();
        for (const double e : m_all_e) {
            min_e = std::min(min_e, e);
            max_e = std::max(max_e, e);
        }
        // Outwards on the floating-point product, as written: a minimum of
        // 0.29 gives 0.28 (0.29 * 100 is 28.999999999999996).
        return ExportBbox{std::floor(min_n * 100.0) / 100.0, std::floor(min_e * 100.0) / 100.0,
                          std::ceil(max_n * 100.0) / 100.0, std::ceil(max_e * 100.0) / 100.0};
    }

private:
    static double number(const kal::Value& value) {
        if (value.is_number() || value.is_bool()) {
            return value.as_float();
        }
        throw kal::TypeError("Wspolrzedna obiektu nie jest liczba: " + kal::py::py_repr(value));
    }

    // A circle reaches its smallest and largest n and e only at the four axis directions, so it is
    // enough to test which of these lie on the arc. The segment map is wrapped in a one-element
    // list to be read as a polyline, and straight segments of the resulting path are skipped.
    void add_arc_extremes(const kal::Value& segment_map) {
        const auto [points, bulges] =
            m_arcs->gml_segmented_polyline_points_and_bulges(kal::Value::list({segment_map}));
        const auto path = m_arcs->make_path(points, bulges);
        for (const auto& segment : path.segments()) {
            if (!segment.arc) {
                continue;
            }
            const auto& arc = *segment.arc;
            for (const double theta : {0.0, k_pi / 2.0, k_pi, 3.0 * k_pi / 2.0}) {
                // The angle travelled from the start of the arc to theta, measured in the
                // direction of the sweep. With a start at 270 degrees and a sweep of +180, theta 0
                // gives -270, then 90 after the correction below, and lies on the arc; theta 180
                // gives 270 and does not.
                double d = arc.sweep > 0.0 ? std::fmod(theta - arc.start_angle, k_two_pi)
                                           : std::fmod(arc.start_angle - theta, k_two_pi);
                // fmod keeps the sign of its first argument; a negative distance left as it is
                // would pass the test below for directions the arc never reaches.
                if (d < 0.0) {
                    d += k_two_pi;
                }
                // The small tolerance keeps an extreme that falls on the end of the arc when
                // rounding puts it just past the sweep.
                if (d <= std::abs(arc.sweep) + 1e-12) {
                    // Theta is measured from the n axis towards the e axis: 0 gives the largest n,
                    // a quarter turn the largest e.
                    add(arc.c1 + arc.radius * std::cos(theta),
                        arc.c2 + arc.radius * std::sin(theta));
                }
            }
        }
    }

    std::shared_ptr<av::Api> m_arcs;
    std::vector<double> m_all_n;
    std::vector<double> m_all_e;
};

// Puts the object's points into the list-of-pairs form that add_pairs reads, in the order n, e.
kal::Value coordinates_value(const GMLObject& obj) {
    kal::ValueList pairs;
    pairs.reserve(obj.coordinates.size());
    for (const auto& [n, e] : obj.coordinates) {
        pairs.push_back(kal::Value::tuple({n, e}));
    }
    return kal::Value::list(std::move(pairs));
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Every non-null object in the list counts, whatever its register, so the caller decides what the
// envelope covers.
std::optional<ExportBbox> calculate_bbox(const std::vector<GMLObjectPtr>& objects) {
    // Bound on every run, also for objects without arcs.
    BboxCollector collector(kal::plugin::Registry::instance().require<av::Api>(av::MODULE_NAME));
    static const char* const structure_keys[] = {"_gml_surface_parts", "_gml_curve_members",
                                                 "_gml_curve_segments", "_gml_exterior_segments"};
    for (const auto& obj : objects) {
        if (!obj) {
            continue;
        }
        for (const auto& [n, e] : obj->coordinates) {
            collector.add(n, e);
        }
        for (const char* key : structure_keys) {
            if (const kal::Value* value = attribute(*obj, key)) {
                collector.collect(*value);
            }
        }
        // Here the object's own coordinates form the arc string, so they are wrapped in a segment
        // map to have the bulges measured. The points are added a second time, which changes no
        // minimum or maximum.
        for (const char* prefix : {"_gml_curve", "_gml_exterior"}) {
            const kal::Value* kind = attribute(*obj, std::string(prefix) + "_segment_type");
            if (kind != nullptr && kind->is_str() && kind->as_str() == "ArcString") {
                collector.collect(kal::Value::map(
                    {{"type", kal::Value("ArcString")}, {"coords", coordinates_value(*obj)}}));
            }
        }
    }
    if (collector.empty()) {
        return std::nullopt;
    }
    return collector.result();
}

// Without a bbox the document gets no boundedBy element at all, rather than an empty envelope.
kal::xml::Document new_export_document(std::string_view root_id,
                                       const std::optional<ExportBbox>& bbox,
                                       std::string_view srs_name) {
    // Names are written as the namespace URI in braces followed by the local name.
    const std::string gml = std::string("{") + GML_NAMESPACE + "}";
    auto document = kal::xml::Document::create(gml + "FeatureCollection", NAMESPACES());
    const auto root = document.root();
    root.set(gml + "id", root_id);
    root.set(std::string("{") + XSI_NAMESPACE + "}schemaLocation", SCHEMA_LOCATION());
    add_export_signature(root);
    if (bbox) {
        const auto bounded = kal::xml::make_child(root, gml + "boundedBy");
        const auto envelope = kal::xml::make_child(bounded, gml + "Envelope");
        envelope.set("srsName", srs_name);
        envelope.set("srsDimension", "2");
        // Writes n before e with a precision of 2, matching the hundredths to which the bbox was
        // already rounded outwards.
        const auto corner = [](double a, double b) {
            return policy_format_coordinate(a, 2) + " " + policy_format_coordinate(b, 2);
        };
        kal::xml::make_child(envelope, gml + "lowerCorner")
            .set_text(corner(bbox->min_n, bbox->min_e));
        kal::xml::make_child(envelope, gml + "upperCorner")
            .set_text(corner(bbox->max_n, bbox->max_e));
    }
    return document;
}

} // namespace kal::sketchboard::schema_writer::shared

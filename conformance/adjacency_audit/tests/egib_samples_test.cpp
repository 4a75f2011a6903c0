// The three cadastral checks on the shared EGiB sample.  Every finding
// pinned here is confirmed by a plain reading of the file: coordinates
// taken straight from the position texts, shapes built and compared with
// the geometry library directly.

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/xml/xml.hpp"
#include "conformance/adjacency_audit/egib_checks.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace aa = kal::conformance::adjacency_audit;

namespace {

// The {namespace}local form names an attribute by its namespace, so lookups do not depend on the
// prefix the sample file picks.
const std::string GML_ID = "{http://www.opengis.net/gml/3.2}id";
const std::string HREF = "{http://www.w3.org/1999/xlink}href";
// The full ids further down are built from this prefix. Constants of one source file are
// initialised in the order they are written, so it has to stay above them.
const std::string EGIB = "PL.PZGiK.1004.EGiB_";

// The environment variable wins over the built-in KAL_SAMPLES_DIR. Only an unset variable falls
// back: one set to an empty string is used as it is and gives the path "/dane-EGiB.gml".
kal::xml::Document load() {
    const char* dir = std::getenv("KAL_SAMPLES_DIR");
    return kal::xml::parse_file(std::string(dir != nullptr ? dir : KAL_SAMPLES_DIR) +
                                    "/dane-EGiB.gml",
                                kal::host::guarded_markup::safe_xml_parser());
}

// One feature as read without the checks. The element is kept because the tests later look at its
// direct children. The coordinate list is flat, with no mark between rings, so building one
// outline from it suits only features with a single ring.
struct Plain {
    kal::xml::Element element;
    std::string id;
    bool closed = false;
    std::vector<kal::geom::Coord> coords; // every number pair of the feature, in order
};

// Reads pairs until extraction fails, so an odd last number is dropped: "1 2 3" gives only (1, 2),
// and blank text gives an empty list. The first number of a pair becomes x, with no swap of axes.
std::vector<kal::geom::Coord> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<kal::geom::Coord> out;
    double x = 0;
    double y = 0;
    while (in >> x >> y) {
        out.push_back({x, y});
    }
    return out;
}

// Looks for features exactly two levels below the root and keeps them in document order, which the
// expected lists below rely on. Closed features are returned as well, so a caller that wants
// active ones must test the flag. A feature without positions gets an empty coordinate list.
std::vector<Plain> plain(const kal::xml::Document& doc, const std::string& cls) {
    std::vector<Plain> out;
    for (const auto& member : doc.root().element_children()) {
        for (const auto& f : member.element_children()) {
            if (f.local_name() != cls) {
                continue;
            }
            Plain p{f, f.get(GML_ID).value_or(""), false, {}};
            f.walk([&](const kal::xml::Element& e) {
                const std::string l = e.local_name();
                // A blank end element leaves the feature active; only text other than white space
                // closes it.
                if ((l == "koniecObiekt" || l == "koniecWersjaObiekt") &&
                    e.text_or_empty().find_first_not_of(" \t\r\n") != std::string::npos) {
                    p.closed = true;
                }
                // Both spellings feed the same list, so points written with pos and outlines
                // written with posList are read alike.
                if (l == "posList" || l == "pos") {
                    const auto c = numbers(e.text_or_empty());
                    p.coords.insert(p.coords.end(), c.begin(), c.end());
                }
                return true;
            });
            out.push_back(std::move(p));
        }
    }
    return out;
}

// Returns a reference into the list, so the list must be a named variable that outlives the
// result. A missing id throws, which ends the test with a failure at once. With duplicate ids the
// first one wins.
const Plain& find(const std::vector<Plain>& list, const std::string& id) {
    for (const auto& p : list) {
        if (p.id == id) {
            return p;
        }
    }
    throw std::runtime_error("brak " + id);
}

// Flattens each finding to one text so that a whole result can be compared at once. An empty
// second id still leaves its separator, giving two spaces before the message. Location and area
// are not part of the text.
std::vector<std::string> lines(const aa::TopoCheckResult& result) {
    std::vector<std::string> out;
    for (const auto& e : result.errors) {
        out.push_back(e.severity + " " + e.gml_id + " " + e.gml_id_2 + " " + e.message);
    }
    return out;
}

// These are complete ids, including the version time at the end, because find() compares the whole
// text.
const std::string P48 = EGIB + "48840000-0068-0174-4636-743846255377_2024-11-14T11-31-36";
const std::string PT58 = EGIB + "58807158-8036-8872-2457-607774315610_2022-04-29T12-51-50";
const std::string K008 = EGIB + "00828133-6547-5121-0731-446606131126_2022-04-29T12-51-51";
const std::string K188 = EGIB + "18815521-1180-8064-4162-075870824783_2022-04-29T12-51-51";
const std::string K452 = EGIB + "45204547-2754-3272-1555-353667007141_2022-04-29T12-51-51";

} // namespace

// First pins the check's whole output, then works out each finding again from the raw coordinates,
// and last repeats the run with a base copy.
TEST(EgibSamples, RelationCheckFindingsConfirmedByAPlainReading) {
    const auto doc = load();
    const auto root = doc.root();
    // The check takes the address of root, which is why root is a named local. The third slot is
    // the base copy: left null here, it gives messages without an inherited note.
    const auto result = aa::check_egib_turboewid_relations({&root, nullptr, nullptr});
    // Shared by two findings, since the outline of K188 crosses those of both K008 and K452 at
    // this one spot.
    const std::string crossing =
        "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 5723999.75 8431114.97";
    // Comparing whole vectors fixes the number and the order of the findings as well as their
    // wording.
    EXPECT_EQ(lines(result),
              (std::vector<std::string>{
                  "error " + P48 + " " + PT58 +
                      " Punkt graniczny lezy na granicy dzialki, ale nie jest jej wierzcholkiem "
                      "ani referencja: "
                      "58807158-8036-8872-2457-607774315610",
                  "error " + K008 + " " + K188 +
                      " Nakladka konturow EGB_KonturUzytkuGruntowego 0.0395 m2: Br / Bi",
                  "error " + K008 + " " + K188 + " " + crossing,
                  "error " + K452 + " " + K188 +
                      " Nakladka konturow EGB_KonturUzytkuGruntowego 0.1302 m2: R / Bi",
                  "error " + K452 + " " + K188 + " " + crossing,
              }));

    // The point lies within 2 cm of the parcel's outline, away from its
    // vertices, and none of the parcel's references names it.
    const auto parcels = plain(doc, "EGB_DzialkaEwidencyjna");
    const auto points = plain(doc, "EGB_PunktGraniczny");
    const auto& parcel = find(parcels, P48);
    // This reference reaches into the points vector, so that vector must stay alive and unchanged
    // while pt is in use.
    const auto& pt = find(points, PT58).coords.front();
    const auto outline = kal::geom::line_string(parcel.coords);
    // The distance is taken to the outline as a line. Against a polygon, a point deep inside the
    // parcel would also be at distance 0 and prove nothing.
    EXPECT_LE(outline.distance(kal::geom::point(pt.x, pt.y)), 0.02);
    for (const auto& v : parcel.coords) {
        // Nearness is judged on each axis separately, so the excluded zone is a square. A vertex
        // 0.04 away on both axes counts as near, although its straight distance is about 0.057.
        EXPECT_FALSE(std::fabs(v.x - pt.x) <= 0.05 && std::fabs(v.y - pt.y) <= 0.05);
    }
    std::size_t references = 0;
    for (const auto& child : parcel.element.element_children()) {
        if (child.local_name() == "punktGranicyDzialki") {
            ++references;
            // Only the first block of the id is searched for, so a reference to the point would be
            // noticed with or without the prefix and version time.
            EXPECT_EQ(child.get(HREF).value_or("").find("58807158"), std::string::npos);
        }
    }
    // Keeps the loop above from passing merely because it found no references to look at.
    EXPECT_GE(references, 3u);

    // Every pair of land-use contours read plainly: exactly two overlap by
    // more than 0.0001 m2, with these areas, and their outlines cross at
    // that point, which is a vertex of neither.
    const auto contours = plain(doc, "EGB_KonturUzytkuGruntowego");
    std::vector<std::string> overlaps;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares a contour with itself; the
        // ids in a line therefore follow file order.
        for (std::size_t j = i + 1; j < contours.size(); ++j) {
            const double area = kal::geom::polygon(contours[i].coords)
                                    .intersection(kal::geom::polygon(contours[j].coords))
                                    .area();
            if (area > 0.0001) {
                char text[32];
                // Four decimals match the form used in the messages, so the areas can be compared
                // as text.
                std::snprintf(text, sizeof text, "%.4f", area);
                overlaps.push_back(contours[i].id + " " + contours[j].id + " " + text);
            }
        }
    }
    EXPECT_EQ(overlaps, (std::vector<std::string>{K008 + " " + K188 + " 0.0395",
                                                  K452 + " " + K188 + " 0.1302"}));
    for (const auto& a : {K008, K452}) {
        // Outlines are intersected as lines here, because two overlapping polygons would give an
        // area and not the crossing points.
        const auto cross = kal::geom::line_string(find(contours, a).coords)
                               .intersection(kal::geom::line_string(find(contours, K188).coords));
        bool found = false;
        for (const auto& part : cross.parts()) {
            // Stretches the two outlines share come back as line parts, so only the point parts
            // are looked at.
            if (part.type_id() == kal::geom::GeometryType::Point) {
                const auto c = part.coords().front();
                // Half of the last printed digit: a coordinate within 0.005 of 5723999.75 is one
                // that the message rounds to that value.
                found = found || (std::fabs(c.x - 5723999.75) < 0.005 &&
                                  std::fabs(c.y - 8431114.97) < 0.005);
            }
        }
        EXPECT_TRUE(found) << a;
    }

    // No historical parcel leaves more than 0.25 m2 uncovered by its
    // successors grown by 5 cm.
    std::size_t historical = 0;
    for (const auto& h : parcels) {
        if (!h.closed) {
            continue;
        }
        ++historical;
        const auto shape = kal::geom::polygon(h.coords);
        std::vector<kal::geom::Geometry> covering;
        for (const auto& c : parcels) {
            // Successors are found by shape, not by reference. A neighbour that only shares a
            // border has an intersection of area 0 and stays out, and 0.01 m2 also keeps out
            // slivers.
            if (!c.closed && kal::geom::polygon(c.coords).intersection(shape).area() > 0.01) {
                covering.push_back(kal::geom::polygon(c.coords));
            }
        }
        // A historical parcel with no active parcel over it is left out of the comparison, since
        // there is nothing to measure it against.
        if (!covering.empty()) {
            EXPECT_LE(shape.difference(kal::geom::unary_union(covering).buffer(0.05)).area(), 0.25)
                << h.id;
        }
    }
    // Shows that the loop really met historical parcels; without a count it would pass on a file
    // that had none.
    EXPECT_EQ(historical, 18u);

    // With the file as its own base copy both overlaps are inherited.
    const auto inherited = aa::check_egib_turboewid_relations({&root, nullptr, &root});
    // An assertion that stops the test, because entries 1 and 3 are read next and a shorter list
    // would be indexed past its end.
    ASSERT_EQ(inherited.errors.size(), 5u);
    EXPECT_EQ(inherited.errors[1].message, "Nakladka konturow EGB_KonturUzytkuGruntowego 0.0395 "
                                           "m2: Br / Bi (odziedziczone z bazowego GML: "
                                           "0.0395 m2)");
    EXPECT_EQ(inherited.errors[3].message, "Nakladka konturow EGB_KonturUzytkuGruntowego 0.1302 "
                                           "m2: R / Bi (odziedziczone z bazowego GML: "
                                           "0.1302 m2)");
}

// The check's list is pinned first and then counted again from plain coordinates, using the same 5
// cm reach on each axis.
TEST(EgibSamples, ParcelVerticesWithoutActivePoints) {
    const auto doc = load();
    const auto root = doc.root();
    const auto result = aa::check_egib_parcel_point_geometry({&root, nullptr, nullptr});
    // Builds the text that lines() gives for a finding without a second id, hence the two spaces
    // after the parcel id.
    const auto vertex = [](const std::string& parcel, const char* xy) {
        return "warning " + EGIB + parcel + "  Wierzcholek dzialki (" + xy +
               ") nie ma aktywnego punktu granicznego";
    };
    // Findings are counted per parcel, not per place: a vertex shared by two parcels is reported
    // for both. The seven lines name five different positions, as two of them occur twice.
    EXPECT_EQ(lines(result), (std::vector<std::string>{
                                 vertex("48840000-0068-0174-4636-743846255377_2024-11-14T11-31-36",
                                        "5724151.02, 8430817.14"),
                                 vertex("03064074-0321-0566-0317-320621683085_2024-11-14T11-31-36",
                                        "5724151.02, 8430817.14"),
                                 vertex("62373125-3347-3440-8465-087644652324_2024-11-14T11-31-36",
                                        "5724123.05, 8430958.07"),
                                 vertex("28613618-5368-8011-7658-836342170802_2022-04-29T10-37-11",
                                        "5724123.05, 8430958.07"),
                                 vertex("82518602-8282-7450-5257-327600864347_2024-11-14T11-31-36",
                                        "5724112.36, 8431013.14"),
                                 vertex("75558760-7367-5868-0408-505087850026_2024-11-14T11-31-36",
                                        "5724158.90, 8430723.30"),
                                 vertex("75558760-7367-5868-0408-505087850026_2024-11-14T11-31-36",
                                        "5724135.10, 8430711.61"),
                             }));
    // Read plainly: the vertices of active parcels with no active point
    // within 5 cm on each axis are exactly these seven.
    std::vector<kal::geom::Coord> active;
    for (const auto& p : plain(doc, "EGB_PunktGraniczny")) {
        if (!p.closed) {
            // Takes the first position only, and needs every active point to have one: front() on
            // an empty list is undefined.
            active.push_back(p.coords.front());
        }
    }
    std::size_t lonely = 0;
    for (const auto& parcel : plain(doc, "EGB_DzialkaEwidencyjna")) {
        if (parcel.closed) {
            continue;
        }
        // Written as i + 1 < size so that an empty list is skipped; size() - 1 would wrap round to
        // a huge number. Five positions give four vertices.
        for (std::size_t i = 0; i + 1 < parcel.coords.size(); ++i) { // the closing repeat left out
            const auto& v = parcel.coords[i];
            bool near = false;
            for (const auto& c : active) {
                // Once true, the flag stays true, so one active point in reach is enough however
                // many others are far off.
                near = near || (std::fabs(c.x - v.x) <= 0.05 && std::fabs(c.y - v.y) <= 0.05);
            }
            lonely += near ? 0 : 1;
        }
    }
    EXPECT_EQ(lonely, 7u);
}

// Sorts the findings into three kinds by how their messages begin, then compares each count with
// one taken from the parcels themselves.
TEST(EgibSamples, LandUseRowsAndAreaPrecision) {
    const auto doc = load();
    const auto root = doc.root();
    const auto result = aa::check_egib_klasouzytki_sum({&root, nullptr, nullptr});
    std::size_t precision = 0;
    std::size_t rows = 0;
    std::size_t sums = 0;
    for (const auto& e : result.errors) {
        EXPECT_EQ(e.severity, "warning");
        // rfind with start 0 can match only at the very beginning, which makes this a test for a
        // prefix.
        precision += e.message.rfind("poleEwidencyjne ", 0) == 0 ? 1 : 0;
        rows +=
            e.message.rfind(
                "Klasouzytek R powierzchnia 1 ma 0 miejsc, dokladnoscReprezentacjiPola=1 wymaga 4",
                0) == 0
                ? 1
                : 0;
        sums +=
            e.message.rfind("Suma klasouzytkow 1 ha rozni sie od poleEwidencyjne ", 0) == 0 ? 1 : 0;
    }
    // Read plainly: every active parcel carries one land-use row R of area
    // "1" under precision code 1 (four places), and its own area is written
    // with fewer than four places in 22 of them.
    std::size_t active = 0;
    std::size_t short_areas = 0;
    for (const auto& parcel : plain(doc, "EGB_DzialkaEwidencyjna")) {
        if (parcel.closed) {
            continue;
        }
        ++active;
        std::string area;
        for (const auto& child : parcel.element.element_children()) {
            if (child.local_name() == "poleEwidencyjne") {
                // Only direct children are read, so an element of this name nested deeper is not
                // mistaken for the parcel's own area.
                area = child.text_or_empty();
            }
        }
        const auto point = area.find('.');
        // "0.242" has 5 characters with the point at index 1, so 5 - 1 - 1 = 3 places and it is
        // counted. A whole number has no point and is counted too.
        short_areas += (point == std::string::npos || area.size() - point - 1 != 4) ? 1 : 0;
    }
    EXPECT_EQ(active, 29u);
    EXPECT_EQ(precision, short_areas);
    EXPECT_EQ(short_areas, 22u);
    EXPECT_EQ(rows, active);
    EXPECT_EQ(sums, active);
    // No message may fall outside the three kinds: 22 + 29 + 29 = 80 findings in all.
    EXPECT_EQ(result.errors.size(), precision + rows + sums);
    // The difference is the land-use sum less the parcel's own area, 1 - 0.242 = 0.758, so a plus
    // sign means the rows claim more than the parcel has.
    EXPECT_EQ(result.errors[2].message,
              "Suma klasouzytkow 1 ha rozni sie od poleEwidencyjne 0.242 ha (roznica +0.758 ha)");
}

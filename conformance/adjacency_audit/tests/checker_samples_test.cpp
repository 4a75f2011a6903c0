// The topology checker on the shared register samples.  What the generic
// and utility-network checks report is confirmed by a plain reading of the
// files here: coordinates straight from the posLists, values straight from
// the elements.

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/xml/xml.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace aa = kal::conformance::adjacency_audit;

namespace {

const char* GML = "http://www.opengis.net/gml/3.2";
// The gml:id attribute name in {namespace}local form, as passed to get.
const std::string GML_ID = std::string("{") + GML + "}id";

// The environment variable, when set, takes precedence over the directory compiled in under the
// same name.
std::string sample(const std::string& name) {
    const char* dir = std::getenv("KAL_SAMPLES_DIR");
    return std::string(dir != nullptr ? dir : KAL_SAMPLES_DIR) + "/" + name;
}

kal::xml::Document load(const std::string& name) {
    return kal::xml::parse_file(sample(name), kal::host::guarded_markup::safe_xml_parser());
}

// Reads x y pairs until a number is missing, so "1 2 3" gives only (1, 2). Positions with a third
// ordinate would be paired wrongly.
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

// A feature counts as ended when one of these elements, at whatever depth, holds more than white
// space. The date itself is not compared with anything.
bool ended(const kal::xml::Element& f) {
    bool closed = false;
    f.walk([&](const kal::xml::Element& e) {
        const std::string l = e.local_name();
        if ((l == "koniecObiekt" || l == "koniecWersjiObiektu" || l == "koniecWersjaObiekt") &&
            e.text_or_empty().find_first_not_of(" \t\r\n") != std::string::npos) {
            closed = true;
        }
        return true;
    });
    return closed;
}

// Features are expected two levels down: root, member, feature.
std::vector<kal::xml::Element> live_features(const kal::xml::Document& doc) {
    std::vector<kal::xml::Element> out;
    for (const auto& member : doc.root().element_children()) {
        for (const auto& f : member.element_children()) {
            if (!ended(f)) {
                out.push_back(f);
            }
        }
    }
    return out;
}

std::vector<std::vector<kal::geom::Coord>> pos_lists(const kal::xml::Element& f) {
    std::vector<std::vector<kal::geom::Coord>> out;
    f.walk([&](const kal::xml::Element& e) {
        if (e.is(GML, "posList")) {
            out.push_back(numbers(e.text_or_empty()));
        }
        return true;
    });
    return out;
}

// The outline of an area feature: its first posList when closed.
std::optional<kal::geom::Geometry> outline(const kal::xml::Element& f) {
    // The first posList is taken as the outer ring and all later ones as holes, so a second
    // separate part would be read as a hole. Four positions are the least for a closed ring,
    // because the last repeats the first.
    const auto lists = pos_lists(f);
    if (lists.empty() || lists[0].size() < 4 || !(lists[0].front() == lists[0].back())) {
        return std::nullopt;
    }
    std::vector<std::vector<kal::geom::Coord>> holes(lists.begin() + 1, lists.end());
    return kal::geom::polygon(lists[0], holes);
}

// An absent element and an empty one both give an empty string, so callers cannot tell them apart.
std::string child_value(const kal::xml::Element& f, const std::string& local) {
    std::string value;
    f.walk([&](const kal::xml::Element& e) {
        if (e.local_name() == local) {
            value = e.text_or_empty();
            return false;
        }
        return true;
    });
    return value;
}

std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    // Once a first non-blank character is found, a last one exists too, so the length cannot wrap.
    // For " w " both searches give 1, and substr(1, 1) returns "w".
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The ten checks compared with the plain reading. run_all returns 13 results, and own_results
// drops the other three.
const std::set<std::string> OWN_CHECKS = {
    "topo_dup_vtx",          "topo_self_intersect", "topo_unclosed",     "topo_min_dist",
    "topo_surface_overlap",  "topo_label_inside",   "topo_ges_srednica", "topo_ges_wlaz_komora",
    "topo_ges_rodzaj_sieci", "topo_skarpa_kreski"};

std::map<std::string, aa::TopoCheckResult> own_results(const kal::xml::Document& doc) {
    aa::TopologyChecker checker(doc.root());
    std::map<std::string, aa::TopoCheckResult> out;
    const auto results = checker.run_all();
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A check
    // missing from the results shows up in the second count.
    EXPECT_EQ(results.size(), 13U);
    for (const auto& r : results) {
        if (OWN_CHECKS.contains(r.check_id)) {
            out.emplace(r.check_id, r);
        }
    }
    EXPECT_EQ(out.size(), OWN_CHECKS.size()); // none of them failed
    return out;
}

} // namespace

TEST(CheckerSamples, EgibHasNoGenericDefects) {
    const auto doc = load("dane-EGiB.gml");
    for (const auto& [id, r] : own_results(doc)) {
        // The message part is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(r.errors.empty()) << id << ": " << r.errors.front().message;
    }
    // The plain reading agrees: no two consecutive vertices within 1 cm, every
    // surface ring closed and valid, no same-class overlap above 0.01 m2, and
    // every label of an area object inside it.
    std::size_t segments = 0;
    std::map<std::string, std::vector<std::pair<std::string, kal::geom::Geometry>>> areas;
    // Points into the vectors inside areas. It must be filled only after areas is complete, since
    // a vector that grows moves its geometries and would leave these pointers dangling.
    std::map<std::string, const kal::geom::Geometry*> by_id;
    for (const auto& f : live_features(doc)) {
        for (const auto& list : pos_lists(f)) {
            // Written as i + 1 < size because size - 1 would wrap round for an empty list.
            for (std::size_t i = 0; i + 1 < list.size(); ++i) {
                ++segments;
                EXPECT_GE(std::hypot(list[i].x - list[i + 1].x, list[i].y - list[i + 1].y), 0.01);
            }
        }
        if (f.local_name() == "PrezentacjaGraficzna") {
            continue;
        }
        if (auto g = outline(f)) {
            EXPECT_TRUE(g->is_valid()) << f.get(GML_ID).value_or("");
            areas[f.local_name()].emplace_back(f.get(GML_ID).value_or(""), std::move(*g));
        }
    }
    // Guards against a pass on nothing: with no features read, the loops above would check no
    // vertices at all.
    EXPECT_GT(segments, 500U);
    for (const auto& [klasa, list] : areas) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            by_id[list[i].first] = &list[i].second;
            // These two classes are exempt from the overlap test only. They are entered in by_id
            // first, so that their labels can still be found.
            if (klasa == "EGB_KonturUzytkuGruntowego" || klasa == "EGB_KonturKlasyfikacyjny") {
                continue;
            }
            // Starting at i + 1 tests each pair once and never an area against itself.
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                EXPECT_LE(list[i].second.intersection(list[j].second).area(), 0.01)
                    << list[i].first;
            }
        }
    }
    std::size_t labels = 0;
    for (const auto& f : live_features(doc)) {
        if (f.local_name() != "PrezentacjaGraficzna") {
            continue;
        }
        std::string ref;
        std::optional<kal::xml::Element> label;
        f.walk([&](const kal::xml::Element& e) {
            // The first non-empty reference and the first label are kept; later ones in the same
            // feature are ignored.
            if (e.local_name() == "obiektPrzedstawiany" && ref.empty()) {
                ref = e.get("{http://www.w3.org/1999/xlink}href").value_or("");
            }
            if (e.local_name() == "Etykieta" && !label) {
                label = e;
            }
            return true;
        });
        const auto area = by_id.find(ref);
        // Labels of objects without a closed outline have no entry in by_id and are passed over.
        if (!label || area == by_id.end()) {
            continue;
        }
        const auto at = numbers(child_value(*label, "pos"));
        ASSERT_FALSE(at.empty());
        ++labels;
        EXPECT_TRUE(area->second->contains(kal::geom::point(at[0].x, at[0].y))) << ref;
    }
    // Ties the test to the sample, so that a reference that stops resolving cannot shrink the
    // check unnoticed. A changed sample needs a new count.
    EXPECT_EQ(labels, 99U);
}

TEST(CheckerSamples, GesutConduitsWithoutSizeAndManholesWithoutRelation) {
    const auto doc = load("dane-GESUT.gml");
    const auto results = own_results(doc);
    // The two checks left out, topo_ges_srednica and topo_ges_wlaz_komora, do report on this
    // sample and are compared one by one below.
    for (const auto& id : {"topo_dup_vtx", "topo_self_intersect", "topo_unclosed", "topo_min_dist",
                           "topo_surface_overlap", "topo_label_inside", "topo_ges_rodzaj_sieci",
                           "topo_skarpa_kreski"}) {
        EXPECT_TRUE(results.at(id).errors.empty()) << id;
    }

    // Conduits of the sized classes with neither a diameter nor a dimension.
    const std::set<std::string> sized = {
        "GES_PrzewodWodociagowy",  "GES_PrzewodKanalizacyjny",      "GES_PrzewodGazowy",
        "GES_PrzewodCieplowniczy", "GES_PrzewodNiezidentyfikowany", "GES_PrzewodSpecjalny"};
    std::set<std::string> unsized;
    std::size_t both = 0;
    for (const auto& f : live_features(doc)) {
        if (!sized.contains(f.local_name())) {
            continue;
        }
        // Trimming makes an element that holds only white space count as no value.
        const bool d = !trimmed(child_value(f, "srednica")).empty();
        // One of the two dimensions is enough for a conduit to count as sized.
        const bool w = !trimmed(child_value(f, "wymiarPionowy")).empty() ||
                       !trimmed(child_value(f, "wymiarPoziomy")).empty();
        // The condition is d && w as a whole, so this counts conduits that give a diameter and a
        // dimension at once.
        both += d && w ? 1 : 0;
        if (!d && !w) {
            unsized.insert(f.get(GML_ID).value_or(""));
        }
    }
    EXPECT_EQ(both, 0U);
    std::set<std::string> warned;
    for (const auto& e : results.at("topo_ges_srednica").errors) {
        EXPECT_EQ(e.severity, "warning");
        EXPECT_EQ(e.message, "Brak danych o rozmiarze (ani srednica, ani wymiary)");
        EXPECT_TRUE(e.location);
        warned.insert(e.gml_id);
    }
    // Set equality catches both a missed conduit and a false warning. Sets also merge repeated
    // ids, so the 12 below counts conduits, not warnings.
    EXPECT_EQ(warned, unsized);
    EXPECT_EQ(warned.size(), 12U);

    // Manholes (rodzajUrzadzenia w) without relations lie in a chamber
    // (rodzajUrzadzenia k) polygon.
    std::vector<std::pair<std::string, kal::geom::Geometry>> chambers;
    std::vector<std::pair<std::string, kal::geom::Geometry>> manholes;
    for (const auto& f : live_features(doc)) {
        if (f.local_name() != "GES_InneUrzadzeniaTowarzyszace") {
            continue;
        }
        const std::string kind = trimmed(child_value(f, "rodzajUrzadzenia"));
        if (kind == "k") {
            // A chamber without a closed outline is left out, since it could not contain a
            // manhole.
            if (auto g = outline(f)) {
                chambers.emplace_back(f.get(GML_ID).value_or(""), std::move(*g));
            }
        } else if (kind == "w") {
            const auto at = numbers(child_value(f, "pos"));
            // A manhole without a position stops the test here, before at[0] would read from an
            // empty vector.
            ASSERT_FALSE(at.empty());
            manholes.emplace_back(f.get(GML_ID).value_or(""), kal::geom::point(at[0].x, at[0].y));
        }
    }
    std::set<std::pair<std::string, std::string>> expected;
    for (const auto& [wid, w] : manholes) {
        for (const auto& [kid, k] : chambers) {
            // covers also accepts a point on the boundary, which contains would reject.
            if (k.covers(w)) {
                expected.insert({wid, kid});
            }
        }
    }
    // Pairs are ordered manhole first, chamber second, to match gml_id and gml_id_2 of the
    // reported errors.
    std::set<std::pair<std::string, std::string>> reported;
    for (const auto& e : results.at("topo_ges_wlaz_komora").errors) {
        EXPECT_EQ(e.severity, "warning");
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // message may go on after it.
        EXPECT_EQ(
            e.message.rfind("SUPW lezy przy/w obiekcie SUPK, ale brak relacji wlazKomora.", 0), 0U);
        reported.insert({e.gml_id, e.gml_id_2});
    }
    EXPECT_EQ(reported, expected);
    // The fixed pairs back up the comparison above, which would also hold if the checker and the
    // plain reading both found nothing.
    EXPECT_EQ(reported,
              (std::set<std::pair<std::string, std::string>>{
                  {"PL.PZGIK.0000.GESUT_37855788-3828-4083-1081-541344601004_2022-05-04T11-03-06",
                   "PL.PZGIK.0000.GESUT_53845464-5152-2708-5204-686417828276_2022-05-04T11-03-09"},
                  {"PL.PZGIK.0000.GESUT_76623422-0652-5238-6576-067376587458_2022-05-10T11-49-34",
                   "PL.PZGIK.0000.GESUT_60357724-7700-2447-4710-875844744225_2022-05-10T11-49-36"},
                  {"PL.PZGIK.0000.GESUT_87011237-2431-6578-8416-637542807637_2022-05-10T11-49-34",
                   "PL.PZGIK.0000.GESUT_06700132-1882-1210-8567-762723726358_2022-05-10T11-49-36"},
              }));
}

/*
 * Builds small GML collections out of strings and runs one check function on them. The geometry
 * helpers return an egb:geometria element, the feature helpers wrap it with attributes into a
 * gml:featureMember, and a test joins such members with + into the body that run() parses. The
 * order of joining is the order in the file, which some findings depend on. Argument strings are
 * pasted in as they stand, without escaping, so they must be well-formed XML content.
 */
#pragma once

// Hand-written EGiB features for the cadastral check tests: parcels,
// boundary points, contours and presentations with only the elements the
// checks read.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/egib_checks.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace egib_fixture {

using XY = std::pair<double, double>;
using Ring = std::vector<XY>;

// Fixed notation with nine decimals, so small test values survive and no exponent appears:
// 0.00010001 becomes "0.000100010". The buffer holds 39 characters, ample for the coordinates used
// here; snprintf would cut a longer text rather than overrun it.
inline std::string num(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9f", v);
    return buffer;
}

/// The positions of a ring, closed by repeating the first.
inline std::string pos_list(const Ring& ring, bool close = true) {
    std::string text;
    for (const auto& [x, y] : ring) {
        text += num(x) + " " + num(y) + " ";
    }
    // Each pair above leaves a trailing blank. When closing, that blank separates the repeated
    // first position; otherwise it is removed below. An empty ring gives an empty text either way.
    if (close && !ring.empty()) {
        text += num(ring.front().first) + " " + num(ring.front().second);
    } else if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Rings are passed open, since pos_list closes them; a ring already closed by the caller would get
// its first position twice.
inline std::string polygon(const Ring& shell, const std::vector<Ring>& holes = {}) {
    std::string text = "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" +
                       pos_list(shell) + "</gml:posList></gml:LinearRing></gml:exterior>";
    for (const auto& hole : holes) {
        text += "<gml:interior><gml:LinearRing><gml:posList>" + pos_list(hole) +
                "</gml:posList></gml:LinearRing></gml:interior>";
    }
    return text + "</gml:Polygon></egb:geometria>";
}

inline std::string line(const Ring& points) {
    return "<egb:geometria><gml:LineString><gml:posList>" + pos_list(points, false) +
           "</gml:posList></gml:LineString></egb:geometria>";
}

// Only the four corners become vertices. Tests that need a vertex in the middle of an edge must
// spell out a polygon instead.
inline std::string rect(double x0, double y0, double x1, double y1) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline std::string member(const std::string& body) {
    return "<gml:featureMember>" + body + "</gml:featureMember>";
}

// The local id is separate from gml:id: two versions of one object share it while their gml:id
// values differ.
inline std::string lid(const std::string& local) {
    return "<egb:idIIP><egb:BT_Identyfikator><egb:lokalnyId>" + local +
           "</egb:lokalnyId></egb:BT_Identyfikator></egb:idIIP>";
}

// Passed through an "extra" argument to end a version. It is a plain pointer, so a std::string
// must stand beside it in a concatenation, as in lid("LK") + CLOSED.
inline const char* CLOSED = "<egb:koniecWersjaObiekt>2024-05-01T10:00:00</egb:koniecWersjaObiekt>";

inline std::string point(const std::string& id, double x, double y, const std::string& extra = "") {
    return member("<egb:EGB_PunktGraniczny gml:id='" + id + "'>" + extra +
                  "<egb:geometria><gml:Point><gml:pos>" + num(x) + " " + num(y) +
                  "</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>");
}

inline std::string refs(const std::vector<std::string>& hrefs) {
    std::string text;
    for (const auto& href : hrefs) {
        text += "<egb:punktGranicyDzialki xlink:href='" + href + "'/>";
    }
    return text;
}

inline std::string parcel(const std::string& id, const std::string& geometry,
                          const std::string& extra = "") {
    return member("<egb:EGB_DzialkaEwidencyjna gml:id='" + id + "'>" + geometry + extra +
                  "</egb:EGB_DzialkaEwidencyjna>");
}

/// A land-use contour: identifier "0" makes it new (changed).
inline std::string land_use(const std::string& id, const std::string& geometry,
                            const std::string& ofu, const std::string& ident = "0",
                            const std::string& extra = "") {
    // An empty ofu still writes an empty OFU element, and an empty geometry writes none at all. An
    // identifier other than "0" leaves the contour unchanged unless a closed version with the same
    // local id is also in the file.
    return member("<egb:EGB_KonturUzytkuGruntowego gml:id='" + id + "'>" + extra + geometry +
                  "<egb:OFU>" + ofu + "</egb:OFU><egb:idUzytku>" + ident +
                  "</egb:idUzytku></egb:EGB_KonturUzytkuGruntowego>");
}

inline std::string soil_class(const std::string& id, const std::string& geometry,
                              const std::string& ozu, const std::string& ozk,
                              const std::string& ident = "0", const std::string& extra = "") {
    return member("<egb:EGB_KonturKlasyfikacyjny gml:id='" + id + "'>" + extra + geometry +
                  "<egb:OZU>" + ozu + "</egb:OZU><egb:OZK>" + ozk + "</egb:OZK><egb:idKonturu>" +
                  ident + "</egb:idKonturu></egb:EGB_KonturKlasyfikacyjny>");
}

// The target goes into the href verbatim, so the caller chooses between "K1" and "#K1"; cls
// changes only the name of the carrier element.
inline std::string label(const std::string& id, const std::string& target, const std::string& text,
                         const std::string& cls = "PrezentacjaGraficzna") {
    return member(
        "<egb:" + cls + " gml:id='" + id + "'><egb:etykieta><egb:Etykieta><egb:tekst>" + text +
        "</egb:tekst></egb:Etykieta></egb:etykieta><egb:obiektPrzedstawiany xlink:href='" + target +
        "'/></egb:" + cls + ">");
}

namespace aa = kal::conformance::adjacency_audit;

using CheckFn = aa::TopoCheckResult (*)(const aa::EgibCheckContext&);

/// Runs a check on the collection `body`, with `base` as the base file when given.
inline aa::TopoCheckResult run(CheckFn check, const std::string& body,
                               const std::optional<std::string>& base = std::nullopt) {
    const auto doc = adjacency_fixture::collection(body);
    const auto root = doc.root();
    // Declared outside the if because the context below holds a pointer to base_root, which must
    // stay alive until the check returns.
    std::optional<kal::xml::Document> base_doc;
    std::optional<kal::xml::Element> base_root;
    if (base) {
        base_doc = adjacency_fixture::collection(*base);
        base_root = base_doc->root();
    }
    return check(aa::EgibCheckContext{&root, nullptr, base_root ? &*base_root : nullptr});
}

inline std::vector<std::string> messages(const aa::TopoCheckResult& result) {
    std::vector<std::string> out;
    for (const auto& e : result.errors) {
        out.push_back(e.message);
    }
    return out;
}

} // namespace egib_fixture

// The checker's table, its run, its construction and its two memories.

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

using Report = std::tuple<int, int, std::string>;

// The callback stores a pointer to this Recorder, so the Recorder must stay in place and outlive
// every run that reports to it. The tests declare it before the checker for that reason. Reports
// are appended as they arrive, which lets a test compare number, order and text together.
struct Recorder {
    std::vector<Report> reports;
    aa::TopologyProgress callback() {
        return [this](int current, int total, const std::string& msg) {
            reports.emplace_back(current, total, msg);
        };
    }
};

// Builds one building feature whose ring has five positions, the first repeated last so that the
// ring is closed: a side of 10 at the origin gives 0 0, 10 0, 10 10, 0 10, 0 0. The extra text
// lands before the geometry, which is where tests put an end date.
std::string square(const std::string& id, double x0, double y0, double side,
                   const std::string& extra = "") {
    // std::to_string writes exactly six decimals, so a coordinate finer than a micrometre would be
    // lost here. Tests about tolerances write their position lists as text instead.
    const auto c = [](double v) { return std::to_string(v); };
    return "<gml:featureMember><egb:EGB_Budynek gml:id=\"" + id + "\">" + extra +
           "<egb:geometria><gml:Polygon gml:id=\"" + id +
           "-g\"><gml:exterior><gml:LinearRing><gml:posList>" + c(x0) + " " + c(y0) + " " +
           c(x0 + side) + " " + c(y0) + " " + c(x0 + side) + " " + c(y0 + side) + " " + c(x0) +
           " " + c(y0 + side) + " " + c(x0) + " " + c(y0) +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria></"
           "egb:EGB_Budynek>"
           "</gml:featureMember>";
}

} // namespace

// The row order is also the run order, the progress numbering and the result order, so moving a
// row changes all three. The method name matters as well as the check id, because a failed check
// reports under it.
TEST(CheckTable, ThirteenRowsInOrder) {
    const auto& rows = aa::TopologyChecker::CHECKS();
    ASSERT_EQ(rows.size(), 13U);
    EXPECT_STREQ(rows[0].method, "check_duplicate_vertices");
    EXPECT_STREQ(rows[4].check_id, "topo_surface_overlap");
    EXPECT_STREQ(rows[9].label, "EGiB: relacje i geometria krytyczna dla TurboEWID");
    EXPECT_STREQ(rows[12].method, "check_skarpa_presentation_ticks");
    EXPECT_STREQ(rows[12].check_id, "topo_skarpa_kreski");
}

// Progress is sent before a check starts and counts from zero, so the last report of a full run
// reads 12 of 13 and no report says 13 of 13.
TEST(RunAll, AllChecksWithProgressFromZero) {
    const auto doc = collection(square("B1", 0, 0, 10));
    Recorder rec;
    aa::TopologyChecker checker(doc.root(), rec.callback());
    const auto results = checker.run_all();
    ASSERT_EQ(results.size(), 13U);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // A check that throws returns its method name instead of its table id, so this comparison
        // also proves that none of the thirteen failed on a plain square.
        EXPECT_EQ(results[i].check_id, aa::TopologyChecker::CHECKS()[i].check_id);
    }
    ASSERT_EQ(rec.reports.size(), 13U);
    EXPECT_EQ(rec.reports.front(), Report(0, 13, "Topologia: Zduplikowane wierzcholki"));
    EXPECT_EQ(rec.reports.back(), Report(12, 13, "Topologia: Skarpa: kreski prezentacji"));
}

// The run walks the table and looks each row up in the selection, so the caller's order has no
// effect. The unknown id matches no row and is left out of the total too: three ids asked for, two
// checks counted.
TEST(RunAll, SelectionFollowsTableOrder) {
    const auto doc = collection(square("B1", 0, 0, 10));
    Recorder rec;
    aa::TopologyChecker checker(doc.root(), rec.callback());
    const auto results = checker.run_all(aa::CheckIds{"topo_min_dist", "nieznana", "topo_dup_vtx"});
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].check_id, "topo_dup_vtx");
    EXPECT_EQ(results[1].check_id, "topo_min_dist");
    EXPECT_EQ(rec.reports,
              (std::vector<Report>{{0, 2, "Topologia: Zduplikowane wierzcholki"},
                                   {1, 2, "Topologia: Minimalna odleglosc wierzcholkow"}}));
}

// An empty list is not the same as no list. Without a selection all rows run; with an empty one no
// row matches, so there are neither results nor progress.
TEST(RunAll, EmptySelectionRunsNothing) {
    const auto doc = collection(square("B1", 0, 0, 10));
    Recorder rec;
    aa::TopologyChecker checker(doc.root(), rec.callback());
    EXPECT_TRUE(checker.run_all(aa::CheckIds{}).empty());
    EXPECT_TRUE(rec.reports.empty());
}

// Availability is asked at the start of the run, before the selection is looked at. That is why
// even an empty selection, which otherwise returns nothing, yields the warning here.
TEST(RunAll, WithoutGeometryLibraryOneWarningOnly) {
    const auto doc = collection(square("B1", 0, 0, 10));
    // The run itself asks whether the library is there, so this guard has to be alive during both
    // runs below, not just while the checker is constructed.
    kal::geom::ScopedForceUnavailable off(aa::MODULE_NAME);
    Recorder rec;
    aa::TopologyChecker checker(doc.root(), rec.callback());
    for (const auto& selection :
         {std::optional<aa::CheckIds>{}, std::optional<aa::CheckIds>{aa::CheckIds{}}}) {
        const auto results = checker.run_all(selection);
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results[0].check_id, "topo_no_shapely");
        EXPECT_EQ(results[0].check_name, "Brak biblioteki Shapely");
        // The only finding is a warning, and the result still does not count as ok.
        EXPECT_FALSE(results[0].ok());
        ASSERT_EQ(results[0].errors.size(), 1U);
        const auto& e = results[0].errors[0];
        EXPECT_EQ(e.check_id, "topo_no_shapely");
        EXPECT_EQ(e.gml_id, "");
        EXPECT_EQ(e.severity, "warning");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The install command that ends the message is left open.
        EXPECT_EQ(
            e.message.rfind(
                "Brak Shapely \xE2\x80\x94 kontrole topologiczne niedostepne. Zainstaluj: ", 0),
            0U);
    }
    EXPECT_TRUE(rec.reports.empty());
}

// The callback is called outside the try block that guards each check. Its exception therefore
// leaves run_all instead of becoming a finding, although the same exception type thrown by a check
// would be caught.
TEST(RunAll, FailingProgressEndsTheRunBeforeAnyCheck) {
    const auto doc = collection(square("B1", 0, 0, 10));
    aa::TopologyChecker checker(
        doc.root(), [](int, int, const std::string&) { throw kal::RuntimeError("przerwano"); });
    EXPECT_THROW(checker.run_all(), kal::RuntimeError);
    // The throw comes at the first report, before the first check is called, so nothing has had a
    // chance to fill the cache.
    EXPECT_TRUE(checker.objects_cache().empty());
}

// Four pairs go in and one comes out. W1 and K7 survive with their blanks trimmed, the blank key
// goes, and a blank value and an absent value are both dropped in the same way.
TEST(Construction, ProjectLinksTrimmedAndEmptyOnesDropped) {
    const auto doc = collection("");
    const aa::ProjectWlazLinks links = {{" W1 ", std::string(" K7\t")},
                                        {"  ", std::string("K8")},
                                        {"W2", std::string("   ")},
                                        {"W3", std::nullopt}};
    aa::TopologyChecker checker(doc.root(), {}, std::nullopt, links);
    EXPECT_EQ(checker.project_wlaz_links(), (std::map<std::string, std::string>{{"W1", "K7"}}));
    // Both keys trim to W1, so they collide only after trimming. The later pair overwrites the
    // earlier one and K2 remains.
    const aa::ProjectWlazLinks twice = {{"W1", std::string("K1")}, {" W1", std::string("K2")}};
    EXPECT_EQ(
        aa::TopologyChecker(doc.root(), {}, std::nullopt, twice).project_wlaz_links().at("W1"),
        "K2");
    EXPECT_TRUE(aa::TopologyChecker(doc.root()).project_wlaz_links().empty());
    // The namespace map is made in the constructor, so it can be used before any check has run.
    EXPECT_EQ(checker.ns().at("egb"), "urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0");
}

// Features count only inside a member wrapper, so LOOSE, placed directly in the collection, is
// left out, and so is the XML comment. The last building comes after the parcels in the document
// but joins the group that B1 opened.
TEST(ObjectCache, MemberWrappersOnlyClassesInFirstOrder) {
    const auto doc =
        collection(square("B1", 0, 0, 10) + "<gml:featureMembers>"
                                            "<egb:EGB_DzialkaEwidencyjna gml:id=\"D1\"/>"
                                            "<!-- uwaga -->"
                                            "<egb:EGB_DzialkaEwidencyjna gml:id=\"D2\"/>"
                                            "<egb:EGB_Budynek/>"
                                            "</gml:featureMembers>"
                                            "<egb:EGB_Budynek gml:id=\"LOOSE\"/>");
    aa::TopologyChecker checker(doc.root());
    checker.build_shapely_objects();
    const auto& cache = checker.objects_cache();
    ASSERT_EQ(cache.size(), 2U);
    EXPECT_EQ(cache[0].first, "EGB_Budynek");
    ASSERT_EQ(cache[0].second.size(), 2U);
    EXPECT_EQ(cache[0].second[0].gml_id, "B1");
    EXPECT_EQ(cache[0].second[1].gml_id, "unknown");
    EXPECT_EQ(cache[1].first, "EGB_DzialkaEwidencyjna");
    ASSERT_EQ(cache[1].second.size(), 2U);
    EXPECT_EQ(cache[1].second[1].gml_id, "D2");
    // A feature without geometry stays in the cache with a null pointer, so users of the cache
    // must test the pointer before they use it.
    EXPECT_EQ(cache[1].second[0].geometry, nullptr);

    const auto all = checker.iter_all_objects_with_geom();
    ASSERT_EQ(all.size(), 4U);
    // The iteration goes class by class: B1, the building without an id, D1, D2. In plain document
    // order D1 would be second.
    EXPECT_EQ(all[2].gml_id, "D1");
    const auto surfaces = checker.build_surface_groups();
    // Only B1 has a polygon. The other building drops out of its group, and the parcel class
    // vanishes because no member of it is left.
    ASSERT_EQ(surfaces.size(), 1U);
    EXPECT_EQ(surfaces[0].first, "EGB_Budynek");
    EXPECT_EQ(surfaces[0].second.size(), 1U);
}

// P1 and P2 name the closed B1, one with a # and one without, and both go with it. P3 is kept
// because a doubled # does not lead to B1, and P4 is kept because its target B2 is still open.
TEST(ObjectCache, ClosedFeaturesAndTheirPresentationsLeftOut) {
    const auto doc = collection(
        square("B1", 0, 0, 10,
               "<egb:koniecWersjaObiekt>2020-01-01T00:00:00</egb:koniecWersjaObiekt>") +
        square("B2", 0, 0, 10, "<egb:koniecObiekt>  </egb:koniecObiekt>") +
        "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"P1\">"
        "<egb:obiektPrzedstawiany "
        "xlink:href=\"#B1\"/></egb:PrezentacjaGraficzna></gml:featureMember>"
        "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"P2\">"
        "<egb:obiektPrzedstawiany href=\"B1\"/></egb:PrezentacjaGraficzna></gml:featureMember>"
        "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"P3\">"
        "<egb:obiektPrzedstawiany "
        "xlink:href=\"##B1\"/></egb:PrezentacjaGraficzna></gml:featureMember>"
        "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"P4\">"
        "<egb:obiektPrzedstawiany "
        "xlink:href=\"#B2\"/></egb:PrezentacjaGraficzna></gml:featureMember>");
    aa::TopologyChecker checker(doc.root());
    checker.build_shapely_objects();
    std::vector<std::string> ids;
    // The presentations carry no geometry and are still handed out, so this iteration can list
    // every feature that the cache kept.
    for (const auto& view : checker.iter_all_objects_with_geom()) {
        ids.push_back(view.gml_id);
    }
    // B1 is closed; a blank koniecObiekt does not close B2.
    EXPECT_EQ(ids, (std::vector<std::string>{"B2", "P3", "P4"}));
}

TEST(ObjectCache, BuiltOnceAndKept) {
    const auto doc = collection(square("B1", 0, 0, 10));
    aa::TopologyChecker checker(doc.root());
    checker.build_shapely_objects();
    // Addresses are compared, not coordinates, since a second build would give equal coordinates
    // and prove nothing. The cache owns the geometry; this pointer only observes it.
    const auto* first = checker.objects_cache()[0].second[0].geometry.get();
    checker.build_shapely_objects();
    checker.run_all();
    EXPECT_EQ(checker.objects_cache()[0].second[0].geometry.get(), first);
}

namespace {

// Takes the positions as raw text, so a test can pass an exact decimal or an unreadable token such
// as x. The list is used as it stands and is not closed.
std::string line_member(const std::string& id, const std::string& pos,
                        const std::string& extra = "") {
    return "<gml:featureMember><egb:EGB_Budynek gml:id=\"" + id + "\">" + extra +
           "<egb:geometria><gml:LineString><gml:posList>" + pos +
           "</gml:posList></gml:LineString></egb:geometria></egb:EGB_Budynek></gml:featureMember>";
}

} // namespace

// Asking about one segment without a base file answers no and leaves the scan undone. Asking for
// the whole set stores an empty set, and that counts as scanned because the flag tells whether a
// set exists, not whether it holds anything.
TEST(BaseSegments, NoBaseFileNothingInheritedNothingScanned) {
    const auto doc = collection(line_member("L1", "0 0 1 1"));
    aa::TopologyChecker checker(doc.root());
    EXPECT_FALSE(checker.inherited_segment({0, 0}, {1, 1}));
    EXPECT_FALSE(checker.base_segments_scanned());
    EXPECT_TRUE(checker.base_segments().empty());
    EXPECT_TRUE(checker.base_segments_scanned());
}

// List A yields two segments, 10 20 to 30 40 and the zero-length one at 30 40. C is closed, yet
// its segment counts: the scan of the base file keeps closed features, unlike the object cache.
TEST(BaseSegments, KeysIgnoreDirectionAndRoundToMillimetres) {
    const auto doc = collection("");
    const auto base =
        collection(line_member("A", "10 20 30 40 30 40") +
                   line_member("C", "100 100 200 200",
                               "<egb:koniecObiekt>2020-01-01T00:00:00</egb:koniecObiekt>"));
    aa::TopologyChecker checker(doc.root(), {}, base.root());
    struct Case {
        aa::Point first;
        aa::Point second;
        bool inherited;
        const char* note;
    };
    // Matching compares rounded coordinates, not distances. 10.0004 rounds to 10.000 and matches,
    // while 10.0006 rounds to 10.001 and does not, although the two lie only 0.2 mm apart.
    const Case cases[] = {
        {{30, 40}, {10, 20}, true, "reversed"},
        {{10.0002, 20}, {30, 40.0002}, true, "0.2 mm, same millimetre"},
        {{10.002, 20}, {30, 40}, false, "2 mm away"},
        {{10.0004, 20}, {30, 40}, true, "just below half a millimetre"},
        {{10.0006, 20}, {30, 40}, false, "rounds to the next millimetre"},
        {{200, 200}, {100, 100}, true, "only in a closed base feature"},
        {{30, 40}, {30, 40}, true, "zero-length base segment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(checker.inherited_segment(c.first, c.second), c.inherited);
    }
}

// With a base file present the question triggers the scan, and the unreadable x makes it throw. No
// set is stored, so a half-read file cannot pass for a complete one.
TEST(BaseSegments, FailedScanStoresNothing) {
    const auto doc = collection("");
    const auto base = collection(line_member("A", "10 20 x 40"));
    aa::TopologyChecker checker(doc.root(), {}, base.root());
    EXPECT_THROW(checker.inherited_segment({0, 0}, {1, 1}), kal::ValueError);
    EXPECT_FALSE(checker.base_segments_scanned());
}

// The build stops at the unreadable point between the two squares. B1 is already stored, P1 leaves
// no group behind, and B2 is never reached.
TEST(ObjectCache, FailedBuildKeepsWhatItMade) {
    const auto doc =
        collection(square("B1", 0, 0, 10) +
                   "<gml:featureMember><egb:EGB_PunktGraniczny "
                   "gml:id=\"P1\"><egb:geometria><gml:Point><gml:pos>1 x</gml:pos>"
                   "</gml:Point></egb:geometria></egb:EGB_PunktGraniczny></gml:featureMember>" +
                   square("B2", 20, 0, 10));
    aa::TopologyChecker checker(doc.root());
    EXPECT_THROW(checker.build_shapely_objects(), kal::ValueError);
    ASSERT_EQ(checker.objects_cache().size(), 1U);
    EXPECT_EQ(checker.objects_cache()[0].second.size(), 1U);
    // The cache is not empty, so later users take it as it stands.
    EXPECT_EQ(checker.iter_all_objects_with_geom().size(), 1U);
    // The partial cache is not empty, so it is not built again and the bad coordinate is not met a
    // second time. Both checks finish without a failure finding, having seen B1 alone.
    const auto results =
        checker.run_all(aa::CheckIds{"topo_self_intersect", "topo_surface_overlap"});
    ASSERT_EQ(results.size(), 2U);
    EXPECT_TRUE(results[0].errors.empty());
    EXPECT_TRUE(results[1].errors.empty());
}

// Here the bad point comes first, so the cache stays empty and each check that needs it tries the
// build again and fails by itself. The duplicate check does not depend on the cache and finishes
// normally under its table id.
TEST(RunAll, AFailingCacheFailsOnlyTheChecksThatNeedIt) {
    const auto doc =
        collection("<gml:featureMember><egb:EGB_PunktGraniczny "
                   "gml:id=\"P1\"><egb:geometria><gml:Point><gml:pos>1 x</gml:pos>"
                   "</gml:Point></egb:geometria></egb:EGB_PunktGraniczny></gml:featureMember>");
    aa::TopologyChecker checker(doc.root());
    const auto results = checker.run_all();
    ASSERT_EQ(results.size(), 13U);
    EXPECT_EQ(results[0].check_id, "topo_dup_vtx");
    EXPECT_TRUE(results[0].errors.empty());
    // A failed check carries its method name here, where a finished one would carry
    // topo_self_intersect. The label in check_name stays the same in both cases.
    EXPECT_EQ(results[1].check_id, "check_self_intersections");
    ASSERT_EQ(results[1].errors.size(), 1U);
    EXPECT_EQ(results[1].errors[0].message,
              "Blad kontroli: Nieprawidlowa wspolrzedna w elemencie gml:pos: 'x'");
    EXPECT_EQ(results[1].check_name, "Samoprzeciecia geometrii");
    EXPECT_EQ(results[4].check_id, "check_surface_overlap");
    EXPECT_EQ(results[12].check_id, "check_skarpa_presentation_ticks");
}

// The clip-to-extent pipeline on small hand-made drawings: the land-use
// mode, the extent from a file, the stages and their progress reports,
// cancellation, the parcel numbers, the result list, the frame, the counts
// and the host's label check.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"
#include "sketchboard/window_cutter/clip_pipeline.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

namespace review = kal::host::trimmed_caption_review;
using kal::Value;
using kal::geom::Geometry;
using testing::box_outline;
using testing::label;
using Report = std::pair<std::string, int>;
using EntityList = std::vector<EntityPtr>;

// Gives the tests one sheet from drawing(), options that log progress from recording(), and an
// extent file on disk from write_file() and dxf(). A run takes its extent from extent_polygon or
// from dxf_path, and a given polygon wins. A test that wants the file read must therefore reset
// the polygon that recording() sets.
class clip_pipeline : public testing::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::map_ratio::register_standin();
        review::register_standin();
    }

    /// A sheet of 100 x 100 m: a parcel without its label (the label stands
    /// beyond the extent), a land-use contour over it, a pile of labels of
    /// one point, and the frame of an earlier cut.
    static EntityList drawing() {
        // Each call builds new objects, so nothing a run does to its input can reach another run.
        // Several tests depend on the make-up of this sheet: exactly two entities are removed by
        // the cut, one technical extent is passed over, and two labels can be suggested.
        EntityList entities;
        entities.push_back(box_outline("EGDE", "D1", 10, 10, 60, 60,
                                       Value::map({{"numer_dzialki", Value("0001.12/3")}})));
        // The contour covers the same square as the parcel, so the two form a single
        // parcel-contour group. That is why the mode test expects klasouzytki_groups to be 1 and
        // looks for the text "R", taken from "ofu".
        entities.push_back(
            box_outline("EGUG", "U1", 10, 10, 60, 60, Value::map({{"ofu", Value("R")}})));
        // Seven labels on one point are sure to collide, which gives the decluttering work to do.
        // Seven is also more than five, so its running report, sent for every fifth label, appears
        // at least twice (labels 0 and 5).
        for (int i = 0; i < 7; ++i) {
            entities.push_back(label("", "opis " + std::to_string(i), 80, 80));
        }
        // The label belongs to parcel D1 but lies at 150, 150, outside the 0..100 extent. The cut
        // removes it and leaves the parcel unlabelled, so an "EGDE" text "12/3" in a result must
        // have been made again from "numer_dzialki" with the prefix "0001." taken off.
        auto cut_away = label("EGDE", "12/3", 150, 150);
        cut_away->gml_attributes = Value::map({{"label_parent_local_id", Value("D1")}});
        entities.push_back(cut_away);
        entities.push_back(old_frame());
        return entities;
    }

    // Only the layer is set here, not the technical role or the marker attribute that
    // create_extent_entity() gives a new frame. The counts test still expects this outline to be
    // passed over as a technical extent.
    static EntityPtr old_frame() {
        auto frame = box_outline("", "", 0, 0, 100, 100);
        frame->layer = "Zakres";
        return frame;
    }

    static Geometry extent() { return kal::geom::box(0, 0, 100, 100); }

    /// Options over the extent polygon that record every report.
    static ClipPipelineOptions recording(std::vector<Report>& reports) {
        // The callback holds a reference to the caller's vector, so the vector must outlive the
        // options and each copy of them. Reports are appended and never cleared here: a test that
        // reuses one vector for several runs has to clear it itself.
        ClipPipelineOptions options;
        options.extent_polygon = extent();
        options.progress_callback = [&reports](const std::string& text, int pct) {
            reports.emplace_back(text, pct);
        };
        return options;
    }

    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before the path is handed back. Binary mode keeps the line ends as given. A second call with
    // the same name overwrites the file.
    static std::string write_file(const std::string& name, const std::string& text) {
        const auto dir = std::filesystem::temp_directory_path() / "kal_clip_pipeline_test";
        std::filesystem::create_directories(dir);
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    /// A DXF drawing holding the given entity group codes.
    static std::string dxf(const std::vector<std::string>& entity_groups) {
        // The strings alternate between a group code and its value, one per line. For an
        // LWPOLYLINE that means 8 for the layer, 90 for the vertex count, 70 for the closed flag
        // and a 10/20 pair for each vertex. An empty list gives a valid drawing without entities.
        std::string text = "0\nSECTION\n2\nENTITIES\n";
        for (const auto& line : entity_groups) {
            text += line + "\n";
        }
        return text + "0\nENDSEC\n0\nEOF\n";
    }

    // Gives the stage reports as "percent text" and leaves out the running reports of the
    // decluttering, whose number depends on how many labels there are. The prefix is
    // "Rozplatanie"; the stage report at 55 is spelled "Rozplecanie" and so stays in the list.
    static std::vector<std::string> texts(const std::vector<Report>& reports) {
        std::vector<std::string> result;
        for (const auto& [text, pct] : reports) {
            if (!text.starts_with("Rozplatanie etykiet ")) {
                result.push_back(std::to_string(pct) + " " + text);
            }
        }
        return result;
    }

    static bool has_text(const EntityList& entities, const std::string& code,
                         const std::string& text) {
        return std::any_of(entities.begin(), entities.end(), [&](const EntityPtr& e) {
            return e->entity_type == "TEXT" && e->gml_code == code && e->text_content == text;
        });
    }
};

// --- the land-use mode ---------------------------------------------------------------

TEST_F(clip_pipeline, the_mode_is_resolved_by_its_table) {
    struct Row {
        std::optional<std::string> mode;
        bool generate;
        bool hide;
        const char* expected; // null: refused
    };
    // The two flags count only when no mode is given: generate without hide gives "preserve_fill",
    // and without generate the result is "off" whatever hide says. A given mode overrules both
    // flags, as " Replace " with false and false shows. An empty or blank mode is refused and does
    // not fall back to the flags.
    const Row rows[] = {
        {std::nullopt, true, true, "replace"},
        {std::nullopt, true, false, "preserve_fill"},
        {std::nullopt, false, true, "off"},
        {std::nullopt, false, false, "off"},
        {" Replace ", false, false, "replace"},
        {"\tPRESERVE_FILL\n", false, true, "preserve_fill"},
        {"off", true, true, "off"},
        {"OFF", true, false, "off"},
        {"", true, true, nullptr},
        {" ", true, true, nullptr},
        {"replace_all", true, true, nullptr},
        {" Zamien ", true, true, nullptr},
    };
    for (const Row& row : rows) {
        std::vector<Report> reports;
        ClipPipelineOptions options;
        options.klasouzytki_mode = row.mode;
        options.generate_klasouzytki = row.generate;
        options.hide_egib_contour_labels = row.hide;
        // No extent at all: a refused mode must stop before the file is read.
        options.dxf_path = "/nonexistent/kal/zakres.dxf";
        options.progress_callback = [&](const std::string& text, int pct) {
            reports.emplace_back(text, pct);
        };
        const std::string shown = row.mode.value_or("(none)");
        if (row.expected == nullptr) {
            // The resolver is tested alone and then through the whole run. The message must quote
            // the mode as it was given, before trimming and lower-casing, so " Zamien " keeps its
            // capital and both blanks.
            EXPECT_THAT([&] { detail::effective_klasouzytki_mode(options); },
                        ::testing::ThrowsMessage<kal::ValueError>(::testing::StrEq(
                            std::string("Nieznany tryb klasouzytkow: ") + *row.mode)))
                << shown;
            EXPECT_THAT([&] { clip_to_extent(drawing(), options); },
                        ::testing::ThrowsMessage<kal::ValueError>(::testing::StrEq(
                            std::string("Nieznany tryb klasouzytkow: ") + *row.mode)))
                << shown;
            // An empty list proves that the mode is checked before the first stage report, the one
            // at 5 for reading the extent. A check made later would also let the unreadable path
            // fail first, with a different message.
            EXPECT_TRUE(reports.empty()) << shown;
            continue;
        }
        EXPECT_EQ(detail::effective_klasouzytki_mode(options), row.expected) << shown;
        // With the extent given, the run shows the mode: the generator's
        // report only when it is on, contour suggestions only outside "replace".
        options.dxf_path.reset();
        options.extent_polygon = extent();
        const ClipResult result = clip_to_extent(drawing(), options);
        const bool generating = std::string(row.expected) != "off";
        EXPECT_EQ(
            std::count(reports.begin(), reports.end(), Report{"Generowanie klasoużytków...", 70}),
            generating ? 1 : 0)
            << shown;
        EXPECT_EQ(has_text(result.entities, "EGUG", "R"), std::string(row.expected) != "replace")
            << shown;
        // The land-use label of the contour: made in "replace"; in
        // "preserve_fill" the contour's suggested label serves its group.
        EXPECT_EQ(has_text(result.entities, "EGKL", "R"), std::string(row.expected) == "replace")
            << shown;
        // klasouzytki counts the labels made in this run, klasouzytki_groups the parcel-contour
        // groups found. In "preserve_fill" the one group is found but already served by the
        // suggestion, so the counts are 0 and 1; in "off" no groups are looked for and both are 0.
        EXPECT_EQ(result.stats.klasouzytki, std::string(row.expected) == "replace" ? 1 : 0)
            << shown;
        EXPECT_EQ(result.stats.klasouzytki_groups, generating ? 1 : 0) << shown;
        // The parcel number comes back in every accepted mode, because label analysis is on by
        // default and does not depend on the land-use mode.
        EXPECT_TRUE(has_text(result.entities, "EGDE", "12/3")) << shown;
    }
}

// --- progress and cancellation ---------------------------------------------------------

TEST_F(clip_pipeline, every_stage_reports_in_order) {
    std::vector<Report> reports;
    ClipPipelineOptions options = recording(reports);
    // With the polygon left in place the file would not be read, and the report at 5 would be
    // missing from the expected list.
    options.extent_polygon.reset();
    options.dxf_path = write_file(
        "zakres.dxf", dxf({"0",  "LWPOLYLINE", "8",  "ZAKRES", "90", "4",   "70", "1",
                           "10", "0",          "20", "0",      "10", "100", "20", "0",
                           "10", "100",        "20", "100",    "10", "0",   "20", "100"}));
    clip_to_extent(drawing(), options);
    EXPECT_EQ(texts(reports), (std::vector<std::string>{
                                  "5 Wczytywanie zakresu...", "20 Przycinanie obiektów...",
                                  "40 Budowanie indeksu etykiet...", "50 Analiza etykiet...",
                                  "55 Rozplecanie etykiet...", "70 Generowanie klasoużytków...",
                                  "90 Kompilowanie wyniku...",
                                  "95 Kontrola kompletnosci etykiet...", "100 Gotowe."}));
    // The running reports of the decluttering: every fifth label, from the
    // first, between the stage report at 55 and the one at 70.
    const auto stage =
        std::find(reports.begin(), reports.end(), Report{"Rozplecanie etykiet...", 55});
    const std::regex running(R"(Rozplatanie etykiet (\d+)/(\d+)\.\.\.)");
    // expected_done is the label number the next running report must carry: 0, 5, 10 and so on.
    // The total is taken from the first report and must not change afterwards, since the
    // percentages are worked out against it.
    long long expected_done = 0;
    long long total = -1;
    auto it = stage + 1;
    for (; it != reports.end() && it->first.starts_with("Rozplatanie"); ++it) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(it->first, match, running)) << it->first;
        const long long done = std::stoll(match[1]);
        total = total < 0 ? std::stoll(match[2]) : total;
        EXPECT_EQ(std::stoll(match[2]), total);
        EXPECT_EQ(done, expected_done);
        // The running reports share the 15 points between the stages at 55 and 70, in whole-number
        // division. With 7 labels, label 5 gives 15 * 5 / 7 = 10 and so 65. As done stays below
        // the total, the added part is at most 14, which keeps the value at 69 or less.
        EXPECT_EQ(it->second, 55 + static_cast<int>(15 * done / total));
        EXPECT_GE(it->second, 55);
        EXPECT_LE(it->second, 69);
        expected_done += 5;
    }
    // The pile of seven labels collides: reports for labels 0 and 5 at least.
    EXPECT_GE(expected_done, 10);
    EXPECT_GE(total, 7);
    // After the loop expected_done is the first multiple of five that was not reported. It must
    // have reached the total, or the reports stopped early: with 7 labels the reports 0 and 5
    // leave it at 10, while a lone report 0 would leave 5 and fail.
    EXPECT_GT(expected_done, total - 1);
    EXPECT_EQ(*it, (Report{"Generowanie klasoużytków...", 70}));
}

TEST_F(clip_pipeline, reports_without_analysis) {
    struct Row {
        bool restore;
        const char* mode;
        std::vector<std::string> expected;
    };
    // With analysis off, the stage at 50 appears only on a request for parcel labels, and under
    // another text. The stages at 40 and 70 come with land-use generation: restoring parcel labels
    // in "off" mode reports neither.
    const Row rows[] = {
        {false,
         "off",
         {"20 Przycinanie obiektów...", "90 Kompilowanie wyniku...",
          "95 Kontrola kompletnosci etykiet...", "100 Gotowe."}},
        {true,
         "off",
         {"20 Przycinanie obiektów...", "50 Numery dzialek na arkuszu...",
          "90 Kompilowanie wyniku...", "95 Kontrola kompletnosci etykiet...", "100 Gotowe."}},
        {true,
         "replace",
         {"20 Przycinanie obiektów...", "40 Budowanie indeksu etykiet...",
          "50 Numery dzialek na arkuszu...", "70 Generowanie klasoużytków...",
          "90 Kompilowanie wyniku...", "95 Kontrola kompletnosci etykiet...", "100 Gotowe."}},
    };
    for (const Row& row : rows) {
        std::vector<Report> reports;
        ClipPipelineOptions options = recording(reports);
        options.analyze_labels = false;
        options.restore_parcel_labels = row.restore;
        options.klasouzytki_mode = row.mode;
        const ClipResult result = clip_to_extent(drawing(), options);
        EXPECT_EQ(texts(reports), row.expected) << row.restore << row.mode;
        // Parcel labels come back only on request; contour labels never, and
        // nothing is decluttered.
        EXPECT_EQ(has_text(result.entities, "EGDE", "12/3"), row.restore);
        // The drawing holds no "EGUG" text of its own, so an "R" found here could only be a
        // suggestion for the contour, which is a product of the analysis that is switched off.
        EXPECT_FALSE(has_text(result.entities, "EGUG", "R"));
        EXPECT_EQ(result.stats.przesuniete_etykiety, 0);
        EXPECT_EQ(result.stats.odnosniki, 0);
    }
}

TEST_F(clip_pipeline, nothing_but_the_cut_and_the_frame) {
    std::vector<Report> reports;
    ClipPipelineOptions options = recording(reports);
    options.analyze_labels = false;
    options.generate_klasouzytki = false;
    const EntityList entities = drawing();
    // The cut is run by itself to get the expected list. Both runs work on the same input objects,
    // so the comparison also relies on the first one leaving them unchanged.
    const auto [kept, removed] = classify_and_clip(entities, extent());
    const ClipResult result = clip_to_extent(entities, options);
    ASSERT_EQ(result.entities.size(), kept.size() + 1);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(result.entities[i]->entity_type, kept[i]->entity_type);
        EXPECT_EQ(result.entities[i]->points, kept[i]->points);
        // Parcel numbers are still shortened with these options, as parcel_numbers_are_shortened
        // shows. The texts can be compared directly because the labels kept here, "opis 0" to
        // "opis 6", contain no dot. A dotted parcel number added to drawing() would break this
        // line.
        EXPECT_EQ(result.entities[i]->text_content, kept[i]->text_content);
    }
    EXPECT_EQ(result.entities.back(), result.extent_entity);
    for (const auto& [key, value] : result.stats.items()) {
        if (key != "zachowane" && key != "usuniete" && key != "techniczne_zakresy_pominiete") {
            EXPECT_EQ(value, 0) << key;
        }
    }
}

TEST_F(clip_pipeline, cancellation_after_each_report) {
    std::vector<Report> all;
    {
        // A full run first records every report, as the reference for the cancelled runs below.
        // The extent is a triangle with its long side on the line y = x, which passes through both
        // the parcel and the pile of labels at 80, 80.
        ClipPipelineOptions options = recording(all);
        options.extent_polygon.reset();
        options.dxf_path =
            write_file("zakres_anuluj.dxf",
                       dxf({"0",  "LWPOLYLINE", "8",  "0",   "90", "3", "70", "1",   "10", "0",
                            "20", "0",          "10", "100", "20", "0", "10", "100", "20", "100"}));
        clip_to_extent(drawing(), options);
    }
    // There are nine stage reports, so more than ten in all means that at least two running
    // reports are included. Cancellation is then also tried inside the decluttering loop and not
    // just between stages.
    ASSERT_GT(all.size(), 10U);
    for (std::size_t k = 1; k <= all.size(); ++k) {
        std::vector<Report> reports;
        ClipPipelineOptions options = recording(reports);
        options.extent_polygon.reset();
        options.dxf_path =
            write_file("zakres_anuluj.dxf",
                       dxf({"0",  "LWPOLYLINE", "8",  "0",   "90", "3", "70", "1",   "10", "0",
                            "20", "0",          "10", "100", "20", "0", "10", "100", "20", "100"}));
        // Cancellation turns true as soon as report k has been recorded. The run must ask again
        // before it sends report k + 1, otherwise reports would hold more than k entries. The last
        // k follows "Gotowe." at 100, so even a finished run is still dropped.
        options.is_cancelled = [&reports, k] { return reports.size() >= k; };
        EXPECT_THAT([&] { clip_to_extent(drawing(), options); },
                    ::testing::ThrowsMessage<ClipCancelled>(
                        ::testing::StrEq("Anulowano przycinanie do zakresu.")))
            << all[k - 1].first;
        ASSERT_EQ(reports.size(), k);
        EXPECT_EQ(reports.back(), all[k - 1]);
    }
}

TEST_F(clip_pipeline, a_failing_progress_callback_stops_the_run) {
    ClipPipelineOptions options;
    options.extent_polygon = extent();
    // The host's exception has to come out with its own type and text. It must not be turned into
    // ClipCancelled, nor into the ValueError that is used for a file that can't be loaded.
    options.progress_callback = [](const std::string& text, int) {
        if (text == "Analiza etykiet...") {
            throw kal::RuntimeError("przerwane przez host");
        }
    };
    EXPECT_THAT(
        [&] { clip_to_extent(drawing(), options); },
        ::testing::ThrowsMessage<kal::RuntimeError>(::testing::StrEq("przerwane przez host")));
}

// --- the extent file ---------------------------------------------------------------------

TEST_F(clip_pipeline, a_tiny_dxf_extent) {
    // The first LWPOLYLINE of more than two vertices is the extent; the
    // two-vertex one before it does not count.
    const std::string path =
        write_file("maly.dxf", dxf({"0",  "LINE",       "8",  "0",     "10", "0",  "20", "0",
                                    "30", "0",          "11", "5",     "21", "5",  "31", "0",
                                    "0",  "LWPOLYLINE", "8",  "0",     "90", "2",  "70", "0",
                                    "10", "0",          "20", "0",     "10", "5",  "20", "5",
                                    "0",  "LWPOLYLINE", "8",  "RAMKA", "90", "4",  "70", "1",
                                    "10", "0",          "20", "0",     "10", "40", "20", "0",
                                    "10", "40",         "20", "30",    "10", "0",  "20", "30"}));
    ClipPipelineOptions options;
    options.dxf_path = path;
    const ClipResult result = clip_to_extent(drawing(), options);
    // The vertices come back in file order, and the layer name "RAMKA" does not prevent the
    // polyline from being chosen. Had the two-vertex line counted, there would be no area to cut
    // to.
    EXPECT_EQ(result.extent_entity->points, (XYList{{0, 0}, {40, 0}, {40, 30}, {0, 30}}));
    // The parcel (10..60) crosses the frame and is cut to it.
    bool cut_parcel = false;
    for (const auto& e : result.entities) {
        if (e->gml_code == "EGDE" && e->entity_type == "LWPOLYLINE" && !e->is_decoration) {
            const auto polygon = entity_to_geometry(*e);
            // The parcel spans 10..60 both ways and the extent 40 x 30, so the part left is 10..40
            // by 10..30: 30 * 20 = 600. Decorations are skipped because they may carry the
            // parcel's code without being its outline.
            cut_parcel = cut_parcel || (polygon && std::abs(polygon->area() - 30.0 * 20.0) < 1e-6);
        }
    }
    EXPECT_TRUE(cut_parcel);
}

TEST_F(clip_pipeline, extent_file_errors) {
    struct Row {
        std::string path;
        ::testing::Matcher<std::string> message;
    };
    const std::string no_polyline = "Nie znaleziono zamkniętej polilinii w pliku zakresu.\n"
                                    "Plik musi zawierać zamkniętą LWPOLYLINE (np. ramkę zakresu).";
    // Two kinds of failure are told apart. A file that can't be loaded gives the "Nie można
    // wczytać" line followed by the reader's own text, matched only by its start here. A file that
    // loads but has no usable polyline gives one fixed message, so it is compared in full.
    const Row rows[] = {
        {"/nonexistent/kal/zakres.dxf", ::testing::StartsWith("Nie można wczytać pliku DXF:\n")},
        {write_file("notatka.txt", "to nie jest rysunek\n"),
         ::testing::AllOf(::testing::StartsWith("Nie można wczytać pliku DXF:\n"),
                          ::testing::HasSubstr("nie jest rysunkiem DXF"))},
        {write_file("uszkodzony.dxf", dxf({"0", "LWPOLYLINE", "8", "0", "90", "2000000000", "70",
                                           "1", "10", "0", "20", "0"})),
         ::testing::StartsWith("Nie można wczytać pliku DXF:\n")},
        {write_file("bez_polilinii.dxf",
                    dxf({"0",  "LINE", "8",  "0",  "10", "0", "20",         "0", "30", "0",  "11",
                         "5",  "21",   "5",  "31", "0",  "0", "LWPOLYLINE", "8", "0",  "90", "2",
                         "70", "1",    "10", "0",  "20", "0", "10",         "5", "20", "5"})),
         ::testing::StrEq(no_polyline)},
        {write_file("pusty.dxf", dxf({})), ::testing::StrEq(no_polyline)},
    };
    for (const Row& row : rows) {
        std::vector<Report> reports;
        ClipPipelineOptions options = recording(reports);
        options.extent_polygon.reset();
        options.dxf_path = row.path;
        EXPECT_THAT([&] { clip_to_extent(drawing(), options); },
                    ::testing::ThrowsMessage<kal::ValueError>(row.message))
            << row.path;
        // Only the report at 5 may have been sent: the extent must be known to be good before any
        // entity is cut.
        EXPECT_EQ(reports, (std::vector<Report>{{"Wczytywanie zakresu...", 5}})) << row.path;
    }
    // The message of the reader follows the first line.
    ClipPipelineOptions options;
    options.dxf_path = "/nonexistent/kal/zakres.dxf";
    std::string reader_message;
    // The same path is read directly to learn the reader's text, so the test does not fix wording
    // that belongs to the reader. The check for an empty text guards against the reader not
    // throwing, which would weaken the comparison below.
    try {
        kal::host::sheet_reader::DxfImporter().import_file(*options.dxf_path);
    } catch (const kal::Error& error) {
        reader_message = error.what();
    }
    ASSERT_FALSE(reader_message.empty());
    EXPECT_THAT([&] { clip_to_extent(drawing(), options); },
                ::testing::ThrowsMessage<kal::ValueError>(
                    ::testing::StrEq("Nie można wczytać pliku DXF:\n" + reader_message)));
}

TEST_F(clip_pipeline, a_given_extent_reads_no_file) {
    std::vector<Report> reports;
    ClipPipelineOptions options = recording(reports);
    options.dxf_path = "/nonexistent/kal/zakres.dxf";
    EXPECT_NO_THROW(clip_to_extent(drawing(), options));
    // The first report is the one at 20, so the reading stage is skipped altogether, not tried and
    // ignored. The missing file at dxf_path therefore does no harm.
    EXPECT_EQ(reports.front(), (Report{"Przycinanie obiektów...", 20}));
}

// --- parcel numbers --------------------------------------------------------------------

TEST_F(clip_pipeline, parcel_numbers_are_shortened) {
    struct Row {
        const char* type;
        const char* code;
        const char* text;
        std::optional<std::string> expected;
    };
    // For code "EGDE" one dot is enough and the part after the last dot is kept. For other codes a
    // single dot is not, so "12.5" and "a_b.c" stay, while "a_b.c.d" becomes "d". No value means
    // the text is left alone; the empty text for "0001." is a real answer and differs from it.
    const Row rows[] = {
        {"TEXT", "EGDE", "0001.123/4", "123/4"},
        {"MTEXT", "EGDE", "  0001.123/4 ", "123/4"},
        {"TEXT", "EGBU", "146201_1.0001.123/4", "123/4"},
        {"TEXT", "", "a_b.c.d", "d"},
        {"TEXT", "EGBU", "12.5", std::nullopt},
        {"TEXT", "EGBU", "a_b.c", std::nullopt},
        {"TEXT", "EGDE", "123/4", std::nullopt},
        {"TEXT", "EGDE", "   ", std::nullopt},
        {"TEXT", "egde", "0001.123/4", std::nullopt},
        {"INSERT", "EGDE", "0001.123/4", std::nullopt},
        {"TEXT", "EGDE", "0001.", ""},
    };
    for (const Row& row : rows) {
        auto e = label(row.code, row.text, 5, 5);
        e->entity_type = row.type;
        EXPECT_EQ(detail::shortened_parcel_number(*e), row.expected) << row.code << " " << row.text;
    }
    // In a run: a clone in the label's place, the source untouched.
    EntityList entities{label("EGBU", "146201_1.0001.123/4", 5, 5), label("EGBU", "12.5", 6, 6)};
    entities[0]->gml_attributes = Value::map({{"x", Value(1)}});
    ClipPipelineOptions options;
    options.extent_polygon = extent();
    options.analyze_labels = false;
    options.generate_klasouzytki = false;
    const ClipResult result = clip_to_extent(entities, options);
    // Two labels and the frame. With analysis and generation off nothing else can be added, so the
    // indexes 0 and 1 match the input order.
    ASSERT_EQ(result.entities.size(), 3U);
    EXPECT_EQ(result.entities[0]->text_content, "123/4");
    EXPECT_EQ(result.entities[0]->points, entities[0]->points);
    EXPECT_EQ(result.entities[0]->gml_attributes, entities[0]->gml_attributes);
    EXPECT_EQ(result.entities[1]->text_content, "12.5");
    EXPECT_EQ(entities[0]->text_content, "146201_1.0001.123/4");
}

// --- the result ------------------------------------------------------------------------

TEST_F(clip_pipeline, the_frame) {
    const Geometry ring_closed = kal::geom::polygon({{0, 0}, {30, 0}, {30, 20}, {0, 0}});
    const EntityPtr frame = create_extent_entity(kal::geom::box(0, 0, 100, 50));
    EXPECT_EQ(frame->entity_type, "LWPOLYLINE");
    EXPECT_EQ(frame->layer, "Zakres");
    EXPECT_EQ(frame->color, 5);
    EXPECT_TRUE(frame->is_closed);
    EXPECT_EQ(frame->linetype, "DASHED");
    EXPECT_EQ(frame->lineweight, 35);
    EXPECT_TRUE(frame->printable);
    EXPECT_EQ(frame->technical_role, "clip_result_extent");
    EXPECT_EQ(frame->draw_order, 500.0);
    EXPECT_EQ(frame->gml_attributes, Value::map({{"_clip_result_extent_v1", Value(true)}}));
    EXPECT_TRUE(frame->gml_attributes["_clip_result_extent_v1"].is_bool());
    // Four vertices of the five-coordinate ring, in ring order.
    const auto ring = kal::geom::box(0, 0, 100, 50).exterior_ring_coords();
    // The ring repeats its first coordinate at the end, but the frame does not: is_closed stands
    // for the closing side. A box gives five coordinates and four points, and the explicitly
    // closed triangle below gives three points from four.
    ASSERT_EQ(ring.size(), 5U);
    ASSERT_EQ(frame->points.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frame->points[i], (XY{ring[i].x, ring[i].y}));
    }
    EXPECT_EQ(create_extent_entity(ring_closed)->points, (XYList{{0, 0}, {30, 0}, {30, 20}}));
    // Holes are left out; every other field keeps its default.
    const Geometry holed =
        kal::geom::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}}});
    const EntityPtr holed_frame = create_extent_entity(holed);
    EXPECT_EQ(holed_frame->points.size(), 4U);
    // A newly made entity serves as the reference, so the test follows the defaults if they change
    // and still catches a frame that sets one of these fields.
    const auto plain = kal::host::sheet_items::make_entity();
    EXPECT_EQ(holed_frame->text_content, plain->text_content);
    EXPECT_EQ(holed_frame->gml_code, plain->gml_code);
    EXPECT_EQ(holed_frame->visible, plain->visible);
    EXPECT_EQ(holed_frame->is_decoration, plain->is_decoration);
    // A later cut passes over the frame as a technical extent.
    EXPECT_TRUE(is_technical_extent_entity(*frame));
}

TEST_F(clip_pipeline, the_result_list_and_its_counts) {
    std::vector<Report> reports;
    ClipPipelineOptions options = recording(reports);
    options.klasouzytki_mode = "preserve_fill";
    const EntityList entities = drawing();
    const ClipResult result = clip_to_extent(entities, options);
    // Kept entities, then the suggestions, then the frame last.
    ASSERT_FALSE(result.entities.empty());
    EXPECT_EQ(result.entities.back(), result.extent_entity);
    // Starting at the list size means "none seen yet", so every kept entity passes until the first
    // suggestion sets the mark. A leader or land-use label after the suggestions would fail the
    // check too, so this drawing must produce neither.
    std::size_t first_suggestion = result.entities.size();
    std::size_t suggestions = 0;
    for (std::size_t i = 0; i + 1 < result.entities.size(); ++i) {
        const auto& e = *result.entities[i];
        const bool suggested =
            e.gml_attributes.is_map() && e.gml_attributes.contains("_clip_suggestion");
        if (suggested) {
            EXPECT_TRUE(e.gml_attributes["_clip_suggestion"].is_bool());
            first_suggestion = std::min(first_suggestion, i);
            ++suggestions;
        } else {
            EXPECT_LT(i, first_suggestion) << "a kept entity after the suggestions";
        }
        // The input objects never reach the result.
        EXPECT_EQ(std::find(entities.begin(), entities.end(), result.entities[i]), entities.end());
    }
    EXPECT_EQ(suggestions, 2U); // the parcel number and the land-use contour
    const ClipStats& stats = result.stats;
    EXPECT_EQ(stats.sugestie_etykiet, 2);
    // The frame is not part of any count, hence the 1 taken off. The four counts together must
    // account for the rest of the list, so an entity added without being counted shows up here.
    EXPECT_EQ(stats.zachowane, static_cast<long long>(result.entities.size()) - 1 -
                                   stats.sugestie_etykiet - stats.odnosniki - stats.klasouzytki);
    // The cut-away label and the old frame are removed; the frame is counted.
    EXPECT_EQ(stats.usuniete, 2);
    EXPECT_EQ(stats.techniczne_zakresy_pominiete, 1);
    for (const auto& e : result.entities) {
        EXPECT_FALSE(e != result.extent_entity && e->layer == "Zakres");
    }
    // The counts in their order, also as a map.
    std::vector<std::string> keys;
    for (const auto& [key, value] : stats.items()) {
        keys.push_back(key);
    }
    // CLIP_STAT_NAMES fixes both the names and their order. items() and the map must follow it, so
    // a new count has to be added to the list as well.
    EXPECT_EQ(keys, std::vector<std::string>(CLIP_STAT_NAMES.begin(), CLIP_STAT_NAMES.end()));
    std::vector<std::string> map_keys;
    const Value as_map = stats.as_map();
    for (const auto& [key, value] : as_map.as_map()) {
        map_keys.push_back(key);
        EXPECT_TRUE(value.is_int());
    }
    EXPECT_EQ(map_keys, keys);
    EXPECT_EQ(stats.as_map()["usuniete"], Value(2));
    // Without the frame in the list it is still handed back.
    options.add_extent_entity = false;
    const ClipResult unframed = clip_to_extent(entities, options);
    ASSERT_NE(unframed.extent_entity, nullptr);
    EXPECT_EQ(std::find(unframed.entities.begin(), unframed.entities.end(), unframed.extent_entity),
              unframed.entities.end());
    EXPECT_EQ(unframed.entities.size(), result.entities.size() - 1);
}

TEST_F(clip_pipeline, restoring_parcel_labels_changes_nothing_while_analysing) {
    std::vector<Report> a;
    std::vector<Report> b;
    ClipPipelineOptions plain = recording(a);
    ClipPipelineOptions restoring = recording(b);
    restoring.restore_parcel_labels = true;
    const ClipResult first = clip_to_extent(drawing(), plain);
    const ClipResult second = clip_to_extent(drawing(), restoring);
    // The full report lists are compared, with the running reports, so the flag may not even
    // change the text at 50. The analysis already suggests the missing parcel number, and a second
    // restoring would add the same label twice.
    EXPECT_EQ(a, b);
    EXPECT_EQ(first.stats.items(), second.stats.items());
    ASSERT_EQ(first.entities.size(), second.entities.size());
    for (std::size_t i = 0; i < first.entities.size(); ++i) {
        EXPECT_EQ(first.entities[i]->text_content, second.entities[i]->text_content);
        EXPECT_EQ(first.entities[i]->points, second.entities[i]->points);
    }
}

TEST_F(clip_pipeline, retired_labels_leave_by_identity) {
    const auto source = label("EGUG", "R", 20, 20);
    const auto twin = label("EGUG", "R", 20, 20); // equal, another object
    const auto stale = label("EGKL", "R", 30, 30);
    const auto suggestion = label("EGDE", "1", 40, 40);
    const auto other = label("EGDE", "2", 50, 50);
    EntityList kept{source, twin, stale, other};
    // The stale label is put in both lists on purpose, because it has to leave each of them. The
    // twin has the same code, text and place as the source, so a comparison by value would remove
    // it as well.
    EntityList suggestions{suggestion, stale};
    LabelCollisionIndex index;
    index.add_from_entities(kept);
    index.add_from_entities({suggestion});
    KlasouzytkiGenerationResult report;
    report.source_labels_to_remove = {source};
    report.stale_labels_to_remove = {stale};
    // The answer is 1 although two objects are retired: the source label is counted and the stale
    // one is not. The index starts with five owners, four kept and one suggestion, and must end
    // with three, or the retired labels would go on blocking space.
    EXPECT_EQ(detail::drop_retired_labels(kept, suggestions, index, report), 1);
    EXPECT_EQ(kept, (EntityList{twin, other}));
    EXPECT_EQ(suggestions, (EntityList{suggestion}));
    EXPECT_EQ(index.owners(), (std::vector<FootprintOwner>{twin, other, suggestion}));
    // Nothing to retire changes nothing.
    EXPECT_EQ(detail::drop_retired_labels(kept, suggestions, index, KlasouzytkiGenerationResult{}),
              0);
    EXPECT_EQ(kept.size(), 2U);
}

TEST_F(clip_pipeline, contour_labels_go_only_where_their_groups_were_served) {
    // One road contour over a parcel too small for any label and a large
    // one; a register label of the contour in each parcel.
    const auto sheet = [] {
        EntityList entities;
        entities.push_back(box_outline("EGDE", "P1", 0, 0, 1, 1));
        entities.push_back(box_outline("EGDE", "P2", 1, 0, 30, 10));
        // The contour spans both parcels and so forms two groups: a part of 1 x 1 in P1, where no
        // label fits, and one of 29 x 10 in P2. The two register labels name the same parent U1,
        // so only their position tells which group each belongs to.
        entities.push_back(
            box_outline("EGUG", "U1", 0, 0, 30, 10, Value::map({{"ofu", Value("dr")}})));
        for (const auto& [x, y] : {XY{0.2, 0.2}, XY{10, 5}}) {
            auto contour_label = label("EGUG", "dr", x, y);
            contour_label->layer = "EGUG_OPIS";
            contour_label->gml_attributes = Value::map({{"label_parent_local_id", Value("U1")}});
            entities.push_back(contour_label);
        }
        return entities;
    };
    const auto contour_labels_at = [](const ClipResult& result) {
        std::vector<XY> points;
        for (const auto& e : result.entities) {
            if (e->gml_code == "EGUG" && e->entity_type == "TEXT") {
                points.push_back(e->points[0]);
            }
        }
        return points;
    };
    // Neither the mode nor its flags are set, and the expected counts below show that the defaults
    // act as "replace". Analysis is off so that no suggested label can be mistaken for one of the
    // register's.
    ClipPipelineOptions options;
    options.extent_polygon = kal::geom::box(-5, -5, 50, 50);
    options.analyze_labels = false;
    const ClipResult replaced = clip_to_extent(sheet(), options);
    EXPECT_EQ(replaced.stats.klasouzytki_groups, 2);
    EXPECT_EQ(replaced.stats.klasouzytki, 1);
    EXPECT_EQ(replaced.stats.klasouzytki_unplaced, 1);
    EXPECT_EQ(replaced.stats.usuniete_opisy_konturow_egib, 1);
    // The label of the served group is gone, the one of the unserved group stays.
    EXPECT_EQ(contour_labels_at(replaced), (std::vector<XY>{{0.2, 0.2}}));
    // The land-use label stands before the frame, after everything else.
    ASSERT_GE(replaced.entities.size(), 2U);
    // The frame is last, so the land-use label is the one before it. Its key names P2, which ties
    // it to the large parcel and not just to the contour the two parcels share.
    const auto& landuse = *replaced.entities[replaced.entities.size() - 2];
    EXPECT_EQ(landuse.layer, "EGIB_KLASOUZYTKI");
    EXPECT_EQ(landuse.text_content, "dr");
    EXPECT_EQ(key_from_metadata(landuse.gml_attributes["_clip_klasouzytek_key"])->parcel_local_id,
              "P2");

    // "preserve_fill": both groups keep the register's labels.
    options.klasouzytki_mode = "preserve_fill";
    const ClipResult preserved = clip_to_extent(sheet(), options);
    EXPECT_EQ(contour_labels_at(preserved), (std::vector<XY>{{0.2, 0.2}, {10, 5}}));
    EXPECT_EQ(preserved.stats.usuniete_opisy_konturow_egib, 0);
}

// --- the host's label check --------------------------------------------------------------

TEST_F(clip_pipeline, the_label_check_is_bound_at_each_call) {
    // The arguments reach the check and its answer comes back unchanged.
    const auto api = review::register_standin();
    // These variables are filled in by the replaced check and read after the run, so they must
    // outlive the call. They show that each argument arrived, where the returned report alone
    // could not.
    std::size_t input_size = 0;
    std::size_t final_size = 0;
    Value hidden_seen;
    bool cancel_given = false;
    api->check_clipped_labels = [&](const review::EntityList& in, const review::EntityList& out,
                                    const Geometry& e, const review::CancelCallback& cancel,
                                    const Value& hidden) {
        input_size = in.size();
        final_size = out.size();
        hidden_seen = hidden;
        cancel_given = static_cast<bool>(cancel);
        EXPECT_TRUE(e.equals(extent()));
        return Value::map({{"own", Value("raport")}});
    };
    std::vector<Report> reports;
    ClipPipelineOptions options = recording(reports);
    options.hidden_layers = Value::list({Value("EGDE_OPIS")});
    options.is_cancelled = [] { return false; };
    const EntityList entities = drawing();
    const ClipResult result = clip_to_extent(entities, options);
    EXPECT_EQ(result.label_check, Value::map({{"own", Value("raport")}}));
    // The check gets the input as the caller gave it, with the old frame and the cut-away label
    // still in it, and the finished list with the new frame. It can then compare what was labelled
    // before and after the cut.
    EXPECT_EQ(input_size, entities.size());
    EXPECT_EQ(final_size, result.entities.size());
    EXPECT_EQ(hidden_seen, Value::list({Value("EGDE_OPIS")}));
    EXPECT_TRUE(cancel_given);

    // The stand-in's own report: the parcel's label is back as a suggestion.
    review::register_standin();
    const ClipResult checked = clip_to_extent(entities, recording(reports));
    EXPECT_EQ(checked.label_check["labelled_objects"], Value(1));
    EXPECT_EQ(checked.label_check["unlabelled_objects"], Value(0));

    // A blanked name or a missing module fails the call after the report at 95.
    for (const bool module_missing : {false, true}) {
        if (module_missing) {
            kal::plugin::Registry::instance().remove(review::MODULE_NAME);
        } else {
            review::register_standin()->check_clipped_labels = nullptr;
        }
        // The vector still holds the reports of earlier runs. Without clearing it, the check on
        // the last report could be met by an old entry.
        reports.clear();
        EXPECT_THAT(
            [&] { clip_to_extent(entities, recording(reports)); },
            ::testing::ThrowsMessage<kal::ImportError>(::testing::HasSubstr(
                module_missing ? "sketchboard.trimmed_caption_review" : "check_clipped_labels")));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (Report{"Kontrola kompletnosci etykiet...", 95}));
        // Registered again, the next call succeeds: nothing was kept.
        review::register_standin();
        EXPECT_NO_THROW(clip_to_extent(entities, recording(reports)));
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter

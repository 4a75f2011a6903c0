// The versioned differential export from its call to the published files:
// the run frame (coordinate system, refusals, progress, cancellation,
// pending files), the stages over small drawings and the register samples.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/publication_set.hpp"
#include "common/sys/tests/second_holder.hpp"
#include "common/text/text.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace fs = std::filesystem;

// Adds to ExportTest the reading of a register sample into drawing entities, and plain views of
// the output folder and of the result's lists. The folder `out` is where the exports of these
// tests write.
class export_driver : public ExportTest {
protected:
    export_driver() : ExportTest("diff-export") {}

    // Each call imports the sample again, so a test may change the entities it gets without
    // touching those of another call.
    static EntityList read(const char* name) {
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        const auto objects = importer.import_file(sample_file(name));
        return dp::entities_from_register_objects(objects);
    }

    // Hidden names and folders are listed too, so an empty answer proves that no pending file and
    // no set folder was left. Sorted, because a directory iterator gives its entries in no fixed
    // order.
    std::vector<std::string> files_in_out() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> texts(const Value& list) {
        std::vector<std::string> out_texts;
        for (const auto& item : list.elements()) {
            out_texts.push_back(item.as_str());
        }
        return out_texts;
    }
};

// Records the progress calls of a run in order. The callback captures this object's address, so
// the object must stay in place for as long as options holding the callback are used.
struct Progress {
    std::vector<std::tuple<int, std::string, std::string>> calls;
    std::function<void(int, const std::string&, const std::string&)> callback() {
        return [this](int percent, const std::string& stage, const std::string& detail) {
            calls.emplace_back(percent, stage, detail);
        };
    }
};

EntityPtr point_entity(double x, double y) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "POINT";
    ent->points = {{x, y}};
    return ent;
}

/// The entities as a drawing without source snapshots holds them.
void drop_snapshots(const EntityList& entities) {
    // The snapshot is taken out of both attribute maps; one left in either would still give the
    // object a source. Each map is copied, changed and assigned back, and status, identifiers and
    // points stay as they were.
    for (const auto& ent : entities) {
        for (Value* attrs : {&ent->gml_attributes, &ent->gml_original_attributes}) {
            if (attrs->is_map()) {
                Value copy = *attrs;
                copy.erase(kal::host::register_features::SOURCE_FEATURE_XML_ATTR);
                *attrs = copy;
            }
        }
    }
}

/// The gml:id of a register entity as the register writes it.
std::string register_gml_id(const Entity& ent) {
    // Colons become hyphens because an XML identifier may not hold them: namespace
    // "PL.PZGiK.5829.BDOT500", id "abc" and version "2020-01-01T00:00:00" give
    // "PL.PZGiK.5829.BDOT500_abc_2020-01-01T00-00-00".
    std::string version = ent.gml_version_id;
    std::replace(version.begin(), version.end(), ':', '-');
    return ent.gml_przestrzen_nazw + "_" + ent.gml_local_id + "_" + version;
}

/// The first register entity with a line, its first vertex moved by `dx`.
void move_first_register_entity(const EntityList& entities, double dx) {
    // Changes the shape and the status together, as an edit in the drawing would. When no entity
    // fits, nothing changes and the caller is not told; move_first_of_type gives null in that
    // case.
    for (const auto& ent : entities) {
        if (ent->gml_status == "from_gml" && ent->points.size() > 1) {
            ent->points[0].first += dx;
            ent->gml_status = "modified";
            return;
        }
    }
}

/// The first entity of a register class, moved by `dx` at its first vertex.
EntityPtr move_first_of_type(const EntityList& entities, const std::string& object_type,
                             double dx) {
    // Objects already marked are passed over, since the status must still be "from_gml". The
    // entity returned is the one in the list, not a copy, so a test can read its identifiers or
    // change it further.
    for (const auto& ent : entities) {
        if (dpd::entity_object_type(*ent) == object_type && ent->gml_status == "from_gml" &&
            ent->points.size() > 1) {
            ent->points[0].first += dx;
            if (ent->is_closed && ent->points.size() > 1 &&
                ent->points.back() == ent->points.front()) {
                ent->points.back().first += dx;
            }
            ent->gml_status = "modified";
            return ent;
        }
    }
    return nullptr;
}

} // namespace

// --- the coordinate system ------------------------------------------------------------------

TEST_F(export_driver, epsg_detection_at_the_zone_and_extent_boundaries) {
    struct Case {
        std::vector<std::pair<double, double>> first_points;
        std::optional<int> expected;
    };
    // The expected code is 2171 plus the zone, the zone being the easting in whole millions:
    // 8999999 is still zone 8 and gives 2179. Each pair becomes an entity of its own with that
    // single vertex, so the order of the pairs is the order in which the entities are asked.
    const std::vector<Case> cases = {
        {{{5500000.0, 5600000.0}}, 2176}, // zone 5
        {{{7500000.0, 5600000.0}}, 2178}, // zone 7
        {{{8999999.0, 5600000.0}}, 2179}, // zone 8
        {{{1000000.0, 500000.0}, {6500000.0, 1.0}},
         2177}, // exactly 1e6 is no easting: the next decides
        {{{4500000.0, 5600000.0}, {6500000.0, 1.0}}, 2177},   // zone 4 skipped, zone 6 decides
        {{{100000.0, 100000.0}, {900000.0, 800000.0}}, 2180}, // PL-1992 extent, at its edges
        {{{500000.0, 500000.0}, {99999.0, 500000.0}}, std::nullopt}, // just outside in easting
        {{{500000.0, 800000.5}}, std::nullopt},                      // just outside in northing
        {{}, std::nullopt},                                          // no entity with points
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EntityList entities;
        for (const auto& [x, y] : cases[i].first_points) {
            entities.push_back(point_entity(x, y));
        }
        entities.push_back(kal::host::sheet_items::make_entity()); // without points: skipped
        EXPECT_EQ(dpd::detect_epsg_from_entities(entities), cases[i].expected);
    }
}

TEST_F(export_driver,
       an_undetectable_coordinate_system_stops_before_writing_but_nothing_to_export_is_no_changes) {
    auto entities = read("dane-BDOT500.gml");
    // The register sample lies in PL-2000; shifted far away no system fits.
    for (const auto& ent : entities) {
        for (auto& point : ent->points) {
            point.first -= 6000000.0;
            point.second -= 5000000.0;
        }
    }
    // No status has changed, so nothing is chosen and the run ends before the unknown coordinate
    // system is turned into an error.
    const auto unchanged =
        dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"}, out.string(), "wynik");
    EXPECT_TRUE(unchanged.get_or("no_changes").is_bool());
    EXPECT_TRUE(unchanged["bledy"].empty());

    // One moved vertex is enough to have something to write, and now the same drawing is refused.
    move_first_register_entity(entities, 0.5);
    const auto result =
        dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"}, out.string(), "wynik");
    ASSERT_EQ(result["bledy"].size(), 1u);
    EXPECT_NE(result["bledy"][0].as_str().find("Nie mozna ustalic ukladu wspolrzednych"),
              std::string::npos);
    EXPECT_TRUE(files_in_out().empty());
}

// --- refusals before anything is written ----------------------------------------------------

TEST_F(export_driver, a_base_name_that_leaves_the_output_folder_is_refused_before_any_progress) {
    // The name ".." is caught by its dots alone; the others hold a separator. The two spellings of
    // the subfolder check that slash and backslash are treated alike on any platform.
    for (const std::string name : {"../wynik", "sub/wynik", "sub\\wynik", "/tmp/wynik", ".."}) {
        SCOPED_TRACE(name);
        Progress progress;
        dp::DiffExportOptions options;
        options.progress_callback = progress.callback();
        const auto result = dp::eksportuj_gml_roznicowy({}, "aktualizacja", {"BDOT500"},
                                                        out.string(), name, options);
        ASSERT_EQ(result["bledy"].size(), 1u);
        EXPECT_NE(result["bledy"][0].as_str().find("Nazwa bazowa plikow eksportu"),
                  std::string::npos);
        // The refusal comes before the report at 0 percent, so not a single call is recorded.
        EXPECT_TRUE(progress.calls.empty());
    }
    // A plain name with dots is fine.
    const auto fine =
        dp::eksportuj_gml_roznicowy({}, "aktualizacja", {"BDOT500"}, out.string(), "wynik.v2");
    EXPECT_TRUE(fine["bledy"].empty());
    EXPECT_TRUE(files_in_out().empty());
}

TEST_F(export_driver, a_target_naming_the_source_file_is_refused_and_the_source_stays) {
    // The source carries exactly the name that the base name "zrodlo" gives the BDOT500 target.
    const fs::path source = out / "zrodlo-BDOT500.gml";
    kal::fs::write_file_bytes(source, "<zrodlo/>");
    Progress progress;
    dp::DiffExportOptions options;
    options.progress_callback = progress.callback();
    // The same file through a relative spelling.
    options.source_gml_path =
        (fs::relative(out, fs::current_path()) / "zrodlo-BDOT500.gml").string();
    // Only the BDOT500 target meets the source, yet GESUT is not exported either: the refusal
    // holds for the whole set.
    const auto result = dp::eksportuj_gml_roznicowy({}, "aktualizacja", {"BDOT500", "GESUT"},
                                                    out.string(), "zrodlo", options);
    ASSERT_EQ(result["bledy"].size(), 1u);
    EXPECT_EQ(result["bledy"][0].as_str().rfind(
                  "Eksport zapisalby wynik w miejscu zrodlowego pliku GML: ", 0),
              0u);
    EXPECT_TRUE(progress.calls.empty());
    // The bytes are compared, not just the presence of the file, so a source replaced by an
    // equally named output would be noticed.
    EXPECT_EQ(kal::fs::read_file_bytes(source), "<zrodlo/>");
}

TEST_F(export_driver, a_missing_output_folder_is_named_and_nothing_is_made) {
    auto entities = read("dane-BDOT500.gml");
    const fs::path missing = out / "brak";
    // Nothing to export: no folder is needed.
    const auto unchanged = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                       missing.string(), "wynik");
    EXPECT_TRUE(unchanged["bledy"].empty());
    // The same drawing with one change needs the folder, and only now is its absence an error. The
    // checks below make sure that the export does not create it.
    move_first_register_entity(entities, 0.5);
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                    missing.string(), "wynik");
    ASSERT_EQ(result["bledy"].size(), 1u);
    EXPECT_EQ(result["bledy"][0].as_str(),
              "Folder eksportu nie istnieje: " + missing.string() +
                  ". Utworz go albo wskaz istniejacy folder; nic nie zapisano.");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(files_in_out().empty());
}

TEST_F(export_driver, no_registers_gives_no_changes_with_the_scope_named) {
    Progress progress;
    dp::DiffExportOptions options;
    options.progress_callback = progress.callback();
    // With neither entities nor registers the run still passes the refusals, reports its start and
    // ends as a run without changes.
    const auto result =
        dp::eksportuj_gml_roznicowy({}, "aktualizacja", {}, out.string(), "wynik", options);
    EXPECT_TRUE(result["no_changes"].as_bool());
    ASSERT_FALSE(progress.calls.empty());
    // The joined list of registers is empty here, and the driver puts these words in its place.
    EXPECT_EQ(std::get<2>(progress.calls.front()), "Zakres: brak wybranych baz.");
    const std::vector<std::string> keys = {
        "nowe",        "zmodyfikowane", "usuniete",     "zweryfikowane",    "bledy",
        "ostrzezenia", "pliki",         "raport_zmian", "archive_modified", "coordinate_decimals"};
    const auto result_keys = result.keys();
    ASSERT_GE(result_keys.size(), keys.size());
    // Compares the first ten keys only, since later stages may append their own, as "no_changes"
    // here. The size check above must stay fatal: it keeps begin() + 10 inside the list.
    EXPECT_EQ(std::vector<std::string>(result_keys.begin(), result_keys.begin() + 10), keys);
}

// --- the samples end to end -------------------------------------------------------------------

TEST_F(export_driver, the_egib_sample_unchanged_writes_nothing) {
    // No entity is edited, so all keep the status they were read with. This guards against an
    // import that would by itself make objects look changed.
    const auto entities = read("dane-EGiB.gml");
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-EGiB.gml");
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                    out.string(), "wynik", options);
    EXPECT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    EXPECT_TRUE(result["no_changes"].as_bool());
    EXPECT_TRUE(files_in_out().empty());
}

TEST_F(export_driver, one_moved_vertex_of_each_sample_gives_a_new_version_that_the_schema_accepts) {
    struct Case {
        const char* sample;
        const char* baza;
        const char* object_type;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"dane-BDOT500.gml", "BDOT500", "OT_Ogrodzenia", "wynik-BDOT500.gml"},
        {"dane-GESUT.gml", "GESUT", "GES_PrzewodWodociagowy", "wynik-GESUT.gml"},
        {"dane-EGiB.gml", "EGIB", "EGB_Budynek", "wynik-EGiB.gml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        // All cases share one output folder, so it is emptied first; otherwise the file of the
        // case before would show up in the checks below.
        fs::remove_all(out);
        fs::create_directories(out);
        auto entities = read(c.sample);
        const auto moved = move_first_of_type(entities, c.object_type, 0.5);
        if (!moved) {
            GTEST_SKIP() << "no " << c.object_type << " in " << c.sample;
        }
        // Both identifiers are read before the export, because the file is later searched for this
        // object under its old version and under a new one.
        const std::string local_id = moved->gml_local_id;
        const std::string old_version = moved->gml_version_id;
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file(c.sample);
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {c.baza},
                                                        out.string(), "wynik", options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_EQ(result["zmodyfikowane"].as_int(), 1);
        ASSERT_EQ(texts(result["pliki"]), std::vector<std::string>{(out / c.file).string()});
        // A finding of the schema check can also come as a warning beside a published file, so an
        // empty "bledy" alone would not prove that the file conforms.
        for (const auto& warning : texts(result["ostrzezenia"])) {
            EXPECT_EQ(warning.find("wynik niezgodny z XSD"), std::string::npos) << warning;
        }
        // No pending or backup file is left.
        for (const auto& name : files_in_out()) {
            EXPECT_NE(name.front(), '.') << name;
        }
        // The schema check is run once more on the published file, apart from the one inside the
        // export.
        const auto gate = kal::plugin::Registry::instance().require<kal::host::schema_gate::Module>(
            kal::host::schema_gate::MODULE_NAME);
        const auto checked =
            gate->validate_xsd_function()((out / c.file).string(), c.baza, std::nullopt);
        EXPECT_TRUE(checked.valid) << kal::py::py_str(Value::list(checked.errors));
        const std::string text = kal::fs::read_file_bytes(out / c.file);
        EXPECT_NE(text.find(local_id), std::string::npos);
        EXPECT_TRUE(result.contains("export_manifests"));
        EXPECT_TRUE(result.contains("wady_zrodla"));
        // The object's versions in the file: the new one under another
        // wersjaId, and the previous one closed.
        const auto document = kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
        std::vector<std::pair<std::string, std::string>> versions; // (wersjaId, koniecWersjaObiekt)
        for (const auto& member : document.root().element_children()) {
            if (member.local_name() != "featureMember" || member.element_children().empty()) {
                continue;
            }
            const auto feature = member.element_children().front();
            std::string lokalny, wersja, koniec;
            // The whole feature is walked, nested elements included. The first wersjaId met is
            // kept, while lokalnyId and koniecWersjaObiekt take the last one met.
            for (const auto& element : feature.iter()) {
                if (element.local_name() == "lokalnyId") {
                    lokalny = element.text_or_empty();
                } else if (element.local_name() == "wersjaId" && wersja.empty()) {
                    wersja = element.text_or_empty();
                } else if (element.local_name() == "koniecWersjaObiekt") {
                    koniec = element.text_or_empty();
                }
            }
            if (lokalny == local_id) {
                versions.emplace_back(wersja, koniec);
            }
        }
        bool new_version = false;
        bool closed_old = false;
        for (const auto& [wersja, koniec] : versions) {
            // The two flags must come from two different features: one with another wersjaId and
            // no end, one with the old wersjaId and an end. A file with only the new version sets
            // the first flag and fails on the second.
            new_version = new_version || (wersja != old_version && koniec.empty());
            closed_old = closed_old || (wersja == old_version && !koniec.empty());
        }
        EXPECT_TRUE(new_version) << text.substr(0, 4000);
        EXPECT_TRUE(closed_old) << text.substr(0, 4000);
        // Each presentation once: none comes back under a variant of its
        // identifier ("<id>_2") for the closed version.
        std::map<std::string, std::vector<std::string>> by_stem;
        for (const auto& member : document.root().element_children()) {
            for (const auto& feature : member.element_children()) {
                if (feature.local_name() != "PrezentacjaGraficzna") {
                    continue;
                }
                const std::string id =
                    feature.get("{http://www.opengis.net/gml/3.2}id").value_or("");
                const auto underscore = id.rfind('_');
                // An identifier counts as a variant when digits alone follow its last underscore:
                // "abc_2" goes under the stem "abc", while "abc_2x" and "abc_" stand for
                // themselves. A presentation written twice, once as "abc" and once as "abc_2",
                // thus puts two entries under one stem.
                const bool variant =
                    underscore != std::string::npos && underscore + 1 < id.size() &&
                    id.find_first_not_of("0123456789", underscore + 1) == std::string::npos;
                by_stem[variant ? id.substr(0, underscore) : id].push_back(id);
            }
        }
        for (const auto& [stem, ids] : by_stem) {
            EXPECT_EQ(ids.size(), 1u) << stem << ": " << kal::text::join(ids, ", ");
        }
    }
}

// --- cancellation and the pending files --------------------------------------------------------

TEST_F(export_driver, cancellation_at_each_poll_removes_every_pending_file) {
    auto entities = read("dane-BDOT500.gml");
    ASSERT_TRUE(move_first_of_type(entities, "OT_Ogrodzenia", 0.5));
    // Count the polls of a whole run first.
    int polls = 0;
    // The polls are counted in a full run instead of being written down as a number, so the test
    // keeps covering them all when a stage gains or loses one.
    dp::DiffExportOptions counting;
    counting.source_gml_path = sample_file("dane-BDOT500.gml");
    counting.cancel_callback = [&polls] {
        ++polls;
        return Value(false);
    };
    const auto done = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                  out.string(), "wynik", counting);
    ASSERT_TRUE(done["bledy"].empty());
    // A lower bound, so that the loop below cannot shrink unnoticed to a few polls at the start of
    // the run.
    ASSERT_GT(polls, 8);
    // The file published by the counting run is removed, since from here on the folder must be
    // empty after each run.
    for (const auto& name : files_in_out()) {
        fs::remove(out / name);
    }
    for (int stop_at = 1; stop_at <= polls; ++stop_at) {
        SCOPED_TRACE(stop_at);
        int calls = 0;
        dp::DiffExportOptions options = counting;
        // With stop_at 3 the first two polls answer false and the third true. Later polls would
        // answer true as well, should the run go on asking.
        options.cancel_callback = [&calls, stop_at] { return Value(++calls >= stop_at); };
        // The same entities serve all the runs: this overload works on copies, so a cancelled run
        // leaves nothing behind in them.
        EXPECT_THROW(dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                 out.string(), "wynik", options),
                     kal::GmlExportCancelled);
        EXPECT_TRUE(files_in_out().empty());
    }
}

TEST_F(export_driver, a_kept_state_outlives_the_run_and_changes_nothing_written) {
    auto entities = read("dane-BDOT500.gml");
    ASSERT_TRUE(move_first_of_type(entities, "OT_Ogrodzenia", 0.5));
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-BDOT500.gml");
    // The run on copies comes first and gives the result that the second run must equal.
    const auto plain = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                   out.string(), "wynik", options);
    ASSERT_TRUE(plain["bledy"].empty());
    // Removed so that the file found at the end can only come from the second run.
    fs::remove(out / "wynik-BDOT500.gml");

    std::vector<std::shared_ptr<void>> kept;
    options.keep_state = [&kept](std::shared_ptr<void> state) { kept.push_back(std::move(state)); };
    // Taken before the list is given away; it keeps the entity alive and its address known for the
    // comparison below.
    const dp::EntityPtr first = entities.front();
    // std::move selects the overload that takes the entities over. The options are otherwise those
    // of the first run, so a difference in the result can only come from that or from keeping the
    // state.
    const auto given = dp::eksportuj_gml_roznicowy(std::move(entities), "aktualizacja", {"BDOT500"},
                                                   out.string(), "wynik", options);
    for (const char* key : {"bledy", "ostrzezenia", "pliki", "raport_zmian", "zmodyfikowane"}) {
        EXPECT_EQ(given[key], plain[key]) << key;
    }
    // The run's state, its working copy made of the entities given over.
    ASSERT_EQ(kept.size(), 1U);
    // The cast from void is sound because the driver made this pointer from a shared ExportRun.
    // The object is still alive although the run has ended, as the vector owns it.
    const auto& run = *static_cast<const dp::detail::ExportRun*>(kept.front().get());
    // The very same entity, compared by pointer, is in the working copy, which shows that it was
    // not cloned.
    EXPECT_NE(std::find(run.entities.begin(), run.entities.end(), first), run.entities.end());
    EXPECT_TRUE(fs::exists(out / "wynik-BDOT500.gml"));
}

TEST_F(export_driver, a_failed_publication_restores_the_targets_and_leaves_no_pending_file) {
    auto bdot = read("dane-BDOT500.gml");
    ASSERT_TRUE(move_first_of_type(bdot, "OT_Ogrodzenia", 0.5));
    auto gesut = read("dane-GESUT.gml");
    ASSERT_TRUE(move_first_of_type(gesut, "GES_PrzewodWodociagowy", 0.5));
    EntityList both = bdot;
    both.insert(both.end(), gesut.begin(), gesut.end());
    // One target exists before the run and the other does not, so the roll back must both put a
    // file back and leave none where there was none.
    kal::fs::write_file_bytes(out / "wynik-BDOT500.gml", "stary BDOT500");
    // The hook gets the index of the move about to be made. Failing at index 1 means that the move
    // at index 0 has already been made and must be undone.
    kal::sketchboard::schema_writer::shared::driver_hooks().before_publish_move =
        [](std::size_t i) {
            if (i == 1) {
                throw kal::OsError("brak miejsca na dysku");
            }
        };
    const auto result = dp::eksportuj_gml_roznicowy(both, "aktualizacja", {"BDOT500", "GESUT"},
                                                    out.string(), "wynik");
    ASSERT_EQ(result["bledy"].size(), 1u);
    EXPECT_EQ(result["bledy"][0].as_str().rfind("Blad finalizacji zestawu GML: ", 0), 0u);
    EXPECT_TRUE(result["pliki"].empty());
    // The entries that describe published files must be missing as well, not just the files.
    EXPECT_FALSE(result.contains("export_manifests"));
    EXPECT_EQ(files_in_out(), std::vector<std::string>{"wynik-BDOT500.gml"});
    EXPECT_EQ(kal::fs::read_file_bytes(out / "wynik-BDOT500.gml"), "stary BDOT500");
}

// One export into a folder at a time: while another holds the folder the
// export waits, says so, and then publishes its whole set; a set folder an
// export killed in it left behind goes with the run.
TEST_F(export_driver, an_export_waits_for_the_one_that_holds_its_folder) {
    auto entities = read("dane-BDOT500.gml");
    ASSERT_TRUE(move_first_of_type(entities, "OT_Ogrodzenia", 0.5));
    // Stands for an export that was killed: a set folder that nobody holds any more, with a file
    // in it.
    fs::create_directories(out / ".gml-export-backup-zabity");
    kal::fs::write_file_bytes(out / ".gml-export-backup-zabity" / "previous-0.gml", "stary");
    // The other export, another process, holds the folder and, at once, its
    // own set folder, and lets them go once this export waits for the folder.
    kal::fs::testing::SecondHolder other(out, [this] {
        // Both locks are taken by the other holder, as a running export would have them. It passes
        // no function for the waiting sentence, because nothing else holds the folder when it
        // starts.
        return std::make_pair(
            kal::fs::lock_export_folder(out, nullptr),
            std::make_unique<kal::fs::PublicationFolder>(
                kal::fs::make_publication_folder(out / "x", ".gml-export-backup-")));
    });
    Value result;
    std::string console;
    {
        // The capture covers the export alone, and its text is read before it goes out of scope.
        // The waiting sentence goes to the console and not into the result, so this is the one
        // place to find it.
        const kal::console::ConsoleCapture capture;
        result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"}, out.string(),
                                             "wynik");
        console = capture.text();
    }
    EXPECT_TRUE(other.ended_well());
    EXPECT_TRUE(result["bledy"].empty()) << result["bledy"][0].as_str();
    EXPECT_NE(console.find("[EXPORT GML] Do folderu " + out.string() +
                           " zapisuje teraz inny eksport; ten czeka, aż tamten skończy"),
              std::string::npos)
        << console;
    // The target must be there and no hidden name may remain: neither the killed export's folder,
    // nor the other holder's, nor that of this run.
    const std::vector<std::string> names = files_in_out();
    EXPECT_NE(std::find(names.begin(), names.end(), "wynik-BDOT500.gml"), names.end());
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) {
        return name.front() == '.';
    })) << kal::text::join(names, ", ");
}

TEST_F(export_driver, a_failed_roll_back_keeps_the_backup_folder_and_names_it) {
    auto bdot = read("dane-BDOT500.gml");
    ASSERT_TRUE(move_first_of_type(bdot, "OT_Ogrodzenia", 0.5));
    auto gesut = read("dane-GESUT.gml");
    ASSERT_TRUE(move_first_of_type(gesut, "GES_PrzewodWodociagowy", 0.5));
    EntityList both = bdot;
    both.insert(both.end(), gesut.begin(), gesut.end());
    const fs::path first = out / "wynik-BDOT500.gml";
    kal::fs::write_file_bytes(first, "stary BDOT500");
    // Built like the test above, but the hook also makes the roll back fail, so the run cannot
    // restore the first target and must say where its earlier content is.
    kal::sketchboard::schema_writer::shared::driver_hooks().before_publish_move =
        [first](std::size_t i) {
            if (i == 1) {
                // The first target can no longer be put back: a folder stands there.
                fs::remove(first);
                // The folder gets a subfolder so that it is not empty; a file cannot be renamed
                // over it and a plain remove does not clear it away.
                fs::create_directories(first / "zajete");
                throw kal::OsError("brak miejsca na dysku");
            }
        };
    const auto result = dp::eksportuj_gml_roznicowy(both, "aktualizacja", {"BDOT500", "GESUT"},
                                                    out.string(), "wynik");
    ASSERT_EQ(result["bledy"].size(), 1u);
    const std::string error = result["bledy"][0].as_str();
    fs::path kept;
    for (const auto& entry : fs::directory_iterator(out)) {
        // rfind with position 0 asks whether the name starts with the prefix; the rest of the
        // folder's name is not fixed, so it is found by looking.
        if (entry.path().filename().string().rfind(".gml-export-backup-", 0) == 0) {
            kept = entry.path();
        }
    }
    ASSERT_FALSE(kept.empty()) << error;
    // The user must be able to find the folder from the message alone, so its full path has to
    // stand there.
    EXPECT_NE(error.find(kept.string()), std::string::npos) << error;
    // The earlier content stays under its hidden name beside the target,
    // which the message names, and the kept set folder's list names it.
    const fs::path earlier = out / ".wynik-BDOT500.gml.kalviron-poprzedni";
    EXPECT_NE(error.find(earlier.string()), std::string::npos) << error;
    EXPECT_EQ(kal::fs::read_file_bytes(earlier), "stary BDOT500");
    EXPECT_NE(
        kal::fs::read_file_bytes(kept / "lista").find(".wynik-BDOT500.gml.kalviron-poprzedni"),
        std::string::npos);
}

// --- the change count ---------------------------------------------------------------------------

TEST_F(export_driver, the_change_count_by_status_and_register) {
    // By default a line, so that each entry below differs from a counted object in just the
    // property under test.
    const auto entity = [](const std::string& code, const std::string& status,
                           const std::string& type = "LINE") {
        auto ent = kal::host::sheet_items::make_entity();
        ent->entity_type = type;
        ent->gml_code = code;
        ent->gml_status = status;
        return ent;
    };
    // The first four are counted, one for each status. The text, the entity without a code and the
    // one with an unknown status are counted nowhere.
    EntityList entities = {entity("OTOG", "new"),         entity("OTOG", "modified"),
                           entity("OTOG", "from_gml"),    entity("EGDE", "deleted"),
                           entity("OTOG", "new", "TEXT"), entity("", "new"),
                           entity("OTOG", "odrzucony")};
    // Has an identity but no status, and so goes to "brak_statusu". It is not added to its
    // register, whose total stays at 3.
    auto missing = entity("OTOG", "");
    missing->gml_local_id = "abc";
    missing->gml_version_id = "2020-01-01T00:00:00";
    entities.push_back(missing);
    auto closed = entity("OTOG", "deleted");
    // Marked as deleted, but its life in the register has already ended, so it does not raise
    // "usuniete" above 1.
    closed->gml_koniec_obiekt = "2020-01-01T00:00:00";
    entities.push_back(closed);
    auto decoration = entity("OTOG", "new");
    decoration->is_decoration = true;
    entities.push_back(decoration);
    const auto counts = dp::podlicz_zmiany(entities);
    EXPECT_EQ(counts["nowe"].as_int(), 1);
    EXPECT_EQ(counts["zmodyfikowane"].as_int(), 1);
    EXPECT_EQ(counts["usuniete"].as_int(), 1);
    EXPECT_EQ(counts["zweryfikowane"].as_int(), 1);
    EXPECT_EQ(counts["brak_statusu"].as_int(), 1);
    EXPECT_EQ(counts["bazy"].keys(), (std::vector<std::string>{"BDOT500", "GESUT", "EGIB"}));
    // Three from "new", "modified" and "from_gml"; the single EGIB object is the deleted EGDE.
    EXPECT_EQ(counts["bazy"]["BDOT500"].as_int(), 3);
    EXPECT_EQ(counts["bazy"]["EGIB"].as_int(), 1);
    // An empty drawing still gives all the registers, with zeros, so a caller may read them
    // without asking first.
    const auto empty = dp::podlicz_zmiany({});
    EXPECT_EQ(empty["bazy"]["GESUT"].as_int(), 0);
}

TEST_F(export_driver, an_egib_file_is_checked_against_its_schema_and_an_edited_finding_ends_it) {
    auto entities = read("dane-EGiB.gml");
    EntityPtr building;
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGBU" && ent->gml_status == "from_gml") {
            building = ent;
            break;
        }
    }
    ASSERT_TRUE(building);
    // A code outside the register's list: the schema finds it (a number
    // that is no number never gets this far, the writer refuses it).
    Value attrs = building->gml_attributes;
    // The attribute map is copied, changed and assigned back. The status is set by hand as well,
    // since the new value alone does not mark the object as edited.
    attrs.set("rodzaj_budynku", Value("abc"));
    building->gml_attributes = attrs;
    building->gml_status = "modified";
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-EGiB.gml");
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                    out.string(), "wynik", options);
    // The error names the element and the reason; nothing is published.
    const auto errors = texts(result["bledy"]);
    ASSERT_EQ(errors.size(), 1u) << kal::py::py_str(result["bledy"]);
    // The count in the message is 1, so the rest of the sample adds no finding of its own to the
    // error.
    EXPECT_EQ(errors.front().rfind("EGIB: wynik niezgodny z XSD w 1 miejscach", 0), 0u);
    // The drawing's attribute "rodzaj_budynku" is written as the element rodzajWgKST, and the
    // message uses the name in the file.
    EXPECT_NE(errors.front().find("rodzajWgKST"), std::string::npos) << errors.front();
    EXPECT_TRUE(texts(result["pliki"]).empty());
    EXPECT_FALSE(std::filesystem::exists(out / "wynik-EGiB.gml"));
    // This run published nothing, so the driver must have cut the claim that the export went on
    // out of its warnings.
    for (const auto& warning : texts(result["ostrzezenia"])) {
        EXPECT_EQ(warning.find("Eksport nie zostal przerwany"), std::string::npos) << warning;
    }
}

TEST_F(export_driver,
       new_modified_and_deleted_objects_in_one_file_with_the_progress_of_one_register) {
    auto entities = read("dane-BDOT500.gml");
    const auto moved = move_first_of_type(entities, "OT_Ogrodzenia", 0.5);
    ASSERT_TRUE(moved);
    EntityPtr deleted;
    for (const auto& ent : entities) {
        // Of the same class as the moved object but not that object itself, so that the file holds
        // two different changes of one class.
        if (ent != moved && ent->gml_code == moved->gml_code && ent->gml_status == "from_gml") {
            deleted = ent;
            break;
        }
    }
    ASSERT_TRUE(deleted);
    deleted->gml_status = "deleted";
    // Gets no identifier, version or namespace; the export has to supply them.
    auto fresh = kal::host::sheet_items::make_entity();
    fresh->entity_type = "LWPOLYLINE";
    fresh->gml_code = moved->gml_code;
    fresh->gml_status = "new";
    fresh->points = moved->points;
    // Moved aside by 2 so that the new line does not lie on the one it was copied from.
    for (auto& point : fresh->points) {
        point.second += 2.0;
    }
    fresh->gml_attributes = moved->gml_attributes;
    entities.push_back(fresh);
    Progress progress;
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-BDOT500.gml");
    options.progress_callback = progress.callback();
    // The sample's objects carry two namespaces: the new object's is named.
    options.iip_namespaces = {{"BDOT500", "PL.PZGiK.5829.BDOT500"}};
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                    out.string(), "wynik", options);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    EXPECT_EQ(fresh->gml_przestrzen_nazw, ""); // the caller's entity stays as it was
    EXPECT_EQ(result["nowe"].as_int(), 1);
    EXPECT_EQ(result["zmodyfikowane"].as_int(), 1);
    EXPECT_EQ(result["usuniete"].as_int(), 1);
    const auto gate = kal::plugin::Registry::instance().require<kal::host::schema_gate::Module>(
        kal::host::schema_gate::MODULE_NAME);
    const auto checked = gate->validate_xsd_function()((out / "wynik-BDOT500.gml").string(),
                                                       "BDOT500", std::nullopt);
    EXPECT_TRUE(checked.valid) << kal::py::py_str(Value::list(checked.errors));
    const std::string text = kal::fs::read_file_bytes(out / "wynik-BDOT500.gml");
    EXPECT_NE(text.find(deleted->gml_local_id), std::string::npos);
    // The deleted object is written with the end of the object, which is more than the end of a
    // version that a modified one gets.
    EXPECT_NE(text.find("koniecObiekt"), std::string::npos);
    // The marks of one register: 25, 60, 90; then 92, 99 and 100.
    std::vector<std::pair<int, std::string>> marks;
    // Repeated reports with the same percent and stage but another detail are drawn together into
    // one mark.
    for (const auto& [percent, stage, detail] : progress.calls) {
        if (marks.empty() || marks.back() != std::make_pair(percent, stage)) {
            marks.emplace_back(percent, stage);
        }
    }
    const auto has = [&marks](int percent, const std::string& stage) {
        return std::find(marks.begin(), marks.end(), std::make_pair(percent, stage)) != marks.end();
    };
    EXPECT_TRUE(has(25, "Budowanie bazy BDOT500"));
    EXPECT_TRUE(has(60, "Zapisywanie bazy BDOT500"));
    // 90 percent appears under two stage names: the end of the writing and the register being
    // ready.
    EXPECT_TRUE(has(90, "Zapisywanie bazy BDOT500"));
    EXPECT_TRUE(has(90, "Baza BDOT500 gotowa"));
    EXPECT_TRUE(has(92, "Finalizacja plikow"));
    EXPECT_TRUE(has(99, "Finalizacja plikow"));
    EXPECT_EQ(marks.back(), std::make_pair(100, std::string("Eksport zakonczony")));
    EXPECT_EQ(std::get<2>(progress.calls.back()), "Zapisano 1 plikow GML.");
    // The raw calls are checked here, not the marks, so a step back within one stage would be
    // found too. Equal values are allowed.
    int previous = 0;
    for (const auto& [percent, stage, detail] : progress.calls) {
        EXPECT_GE(percent, previous) << stage << ": " << detail;
        previous = percent;
    }
}

TEST_F(export_driver, the_design_map_variant_and_the_area_mode) {
    // mdcp: the unchanged objects go out too, counted as verified.
    {
        const auto entities = read("dane-BDOT500.gml");
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file("dane-BDOT500.gml");
        const auto result = dp::eksportuj_gml_roznicowy(entities, "mdcp", {"BDOT500"}, out.string(),
                                                        "mapa", options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        // A lower bound in place of the exact number of objects in the sample. In the
        // "aktualizacja" variant the same unchanged drawing writes no file.
        EXPECT_GT(result["zweryfikowane"].as_int(), 100);
        const std::string text = kal::fs::read_file_bytes(out / "mapa-BDOT500.gml");
        // The prefix of the gml:id tells which variant wrote the file; the area mode below has
        // another one.
        EXPECT_NE(text.find("gml:id=\"BRENVOLA_MDCP_"), std::string::npos);
    }
    // "obszarowy" is the area mode: a moved parcel goes out without the versioned builder.
    {
        auto entities = read("dane-EGiB.gml");
        ASSERT_TRUE(move_first_of_type(entities, "EGB_DzialkaEwidencyjna", 0.5));
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file("dane-EGiB.gml");
        // The driver turns this name into "zurovide" before the stages run, so both spellings must
        // lead to the same kind of file.
        options.egib_mode = "obszarowy";
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                        out.string(), "obszar", options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_EQ(texts(result["pliki"]),
                  std::vector<std::string>{(out / "obszar-EGiB.gml").string()});
        const std::string text = kal::fs::read_file_bytes(out / "obszar-EGiB.gml");
        // In the versioned mode such a move alone is refused for want of a boundary point, as a
        // later test shows; in the area mode it goes through.
        EXPECT_NE(text.find("gml:id=\"BRENVOLA_ROZNICOWY_"), std::string::npos);
    }
}

TEST_F(export_driver,
       a_write_error_in_the_first_register_still_writes_the_second_and_publishes_nothing) {
    auto egib = read("dane-EGiB.gml");
    // In the area mode a building loses its parcel references, which the register refuses.
    ASSERT_TRUE(move_first_of_type(egib, "EGB_Budynek", 0.5));
    auto bdot = read("dane-BDOT500.gml");
    ASSERT_TRUE(move_first_of_type(bdot, "OT_Ogrodzenia", 0.5));
    EntityList both = egib;
    both.insert(both.end(), bdot.begin(), bdot.end());
    Progress progress;
    dp::DiffExportOptions options;
    options.egib_mode = "zurovide";
    options.progress_callback = progress.callback();
    // EGIB is built before BDOT500, so the register that fails is the first of the two.
    const auto result = dp::eksportuj_gml_roznicowy(both, "aktualizacja", {"EGIB", "BDOT500"},
                                                    out.string(), "wynik", options);
    ASSERT_EQ(result["bledy"].size(), 1u) << kal::py::py_str(result["bledy"]);
    EXPECT_EQ(result["bledy"][0].as_str().rfind(
                  "Blad zapisu " + (out / "wynik-EGiB.gml").string() + ": ", 0),
              0u);
    // The stage "Baza BDOT500 gotowa" shows that the second register was written after the first
    // had failed; the closing stage must never be reported.
    bool second_written = false;
    for (const auto& [percent, stage, detail] : progress.calls) {
        second_written = second_written || stage == "Baza BDOT500 gotowa";
        EXPECT_NE(stage, "Eksport zakonczony");
    }
    EXPECT_TRUE(second_written);
    // The BDOT500 file had been written in full as a pending one and must be gone too: a set is
    // published whole or not at all.
    EXPECT_TRUE(files_in_out().empty());
    EXPECT_TRUE(result["pliki"].empty());
    // Without this key a caller can tell a failed run from one that had nothing to do.
    EXPECT_FALSE(result.contains("no_changes"));
    EXPECT_TRUE(result.contains("wady_zrodla"));
}

// --- the derived steps of the per-register build ------------------------------------------

TEST_F(export_driver, a_moved_register_fence_goes_out_with_the_work_number_and_survey_date) {
    auto entities = read("dane-BDOT500.gml");
    const auto moved = move_first_of_type(entities, "OT_Ogrodzenia", 0.5);
    ASSERT_TRUE(moved);
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-BDOT500.gml");
    options.numer_operatu_pracy = "P.1004.2025.17";
    // Given as day, month and year; the file is expected to hold it as 2025-05-06.
    options.data_pomiaru_pracy = Value("06.05.2025");
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                    out.string(), "wynik", options);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    // One line for each object whose geometry changed: its code, the first eight characters of its
    // identifier, and the old and new origin.
    const auto lines = texts(result["pochodzenie_zmienionej_geometrii"]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].rfind(moved->gml_code + " " + moved->gml_local_id.substr(0, 8) + ": zrodlo ", 0),
        0u);
    EXPECT_NE(lines[0].find("-> P.1004.2025.17"), std::string::npos);
    const auto warnings = texts(result["ostrzezenia"]);
    // That warning must not appear when a work number and a survey date are given.
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) {
                                return w.rfind("BDOT500: zmieniona geometria", 0) == 0;
                            }),
              0);
    // My own reading of the written file: the new version of the fence.
    const auto doc = kal::xml::parse_file((out / "wynik-BDOT500.gml").string(),
                                          kal::host::guarded_markup::safe_xml_parser());
    bool found = false;
    for (const auto& node : doc.root().iter_descendants()) {
        // The gml:id is searched for the identifier without its version, so both the new and the
        // closed version of the fence come through here.
        if (node.local_name_view() != "OT_Ogrodzenia" ||
            node.get("{http://www.opengis.net/gml/3.2}id").value_or("").find(moved->gml_local_id) ==
                std::string::npos) {
            continue;
        }
        std::map<std::string, std::string> values;
        for (const auto& child : node.iter_descendants()) {
            // emplace keeps the first value met under a name, so a nested element of the same name
            // further on does not replace it.
            values.emplace(std::string(child.local_name_view()), child.text().value_or(""));
        }
        // An ended version is the old one, which keeps its former origin; only the version without
        // an end is compared.
        if (values.count("koniecWersjaObiekt") != 0) {
            continue;
        }
        found = true;
        EXPECT_EQ(values["zrodlo"], "O");
        EXPECT_EQ(values["numerOperatu"], "P.1004.2025.17");
        EXPECT_NE(values["informacjaDodatkowa"].find("Data pomiaru: 2025-05-06"), std::string::npos)
            << values["informacjaDodatkowa"];
    }
    EXPECT_TRUE(found);
}

TEST_F(export_driver, coordinate_decimals_that_are_no_integer_stop_the_run_with_a_message) {
    struct Case {
        const char* note;
        Value decimals;
        bool stops;
    };
    // Digits given as text are accepted, and an empty text counts as no value at all. Only a text
    // that is no number stops the run.
    const Case cases[] = {
        {"a text of digits", Value("4"), false},
        {"none", Value(), false},
        {"the empty text counts as none", Value(""), false},
        {"a word", Value("cztery"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        fs::remove_all(out);
        fs::create_directories(out);
        auto entities = read("dane-BDOT500.gml");
        ASSERT_TRUE(move_first_of_type(entities, "OT_Ogrodzenia", 0.5));
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file("dane-BDOT500.gml");
        options.coordinate_decimals = c.decimals;
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"BDOT500"},
                                                        out.string(), "wynik", options);
        if (c.stops) {
            // The rejected value is quoted in the message, so the user sees what was given.
            ASSERT_EQ(result["bledy"].size(), 1u);
            EXPECT_EQ(result["bledy"][0].as_str(),
                      "Liczba miejsc po przecinku wspolrzednych (coordinate_decimals) nie jest "
                      "liczba calkowita: "
                      "'cztery'.");
            EXPECT_TRUE(files_in_out().empty());
        } else {
            EXPECT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        }
    }
}

TEST_F(export_driver, two_active_elevation_points_of_one_identity_stop_the_utility_export) {
    auto entities = read("dane-GESUT.gml");
    // Gives the run something to export: the elevation points below keep their status, and without
    // a change the run would end before it compares them.
    ASSERT_TRUE(move_first_of_type(entities, "GES_PrzewodWodociagowy", 0.5));
    EntityPtr height;
    for (const auto& ent : entities) {
        if (ent->gml_code == "SURZ" && ent->gml_status == "from_gml") {
            height = ent;
            break;
        }
    }
    ASSERT_TRUE(height);
    // The clone keeps identifier, version and status. It is moved by 3 so that the two claim one
    // identity at different places.
    auto twin = height->clone();
    twin->points[0].first += 3.0;
    entities.push_back(twin);
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-GESUT.gml");
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"GESUT"},
                                                    out.string(), "wynik", options);
    ASSERT_EQ(result["bledy"].size(), 1u) << kal::py::py_str(result["bledy"]);
    // The message begins with a fixed code and then names the identity, so both parts are checked.
    EXPECT_EQ(result["bledy"][0].as_str().rfind("GES_RZEDNA_DUPLICATE_ACTIVE_IDENTITY: ", 0), 0u);
    EXPECT_NE(result["bledy"][0].as_str().find(height->gml_local_id), std::string::npos);
    EXPECT_TRUE(files_in_out().empty());
}

// --- previous versions need their source ------------------------------------------------------

TEST_F(export_driver,
       a_modified_or_deleted_object_without_its_source_stops_the_run_before_writing) {
    auto entities = read("dane-EGiB.gml");
    // Without the snapshots the previous versions can only be taken from the base file, which is
    // what the cases below vary.
    drop_snapshots(entities);
    const auto moved = move_first_of_type(entities, "EGB_Budynek", 0.5);
    ASSERT_TRUE(moved);
    EntityPtr deleted;
    // Searched for after the move above: the moved building is "modified" by now, so this finds
    // another one.
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGBU" && ent->gml_status == "from_gml") {
            deleted = ent;
            break;
        }
    }
    ASSERT_TRUE(deleted);
    deleted->gml_status = "deleted";
    auto fresh = kal::host::sheet_items::make_entity();
    fresh->entity_type = "LWPOLYLINE";
    fresh->gml_code = moved->gml_code;
    fresh->gml_status = "new";
    fresh->is_closed = true;
    fresh->points = moved->points;
    fresh->gml_attributes = moved->gml_attributes;
    entities.push_back(fresh);
    // The identifiers are worked out from the entities before the runs and checked against the
    // sample, so that a wrong helper could not make the expected message wrong unnoticed.
    const std::string moved_id = register_gml_id(*moved);
    const std::string deleted_id = register_gml_id(*deleted);
    // My own reading of the sample: both are gml:ids of its features.
    const std::string sample = kal::fs::read_file_bytes(sample_file("dane-EGiB.gml"));
    ASSERT_NE(sample.find("gml:id=\"" + moved_id + "\""), std::string::npos) << moved_id;
    ASSERT_NE(sample.find("gml:id=\"" + deleted_id + "\""), std::string::npos) << deleted_id;

    // Both paths lie beside the output folder and not in it, so files_in_out never lists them.
    // Half of the sample ends in the middle of the document and cannot be parsed as XML.
    const fs::path truncated = out.parent_path() / (out.filename().string() + "-obciety.gml");
    kal::fs::write_file_bytes(truncated, sample.substr(0, sample.size() / 2));
    const fs::path missing = out.parent_path() / (out.filename().string() + "-brak.gml");
    struct Case {
        const char* note;
        std::string base;
        std::string reason;
    };
    // The four ways in which a base file can fail to help: none is given, it is not there, it
    // cannot be read, or it is readable but holds other objects.
    const std::vector<Case> cases = {
        {"no base file", "", "Przyczyna: nie podano bazowego pliku GML."},
        {"a missing base file", missing.string(),
         "Przyczyna: Nie znaleziono bazowego GML: " + missing.string() + "."},
        {"a truncated base file", truncated.string(),
         "Przyczyna: Nie mozna odczytac bazowego GML (" + truncated.string() + "): "},
        {"the base file of another register", sample_file("dane-BDOT500.gml"),
         "Przyczyna: bazowy GML " + sample_file("dane-BDOT500.gml") +
             " nie zawiera obiektu tej klasy o tym identyfikatorze"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        fs::remove_all(out);
        fs::create_directories(out);
        // An earlier output stands in the target's place, so the checks can show that a stopped
        // run leaves it byte for byte.
        kal::fs::write_file_bytes(out / "wynik-EGiB.gml", "stary EGiB");
        Progress progress;
        dp::DiffExportOptions options;
        options.source_gml_path = c.base;
        options.progress_callback = progress.callback();
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                        out.string(), "wynik", options);
        ASSERT_EQ(result["bledy"].size(), 1u) << kal::py::py_str(result["bledy"]);
        const std::string error = result["bledy"][0].as_str();
        // The two objects, exactly, in drawing order; the new one needs no source.
        EXPECT_EQ(
            error.rfind(
                "Nie mozna zapisac poprzednich wersji obiektow zmienionych lub usunietych bez ich "
                "zapisu z bazowego GML: " +
                    moved_id + ", " + deleted_id + ". ",
                0),
            0u)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(files_in_out(), std::vector<std::string>{"wynik-EGiB.gml"});
        EXPECT_EQ(kal::fs::read_file_bytes(out / "wynik-EGiB.gml"), "stary EGiB");
        EXPECT_TRUE(result["pliki"].empty());
        // It stops in the preparation: no object was chosen.
        for (const auto& [percent, stage, detail] : progress.calls) {
            EXPECT_NE(stage, "Dobor obiektow") << detail;
        }
    }
    EXPECT_EQ(moved->gml_status, "modified"); // the caller's entities stay as they were
    // The caller's entities must not get a snapshot from the run either.
    EXPECT_FALSE(dpd::map_or_empty(moved->gml_original_attributes)
                     .contains(kal::host::register_features::SOURCE_FEATURE_XML_ATTR));
}

TEST_F(export_driver, only_objects_whose_previous_version_is_written_need_their_source) {
    // A new object, and a modified one of a register that is not exported,
    // go out (or stay out) without any base file.
    auto entities = read("dane-BDOT500.gml");
    auto gesut = read("dane-GESUT.gml");
    drop_snapshots(entities);
    drop_snapshots(gesut);
    // This change is in the drawing but its register is not chosen below, so its missing source
    // must not matter.
    ASSERT_TRUE(move_first_of_type(gesut, "GES_PrzewodWodociagowy", 0.5));
    EntityPtr model;
    for (const auto& ent : entities) {
        // Any object whose code starts with "OTO" and which has a line will do; it merely lends
        // its shape and attributes.
        if (ent->gml_code.rfind("OTO", 0) == 0 && ent->gml_status == "from_gml" &&
            ent->points.size() > 1) {
            model = ent;
            break;
        }
    }
    ASSERT_TRUE(model);
    auto fresh = kal::host::sheet_items::make_entity();
    fresh->entity_type = "LWPOLYLINE";
    fresh->gml_code = model->gml_code;
    fresh->gml_status = "new";
    fresh->points = model->points;
    for (auto& point : fresh->points) {
        point.second += 2.0;
    }
    fresh->gml_attributes = model->gml_attributes;
    // Set on the entity itself, where another test names the namespace through the options
    // instead.
    fresh->gml_przestrzen_nazw = "PL.PZGiK.5829.BDOT500";
    EntityList both = entities;
    both.insert(both.end(), gesut.begin(), gesut.end());
    dp::DiffExportOptions options;
    both.push_back(fresh);
    // No base file is given at all, and the run still succeeds, because a new object has no
    // previous version to write.
    const auto result = dp::eksportuj_gml_roznicowy(both, "aktualizacja", {"BDOT500"}, out.string(),
                                                    "wynik", options);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    EXPECT_EQ(result["nowe"].as_int(), 1);
    EXPECT_EQ(texts(result["pliki"]),
              std::vector<std::string>{(out / "wynik-BDOT500.gml").string()});
}

TEST_F(export_driver, a_parcel_vertex_without_its_boundary_point_ends_the_run_with_the_message) {
    auto entities = read("dane-EGiB.gml");
    // Only the parcel's own vertex is moved and the boundary points stay behind, so the new corner
    // has no point to refer to.
    const auto moved = move_first_of_type(entities, "EGB_DzialkaEwidencyjna", 0.5);
    ASSERT_TRUE(moved);
    kal::fs::write_file_bytes(out / "wynik-EGiB.gml", "stary EGiB");
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-EGiB.gml");
    Value result;
    // A drawing that cannot be exported is an expected failure: it must come back in "bledy" and
    // not as an exception.
    ASSERT_NO_THROW(result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                         out.string(), "wynik", options));
    ASSERT_EQ(result["bledy"].size(), 1u) << kal::py::py_str(result["bledy"]);
    const std::string error = result["bledy"][0].as_str();
    EXPECT_EQ(error.rfind("EGIB: brak punktu dla wierzcholka (", 0), 0u) << error;
    // The export says that it did not guess the relation; it does not pick some other point for
    // the vertex.
    EXPECT_NE(error.find("; relacja nie zostala odgadnieta."), std::string::npos) << error;
    EXPECT_TRUE(result["pliki"].empty());
    EXPECT_EQ(files_in_out(), std::vector<std::string>{"wynik-EGiB.gml"});
    EXPECT_EQ(kal::fs::read_file_bytes(out / "wynik-EGiB.gml"), "stary EGiB");
}

TEST_F(export_driver,
       a_ticked_parcel_given_back_its_register_version_counts_as_the_drawing_counts_it) {
    auto entities = read("dane-EGiB.gml");
    // The moved building makes sure that a file is written in both cases, so the parcel's presence
    // or absence can be read from it.
    ASSERT_TRUE(move_first_of_type(entities, "EGB_Budynek", 0.5));
    EntityPtr parcel;
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGDE" && ent->gml_status == "from_gml" && ent->points.size() > 2) {
            parcel = ent;
            break;
        }
    }
    ASSERT_TRUE(parcel);
    parcel->gml_status = "modified"; // marked, but data and shape as in the register
    // A parcel is named by its identifier and version, stripped of outer blanks and joined by a
    // bar, as in "abc|2020-01-01T00:00:00".
    const std::string key = kal::text::py_strip(parcel->gml_local_id) + "|" +
                            kal::text::py_strip(parcel->gml_version_id);
    // The drawing's own count goes by status and so includes both the building and the merely
    // marked parcel. The export of the ticked parcel must come to the same 2.
    const auto counts = dp::podlicz_zmiany(entities);
    ASSERT_EQ(counts["zmodyfikowane"].as_int(), 2);
    struct Case {
        const char* note;
        bool ticked;
        std::int64_t modified;
    };
    // With the parcel ticked the export counts 2 modified objects, building and parcel; unticked
    // it counts the building alone.
    for (const Case& c : {Case{"ticked: it goes out and counts", true, 2},
                          Case{"not ticked: it is left out", false, 1}}) {
        SCOPED_TRACE(c.note);
        fs::remove_all(out);
        fs::create_directories(out);
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file("dane-EGiB.gml");
        if (c.ticked) {
            options.force_egib_parcel_keys = Value::list({Value(key)});
        }
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                        out.string(), "wynik", options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_EQ(result["zmodyfikowane"].as_int(), c.modified);
        // A parcel that is the same as in the register could be taken for a verified one; it must
        // not be counted there.
        EXPECT_EQ(result["zweryfikowane"].as_int(), 0);
        // Either way the parcel keeps its register version: one feature of
        // it at most, under its register gml:id.
        const std::string text = kal::fs::read_file_bytes(out / "wynik-EGiB.gml");
        // Ends before the version, so it matches the parcel under any version, a new one included.
        const std::string any_version =
            "gml:id=\"" + parcel->gml_przestrzen_nazw + "_" + parcel->gml_local_id + "_";
        std::size_t versions = 0;
        // Counts the features of the parcel by stepping through the text; each search starts one
        // character past the last find, so none is counted twice.
        for (auto at = text.find(any_version); at != std::string::npos;
             at = text.find(any_version, at + 1)) {
            ++versions;
        }
        EXPECT_EQ(versions, c.ticked ? 1u : 0u);
        // The one feature must carry the register's own version, and an unticked parcel must not
        // appear under it.
        EXPECT_EQ(text.find("gml:id=\"" + register_gml_id(*parcel) + "\"") != std::string::npos,
                  c.ticked);
    }
}

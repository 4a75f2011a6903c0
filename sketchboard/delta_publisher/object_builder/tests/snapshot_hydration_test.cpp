// Source snapshots given back to register entities from the base GML: the
// selection, the two indexes with their repeat rules, the relations written
// into the snapshot and the live attributes, the presentations, the two
// failure messages, and the register samples.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/re.hpp"
#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Both keys come from the host's own constants, so the tests look under the same names in
// gml_original_attributes as the code that writes the snapshots.
constexpr const char* kFeatureKey = kal::host::register_features::SOURCE_FEATURE_XML_ATTR;
constexpr const char* kPresentationKey =
    kal::host::register_features::SOURCE_PRESENTATION_XMLS_ATTR;

// The root start tag is complete but left open: write() puts the members after it and adds the end
// tag. It declares the egb and ges prefixes that the fragments below rely on, so a fragment is not
// well-formed XML with namespaces without it.
const char* const kHeader =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" gml:id="C">
)";

/// An EGiB parcel element with its identity and extra children.
std::string parcel_feature(const std::string& gml_id, const std::string& local_id,
                           const std::string& extra = "") {
    // An empty gml_id leaves the attribute out altogether instead of writing an empty one. Such a
    // feature can be found only through its lokalnyId and wersjaId.
    std::string id_attr = gml_id.empty() ? std::string() : " gml:id=\"" + gml_id + "\"";
    // The wersjaId is the same for each parcel, so two parcels given the same local_id have the
    // same identity even when their gml:id values differ. The repeat tests depend on this.
    return "<egb:EGB_DzialkaEwidencyjna" + id_attr +
           "><egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>" + local_id +
           "</egb:lokalnyId><egb:wersjaId>2024-01-01T10:00:00</egb:wersjaId>"
           "</egb:EGB_IdentyfikatorIIP></egb:idIIP>" +
           extra + "</egb:EGB_DzialkaEwidencyjna>";
}

// The content goes in unchecked, so a test can also build a member that is empty, holds two
// features or has a comment next to its feature.
std::string member(const std::string& content) {
    return "<gml:featureMember>" + content + "</gml:featureMember>\n";
}

std::string parcel(const std::string& gml_id, const std::string& local_id,
                   const std::string& extra = "") {
    return member(parcel_feature(gml_id, local_id, extra));
}

// The href is written exactly as given, which lets tests pass "#id", "##id", a bare "id" or an
// empty string. The second relation to "#other" makes each presentation one with several targets,
// so matching has to look at more than a single obiektPrzedstawiany.
std::string presentation(const std::string& id, const std::string& href) {
    return "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"" + id +
           "\"><egb:obiektPrzedstawiany xlink:href=\"" + href +
           "\"/><egb:obiektPrzedstawiany "
           "xlink:href=\"#other\"/></egb:PrezentacjaGraficzna></gml:featureMember>\n";
}

// Gives each test its own directory and numbered GML files in it, so a test may write several
// files without one replacing another.
class snapshot_hydration : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        m_dir.emplace(kal::fs::make_temp_dir_beside(
            std::filesystem::path(::testing::TempDir()) / "x", "hydr"));
    }

    // With close set to false the collection's end tag is missing, which makes the file malformed
    // only at its very end, after the members have been read.
    std::string write(const std::string& body, bool close = true) {
        const std::string path =
            (m_dir->path() / ("f" + std::to_string(m_files++) + ".gml")).string();
        kal::fs::write_file_bytes(path,
                                  kHeader + body + (close ? "</gml:FeatureCollection>\n" : ""));
        return path;
    }

    // Optional because the directory is made in SetUp, after the base fixture has been set up, and
    // not when the fixture object is constructed.
    std::optional<kal::fs::TempDir> m_dir;
    int m_files = 0;
};

// A missing key and a value that is not a string both give "", so an empty result means that no
// usable snapshot text is stored. Tests that must tell the two apart look at the map itself.
std::string snapshot_text(const EntityPtr& ent) {
    const Value* text = ent->gml_original_attributes.find(kFeatureKey);
    return text != nullptr && text->is_str() ? text->as_str() : std::string();
}

/// The gml:id of the stored snapshot, parsed on its own.
std::string snapshot_id(const EntityPtr& ent) {
    // Parsing the stored text alone also proves that the snapshot declares the namespaces it uses;
    // in the file those declarations stand on the collection root.
    const auto doc =
        kal::xml::parse(snapshot_text(ent), kal::host::guarded_markup::safe_xml_parser());
    return doc.root().get("{http://www.opengis.net/gml/3.2}id").value_or("");
}

} // namespace

// Each of the five entities fails one condition of the selection: status "new", empty status,
// decoration, no code, and a snapshot key already present. In the last one the value is null, so
// the presence of the key is what counts, not its content.
TEST_F(snapshot_hydration, nothing_to_hydrate_or_no_path_touches_no_file) {
    auto fresh = egib("EGDE", "a", "new");
    auto empty_status = egib("EGDE", "a", "");
    auto decoration = egib("EGDE", "a");
    decoration->is_decoration = true;
    auto no_code = egib("", "a");
    auto done = egib("EGDE", "a", "from_gml", {}, Value::map({{kFeatureKey, Value()}}));
    const auto none = dpd::hydrate_source_snapshots_from_gml(
        {fresh, empty_status, decoration, no_code, done}, "/no/such/file.gml");
    // The path does not exist, yet no message comes back. With even one entity selected, the
    // result would be the "Nie znaleziono" message checked in the next test.
    EXPECT_EQ(none.restored, 0);
    EXPECT_EQ(none.message, "");
    // This entity would qualify, so it is the empty path alone that ends the call quietly instead
    // of reporting a file not found.
    const auto no_path = dpd::hydrate_source_snapshots_from_gml({egib("EGDE", "a")}, "");
    EXPECT_EQ(no_path.restored, 0);
    EXPECT_EQ(no_path.message, "");
}

TEST_F(snapshot_hydration,
       a_missing_file_or_a_folder_is_not_found_and_a_broken_file_is_unreadable) {
    const std::string folder = m_dir->path().string();
    // The folder exists but is not a regular file, and it must give the same message as a path
    // that is not there.
    for (const std::string& path : {folder + "/missing.gml", folder}) {
        const auto result = dpd::hydrate_source_snapshots_from_gml({egib("EGDE", "a")}, path);
        EXPECT_EQ(result.restored, 0);
        EXPECT_EQ(result.message, "Nie znaleziono bazowego GML: " + path);
    }
    // The fault stands after the wanted feature: the entity is still untouched.
    const std::string broken = write(parcel(gml_id_of("a"), "a") + "<gml:featureMember>", false);
    auto ent = egib("EGDE", "a");
    // The whole map is kept, so that the comparison after the call would also reveal a relation or
    // formal id written before the parse error was met.
    const Value before = ent->gml_original_attributes;
    const auto result = dpd::hydrate_source_snapshots_from_gml({ent}, broken);
    EXPECT_EQ(result.restored, 0);
    // rfind with position 0 matches only at the start, so this is a prefix check. The reason after
    // the prefix is not fixed here; the size check below only demands that there is one.
    EXPECT_EQ(result.message.rfind("Nie mozna odczytac bazowego GML (" + broken + "): ", 0), 0u)
        << result.message;
    EXPECT_GT(result.message.size(), ("Nie mozna odczytac bazowego GML (" + broken + "): ").size());
    EXPECT_EQ(ent->gml_original_attributes, before);
}

TEST_F(snapshot_hydration, an_external_entity_is_never_loaded) {
    std::filesystem::path path = m_dir->path() / "dtd.gml";
    kal::fs::write_file_bytes(
        path, "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
              "<r><featureMember>&e;</featureMember></r>");
    auto ent = egib("EGDE", "a");
    // The message is deliberately not checked: the test holds whether the file is refused as a
    // whole or read with the entity left unresolved.
    const auto result = dpd::hydrate_source_snapshots_from_gml({ent}, path.string());
    // The external entity is never loaded: the member holds no feature.
    EXPECT_EQ(result.restored, 0);
    EXPECT_EQ(snapshot_text(ent), "");
}

TEST_F(snapshot_hydration,
       parcel_relations_go_to_the_snapshot_and_only_missing_ones_to_the_live_attributes) {
    // Each relation has its own rule. JRG2 takes the first href that is not empty, trimmed: "" is
    // skipped and " #jrg-1 " gives "#jrg-1". adresDzialki collects a list, trims it and passes
    // over the element without an href. operatTechniczny2 also collects a list but keeps the
    // blanks, so " #op-1 " stays as it is.
    const std::string extra =
        R"(<egb:JRG2 xlink:href=""/><egb:JRG2 xlink:href=" #jrg-1 "/><egb:JRG2 xlink:href="#jrg-2"/>)"
        R"(<egb:adresDzialki xlink:href=" #adr-1"/><egb:adresDzialki/><egb:adresDzialki xlink:href="#adr-2"/>)"
        R"(<egb:lokalizacjaDzialki xlink:href="#lok"/>)"
        R"(<egb:operatTechniczny2 xlink:href=" #op-1 "/><egb:operatTechniczny2 xlink:href="#op-2"/>)";
    // Leading # signs do not matter for the match: p1 names its target with "##" and p2 with "#",
    // and both attach.
    const std::string path =
        write(presentation("p1", "##" + gml_id_of("a")) + parcel(gml_id_of("a"), "a", extra) +
              presentation("p2", "#" + gml_id_of("a")) + presentation("p3", ""));
    // A "modified" entity is hydrated as well. Its own jrg2_ref differs from the file's, which
    // shows below that the snapshot takes the file's value while the live map keeps the user's.
    auto ent = egib("EGDE", "a", "modified", {},
                    Value::map({{"jrg2_ref", Value("#mine")}, {"pole", Value("1")}}));
    const auto result = dpd::hydrate_source_snapshots_from_gml({ent}, path);
    ASSERT_EQ(result.restored, 1) << result.message;
    const Value& snap = ent->gml_original_attributes;
    // Hydration merges into the map: a key that the feature does not supply survives.
    EXPECT_EQ(snap["pole"], Value("1"));
    EXPECT_EQ(snap["_formal_gml_id"], Value(gml_id_of("a")));
    EXPECT_EQ(snap["jrg2_ref"], Value("#jrg-1"));
    EXPECT_EQ(snap["adres_dzialki_refs"], Value::list({Value("#adr-1"), Value("#adr-2")}));
    EXPECT_EQ(snap["lokalizacja_dzialki_ref"], Value("#lok"));
    EXPECT_EQ(snap["operat_techniczny2_refs"], Value::list({Value(" #op-1 "), Value("#op-2")}));
    EXPECT_FALSE(snap.contains("idBranzowy"));
    EXPECT_EQ(snapshot_id(ent), gml_id_of("a"));
    // p1 stands before its feature and still attaches; p3 has no target.
    const Value& presentations = snap[kPresentationKey];
    ASSERT_EQ(presentations.size(), 2u);
    EXPECT_NE(presentations.at(0).as_str().find("gml:id=\"p1\""), std::string::npos);
    EXPECT_NE(presentations.at(1).as_str().find("gml:id=\"p2\""), std::string::npos);
    // The live map keeps its own jrg2_ref and gains the others.
    EXPECT_EQ(ent->gml_attributes["jrg2_ref"], Value("#mine"));
    EXPECT_EQ(ent->gml_attributes["lokalizacja_dzialki_ref"], Value("#lok"));
    EXPECT_FALSE(ent->gml_attributes.contains("_formal_gml_id"));
    EXPECT_FALSE(ent->gml_attributes.contains(kFeatureKey));

    // Once hydrated, never again.
    const auto again = dpd::hydrate_source_snapshots_from_gml({ent}, path);
    // The snapshot key is now present, so the entity is no longer selected; the second call
    // restores nothing and reports no error.
    EXPECT_EQ(again.restored, 0);
    EXPECT_EQ(again.message, "");
}

TEST_F(snapshot_hydration, identity_repeats_id_repeats_and_malformed_members) {
    const std::string body =
        // b twice by identity (different ids): reachable only through each gml:id.
        parcel("B1", "b") + parcel("B2", "b") +
        // c: reached by identity alone (no gml:id): no presentations, no formal id.
        presentation("pc", "c") + parcel("", "c") +
        // d twice under one gml:id: the later wins.
        parcel(gml_id_of("d"), "d", "<egb:JRG2 xlink:href=\"#first\"/>") +
        parcel(gml_id_of("d"), "d", "<egb:JRG2 xlink:href=\"#second\"/>") +
        // e: a member with a comment beside its feature, f: two features, g: in featureMembers.
        member("<!-- x -->" + parcel_feature(gml_id_of("e"), "e")) +
        member(parcel_feature(gml_id_of("f"), "f") + parcel_feature("F2", "f")) +
        "<gml:featureMembers>" + parcel_feature(gml_id_of("g"), "g") + "</gml:featureMembers>\n" +
        member("");
    const std::string path = write(body);
    auto b_by_id = egib("EGDE", "b");
    b_by_id->gml_przestrzen_nazw =
        "X"; // composed "X_b_..." is absent: identity only, which is ambiguous
    // The composed id of c is not in the file, because its feature has no gml:id. The identity is
    // unique there, so it is enough to find the feature.
    auto c = egib("EGDE", "c");
    auto d = egib("EGDE", "d");
    auto e = egib("EGDE", "e");
    auto f = egib("EGDE", "f");
    auto g = egib("EGDE", "g");
    auto building = egib("EGBU", "c"); // class differs from the element: not hydrated
    const auto result =
        dpd::hydrate_source_snapshots_from_gml({b_by_id, c, d, e, f, g, building}, path);
    EXPECT_EQ(result.message, "");
    // Only c and d count. The identity of b is ambiguous, the members of e and f hold more than a
    // lone feature, g stands in featureMembers instead of featureMember, and the EGBU entity does
    // not match a parcel element.
    EXPECT_EQ(result.restored, 2);
    EXPECT_EQ(snapshot_text(b_by_id), "");
    EXPECT_NE(snapshot_text(c), "");
    EXPECT_FALSE(c->gml_original_attributes.contains("_formal_gml_id"));
    // The presentation "pc" points at "c", which is a lokalnyId. Presentations are tied to a
    // feature by gml:id, and this feature has none.
    EXPECT_FALSE(c->gml_original_attributes.contains(kPresentationKey));
    EXPECT_EQ(d->gml_original_attributes["jrg2_ref"], Value("#second"));
    EXPECT_EQ(snapshot_text(e), "");
    EXPECT_EQ(snapshot_text(f), "");
    EXPECT_EQ(snapshot_text(g), "");
    EXPECT_EQ(snapshot_text(building), "");
}

TEST_F(snapshot_hydration, a_presentation_before_a_feature_reached_by_identity_attaches) {
    // The entity's composed id is not the file's, so the first presentation is
    // met before anything names its target; the second pass reads it.
    const std::string path = write(presentation("early", "#FILE-ID") + parcel("FILE-ID", "q") +
                                   presentation("late", "FILE-ID"));
    auto ent = egib("EGDE", "q");
    ent->gml_przestrzen_nazw = "OTHER.NS";
    const auto result = dpd::hydrate_source_snapshots_from_gml({ent}, path);
    ASSERT_EQ(result.restored, 1) << result.message;
    EXPECT_EQ(ent->gml_original_attributes["_formal_gml_id"], Value("FILE-ID"));
    const Value& presentations = ent->gml_original_attributes[kPresentationKey];
    ASSERT_EQ(presentations.size(), 2u);
    EXPECT_NE(presentations.at(0).as_str().find("gml:id=\"early\""), std::string::npos);
    EXPECT_NE(presentations.at(1).as_str().find("gml:id=\"late\""), std::string::npos);
}

TEST_F(snapshot_hydration,
       a_utility_feature_takes_its_trimmed_industry_id_and_an_elevation_point_is_a_surz) {
    const std::string rzedna =
        "<gml:featureMember><ges:GES_Rzedna gml:id=\"" + gml_id_of("r") +
        "\"><ges:lokalnyId>r</ges:lokalnyId><ges:idBranzowy> IB-7 </ges:idBranzowy>"
        "</ges:GES_Rzedna></gml:featureMember>\n";
    // Without a lokalnyId this feature can be reached only by its gml:id. Its empty idBranzowy
    // must leave the key out of the snapshot instead of storing "".
    const std::string bare = "<gml:featureMember><ges:GES_Rzedna gml:id=\"" + gml_id_of("s") +
                             "\"><ges:idBranzowy/></ges:GES_Rzedna></gml:featureMember>\n";
    const std::string path = write(rzedna + bare);
    // The two entities carry different codes, GES_Rzedna and SURZ, and both must match a
    // GES_Rzedna element.
    auto r = egib("GES_Rzedna", "r");
    auto s = egib("SURZ", "s");
    const auto result = dpd::hydrate_source_snapshots_from_gml({r, s}, path);
    EXPECT_EQ(result.restored, 2) << result.message;
    EXPECT_EQ(r->gml_original_attributes["idBranzowy"], Value("IB-7"));
    EXPECT_FALSE(s->gml_original_attributes.contains("idBranzowy"));
    // Unlike the parcel relations, the industry id goes to the snapshot only and is not copied to
    // the live attributes.
    EXPECT_FALSE(r->gml_attributes.contains("idBranzowy"));
}

TEST_F(snapshot_hydration, first_descendant_text_takes_the_element_itself_first) {
    const auto doc = kal::xml::parse(
        "<a:x xmlns:a=\"u\"><a:y> one <z/>two</a:y><y>three</y><!-- y --><w/></a:x>",
        kal::host::guarded_markup::safe_xml_parser());
    // The first match in document order wins, whatever its namespace, and only its text before the
    // first child is taken: " one <z/>two" gives "one", without "two" and without the later
    // "three".
    EXPECT_EQ(dpd::first_descendant_text_by_local_name(doc.root(), "y"), "one");
    // The root itself is the first candidate. It has no text before its first child, so the result
    // is "" and not the text of a descendant. A missing element, as in the last check, gives ""
    // too.
    EXPECT_EQ(dpd::first_descendant_text_by_local_name(doc.root(), "x"), "");
    EXPECT_EQ(dpd::first_descendant_text_by_local_name(doc.root(), "w"), "");
    EXPECT_EQ(dpd::first_descendant_text_by_local_name(doc.root(), "q"), "");
}

namespace {

/// The gml:id of every feature (presentations left out) in a register file, read from its text.
std::map<std::string, std::string> sample_feature_classes(const std::string& path) {
    const std::string all = kal::fs::read_file_bytes(path);
    // The expected classes are taken with a pattern over the raw text, independently of the XML
    // reading under test. It sees only features whose gml:id is the first attribute after the
    // element name. A repeated id keeps the last class.
    const kal::re::Regex feature(
        R"re(<gml:featureMember>\s*<[a-z]+:([A-Za-z_]+)\s+gml:id="([^"]+)")re");
    std::map<std::string, std::string> ids;
    for (const auto& match : feature.finditer(all)) {
        if (*match.group(1) != "PrezentacjaGraficzna") {
            ids[*match.group(2)] = *match.group(1);
        }
    }
    return ids;
}

} // namespace

TEST_F(snapshot_hydration, entities_of_the_register_samples_get_their_own_features) {
    kal::host::graphic_annotations::register_standin();
    for (const std::string name : {"dane-EGiB.gml", "dane-GESUT.gml"}) {
        const std::string path = std::string(KAL_SAMPLES_DIR) + "/" + name;
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        const EntityList entities = dp::entities_from_register_objects(importer.import_file(path));
        ASSERT_FALSE(entities.empty());
        const auto classes = sample_feature_classes(path);
        // The import's own snapshots are taken away and kept to compare with.
        std::map<const Entity*, std::string> imported;
        for (const auto& ent : entities) {
            imported[ent.get()] = snapshot_text(ent);
            // Both keys have to go before the call: an entity that still has the feature key is
            // not selected, and nothing would be restored.
            ent->gml_original_attributes.erase(kFeatureKey);
            ent->gml_original_attributes.erase(kPresentationKey);
        }
        const auto result = dpd::hydrate_source_snapshots_from_gml(entities, path);
        EXPECT_EQ(result.message, "");
        std::int64_t with_feature = 0;
        for (const auto& ent : entities) {
            const std::string id = dpd::compose_feature_gml_id(
                ent->gml_przestrzen_nazw, ent->gml_local_id, ent->gml_version_id);
            const auto it = classes.find(id);
            // An entity without a snapshot is passed over, not failed. The count after the loop
            // makes sure that this does not empty the test.
            if (snapshot_text(ent).empty()) {
                continue;
            }
            ++with_feature;
            // A fatal assertion, because it->second is read below and must not be reached with the
            // end iterator.
            ASSERT_NE(it, classes.end()) << name << " " << id;
            EXPECT_EQ(snapshot_id(ent), id);
            const auto doc =
                kal::xml::parse(snapshot_text(ent), kal::host::guarded_markup::safe_xml_parser());
            EXPECT_EQ(doc.root().local_name(), it->second);
            if (!imported[ent.get()].empty()) {
                const auto own = kal::xml::parse(imported[ent.get()],
                                                 kal::host::guarded_markup::safe_xml_parser());
                // Canonical form is compared, not text, so attribute order and unused namespace
                // declarations cannot cause a difference, while changed content still does.
                EXPECT_EQ(kal::xml::c14n_exclusive(doc.root()),
                          kal::xml::c14n_exclusive(own.root()))
                    << id;
            }
        }
        // The reported number must equal the number of entities that really hold a snapshot,
        // counted independently in the loop.
        EXPECT_EQ(result.restored, with_feature);
        // Guards against a run where almost nothing matched. The division drops the remainder:
        // with 5 classes the limit is 2, so at least 3 entities need a snapshot.
        EXPECT_GT(with_feature, static_cast<std::int64_t>(classes.size() / 2)) << name;
    }
}

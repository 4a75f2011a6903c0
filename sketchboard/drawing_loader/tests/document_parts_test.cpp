// Reading in stretches on several threads must give exactly what one
// reading of the whole text gives: the same records in the same order with
// the same fields and attributes, the same messages, console lines,
// snapshots, orphans and unmodelled features.  And only a caller that asks
// for threads gets any: by default the reading stays on its thread.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/sys/threads.hpp"
#include "common/value/json.hpp"
#include "common/xml/xml.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/document_parts.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader {
namespace {

namespace rf = host::register_features;
using detail::DocumentParts;

/// Everything an import on `threads` threads leaves, as one text.
std::string import_outcome(const std::string& path, std::size_t threads) {
    console::ConsoleCapture capture;
    RORIZUImporter reader;
    reader.worker_threads = threads;
    const ObjectList records = reader.import_file(path);
    ValueList items;
    const auto dump_records = [&items](const ObjectList& list) {
        for (const auto& obj : list) {
            ValueList coords;
            for (const auto& [a, b] : obj->coordinates) {
                coords.push_back(Value::list({Value(a), Value(b)}));
            }
            items.push_back(Value::list(
                {Value(obj->class_name()), Value(obj->object_type), Value(obj->gml_id),
                 Value(obj->lokalny_id), Value(obj->wersja_id), Value(obj->change_type),
                 Value::list(std::move(coords)), Value(obj->fields()), obj->attributes}));
        }
    };
    dump_records(records);
    dump_records(reader.presentation_objects.value_or(ObjectList()));
    for (const auto& error : reader.errors) {
        items.emplace_back(error);
    }
    for (const auto& orphan : reader.orphan_presentations) {
        items.push_back(
            Value::list({Value(std::string(rf::value(orphan.register_))), Value(orphan.xml)}));
    }
    for (const auto& feature : reader.unmodeled_source_features) {
        items.push_back(
            Value::list({Value(feature.object_type), Value(feature.gml_id), Value(feature.xml),
                         Value(feature.ended),
                         Value(static_cast<std::int64_t>(feature.presentations.size()))}));
    }
    items.emplace_back(static_cast<std::int64_t>(reader.epsg_code));
    items.emplace_back(reader.source_program + " " + reader.source_version);
    std::string console_text = capture.text();
    // The closing line names the file; it is the same for both readings.
    items.emplace_back(console_text);
    json::DumpOptions options;
    options.ensure_ascii = false;
    return json::dumps(Value::list(std::move(items)), options);
}

class document_parts : public testing::StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        load();
    }
};

// Rows that must come out class by class across stretches, an attached
// object whose building stands in a later part, a presentation before its
// owner, a feature that fails, a console line of a reader, an EPSG code in
// a later part, and an unmodelled feature.
constexpr const char* kMixedBody = R"(
<gml:featureMember><egb:EGB_Budynek gml:id="B2"><egb:startObiekt>2020-01-01T00:00:00</egb:startObiekt>
<egb:geometria><gml:Polygon gml:id="P1"><gml:exterior><gml:LinearRing>
<gml:posList>10 10 10 20 20 20 20 10 10 10</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
</egb:EGB_Budynek></gml:featureMember>
<gml:featureMember><ges:PrezentacjaGraficzna gml:id="PG1"><ges:obiektPrzedstawiany xlink:href="#W1"/>
<ges:kodObiektu>SUW</ges:kodObiektu></ges:PrezentacjaGraficzna></gml:featureMember>
<gml:featureMember><egb:EGB_ObiektTrwaleZwiazanyZBudynkiem gml:id="O1">
<egb:geometria><gml:Point gml:id="P2" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>30 30</gml:pos></gml:Point></egb:geometria>
<egb:rodzajObiektuZwiazanegoZBudynkiem>t</egb:rodzajObiektuZwiazanegoZBudynkiem>
</egb:EGB_ObiektTrwaleZwiazanyZBudynkiem></gml:featureMember>
<gml:featureMember><egb:EGB_Budynek gml:id="B1">
<egb:geometria><gml:Polygon gml:id="P3"><gml:exterior><gml:LinearRing>
<gml:posList>29 29 29 31 31 31 31 29 29 29</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
</egb:EGB_Budynek></gml:featureMember>
<gml:featureMember><ot:OT_ZagospodarowanieTerenu gml:id="Z1"><ot:rodzaj>l</ot:rodzaj>
<ot:geometria><gml:Point gml:id="P4"><gml:pos>5 5</gml:pos></gml:Point></ot:geometria>
</ot:OT_ZagospodarowanieTerenu></gml:featureMember>
<gml:featureMember><ges:GES_UrzadzeniaSiecWodociagowa gml:id="W1">
<ges:geometria><gml:Point gml:id="P5"><gml:pos>7 7</gml:pos></gml:Point></ges:geometria>
</ges:GES_UrzadzeniaSiecWodociagowa></gml:featureMember>
<gml:featureMember><ges:GES_PrzewodWodociagowy gml:id="R1"><ges:srednica>Infinity</ges:srednica>
</ges:GES_PrzewodWodociagowy></gml:featureMember>
<gml:featureMember><egb:EGB_Dokument gml:id="D1"><egb:tytul>x</egb:tytul></egb:EGB_Dokument></gml:featureMember>
<gml:featureMembers><egb:EGB_Dokument gml:id="D2"><egb:tytul>y</egb:tytul></egb:EGB_Dokument></gml:featureMembers>
)";

TEST_F(document_parts, stretches_read_side_by_side_give_what_one_reading_gives) {
    std::vector<std::string> paths;
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        paths.push_back(std::string(KAL_SAMPLES_DIR) + "/" + sample);
    }
    paths.push_back(testing::write_temp_file("mixed.gml", testing::collection(kMixedBody)));
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const std::string whole = import_outcome(path, 1);
        std::string stretched;
        std::string one_thread;
        {
            const testing::EveryPartAStretch every_part;
            stretched = import_outcome(path, 4);
            one_thread = import_outcome(path, 1);
        }
        EXPECT_EQ(stretched, whole);
        EXPECT_EQ(one_thread, whole);
        EXPECT_NE(whole.find("_source_feature_xml"), std::string::npos);
    }
}

// Presentations of one owner in several parts and namespaces, one that
// fails half-way (a label point that is no number), one before its owner,
// one whose reference names no record and one for a device.
constexpr const char* kPresentationsBody = R"(
<gml:featureMember><egb:PrezentacjaGraficzna gml:id="PG1"><egb:obiektPrzedstawiany xlink:href="#B1"/>
<egb:kodObiektu>EGBU</egb:kodObiektu><egb:katObrotu>12.5</egb:katObrotu>
<egb:etykieta><egb:Etykieta><egb:tekst>A</egb:tekst><egb:geometria><gml:Point gml:id="L1"><gml:pos>11 12</gml:pos></gml:Point></egb:geometria>
<egb:katObrotu>30</egb:katObrotu><egb:justyfikacja>5</egb:justyfikacja></egb:Etykieta></egb:etykieta>
</egb:PrezentacjaGraficzna></gml:featureMember>
<gml:featureMember><ges:PrezentacjaGraficzna gml:id="PG2"><ges:obiektPrzedstawiany xlink:href="#B1"/>
<ges:kodObiektu>X</ges:kodObiektu></ges:PrezentacjaGraficzna></gml:featureMember>
<gml:featureMember><egb:EGB_Budynek gml:id="B1">
<egb:geometria><gml:Polygon gml:id="P1"><gml:exterior><gml:LinearRing>
<gml:posList>10 10 10 20 20 20 20 10 10 10</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
</egb:EGB_Budynek></gml:featureMember>
<gml:featureMember><egb:PrezentacjaGraficzna gml:id="PG3"><egb:obiektPrzedstawiany xlink:href="#B1"/>
<egb:etykieta><egb:Etykieta><egb:parametrPrzeskalowania>2</egb:parametrPrzeskalowania>
<egb:geometria><gml:Point gml:id="L3"><gml:pos>abc</gml:pos></gml:Point></egb:geometria></egb:Etykieta></egb:etykieta>
</egb:PrezentacjaGraficzna></gml:featureMember>
<gml:featureMember><egb:PrezentacjaGraficzna gml:id="PG4"><egb:obiektPrzedstawiany xlink:href="##B1"/>
<egb:kodObiektu>Y</egb:kodObiektu></egb:PrezentacjaGraficzna></gml:featureMember>
<gml:featureMember><ges:GES_UrzadzeniaSiecWodociagowa gml:id="W1">
<ges:geometria><gml:Point gml:id="P5"><gml:pos>7 7</gml:pos></gml:Point></ges:geometria>
</ges:GES_UrzadzeniaSiecWodociagowa></gml:featureMember>
<gml:featureMember><ges:PrezentacjaGraficzna gml:id="PG5"><ges:obiektPrzedstawiany xlink:href="#W1"/>
<ges:kodObiektu>SUW</ges:kodObiektu><ges:etykieta><ges:Etykieta><ges:tekst>W</ges:tekst>
<ges:geometria><gml:Point gml:id="L5"><gml:pos>8 8</gml:pos></gml:Point></ges:geometria></ges:Etykieta></ges:etykieta>
</ges:PrezentacjaGraficzna></gml:featureMember>
<gml:featureMember><egb:PrezentacjaGraficzna gml:id="PG6"><egb:obiektPrzedstawiany xlink:href="#B1"/>
<egb:etykieta><egb:Etykieta><egb:pozycjaReferencyjna>3</egb:pozycjaReferencyjna>
<egb:geometria><gml:Point gml:id="L6"><gml:pos>13 14</gml:pos></gml:Point></egb:geometria></egb:Etykieta></egb:etykieta>
</egb:PrezentacjaGraficzna></gml:featureMember>
)";

/// Sets the presentations' trees for the scope: one part per tree, none
/// kept in the streamed tree.
class EveryPartATree {
public:
    EveryPartATree()
        : m_bytes(DocumentParts::presentation_batch_bytes()),
          m_kept(DocumentParts::kept_presentation_bytes()) {
        DocumentParts::presentation_batch_bytes() = 1;
        DocumentParts::kept_presentation_bytes() = 0;
    }
    ~EveryPartATree() {
        DocumentParts::presentation_batch_bytes() = m_bytes;
        DocumentParts::kept_presentation_bytes() = m_kept;
    }
    EveryPartATree(const EveryPartATree&) = delete;
    EveryPartATree& operator=(const EveryPartATree&) = delete;
    EveryPartATree(EveryPartATree&&) = delete;
    EveryPartATree& operator=(EveryPartATree&&) = delete;

private:
    std::size_t m_bytes;
    std::size_t m_kept;
};

TEST_F(document_parts, presentations_read_tree_by_tree_give_what_one_tree_gives) {
    std::vector<std::string> paths;
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        paths.push_back(std::string(KAL_SAMPLES_DIR) + "/" + sample);
    }
    paths.push_back(
        testing::write_temp_file("presentations.gml", testing::collection(kPresentationsBody)));
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const std::string whole = import_outcome(path, 1);
        std::string by_tree;
        {
            const EveryPartATree every_part;
            by_tree = import_outcome(path, 1);
        }
        EXPECT_EQ(by_tree, whole);
    }
    // The fixture's presentations did reach their owners.
    const EveryPartATree every_part;
    console::ConsoleCapture capture;
    RORIZUImporter reader;
    const ObjectList records = reader.import_file(paths.back());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->get_field("gml_pg_code"), Value("X"));
    EXPECT_EQ(records[0]->get_field("label_text"), Value("A"));
    EXPECT_EQ(records[0]->attributes.find("label_reference_code") != nullptr, true);
    EXPECT_EQ(records[1]->get_field("gml_pg_code"), Value("SUW"));
    EXPECT_NE(capture.text().find("PrezentacjaGraficzna: znaleziono 4, powiazano 2"),
              std::string::npos)
        << capture.text();
}

// The text packed block by block as the reading passes it (blocks of one
// page, so that the samples take many), then wholly once read, gives what
// the text as it stands gives: on one thread with the presentations kept or
// read tree by tree from the packed text, in stretches on several threads,
// and for a file whose root is a record, read again whole.
TEST_F(document_parts, a_text_packed_as_it_is_read_gives_what_the_text_as_it_stands_gives) {
    std::vector<std::string> paths;
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        paths.push_back(std::string(KAL_SAMPLES_DIR) + "/" + sample);
    }
    paths.push_back(testing::write_temp_file("mixed.gml", testing::collection(kMixedBody)));
    paths.push_back(
        testing::write_temp_file("presentations.gml", testing::collection(kPresentationsBody)));
    paths.push_back(testing::write_temp_file(
        "point.gml",
        "<os:OS_PunktOsnowyPoziomej " + std::string(testing::kDeclarations) +
            R"( gml:id="ROOT"><os:nrPkt>7</os:nrPkt><!--)" + std::string(3 * 4096, 'x') +
            R"(--><os:geometria><gml:Point><gml:pos>5723943.775 8431146.171</gml:pos></gml:Point>)"
            R"(</os:geometria></os:OS_PunktOsnowyPoziomej>)"));
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const std::string whole = import_outcome(path, 1);
        const testing::EveryTextPacked packed;
        EXPECT_EQ(import_outcome(path, 1), whole);
        {
            const EveryPartATree every_part;
            EXPECT_EQ(import_outcome(path, 1), whole);
        }
        const testing::EveryPartAStretch every_stretch;
        EXPECT_EQ(import_outcome(path, 4), whole);
    }
    EXPECT_NE(import_outcome(paths.back(), 1).find("ROOT"), std::string::npos);
}

/// Sets for the scope the text of the parts with presentations that the
/// streamed tree keeps, and that one batch of them takes.
class PresentationBytes {
public:
    PresentationBytes(std::size_t kept, std::size_t batch)
        : m_kept(DocumentParts::kept_presentation_bytes()),
          m_batch(DocumentParts::presentation_batch_bytes()) {
        DocumentParts::kept_presentation_bytes() = kept;
        DocumentParts::presentation_batch_bytes() = batch;
    }
    ~PresentationBytes() {
        DocumentParts::kept_presentation_bytes() = m_kept;
        DocumentParts::presentation_batch_bytes() = m_batch;
    }
    PresentationBytes(const PresentationBytes&) = delete;
    PresentationBytes& operator=(const PresentationBytes&) = delete;
    PresentationBytes(PresentationBytes&&) = delete;
    PresentationBytes& operator=(PresentationBytes&&) = delete;

private:
    std::size_t m_kept;
    std::size_t m_batch;
};

/// The stretches of the parts with presentations that a reading of `text` notes.
std::vector<std::pair<std::size_t, std::size_t>> presentation_spans(const std::string& text) {
    const RORIZUImporter settings;
    detail::PartsReader reader(settings, 0, true);
    {
        const console::ConsoleMute mute;
        xml::parse_streamed(text, host::guarded_markup::safe_xml_parser(), reader);
    }
    return reader.take().presentation_spans;
}

TEST_F(document_parts, presentations_kept_in_the_streamed_tree_are_the_tree_their_text_parses_to) {
    std::vector<std::string> paths;
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        paths.push_back(std::string(KAL_SAMPLES_DIR) + "/" + sample);
    }
    paths.push_back(testing::write_temp_file("kept.gml", testing::collection(kPresentationsBody)));
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const auto spans = presentation_spans(text);
        ASSERT_GE(spans.size(), 2u);
        std::size_t body = 0;
        for (const auto& [begin, end] : spans) {
            body += end - begin;
        }
        const std::size_t first = spans.front().second - spans.front().first;
        // The parts stay in the tree while all of them fit; past that the
        // ones kept are dropped (after the first, or at the last) and
        // their text is parsed again, from one batch or joined from many.
        const struct {
            std::size_t bytes;
            std::size_t batch;
            bool kept;
        } cases[] = {{body, body, true},        {body + 1, 1, true},      {body - 1, body, false},
                     {first, first + 1, false}, {0, body / 3 + 1, false}, {0, 1, false}};
        std::vector<std::string> trees;
        std::vector<std::string> outcomes;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.bytes) + " " + std::to_string(c.batch));
            const PresentationBytes bytes(c.bytes, c.batch);
            RORIZUImporter importer;
            DocumentParts parts(importer);
            {
                const console::ConsoleMute mute;
                parts.read_text(text, path);
            }
            EXPECT_EQ(parts.presentations_kept(), c.kept);
            trees.push_back(xml::c14n_exclusive(parts.presentation_tree()));
            outcomes.push_back(import_outcome(path, 1));
        }
        for (std::size_t i = 1; i < trees.size(); ++i) {
            EXPECT_EQ(trees[i], trees.front()) << cases[i].bytes;
            EXPECT_EQ(outcomes[i], outcomes.front()) << cases[i].bytes;
        }
        EXPECT_NE(trees.front().find("PrezentacjaGraficzna"), std::string::npos);
    }
}

TEST_F(document_parts, parts_that_take_too_large_a_share_of_the_text_are_not_kept) {
    // Past the first megabyte, the parts with presentations are judged by
    // their share of the text read so far: here the last of them ends at
    // about the middle of the text, so that the share comes to about twice
    // their text.
    const auto filler = [](const char* id) {
        return "<gml:featureMember><egb:EGB_Dokument gml:id=\"" + std::string(id) +
               "\"><egb:tytul>" + std::string(std::size_t{1} << 20, 'x') +
               "</egb:tytul></egb:EGB_Dokument></gml:featureMember>";
    };
    const std::string late =
        "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"PG9\">"
        "<egb:obiektPrzedstawiany xlink:href=\"#B1\"/><egb:kodObiektu>Z</egb:kodObiektu>"
        "</egb:PrezentacjaGraficzna></gml:featureMember>";
    const std::string text =
        testing::collection(kPresentationsBody + filler("F1") + late + filler("F2"));
    const std::string path = testing::write_temp_file("share.gml", text);
    const auto spans = presentation_spans(text);
    ASSERT_EQ(spans.size(), 7u);
    std::size_t body = 0;
    for (const auto& [begin, end] : spans) {
        body += end - begin;
    }
    const struct {
        std::size_t bytes;
        bool kept;
    } cases[] = {{body, false}, {body * 3 / 2, false}, {body * 3, true}};
    std::vector<std::string> trees;
    std::vector<std::string> outcomes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const PresentationBytes bytes(c.bytes, DocumentParts::presentation_batch_bytes());
        RORIZUImporter importer;
        DocumentParts parts(importer);
        {
            const console::ConsoleMute mute;
            parts.read_text(text, path);
        }
        EXPECT_EQ(parts.presentations_kept(), c.kept);
        trees.push_back(xml::c14n_exclusive(parts.presentation_tree()));
        outcomes.push_back(import_outcome(path, 1));
    }
    for (std::size_t i = 1; i < trees.size(); ++i) {
        EXPECT_EQ(trees[i], trees.front()) << cases[i].bytes;
        EXPECT_EQ(outcomes[i], outcomes.front()) << cases[i].bytes;
    }
    EXPECT_NE(outcomes.front().find("znaleziono 5, powiazano 2"), std::string::npos);
}

TEST_F(document_parts, a_declared_encoding_changes_nothing_read_in_any_reading) {
    // Every reading takes the bytes as UTF-8 whatever the declaration names,
    // one the parser does not know too: the presentations kept in the
    // streamed tree read as their parsed text does.
    const std::string path =
        testing::write_temp_file("utf6.gml", "<?xml version=\"1.0\" encoding=\"UTF-6\"?>\n" +
                                                 testing::collection(kPresentationsBody));
    const std::string kept = import_outcome(path, 1);
    {
        const PresentationBytes bytes(0, 1);
        EXPECT_EQ(import_outcome(path, 1), kept);
    }
    const testing::EveryPartAStretch every_part;
    EXPECT_EQ(import_outcome(path, 4), kept);
    EXPECT_EQ(kept.find("Blad importu: "), std::string::npos) << kept;
    EXPECT_NE(kept.find("Zaimportowano 2 obiektow"), std::string::npos) << kept;
}

TEST_F(document_parts, a_byte_order_mark_changes_nothing_read) {
    // The mark stands before the text both in the streamed reading and in the
    // presentation text cut from it; read whole or in stretches, a file with
    // it gives what the file without it gives.
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        SCOPED_TRACE(sample);
        std::ifstream in(std::string(KAL_SAMPLES_DIR) + "/" + sample, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const std::string name = "marked-" + std::to_string(::getpid()) + "-" + sample;
        const std::string path = testing::write_temp_file(name, text);
        const std::string unmarked = import_outcome(path, 1);
        testing::write_temp_file(name, "\xEF\xBB\xBF" + text);
        EXPECT_EQ(import_outcome(path, 1), unmarked);
        const testing::EveryPartAStretch every_part;
        EXPECT_EQ(import_outcome(path, 4), unmarked);
        EXPECT_EQ(unmarked.find("Blad importu"), std::string::npos);
        std::filesystem::remove(path);
    }
}

TEST_F(document_parts, the_mixed_document_is_read_as_the_passes_order_it) {
    const testing::EveryPartAStretch every_part;
    const auto path = testing::write_temp_file("mixed-order.gml", testing::collection(kMixedBody));
    console::ConsoleCapture capture;
    RORIZUImporter reader;
    reader.worker_threads = 4;
    const ObjectList records = reader.import_file(path);
    std::vector<std::string> ids;
    for (const auto& obj : records) {
        ids.push_back(obj->gml_id);
    }
    // EGiB class after class (buildings, then attached objects), BDOT500,
    // GESUT devices, then what is passed through (the failed conduit too).
    EXPECT_EQ(ids, (std::vector<std::string>{"B2", "B1", "O1", "Z1", "W1", "R1", "D1", "D2"}));
    EXPECT_EQ(records[2]->get_field("budynek_ref"), Value("B1"));
    EXPECT_EQ(reader.epsg_code, 2178);
    ASSERT_EQ(reader.errors.size(), 1u);
    EXPECT_TRUE(reader.errors[0].starts_with("Blad importu przewodu: ")) << reader.errors[0];
    EXPECT_EQ(records[4]->get_field("gml_pg_code"), Value("SUW"));
    EXPECT_NE(capture.text().find("Zaimportowano zagospodarowanie: rodzaj=l"), std::string::npos);
}

TEST_F(document_parts, a_faulty_text_is_refused_before_any_reader_runs) {
    const testing::EveryPartAStretch every_part;
    const std::string body = std::string(kMixedBody) + "<gml:featureMember><egb:EGB_Budynek>";
    const auto path = testing::write_temp_file("broken.gml", testing::collection(body));
    console::ConsoleCapture capture;
    RORIZUImporter reader;
    reader.worker_threads = 4;
    const ObjectList records = reader.import_file(path);
    EXPECT_TRUE(records.empty());
    ASSERT_EQ(reader.errors.size(), 1u);
    EXPECT_TRUE(reader.errors[0].starts_with("Blad importu: ")) << reader.errors[0];
    EXPECT_EQ(capture.text().find("zagospodarowanie"), std::string::npos) << capture.text();
    // In the words and at the position of a reading on one thread.
    RORIZUImporter alone;
    alone.import_file(path);
    EXPECT_EQ(reader.errors, alone.errors);
    EXPECT_NE(reader.errors[0].find("(plik " + path + ", wiersz "), std::string::npos)
        << reader.errors[0];
}

/// The threads on which the host's precision policy is called.
class PolicyThreads {
public:
    PolicyThreads() {
        auto api = host::coordinate_rounding::register_standin();
        const auto places = api->coordinate_decimal_places;
        api->coordinate_decimal_places = [this, places](std::string_view token) {
            note();
            return places(token);
        };
        const auto quantize = api->quantize_coordinate;
        api->quantize_coordinate = [this, quantize](double value, int decimals) {
            note();
            return quantize(value, decimals);
        };
        reset_for_tests();
        load();
    }
    std::set<std::thread::id> ids() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    void note() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.insert(std::this_thread::get_id());
    }
    mutable std::mutex m_mutex;
    std::set<std::thread::id> m_ids;
};

TEST_F(document_parts, by_default_a_large_file_is_read_on_the_callers_thread_alone) {
    // Every text counts as large here; the default reader must still keep
    // to its caller's thread and start none.
    const PolicyThreads policy;
    const testing::EveryPartAStretch every_part;
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    const std::size_t started = threads::threads_started();
    RORIZUImporter reader;
    EXPECT_EQ(reader.worker_threads, 1u);
    {
        const console::ConsoleMute mute;
        EXPECT_FALSE(reader.import_file(path).empty());
    }
    EXPECT_TRUE(reader.errors.empty());
    EXPECT_EQ(threads::threads_started(), started);
    EXPECT_EQ(policy.ids(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(document_parts, a_caller_that_asks_for_threads_gets_them) {
    if (threads::hardware_threads() < 2) {
        GTEST_SKIP() << "one core";
    }
    const PolicyThreads policy;
    const testing::EveryPartAStretch every_part;
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    const std::size_t started = threads::threads_started();
    RORIZUImporter reader;
    reader.worker_threads = 3;
    {
        const console::ConsoleMute mute;
        EXPECT_FALSE(reader.import_file(path).empty());
    }
    const std::size_t more = threads::threads_started() - started;
    EXPECT_GE(more, 1u);
    EXPECT_LE(more, 2u);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader

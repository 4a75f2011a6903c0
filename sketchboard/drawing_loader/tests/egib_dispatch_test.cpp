/*
 * Runs the EGiB pass over whole collections and checks which records come out, in which order, and
 * with which messages. The table in egib_classes drives most of it: feature turns a row into XML,
 * run empties the importer and executes the pass, and the row's record class and message prefix
 * are the expected results. Other tests call the version reader and the historical check directly.
 * The failure test edits the names in the registered feature module and restores them after each
 * run, because the module is shared by all rounds of its loop.
 */
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::collection;

class egib_dispatch : public testing::StandinTest {
protected:
    // Keep this order: base fixture, feature module, then load. The module handle is stored so
    // that a test can change its names later.
    void SetUp() override {
        StandinTest::SetUp();
        m_features = host::register_features::register_standin();
        load();
    }

    // Runs the EGiB pass alone over a collection holding `body`.
    void run(std::string_view body) {
        // Clearing here lets a test call run many times, as the loops over all classes do, and
        // judge each result by itself.
        importer.objects.clear();
        importer.errors.clear();
        testing::run_pass(importer, ReaderPass::egib, body);
    }

    // Lists the types in the order of importer.objects, so comparing the result checks order and
    // number of records at once.
    std::vector<std::string> types() const {
        std::vector<std::string> result;
        for (const auto& obj : importer.objects) {
            result.push_back(obj->object_type);
        }
        return result;
    }

    RORIZUImporter importer;
    std::shared_ptr<host::register_features::Module> m_features;
};

// The XML tag and the record class can differ: EGB_DzialkaEwidencyjna is read into an EGB_Dzialka.
// Each prefix ends with a colon and a space, so the error text can be appended directly.
struct EgibClassRow {
    const char* element;
    const char* record_class;
    const char* prefix;
    const char* geometry;
};

constexpr const char* kSquare =
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 0 10 10 10 10 0 0 0</gml:posList>"
    "</gml:LinearRing></gml:exterior></gml:Polygon>";
constexpr const char* kPoint = "<gml:Point><gml:pos>5 5</gml:pos></gml:Point>";

// The dispatcher's table, in its order.
const std::vector<EgibClassRow>& egib_classes() {
    // Built on the first call and returned by reference afterwards, so iterators and rows taken
    // from it stay valid. The order of rows matters: the order test walks them backwards and
    // another test picks the parcel by index 1.
    static const std::vector<EgibClassRow> rows = {
        {"EGB_JednostkaEwidencyjna", "EGB_JednostkaEwidencyjna",
         "Blad importu jednostki ewidencyjnej: ", kSquare},
        {"EGB_DzialkaEwidencyjna", "EGB_Dzialka", "Blad importu dzialki: ", kSquare},
        {"EGB_Budynek", "EGB_Budynek", "Blad importu budynku: ", kSquare},
        {"EGB_PunktGraniczny", "EGB_PunktGraniczny", "Blad importu punktu granicznego: ", kPoint},
        {"EGB_KonturKlasyfikacyjny", "EGB_KonturKlasyfikacyjny", "Blad importu konturu: ", kSquare},
        {"EGB_KonturUzytkuGruntowego", "EGB_KonturUzytkuGruntowego",
         "Blad importu konturu uzytku: ", kSquare},
        {"EGB_ObrebEwidencyjny", "EGB_ObrebEwidencyjny", "Blad importu obrebu: ", kSquare},
        {"EGB_BlokBudynku", "EGB_BlokBudynku", "Blad importu bloku budynku: ", kSquare},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem", "EGB_ObiektTrwaleZwiazanyZBudynkiem",
         "Blad importu obiektu trwale zwiazanego: ", kSquare},
        {"EGB_Budowle", "EGB_Budowle", "Blad importu budowli EGIB: ", kSquare},
        {"EGB_AdresNieruchomosci", "EGB_AdresNieruchomosci",
         "Blad importu punktu adresowego: ", kPoint},
    };
    return rows;
}

// The id serves both as gml:id and as lokalnyId. The extra text goes in unescaped between the
// identifier and the geometry, so it has to be well-formed XML with a known namespace prefix.
std::string feature(const EgibClassRow& row, std::string_view id, std::string_view extra = {}) {
    return "<gml:featureMember><egb:" + std::string(row.element) + " gml:id=\"" + std::string(id) +
           "\"><egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>" + std::string(id) +
           "</egb:lokalnyId></egb:EGB_IdentyfikatorIIP></egb:idIIP>" + std::string(extra) +
           "<egb:geometria>" + row.geometry + "</egb:geometria></egb:" + row.element +
           "></gml:featureMember>";
}

TEST_F(egib_dispatch, classes_are_read_in_the_table_order_whatever_the_order_of_the_file) {
    // Reverse order, one class inside a plural container and one further down.
    std::string body;
    // Walking the rows from last to first puts the address before the administrative unit, so
    // output in table order cannot simply be file order.
    const auto& rows = egib_classes();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // Ids are "F" plus the tag, which gives the parcel the id FEGB_DzialkaEwidencyjna that is
        // looked up at the end.
        body += feature(*it, std::string("F") + it->element);
    }
    body += "<gml:featureMembers><egb:EGB_DzialkaEwidencyjna gml:id=\"P2\"/></gml:featureMembers>";
    body +=
        "<gml:featureMember><egb:wrapper><egb:deeper><egb:EGB_Budynek gml:id=\"B2\"/></egb:deeper>"
        "</egb:wrapper></gml:featureMember>";
    run(body);

    // The streamed text is evaluated only if the check does not hold, so front() is not called on
    // an empty list.
    EXPECT_TRUE(importer.errors.empty()) << importer.errors.front();
    const std::vector<std::string> expected = {
        "EGB_JednostkaEwidencyjna",
        "EGB_DzialkaEwidencyjna",
        "EGB_DzialkaEwidencyjna",
        "EGB_Budynek",
        "EGB_Budynek",
        "EGB_PunktGraniczny",
        "EGB_KonturKlasyfikacyjny",
        "EGB_KonturUzytkuGruntowego",
        "EGB_ObrebEwidencyjny",
        "EGB_BlokBudynku",
        "EGB_ObiektTrwaleZwiazanyZBudynkiem",
        "EGB_Budowle",
        "EGB_AdresNieruchomosci",
    };
    // Eleven classes plus the second parcel and the second building make thirteen records. The
    // building lies two levels below its featureMember and is still found.
    EXPECT_EQ(types(), expected);
    for (std::size_t i = 0; i < importer.objects.size(); ++i) {
        EXPECT_FALSE(importer.objects[i]->is_new) << i;
    }
    // Within a class the file's order holds.
    EXPECT_EQ(importer.objects[1]->gml_id, "FEGB_DzialkaEwidencyjna");
    // P2 was appended after the parcel from the loop, so it must come second among the parcels.
    EXPECT_EQ(importer.objects[2]->gml_id, "P2");
}

// An element is skipped when its version has ended but the object itself has not. If both ends are
// set, or only the object's end, the record is read. Blank text counts as no end on either side: a
// koniecObiekt of two spaces does not save an ended version, and a koniecWersjaObiekt of
// whitespace does not cause a skip.
TEST_F(egib_dispatch, an_ended_version_of_a_living_object_is_skipped_silently_in_every_class) {
    struct Case {
        const char* ends;
        bool read;
        const char* koniec_wersja_obiekt;
        const char* koniec_obiekt;
    };
    const Case cases[] = {
        {"", true, "", ""},
        {"<egb:koniecWersjaObiekt>2024-11-14T11:31:36</egb:koniecWersjaObiekt>", false, "", ""},
        {"<egb:koniecWersjaObiekt>2024-11-14T11:31:36</egb:koniecWersjaObiekt><egb:koniecObiekt>  "
         "</egb:koniecObiekt>",
         false, "", ""},
        {"<egb:koniecWersjaObiekt> 2024-11-14T11:31:36 </egb:koniecWersjaObiekt>"
         "<egb:koniecObiekt>2024-11-22T09:25:54</egb:koniecObiekt>",
         true, "2024-11-14T11:31:36", "2024-11-22T09:25:54"},
        {"<egb:koniecObiekt>2024-11-22T09:25:54</egb:koniecObiekt>", true, "",
         "2024-11-22T09:25:54"},
        {"<egb:koniecWersjaObiekt>\n\t </egb:koniecWersjaObiekt>", true, "", ""},
    };
    for (const auto& row : egib_classes()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(row.element) + " " + c.ends);
            run(feature(row, "X", c.ends));
            // Skipping must leave no message, so this is checked for skipped and read elements
            // alike.
            EXPECT_TRUE(importer.errors.empty());
            if (!c.read) {
                EXPECT_TRUE(importer.objects.empty());
                // Nothing was added for a skipped element, so the checks on objects[0] below do
                // not apply.
                continue;
            }
            ASSERT_EQ(importer.objects.size(), 1u);
            const GMLObject& obj = *importer.objects[0];
            EXPECT_TRUE(obj.is_a(row.record_class));
            EXPECT_EQ(obj.koniec_wersja_obiekt, c.koniec_wersja_obiekt);
            EXPECT_EQ(obj.koniec_obiekt, c.koniec_obiekt);
        }
    }
}

// Start and end fields treat missing text differently. A start that is missing or empty leaves the
// record's value alone, while a missing end overwrites it with "".
TEST_F(egib_dispatch, start_fields_take_the_first_text_and_keep_the_record_value_when_missing) {
    const auto elem = testing::element(R"(<egb:EGB_Budynek>
        <egb:a><egb:startObiekt> 2020-01-01T00:00:00 </egb:startObiekt></egb:a>
        <egb:startObiekt>2021-01-01T00:00:00</egb:startObiekt>
        <egb:startWersjaObiekt/>
        <egb:koniecWersjaObiekt>2022-01-01T00:00:00</egb:koniecWersjaObiekt>
        </egb:EGB_Budynek>)");
    auto obj = GMLObject::make("EGB_Budynek");
    // Both fields are preset to show the difference: startWersjaObiekt is empty in the XML, so
    // "kept" survives, while koniecObiekt is absent and "dropped" is replaced.
    obj->start_wersja_obiekt = "kept";
    obj->koniec_obiekt = "dropped";
    parse_egib_version_attrs(elem, *obj);
    // The nested 2020 date wins over the direct 2021 one, because the first element in document
    // order is taken at any depth, and its text is trimmed.
    EXPECT_EQ(obj->start_obiekt, "2020-01-01T00:00:00");
    EXPECT_EQ(obj->start_wersja_obiekt, "kept");
    EXPECT_EQ(obj->koniec_wersja_obiekt, "2022-01-01T00:00:00");
    EXPECT_EQ(obj->koniec_obiekt, "");
    EXPECT_TRUE(is_historical_egib(*obj));

    // A fresh record's defaults stay when the element has no start at all.
    run(feature(egib_classes()[1], "P"));
    ASSERT_EQ(importer.objects.size(), 1u);
    const auto fresh = GMLObject::make("EGB_Dzialka");
    EXPECT_EQ(importer.objects[0]->start_obiekt, fresh->start_obiekt);
    EXPECT_EQ(importer.objects[0]->start_wersja_obiekt, fresh->start_wersja_obiekt);
}

// The check needs only a bare record with the two end fields set. It is true for a version end
// without an object end and false for the other three combinations.
TEST_F(egib_dispatch, the_historical_test_reads_only_the_two_end_fields) {
    struct Case {
        const char* koniec_wersja_obiekt;
        const char* koniec_obiekt;
        bool historical;
    };
    const Case cases[] = {
        {"", "", false},
        {"2024", "", true},
        {"2024", "2024", false},
        {"", "2024", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.koniec_wersja_obiekt) + "|" + c.koniec_obiekt);
        GMLObject bare;
        bare.koniec_wersja_obiekt = c.koniec_wersja_obiekt;
        bare.koniec_obiekt = c.koniec_obiekt;
        EXPECT_EQ(is_historical_egib(bare), c.historical);
    }
}

// Neither a feature from the ot namespace nor an EGB class absent from the table may produce
// anything, not even a message about being unknown.
TEST_F(egib_dispatch, a_file_without_egib_features_adds_no_record_and_no_message) {
    run("<gml:featureMember><ot:OT_Skarpa gml:id=\"S\"/></gml:featureMember>"
        "<gml:featureMember><egb:EGB_Dokument gml:id=\"D\"/></gml:featureMember>");
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_TRUE(importer.errors.empty());
}

TEST_F(egib_dispatch,
       a_failing_element_costs_one_message_with_its_class_prefix_and_the_pass_goes_on) {
    // Each class appears twice, as A and B, so the test can see that the second element is still
    // tried after the first one failed.
    std::string body;
    for (const auto& row : egib_classes()) {
        body += feature(row, std::string("A") + row.element);
        body += feature(row, std::string("B") + row.element);
    }
    for (const auto& failing : egib_classes()) {
        SCOPED_TRACE(failing.record_class);
        // A host model that cannot build the class fails every element of it.
        m_features->names.erase(failing.record_class);
        run(body);
        // The name goes back before the checks, so the next round again lacks exactly one class
        // even if a fatal check ends this one early.
        m_features->names.insert(failing.record_class);

        ASSERT_EQ(importer.errors.size(), 2u);
        const std::string expected = std::string(failing.prefix) + "cannot import name '" +
                                     failing.record_class +
                                     "' from 'sketchboard.register_features'";
        // Both messages are identical, since the text names the class and not the element's id.
        EXPECT_EQ(importer.errors[0], expected);
        EXPECT_EQ(importer.errors[1], expected);
        // Of 22 elements the two of the failing class are lost, which leaves 2 * (11 - 1) = 20
        // records.
        EXPECT_EQ(importer.objects.size(), 2 * (egib_classes().size() - 1));
        for (const auto& obj : importer.objects) {
            EXPECT_FALSE(obj->is_a(failing.record_class));
        }
    }
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail

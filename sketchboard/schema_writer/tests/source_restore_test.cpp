// Restoration of source elevation points and of unmodelled source features
// from the source GML.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

// The tests run on DriverTest, whose write() and path() supply the files named below, and call two
// groups of restoring functions: one brings back elevation points that conduits link to, the other
// carries over source features the project does not hold. Both keep the project's own objects
// first and append what they restore. Some state outlives a single call: defect warnings wait in a
// queue until popped, and the coordinate rounding functions sit in a shared plugin registry. A
// test therefore pops the warnings it caused and installs a refusing function before the source is
// read.
class source_restore : public DriverTest {};

// First half of a point's identity. It has to equal ges:przestrzenNazw in the GESUT source below,
// and the expected messages spell it out literally, so a change here must be made in all three
// places.
constexpr const char* kSpace = "PL.X.GESUT";

/// R1: one active version; R2: closed only; R3: two active versions.
constexpr const char* kGesutSource = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" gml:id="F">
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.X.GESUT_R1_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R1</ges:lokalnyId><ges:przestrzenNazw>PL.X.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P1"><gml:pos>5800010.12 7500020.50</gml:pos></gml:Point></ges:geometria>
      <ges:rzedna>118.20</ges:rzedna>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.X.GESUT_R2_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R2</ges:lokalnyId><ges:przestrzenNazw>PL.X.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:koniecWersjaObiekt>2024-02-01T10:00:00</ges:koniecWersjaObiekt>
      <ges:koniecObiekt>2024-02-01T10:00:00</ges:koniecObiekt>
      <ges:geometria><gml:Point gml:id="P2"><gml:pos>5800011.00 7500021.00</gml:pos></gml:Point></ges:geometria>
      <ges:rzedna>117.00</ges:rzedna>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.X.GESUT_R3_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R3</ges:lokalnyId><ges:przestrzenNazw>PL.X.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P3"><gml:pos>5800012.00 7500022.00</gml:pos></gml:Point></ges:geometria>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.X.GESUT_R3_2024-03-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R3</ges:lokalnyId><ges:przestrzenNazw>PL.X.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-03-01T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P4"><gml:pos>5800012.00 7500022.00</gml:pos></gml:Point></ges:geometria>
    </ges:GES_Rzedna>
  </gml:featureMember>
</gml:FeatureCollection>
)";

/// A registration unit and a person (no geometry: the reader passes both
/// through), and a presentation that points at no feature.
constexpr const char* kEgibSource = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" gml:id="F">
  <gml:featureMember>
    <egb:EGB_JednostkaRejestrowaGruntow gml:id="JRG-1">
      <egb:idJednostkiRejestrowej>J1</egb:idJednostkiRejestrowej>
      <egb:podmiotJRG xlink:href="#OS-1"/>
    </egb:EGB_JednostkaRejestrowaGruntow>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_OsobaFizyczna gml:id="OS-1"><egb:pierwszeImie>Jan</egb:pierwszeImie></egb:EGB_OsobaFizyczna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:PrezentacjaGraficzna gml:id="PG-ORPHAN"><egb:obiektPrzedstawiany xlink:href="#NOWHERE"/></egb:PrezentacjaGraficzna>
  </gml:featureMember>
</gml:FeatureCollection>
)";

// Builds a modified conduit whose links are stored as (namespace, local id) pairs. conduit({"R1"})
// yields [('PL.X.GESUT', 'R1')], and conduit({}) sets an empty list rather than leaving the
// attribute out. The conduit itself is W-1 each time; the tests tell conduits apart by pointer or
// by links.
GMLObjectPtr conduit(std::initializer_list<const char*> linked_local_ids) {
    auto obj = record("GES_PrzewodWodociagowy", "modified", "W-1");
    obj->przestrzen_nazw = kSpace;
    kal::ValueList links;
    for (const char* local_id : linked_local_ids) {
        // The namespace goes first: the error messages print the pair in this order, and the
        // restorer looks the point up by both parts.
        links.push_back(kal::Value::tuple({kal::Value(kSpace), kal::Value(local_id)}));
    }
    obj->attributes.set("_linked_rzedna_identities", kal::Value::list(std::move(links)));
    return obj;
}

// Turns a refusal into text that can be compared. Only kal::ValueError is caught; an exception
// outside that type leaves the helper and fails the calling test.
std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    // A visible marker instead of an empty string, so a call that wrongly succeeds shows up
    // plainly in the comparison with the expected message.
    return "(no error)";
}

// The point is looked up by identity, not once per link: two conduits that need R1 get one shared
// copy.
TEST_F(source_restore, a_missing_elevation_point_comes_back_as_a_supporting_copy) {
    const auto source = write("baza.gml", kGesutSource);
    const std::vector<GMLObjectPtr> objects = {conduit({"R1"}), conduit({"R1"})};
    const auto result = swd::restore_source_gesut_rzedne(objects, source);
    // Two conduits plus one point. A copy per link would give four.
    ASSERT_EQ(result.size(), 3u);
    // Compares pointers, so the project's object must be handed back itself and in its old place,
    // not as a clone.
    EXPECT_EQ(result[0], objects[0]);
    const auto& restored = *result[2];
    EXPECT_EQ(restored.object_type, "GES_Rzedna");
    // The restored point does not take the "modified" state of the conduit that asked for it; its
    // own state marks it as present only to support the link.
    EXPECT_EQ(restored.change_type, "supporting");
    EXPECT_EQ(restored.gml_id, "PL.X.GESUT_R1_2024-01-01T10-00-00");
    // The version comes with colons, as ges:wersjaId writes it, while the gml:id above writes the
    // same time with hyphens. A version cut out of the gml:id would fail here.
    EXPECT_EQ(restored.wersja_id, "2024-01-01T10:00:00");
    // The copy also carries its source XML, beyond the fields that were read from it.
    EXPECT_TRUE(kal::py::truthy(restored.attributes[rf::SOURCE_FEATURE_XML_ATTR]));
}

// Each object in the list covers one reason for not looking a point up: it is already present, its
// link is malformed, or its conduit belongs to another register.
TEST_F(source_restore, nothing_missing_returns_the_same_list_without_reading) {
    // The point is deleted in the project, yet it still satisfies the link to R1. Were it ignored,
    // R1 would be restored from the source next to its own deletion.
    auto point = record("GES_Rzedna", "deleted", "X");
    point->przestrzen_nazw = kSpace;
    point->lokalny_id = "R1";
    // A text link and a triple are not identities; other registers' links do not count.
    auto odd = conduit({});
    // Replaces the list set by conduit(). Neither entry is a pair, so both are skipped without an
    // error.
    odd->attributes.set(
        "_linked_rzedna_identities",
        kal::Value::list({kal::Value("#gmlid"), kal::Value::tuple({"a", "b", "c"})}));
    // R9 stands in no source used here. If the BDOT500 conduit's links were counted, the call
    // would have to look for R9 and fail.
    auto foreign = conduit({"R9"});
    foreign->namespace_ = rf::GMLNamespace::BDOT500;
    const std::vector<GMLObjectPtr> objects = {conduit({"R1"}), point, odd, foreign};
    // The empty path is what proves that nothing is looked up: with even one point missing, it
    // raises GES_RZEDNA_MISSING_SOURCE, as the first case of the next test shows.
    const auto result = swd::restore_source_gesut_rzedne(objects, "");
    EXPECT_EQ(result, objects);
}

// Covers the three refusals: no source at all, no active version, and more than one. The last two
// share a code and differ in the count, so the count is part of the checked text.
TEST_F(source_restore, points_that_cannot_be_restored_are_named) {
    const auto source = write("baza.gml", kGesutSource);
    struct Case {
        std::string source;
        const char* link;
        std::string message;
    };
    // R2 has a single version with an end date, which counts as 0 active. R3 has versions of
    // 2024-01-01 and 2024-03-01, neither ended, which counts as 2: the restorer does not pick the
    // newer one.
    const Case cases[] = {
        {"", "R1",
         "GES_RZEDNA_MISSING_SOURCE: brak bazowego GML dla formalnych rzednych [('PL.X.GESUT', "
         "'R1')]."},
        {source, "R2",
         "GES_RZEDNA_AMBIGUOUS_OR_MISSING_IDENTITY: ('PL.X.GESUT', 'R2') (w bazowym GML znaleziono "
         "0 aktywnych wersji)."},
        {source, "R3",
         "GES_RZEDNA_AMBIGUOUS_OR_MISSING_IDENTITY: ('PL.X.GESUT', 'R3') (w bazowym GML znaleziono "
         "2 aktywnych wersji)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // One conduit with one link per call, so the message can name no identity but the one
        // under test.
        EXPECT_EQ(
            message_of([&] { swd::restore_source_gesut_rzedne({conduit({c.link})}, c.source); }),
            c.message);
    }
}

// A count of versions is only meaningful when the source was read. For a file that cannot be read,
// the message must blame the file, or the user would go looking for a point that may well be
// there.
TEST_F(source_restore, an_unreadable_source_is_named_instead_of_zero_versions) {
    // Both elements are left open, so the XML parser fails at the end of the file even though the
    // start looks like proper GML.
    const auto broken =
        write("zly.gml", "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n"
                         "<gml:featureMember>\n");
    const std::string message =
        message_of([&] { swd::restore_source_gesut_rzedne({conduit({"R1"})}, broken); });
    // rfind with position 0 matches only at the start of the text. The check stops after "Blad
    // importu: " because what follows is the parser's own wording, which the test does not pin.
    EXPECT_EQ(message.rfind("GES_RZEDNA_MISSING_SOURCE: bazowy GML " + broken +
                                " jest nieczytelny albo odczytany tylko czesciowo (Blad importu: ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("nie odtworzono formalnych rzednych [('PL.X.GESUT', 'R1')]."),
              std::string::npos);
    // These words belong to the message that reports a count; finding them here would mean the
    // failed reading was taken for a reading with no versions.
    EXPECT_EQ(message.find("aktywnych wersji"), std::string::npos);
}

/// The source with one more point, R4, that the reader fails on: the
/// host's precision routine refuses its coordinate 9.999.
std::string gesut_source_with_a_failing_point() {
    std::string text = kGesutSource;
    const std::string failing = R"(  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.X.GESUT_R4_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R4</ges:lokalnyId><ges:przestrzenNazw>PL.X.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P5"><gml:pos>9.999 7500023.00</gml:pos></gml:Point></ges:geometria>
    </ges:GES_Rzedna>
  </gml:featureMember>
)";
    // The new member goes in just before the closing tag, so the collection stays well formed. The
    // search text starts with "</" and so cannot hit the opening tag.
    text.insert(text.find("</gml:FeatureCollection>"), failing);
    return text;
}

// Makes the reader fail on one chosen point by replacing a function of the registered rounding
// plugin. The match is on the token's text, so only a coordinate written exactly as 9.999 is
// refused; R1 to R3 go on to the original function.
void refuse_token_9_999() {
    namespace cr = kal::host::coordinate_rounding;
    const auto rounding = kal::plugin::Registry::instance().find<cr::Api>(cr::MODULE_NAME);
    ASSERT_TRUE(rounding);
    // A copy is taken before the member is overwritten. A wrapper that called the member instead
    // would call itself without end.
    auto original = rounding->coordinate_decimal_places;
    rounding->coordinate_decimal_places = [original](std::string_view token) {
        if (token == "9.999") {
            throw kal::ValueError("zla dokladnosc");
        }
        return original(token);
    };
}

// A reader error is weighed against the points asked for: it does not matter when they were all
// found, and it changes the message when one was not.
TEST_F(source_restore, reader_errors_elsewhere_hold_back_no_point_that_was_found) {
    // Must come before the restore calls, since the source is read inside them.
    refuse_token_9_999();
    const auto source = write("baza.gml", gesut_source_with_a_failing_point());

    // R1 stands once and active: it is restored although R4 failed.
    const auto result = swd::restore_source_gesut_rzedne({conduit({"R1"})}, source);
    // One conduit and one restored point; the failure on R4, which nobody linked to, does not stop
    // the call.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[1]->gml_id, "PL.X.GESUT_R1_2024-01-01T10-00-00");
    EXPECT_EQ(result[1]->change_type, "supporting");

    // Two active versions are refused as ever.
    EXPECT_EQ(message_of([&] {
                  // R1 could be restored and R3 could not. The whole call is refused, and the
                  // message names R3 alone.
                  swd::restore_source_gesut_rzedne({conduit({"R1", "R3"})}, source);
              }),
              "GES_RZEDNA_AMBIGUOUS_OR_MISSING_IDENTITY: ('PL.X.GESUT', 'R3') (w bazowym GML "
              "znaleziono 2 aktywnych wersji).");

    // A point not found may be one the reader failed on: the message says the
    // source was read only in part and names the points not found, not R1.
    const std::string message = message_of([&] {
        // R2 is closed and R4 failed to read. With a complete reading R2 would be reported with 0
        // active versions; after a reader error that count proves nothing, so both are listed as
        // not restored and the reader's error is quoted.
        swd::restore_source_gesut_rzedne({conduit({"R1", "R2", "R4"})}, source);
    });
    EXPECT_EQ(
        message.rfind("GES_RZEDNA_MISSING_SOURCE: bazowy GML " + source +
                          " jest nieczytelny albo odczytany tylko czesciowo (Blad importu "
                          "rzednej GESUT: zla dokladnosc); nie odtworzono formalnych rzednych "
                          "[('PL.X.GESUT', 'R2'), ('PL.X.GESUT', 'R4')].",
                      0),
        0u)
        << message;
}

// All three source features reach the result as raw XML in document order, behind the project's
// building. Without options that say otherwise, personal data is included.
TEST_F(source_restore, unmodelled_features_and_orphan_presentations_are_passed_through) {
    const auto source = write("egib.gml", kEgibSource);
    kal::Value report = kal::Value::map();
    swd::PassthroughOptions options;
    // The options hold only the address, so the report has to outlive the call that fills it.
    options.report = &report;
    auto project = record("EGB_Budynek", "unchanged", "B-1");
    const auto result = swd::restore_source_passthrough_features({project}, source, options);
    // One project building plus the unit, the person and the orphan presentation.
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], project);
    // Offered both as an unmodelled feature and as the reader's record: once.
    EXPECT_EQ(result[1]->gml_id, "JRG-1");
    EXPECT_EQ(result[2]->gml_id, "OS-1");
    EXPECT_EQ(result[3]->gml_id, "PG-ORPHAN");
    EXPECT_EQ(result[3]->object_type, "PrezentacjaGraficzna");
    for (const auto& added : {result[1], result[2], result[3]}) {
        EXPECT_TRUE(swd::is_raw_passthrough(*added));
        EXPECT_EQ(added->change_type, "unchanged");
        EXPECT_FALSE(added->is_new);
    }
    EXPECT_EQ(report["source_path"].as_str(), source);
    // The skipped classes and the configured attributes are entered even when they are empty, so a
    // reader of the report finds both keys after a successful call.
    EXPECT_TRUE(report["subject_classes_skipped"].empty());
    EXPECT_TRUE(report["subject_attributes_configured"].empty());
    EXPECT_TRUE(report["subject_data_included"].as_bool());
    // Unlike those keys, this one appears only when the reader had errors; its absence is the sign
    // of a full reading.
    EXPECT_FALSE(report.contains("source_errors"));

    // A feature the project already holds is never added again.
    const auto again = swd::restore_source_passthrough_features(
        {record("EGB_Budynek", "unchanged", "JRG-1")}, source);
    // The project's JRG-1 is a building here and a registration unit in the source, yet it still
    // blocks the source feature: the match is on gml:id, not on class. The result is that object
    // plus OS-1 and PG-ORPHAN.
    EXPECT_EQ(again.size(), 3u);
}

// The source holds four point versions. R1 and both versions of R3 are active and modelled, so
// their absence from the project is left as it is; only the ended R2 is carried over.
TEST_F(source_restore, only_closed_modelled_objects_come_back_from_their_source_text) {
    const auto source = write("baza.gml", kGesutSource);
    const auto result = swd::restore_source_passthrough_features({}, source);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]->gml_id, "PL.X.GESUT_R2_2024-01-01T10-00-00");
    EXPECT_EQ(result[0]->lokalny_id, "R2");
    EXPECT_TRUE(swd::is_raw_passthrough(*result[0]));
    // The end date has to survive in the raw text, since that text is what the object is carried
    // over as.
    EXPECT_NE(result[0]->attributes["_raw_feature_xml"].as_str().find("<ges:koniecObiekt>"),
              std::string::npos);
}

// Two filters work at different depths: a listed class drops the whole feature, while a listed
// attribute is cut out of the XML of a feature that stays.
TEST_F(source_restore, subject_data_can_be_kept_out_of_egib_features) {
    const auto source = write("egib.gml", kEgibSource);
    kal::Value report = kal::Value::map();
    swd::PassthroughOptions options;
    options.include_subject_data = false;
    options.subject_data_classes = std::vector<std::string>{"EGB_OsobaFizyczna"};
    // "inny" occurs nowhere in the source. It shows that an unused name is harmless, and it is
    // given out of alphabetical order on purpose for the last check below.
    options.subject_data_attributes = std::vector<std::string>{"podmiotJRG", "inny"};
    options.report = &report;
    // The report is declared outside the loop, so the second call finds the first call's figures
    // in it.
    for (int call = 0; call < 2; ++call) {
        const auto result = swd::restore_source_passthrough_features({}, source, options);
        // Three source features less the person, OS-1. The unit that referred to OS-1 remains,
        // without that reference.
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0]->gml_id, "JRG-1");
        EXPECT_EQ(result[0]->attributes["_raw_feature_xml"].as_str().find("podmiotJRG"),
                  std::string::npos);
        EXPECT_EQ(result[1]->gml_id, "PG-ORPHAN");
    }
    // Two calls with one report add up.
    EXPECT_EQ(report["subject_classes_skipped"]["EGB_OsobaFizyczna"].as_int(), 2);
    EXPECT_EQ(report["subject_attributes_removed"].as_int(), 2);
    // The configured names are sorted, and they are not doubled by the second call: they describe
    // the setting, not a count.
    EXPECT_EQ(kal::py::py_repr(report["subject_attributes_configured"]), "['inny', 'podmiotJRG']");
}

// Without a source an export could drop features unnoticed, so the default is to raise; going on
// without one has to be asked for through allow_without_source.
TEST_F(source_restore, a_missing_source_fails_unless_allowed) {
    kal::Value report = kal::Value::map();
    swd::PassthroughOptions options;
    options.report = &report;
    // EXPECT_THROW checks the type but gives no access to the exception, so the inner handler
    // checks the text first.
    EXPECT_THROW(
        {
            try {
                swd::restore_source_passthrough_features({}, "", options);
            } catch (const kal::SourceGmlMissingError& error) {
                EXPECT_EQ(
                    std::string(error.what())
                        .rfind("FULL_EXPORT_SOURCE_MISSING: brak pliku zrodlowego GML i migawki w "
                               "projekcie BG (bez sciezki);",
                               0),
                    0u);
                // Without the rethrow the exception would end in this handler and EXPECT_THROW
                // would report that nothing was thrown.
                throw;
            }
        },
        kal::SourceGmlMissingError);
    // The flag is set before the exception leaves the function, so a caller that catches it can
    // still read the reason from the report.
    EXPECT_TRUE(report["source_missing"].as_bool());
    // The call gives up before the filter settings are entered, so this key separates a refused
    // call from a completed one.
    EXPECT_FALSE(report.contains("subject_attributes_configured"));

    options.allow_without_source = true;
    const std::vector<GMLObjectPtr> objects = {record("EGB_Budynek", "unchanged", "B-1")};
    // The path is not empty this time, but no such file was written. The project's objects come
    // back unchanged, with nothing appended.
    EXPECT_EQ(swd::restore_source_passthrough_features(objects, path("brak.gml"), options),
              objects);
}

// Two degrees of failure: a file that yields nothing raises an error, while a reading that broke
// off part way goes through with a warning.
TEST_F(source_restore, an_unreadable_or_partly_read_source_is_reported) {
    const auto broken = write("zly.gml", "to nie jest GML");
    EXPECT_NE(message_of([&] {
                  swd::restore_source_passthrough_features({}, broken);
              }).find("Plik zrodlowy GML " + broken + " jest nieczytelny (Blad importu: "),
              std::string::npos);

    // A reader that stopped part way: what it read passes, and the export's
    // messages say that the source was read only in part.
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    // The reader is filled by hand, so errors and features can be combined freely without building
    // a file that breaks the parser at the right spot.
    reader.errors = {"Blad importu: przerwano odczyt"};
    kal::sketchboard::drawing_loader::UnmodeledSourceFeature feature;
    feature.namespace_ = rf::GMLNamespace::EGIB;
    feature.object_type = "EGB_JednostkaRejestrowaGruntow";
    feature.gml_id = "JRG-1";
    feature.xml =
        R"(<egb:EGB_JednostkaRejestrowaGruntow xmlns:egb="ewidencjaGruntowIBudynkow:1.0" )"
        R"(xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="JRG-1"/>)";
    reader.unmodeled_source_features = {feature};
    kal::Value report = kal::Value::map();
    kal::console::ConsoleCapture console;
    // "zasob.gml" is only a name for the messages here; the test never creates such a file, and
    // the features come from the reader passed in.
    const auto result =
        swd::restore_passthrough_from_reading({}, "zasob.gml", {}, {}, report, reader, {});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]->gml_id, "JRG-1");
    EXPECT_EQ(kal::py::py_repr(report["source_errors"]), "['Blad importu: przerwano odczyt']");
    const std::string warning =
        "Plik zrodlowy GML zasob.gml odczytano tylko czesciowo (Blad importu: "
        "przerwano odczyt); obiekty zrodla, ktorych nie odczytano, nie zostaly "
        "przeniesione do eksportu.";
    // Popping also empties the queue, so the warning does not turn up in a later check.
    EXPECT_EQ(sw::pop_source_defect_warnings(), std::vector<std::string>{warning});
    // The same sentence goes to the console, with the export's prefix and one newline, and nothing
    // else is printed.
    EXPECT_EQ(console.text(), "[EXPORT GML] " + warning + "\n");
}

// Raw features skip the reader's own number handling, so their coordinates are checked on the XML
// text. The cases cover the three GML ways of writing positions and, in the last two, values that
// must not be refused.
TEST_F(source_restore, a_feature_carried_over_unread_with_a_position_not_finite_stops_the_export) {
    struct Case {
        const char* what;
        std::string geometry;
        std::string value; // "" when the feature is carried over
    };
    // The spellings vary in case and sign, and the third case needs splitting at commas as well as
    // spaces. The last two mark the border: 1.7976931348623157e308 is the largest finite double,
    // and INFO merely begins like INF, so both pass.
    const Case cases[] = {
        {"posList", "<gml:posList srsDimension=\"2\">1 2 INF 4</gml:posList>", "INF"},
        {"pos", "<gml:pos>nan 2</gml:pos>", "nan"},
        {"coordinates", "<gml:coordinates>1,2 3,-Infinity</gml:coordinates>", "-Infinity"},
        {"finite to the largest double", "<gml:posList>1.7976931348623157e308 2 3 4</gml:posList>",
         ""},
        {"a word, no number", "<gml:pos>INFO 2</gml:pos>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kal::sketchboard::drawing_loader::RORIZUImporter reader;
        kal::sketchboard::drawing_loader::UnmodeledSourceFeature feature;
        feature.namespace_ = rf::GMLNamespace::EGIB;
        feature.object_type = "EGB_Budynek";
        feature.gml_id = "B-9";
        feature.xml = R"(<egb:EGB_Budynek xmlns:egb="ewidencjaGruntowIBudynkow:1.0" )"
                      R"(xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="B-9"><egb:geometria>)" +
                      c.geometry + "</egb:geometria></egb:EGB_Budynek>";
        reader.unmodeled_source_features = {feature};
        kal::Value report = kal::Value::map();
        const kal::console::ConsoleCapture console;
        std::string refused;
        // If the call throws, the assignment never happens and this stays 0; if it returns,
        // refused stays empty. The two variables together tell which way the call ended.
        std::size_t carried = 0;
        try {
            carried =
                swd::restore_passthrough_from_reading({}, "zasob.gml", {}, {}, report, reader, {})
                    .size();
        } catch (const kal::ValueError& error) {
            refused = error.what();
        }
        // An empty expected value stands for "carried over", so one loop serves both outcomes.
        if (c.value.empty()) {
            EXPECT_EQ(refused, "");
            EXPECT_EQ(carried, 1u);
        } else {
            // The message quotes the token as the source spells it, for example 'nan' or
            // '-Infinity', so the user can search the file for it.
            EXPECT_EQ(refused, "Obiekt EGB_Budynek z gml:id B-9 pliku źródłowego GML zasob.gml ma "
                               "współrzędną '" +
                                   c.value +
                                   "', która nie jest skończoną liczbą; eksportu nie zapisano - "
                                   "popraw obiekt w pliku z zasobu.");
        }
        (void)sw::pop_source_defect_warnings();
    }
}

/// Two buildings; the reader fails on B-2 when the host's rounding refuses 13.
constexpr const char* kEgibBuildings = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="F">
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B-1">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>B1</egb:lokalnyId><egb:przestrzenNazw>PL.X.EGIB</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:geometria><gml:Polygon gml:id="G1"><gml:exterior><gml:LinearRing><gml:posList>0 0 0 10 10 10 10 0 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B-2">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>B2</egb:lokalnyId><egb:przestrzenNazw>PL.X.EGIB</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:geometria><gml:Polygon gml:id="G2"><gml:exterior><gml:LinearRing><gml:posList>0 0 0 13 13 13 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
    </egb:EGB_Budynek>
  </gml:featureMember>
</gml:FeatureCollection>
)";

// Builds the warning expected for one feature the reader failed on.
// not_read_message("EGB_Budynek", "B-2", path) names the class, the gml:id and the file, so the
// tests can compare the whole text.
std::string not_read_message(const std::string& type, const std::string& id,
                             const std::string& path) {
    return "Obiekt " + type + " z gml:id " + id + " nie zostal odczytany z pliku zrodlowego GML " +
           path +
           "; wyeksportowano go bez zmian, tak jak stoi w pliku z zasobu - sprawdz go i zglos "
           "blad do PODGiK.";
}

/// Makes the host's rounding refuse the coordinate 13 for the test.
void refuse_coordinate_thirteen() {
    namespace cr = kal::host::coordinate_rounding;
    const auto rounding = kal::plugin::Registry::instance().find<cr::Api>(cr::MODULE_NAME);
    ASSERT_TRUE(rounding);
    // Saved first for the same reason as in the other hook: the replacement must reach the real
    // function, not itself.
    const auto quantize = rounding->quantize_coordinate;
    // Compares the parsed number, not its text, so 13 and 13.0 would both be refused. B-1 uses
    // only 0 and 10 and is read normally; B-2 contains 13 and fails.
    rounding->quantize_coordinate = [quantize](double value, int places) -> double {
        if (value == 13.0) {
            throw kal::RuntimeError("polityka niedostepna");
        }
        return quantize(value, places);
    };
}

// Follows a failed feature all the way: the reader drops it with an error, the restorer adds it
// back as raw XML, and the exporter writes it beside the building that was read.
TEST_F(source_restore, a_feature_the_reader_failed_on_reaches_the_full_export_and_is_named) {
    // A failed ASSERT inside a helper only returns from the helper. This wrapper ends the test
    // too, which would otherwise go on with a reader that refuses nothing.
    ASSERT_NO_FATAL_FAILURE(refuse_coordinate_thirteen());
    const auto source = write("egib.gml", kEgibBuildings);
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    const auto records = reader.import_file(source);
    ASSERT_EQ(reader.errors,
              std::vector<std::string>{"Blad importu budynku: polityka niedostepna"});
    ASSERT_EQ(records.size(), 1u);
    // The read building takes the part of an untouched project object in the export that follows.
    for (const auto& obj : records) {
        obj->change_type = "unchanged";
    }

    // The records are passed twice in different roles: first as the project's objects, last as
    // what this reading produced. The restorer needs the second to see which features got no
    // record.
    const auto objects = swd::restore_source_passthrough_features(records, source, reader, records);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->gml_id, "B-2");
    EXPECT_TRUE(swd::is_raw_passthrough(*objects[1]));
    // The one reader error is that feature: its own message says it all.
    EXPECT_EQ(sw::pop_source_defect_warnings(),
              std::vector<std::string>{not_read_message("EGB_Budynek", "B-2", source)});

    const auto target = path("wynik-EGiB.gml");
    ASSERT_TRUE(sw::export_full_gml(objects, target, rf::GMLNamespace::EGIB, SRS));
    const std::string written = read_text(target);
    EXPECT_NE(written.find("gml:id=\"B-1\""), std::string::npos);
    EXPECT_NE(written.find("gml:id=\"B-2\""), std::string::npos);
    // B-2 keeps its position list as the source wrote it, including the 13 that the rounding still
    // refuses at this point.
    EXPECT_NE(written.find("0 0 0 13 13 13 0 0"), std::string::npos);
}

// Here the failure comes from the source text itself, with no plugin function replaced. A decimal
// comma and a question mark must both reach the output unrepaired.
TEST_F(source_restore,
       a_feature_with_a_coordinate_that_is_not_a_number_is_exported_as_the_source_wrote_it) {
    // posList and pos forms, each in a feature of its own.
    const std::string bad_building =
        R"(<egb:EGB_Budynek gml:id="B-2">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>B2</egb:lokalnyId><egb:przestrzenNazw>PL.X.EGIB</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:geometria><gml:Polygon gml:id="G2"><gml:exterior><gml:LinearRing><gml:posList>0 0 0 13 13,5 13 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
    </egb:EGB_Budynek>)";
    const std::string bad_point =
        R"(<egb:EGB_PunktGraniczny gml:id="PG-3">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>P3</egb:lokalnyId><egb:przestrzenNazw>PL.X.EGIB</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:geometria><gml:Point gml:id="G3"><gml:pos>5 ?</gml:pos></gml:Point></egb:geometria>
    </egb:EGB_PunktGraniczny>)";
    std::string text = kEgibBuildings;
    const std::size_t second = text.find(R"(<egb:EGB_Budynek gml:id="B-2">)");
    // The search starts at B-2, because the first closing tag in the text belongs to B-1. The
    // tag's length is added so that it is replaced along with the feature.
    const std::size_t end =
        text.find("</egb:EGB_Budynek>", second) + std::string_view("</egb:EGB_Budynek>").size();
    // The inserted text closes the member around the building and opens a new one for the point.
    // The closing member tag already in the text, after the replaced part, then ends the second
    // one.
    text.replace(second, end - second,
                 bad_building + "\n  </gml:featureMember>\n  <gml:featureMember>\n    " +
                     bad_point);
    const auto source = write("egib.gml", text);
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    const auto records = reader.import_file(source);
    // One error per feature, in document order. A long list is cut: of "0 0 0 13 13,5 13 0 0" the
    // excerpt starts three tokens before the bad one and puts "..." for the rest, while "5 ?" is
    // short enough to be quoted whole.
    ASSERT_EQ(
        reader.errors,
        (std::vector<std::string>{
            "Blad importu budynku: obiekt gml:id B-2 nie zostal wczytany: wspolrzedna '13,5' nie "
            "jest liczba (wspolrzedne: '... 0 0 13 13,5 13 0 0')",
            "Blad importu punktu granicznego: obiekt gml:id PG-3 nie zostal wczytany: wspolrzedna "
            "'?' nie jest liczba (wspolrzedne: '5 ?')"}));
    ASSERT_EQ(records.size(), 1u);
    records[0]->change_type = "unchanged";

    const auto objects = swd::restore_source_passthrough_features(records, source, reader, records);
    // The building that was read, then the two raw features. Each failed feature has its own
    // warning below, so no general one about a partial reading is expected.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(sw::pop_source_defect_warnings(),
              (std::vector<std::string>{not_read_message("EGB_Budynek", "B-2", source),
                                        not_read_message("EGB_PunktGraniczny", "PG-3", source)}));
    const auto target = path("wynik-EGiB.gml");
    ASSERT_TRUE(sw::export_full_gml(objects, target, rf::GMLNamespace::EGIB, SRS));
    const std::string written = read_text(target);
    // Byte for byte, as the source holds them.
    EXPECT_NE(written.find(bad_building), std::string::npos) << written;
    EXPECT_NE(written.find(bad_point), std::string::npos) << written;
}

// With no building read, the records give no hint that buildings are a class the reader handles. A
// check built on the classes seen in the records would let B-2 through without a word.
TEST_F(source_restore, the_only_feature_of_its_class_is_named_when_the_reader_failed_on_it) {
    // No record of any building: that the class is one the reader models is
    // known from the reader, not from what it read.
    constexpr const char* kOneBuilding = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="F">
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B-2">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>B2</egb:lokalnyId><egb:przestrzenNazw>PL.X.EGIB</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:geometria><gml:Polygon gml:id="G2"><gml:exterior><gml:LinearRing><gml:posList>0 0 0 13 13 13 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_JednostkaRejestrowaGruntow gml:id="JRG-1"><egb:idJednostkiRejestrowej>J1</egb:idJednostkiRejestrowej></egb:EGB_JednostkaRejestrowaGruntow>
  </gml:featureMember>
</gml:FeatureCollection>
)";
    ASSERT_NO_FATAL_FAILURE(refuse_coordinate_thirteen());
    const auto source = write("egib.gml", kOneBuilding);
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    const auto records = reader.import_file(source);
    ASSERT_EQ(reader.errors,
              std::vector<std::string>{"Blad importu budynku: polityka niedostepna"});

    kal::console::ConsoleCapture console;
    // The project is empty, so everything in the result comes from the source.
    const auto objects = swd::restore_source_passthrough_features({}, source, reader, records);
    std::vector<std::string> ids;
    for (const auto& obj : objects) {
        EXPECT_TRUE(swd::is_raw_passthrough(*obj)) << obj->gml_id;
        ids.push_back(obj->gml_id);
    }
    // Both features are carried over, but only B-2 gets a warning: the registration unit is passed
    // through by design and did not fail.
    EXPECT_EQ(ids, (std::vector<std::string>{"B-2", "JRG-1"}));
    const std::string named = not_read_message("EGB_Budynek", "B-2", source);
    EXPECT_EQ(sw::pop_source_defect_warnings(), std::vector<std::string>{named});
    EXPECT_EQ(console.text(), "[EXPORT GML] " + named + "\n");
}

// A warning needs three things at once: the class is modelled, the feature has not ended, and no
// record has its gml:id. The entries below each break one of these, except B-2.
TEST_F(source_restore, only_active_features_of_a_modelled_class_without_a_record_are_named) {
    // A reading given by the caller is used as it stands: the file at the
    // path is not read again (it is no GML at all).
    const auto source = write("zasob.gml", "to nie jest GML");
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    reader.errors = {"Blad importu budynku: zla"};
    // Makes a minimal EGIB feature: an empty element that declares its own namespaces, so the XML
    // can be parsed on its own. The ended flag is set directly and not derived from the XML.
    const auto feature = [](const std::string& type, const std::string& id, bool ended) {
        kal::sketchboard::drawing_loader::UnmodeledSourceFeature entry;
        entry.namespace_ = rf::GMLNamespace::EGIB;
        entry.object_type = type;
        entry.gml_id = id;
        entry.ended = ended;
        entry.xml = "<egb:" + type +
                    R"( xmlns:egb="ewidencjaGruntowIBudynkow:1.0" )"
                    R"(xmlns:gml="http://www.opengis.net/gml/3.2" gml:id=")" +
                    id + "\"/>";
        return entry;
    };
    reader.unmodeled_source_features = {
        feature("EGB_Budynek", "B-2", false),  // no record: the reader failed on it
        feature("EGB_Budynek", "B-3", true),   // ended: passed through as ever
        feature("EGB_Budynek", "B-1", false),  // a record carries this gml:id
        feature("EGB_Dokument", "D-1", false), // no modelled class
    };
    const std::vector<GMLObjectPtr> records = {record("EGB_Budynek", "unchanged", "B-1")};
    // Puts the record in the same register as the features above, so that it can stand for the
    // source's B-1.
    records[0]->namespace_ = rf::GMLNamespace::EGIB;

    const auto result = swd::restore_source_passthrough_features({}, source, reader, records);
    std::vector<std::string> ids;
    for (const auto& obj : result) {
        ids.push_back(obj->gml_id);
    }
    // B-1 is missing although the project list is empty: a source feature that has a record in the
    // reading is not added back, since its absence from the project is no fault of the reader.
    EXPECT_EQ(ids, (std::vector<std::string>{"B-2", "B-3", "D-1"}));
    // One error and one named feature, so the named warning covers the reading and the general one
    // stays away.
    EXPECT_EQ(sw::pop_source_defect_warnings(),
              std::vector<std::string>{not_read_message("EGB_Budynek", "B-2", source)});

    // An error that no named feature accounts for still gets the general word.
    reader.errors.push_back("Blad importu: przerwano odczyt");
    kal::console::ConsoleCapture console;
    swd::restore_source_passthrough_features({}, source, reader, records);
    const auto defects = sw::pop_source_defect_warnings();
    // The queue was emptied by the earlier pop, so both warnings come from this second call: the
    // general one first, then the one for B-2.
    ASSERT_EQ(defects.size(), 2u);
    EXPECT_EQ(defects[0].rfind("Plik zrodlowy GML " + source + " odczytano tylko czesciowo (", 0),
              0u);
    EXPECT_EQ(defects[1], not_read_message("EGB_Budynek", "B-2", source));
}

// Text that cannot be parsed causes no exception. The class is set regardless of the content, the
// gml:id stays empty because none can be read, and the text is kept unchanged.
TEST_F(source_restore, a_presentation_that_does_not_parse_keeps_an_empty_gml_id) {
    const auto record_of = swd::raw_presentation_object(rf::GMLNamespace::GESUT, "<nie xml");
    EXPECT_EQ(record_of->gml_id, "");
    EXPECT_EQ(record_of->object_type, "PrezentacjaGraficzna");
    EXPECT_EQ(record_of->attributes["_raw_feature_xml"].as_str(), "<nie xml");
}

} // namespace

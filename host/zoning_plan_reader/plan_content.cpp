// The subset reader of planning-zone GML: acts, drawings, zones with their
// indicators and the area regulations, read from a tree the hardened parser
// built.

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"

namespace kal::host::zoning_plan_reader {

namespace {

// Turns a planning GML file into one Value map: the file is parsed to a tree, the tree is walked
// once, and an element in a planning namespace whose local name is known becomes a record in one
// of four lists. Free functions read texts, references and identity fields of a feature, while a
// single Reading object per import carries the notes and the coordinate system from feature to
// feature and turns polygons into coordinate pairs. Trouble comes in two grades: a note in
// `errors`, after which reading goes on, or a note together with a ValueError, which ends the
// import without a result.
constexpr std::string_view kGml = "http://www.opengis.net/gml/3.2";
constexpr std::string_view kXlink = "http://www.w3.org/1999/xlink";

// Maps the local name of a regulation element to the word stored under `typ`. The transparent
// comparator std::less<> lets import_file look up a string_view without building a std::string
// first.
const std::map<std::string, std::string, std::less<>> kRegulationKinds = {
    {"ObszarZabudowySrodmiejskiej", "zabudowa_srodmiejska"},
    {"ObszarUzupelnieniaZabudowy", "uzupelnienie"},
    {"ObszarStandardowDostepnosciInfrastrukturySpolecznej", "standardy_dis"},
};

// Each name serves twice: as the child element looked for in a zone and as the key of its entry
// under `wskazniki`.
constexpr const char* kIndicators[] = {"maksNadziemnaIntensywnoscZabudowy",
                                       "minNadziemnaIntensywnoscZabudowy",
                                       "maksUdzialPowierzchniZabudowy", "maksWysokoscZabudowy",
                                       "minUdzialPowierzchniBiologicznieCzynnej"};

// Strips the four XML whitespace characters from both ends and leaves inner whitespace alone, so
// "\n 12 " gives "12". A text of nothing but whitespace gives "".
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return "";
    }
    // Cannot be npos here, since the search above already found a character that is not
    // whitespace.
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Only the local name is passed, with no namespace, so callers need not know which schema version
// the file declares.
std::optional<xml::Element> child(const xml::Element& parent, std::string_view local) {
    return parent.first_child_by_local_name(local);
}

// A missing child and a blank one both give "", so a caller that must tell them apart uses child()
// or reference() instead.
std::string child_text(const xml::Element& parent, std::string_view local) {
    const auto found = child(parent, local);
    return found ? trimmed(found->full_text()) : "";
}

// Attributes in a namespace are looked up under the "{namespace}name" form. A missing xlink:href
// reads the same as an empty one.
std::string href_of(const xml::Element& element) {
    return element.get("{" + std::string(kXlink) + "}href").value_or("");
}

/// A reference value: null when the element is missing, else {href, title, text}.
Value reference(const xml::Element& parent, std::string_view local) {
    const auto found = child(parent, local);
    if (!found) {
        // The null marks a missing element; one that is present but empty still gives a map, with
        // three empty strings.
        return Value();
    }
    return Value::map({{"href", href_of(*found)},
                       {"title", found->get("{" + std::string(kXlink) + "}title").value_or("")},
                       {"text", trimmed(found->full_text())}});
}

// Collects a record for every matching child in document order, where reference() takes only the
// first. No child of that name gives an empty list, and a child without href, title or text still
// gets its entry.
ValueList references(const xml::Element& parent, std::string_view local) {
    ValueList out;
    for (const auto& item : parent.element_children()) {
        if (item.local_name_view() == local) {
            out.push_back(
                Value::map({{"href", href_of(item)},
                            {"title", item.get("{" + std::string(kXlink) + "}title").value_or("")},
                            {"text", trimmed(item.full_text())}}));
        }
    }
    return out;
}

/// The links of every child `local`: the xlink:href, else the text.
ValueList links(const xml::Element& parent, std::string_view local) {
    ValueList out;
    for (const auto& item : parent.element_children()) {
        if (item.local_name_view() == local) {
            std::string link = href_of(item);
            // The href wins over the text, and a child with neither adds nothing, so the list
            // holds no empty links.
            if (link.empty()) {
                link = trimmed(item.full_text());
            }
            if (!link.empty()) {
                out.emplace_back(link);
            }
        }
    }
    return out;
}

// State shared by all features of one import. `errors` refers to the list of the reader itself, so
// notes written here outlive this object, while `epsg` starts at 0 with each new import.
struct Reading {
    std::vector<std::string>& errors;
    // 0 means no system found yet. The first code found holds for the whole file, and later
    // srsName values are not looked at.
    std::int64_t epsg = 0;

    // Takes the run of digits at the end of srsName: "EPSG:2177" and ".../EPSG/0/2177" both give
    // 2177. A name that does not end in a digit leaves `epsg` at 0, so the search can go on with
    // another element.
    void note_srs(const xml::Element& geometry) {
        if (epsg != 0) {
            return;
        }
        const std::string srs = geometry.get("srsName").value_or("");
        std::size_t end = srs.size();
        std::size_t begin = end;
        // The cast matters: std::isdigit is undefined for negative values, which a plain char can
        // have for bytes outside ASCII.
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(srs[begin - 1]))) {
            --begin;
        }
        // At most six digits are taken, which also keeps std::stoll from ever overflowing; a
        // longer run is ignored and not cut short.
        if (begin < end && end - begin <= 6) {
            epsg = std::stoll(srs.substr(begin));
        }
    }

    /// The refusal of a geometry, its message also among the notes.
    [[noreturn]] void refuse(const std::string& message) {
        errors.push_back(message);
        throw kal::ValueError(message);
    }

    /// The dimension of the positions of a posList or pos: its srsDimension,
    /// else the nearest one on an element around it, else 2.
    std::size_t dimension_of(const xml::Element& node, const std::string& owner) {
        // Starts at the position element itself and climbs, so its own srsDimension holds over
        // that of a polygon or surface around it. The nearest declaration decides even when it is
        // malformed: it is refused, and the climb does not go on to an outer one.
        for (std::optional<xml::Element> at = node; at; at = at->parent()) {
            const auto declared = at->get("srsDimension");
            if (!declared) {
                continue;
            }
            const std::string text = trimmed(*declared);
            std::size_t dimension = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), dimension);
            // The whole trimmed text must be one number: "3" passes, while "3.0" stops at the
            // point and "x" fails at once. The lower bound of 2 is what lets ring() read numbers[i
            // + 1] without a check of its own.
            if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
                dimension < 2) {
                refuse("Niepoprawny wymiar wspolrzednych srsDimension=\"" + *declared +
                       "\" w geometrii obiektu " + owner);
            }
            return dimension;
        }
        return 2;
    }

    /// The numbers of a posList or pos, each finite.
    std::vector<double> numbers_of(const std::string& text, const std::string& owner) {
        std::vector<double> numbers;
        std::size_t at = 0;
        while (at < text.size()) {
            const auto start = text.find_first_not_of(" \t\r\n", at);
            if (start == std::string::npos) {
                break;
            }
            auto stop = text.find_first_of(" \t\r\n", start);
            if (stop == std::string::npos) {
                stop = text.size();
            }
            const std::string token = text.substr(start, stop - start);
            std::optional<double> number;
            try {
                std::size_t used = 0;
                // std::stod is content with a leading number, so the count of characters used is
                // compared with the token: "12abc" uses 2 of 5 and is refused. A value out of
                // range, such as "1e400", throws and lands in the handler below.
                number = std::stod(token, &used);
                if (used != token.size()) {
                    number.reset();
                }
            } catch (const std::exception&) {
                // A token that is no number gives none.
                number.reset();
            }
            // "nan" and "inf" read as numbers, but no drawing point stands there.
            if (!number || !std::isfinite(*number)) {
                refuse("Niepoprawna wspolrzedna '" + token + "' w geometrii obiektu " + owner);
            }
            numbers.push_back(*number);
            at = stop;
        }
        return numbers;
    }

    /// The (first, second) pairs of a ring element (posList or pos
    /// children), each position read by its dimension; a height is left out.
    Value ring(const xml::Element& ring_holder, const std::string& owner) {
        ValueList pairs;
        // Holds the dimension of the first list that did not divide evenly, so a ring gets one
        // note at most, however many of its lists are uneven.
        std::optional<std::size_t> left_over;
        // Walks all descendants because the positions stand below a gml:LinearRing and not
        // directly in the exterior or interior. Each posList or pos is cut up on its own, so
        // numbers left over in one never shift the positions of the next.
        for (const auto& node : ring_holder.iter_descendants()) {
            if (node.namespace_uri_view() != kGml ||
                (node.local_name_view() != "posList" && node.local_name_view() != "pos")) {
                continue;
            }
            const std::size_t dimension = dimension_of(node, owner);
            const std::vector<double> numbers = numbers_of(node.full_text(), owner);
            // Steps by whole positions and keeps the first two numbers of each. With dimension 3
            // and 10 numbers, i is 0, 3 and 6, giving three pairs; at i = 9 the sum 12 exceeds 10
            // and the loop ends, and the tenth number is dropped and noted below.
            for (std::size_t i = 0; i + dimension <= numbers.size(); i += dimension) {
                pairs.push_back(Value::list({Value(numbers[i]), Value(numbers[i + 1])}));
            }
            if (numbers.size() % dimension != 0 && !left_over) {
                left_over = dimension;
            }
        }
        if (left_over) {
            // An incomplete last position is only noted, and the pairs read so far are kept.
            // Dimension 2 has its own wording, since there the count is simply odd.
            errors.push_back(
                *left_over == 2 ? "Nieparzysta liczba wspolrzednych w geometrii obiektu " + owner
                                : "Liczba wspolrzednych nie jest wielokrotnoscia wymiaru " +
                                      std::to_string(*left_over) + " w geometrii obiektu " + owner);
        }
        return Value::list(std::move(pairs));
    }

    /// The polygon parts under a geometry element.
    Value parts(const xml::Element& feature, std::string_view local, const std::string& owner) {
        ValueList out;
        const auto holder = child(feature, local);
        if (!holder) {
            // A feature without the geometry element gives an empty list and no note; the note
            // further down is for an element that is there but holds no polygon.
            return Value::list();
        }
        // Finds polygons at any depth, so a multi-surface comes out as a flat list with one entry
        // per gml:Polygon.
        for (const auto& node : holder->iter_descendants()) {
            if (!node.is(kGml, "Polygon")) {
                continue;
            }
            // The system may stand on the polygon or on any element around it.
            for (std::optional<xml::Element> at = node; at && epsg == 0; at = at->parent()) {
                note_srs(*at);
            }
            // A polygon without an exterior keeps this empty list, so both keys are present in
            // each part.
            Value exterior = Value::list();
            ValueList interiors;
            for (const auto& ring_holder : node.element_children()) {
                if (ring_holder.is(kGml, "exterior")) {
                    exterior = ring(ring_holder, owner);
                } else if (ring_holder.is(kGml, "interior")) {
                    interiors.push_back(ring(ring_holder, owner));
                }
            }
            out.push_back(Value::map(
                {{"exterior", exterior}, {"interiors", Value::list(std::move(interiors))}}));
        }
        if (out.empty()) {
            errors.push_back("Obiekt " + owner + " nie ma geometrii poligonowej w elemencie " +
                             std::string(local));
        }
        return Value::list(std::move(out));
    }
};

/// The identity fields of a feature.
void identity(const xml::Element& feature, ValueMap& record) {
    record.set("gml_id", feature.get("{" + std::string(kGml) + "}id").value_or(""));
    record.set("app_namespace", feature.namespace_uri());
    record.set("app_class", feature.local_name());
    if (const auto found = feature.first_child(kGml, "identifier")) {
        // Unlike `gml_id`, which falls back to "", this key is left out of the record when the
        // element is missing.
        record.set("gml_identifier", trimmed(found->full_text()));
    }
    if (const auto holder = child(feature, "identyfikator")) {
        // The identifier fields stand in an object element inside the property element, so the
        // first inner element is the one read. The list is kept in a local variable because `id`
        // refers into it.
        const auto inner = holder->element_children();
        const xml::Element& id = inner.empty() ? *holder : inner.front();
        record.set("identyfikator",
                   Value::map({{"przestrzen_nazw", child_text(id, "przestrzenNazw")},
                               {"lokalny_id", child_text(id, "lokalnyId")},
                               {"wersja_id", child_text(id, "wersjaId")}}));
    }
}

// Names a feature in messages, for example "StrefaPlanistyczna 'S-1'", or by the element name
// alone when it has no gml:id.
std::string feature_name(const xml::Element& feature) {
    const std::string id = feature.get("{" + std::string(kGml) + "}id").value_or("");
    return feature.local_name() + (id.empty() ? "" : " '" + id + "'");
}

// Takes what follows the last slash if it starts with a digit: ".../schemas/app/1.0" gives "1.0",
// while ".../app" and a URI with a trailing slash give "".
std::string schema_version(std::string_view uri) {
    const auto slash = uri.find_last_of('/');
    const std::string tail(slash == std::string_view::npos ? uri : uri.substr(slash + 1));
    return !tail.empty() && std::isdigit(static_cast<unsigned char>(tail.front())) ? tail : "";
}

} // namespace

kal::Value MPZPRegisterReader::import_file(const std::string& path) {
    // The reader may be used again, so the notes of an earlier import are dropped first.
    errors.clear();
    std::optional<xml::Document> document;
    try {
        // The document lives outside the try block so that only parsing is covered by this
        // handler. A ValueError raised later by Reading leaves import_file with its own message.
        document.emplace(xml::parse_file(path, guarded_markup::safe_xml_parser()));
    } catch (const kal::Error& error) {
        errors.push_back("Nie mozna odczytac pliku planistycznego GML " + path + ": " +
                         error.what());
        throw kal::ValueError(errors.back());
    }
    Reading reading{errors};
    ValueList rysunki;
    ValueList akty;
    ValueList strefy;
    ValueList regulacje;
    std::string version;
    for (const auto& feature : document->root().iter()) {
        const std::string_view local = feature.local_name_view();
        const bool planning = is_planning_namespace(feature.namespace_uri_view());
        // Elements of GML itself, such as the collection and its members, are passed over here;
        // the walk still reaches the features inside them.
        if (!planning) {
            continue;
        }
        const std::string owner = feature_name(feature);
        if (local == "AktPlanowaniaPrzestrzennego") {
            ValueMap act;
            act.set("tytul", child_text(feature, "tytul"));
            act.set("typ_planu", child_text(feature, "typPlanu"));
            act.set("status", child_text(feature, "status"));
            act.set("obowiazuje_od", child_text(feature, "obowiazujeOd"));
            act.set("rysunek_refs", Value::list(links(feature, "rysunek")));
            act.set("dokument_refs", Value::list(links(feature, "dokument")));
            act.set("zasieg", reading.parts(feature, "zasiegPrzestrzenny", owner));
            identity(feature, act);
            akty.emplace_back(std::move(act));
        } else if (local == "RysunekAktuPlanowaniaPrzestrzennego") {
            const auto link = child(feature, "lacze");
            std::string url = link ? href_of(*link) : "";
            if (link && url.empty()) {
                url = trimmed(link->full_text());
            }
            // A drawing gets its entry even when no link was found, with an empty `lacze_url`. Its
            // record has no identity fields.
            rysunki.push_back(Value::map({{"lacze_url", url}}));
        } else if (local == "StrefaPlanistyczna") {
            ValueMap zone;
            zone.set("oznaczenie", child_text(feature, "oznaczenie"));
            zone.set("symbol", child_text(feature, "symbol"));
            // The profile elements are read twice: the singular keys hold the text of the first
            // one, the plural keys a record for each one.
            zone.set("profil_podstawowy", child_text(feature, "profilPodstawowy"));
            zone.set("profil_dodatkowy", child_text(feature, "profilDodatkowy"));
            zone.set("profile_podstawowe", Value::list(references(feature, "profilPodstawowy")));
            zone.set("profile_dodatkowe", Value::list(references(feature, "profilDodatkowy")));
            zone.set("nazwa", reference(feature, "nazwa"));
            zone.set("status", reference(feature, "status"));
            zone.set("charakter_ustalenia", reference(feature, "charakterUstalenia"));
            zone.set("akt_ref", reference(feature, "plan"));
            zone.set("poczatek_wersji_obiektu", child_text(feature, "poczatekWersjiObiektu"));
            zone.set("obowiazuje_od", child_text(feature, "obowiazujeOd"));
            ValueMap indicators;
            // An indicator the zone does not have is left out of the map. Values stay text as
            // written, so "0.4" is not turned into a number, and `uom` appears only when the
            // attribute does.
            for (const char* name : kIndicators) {
                if (const auto found = child(feature, name)) {
                    ValueMap indicator{{"value", Value(trimmed(found->full_text()))}};
                    if (const auto uom = found->get("uom")) {
                        indicator.set("uom", *uom);
                    }
                    indicators.set(name, Value(std::move(indicator)));
                }
            }
            zone.set("wskazniki", Value(std::move(indicators)));
            zone.set("geometria", reading.parts(feature, "geometria", owner));
            identity(feature, zone);
            strefy.emplace_back(std::move(zone));
        } else if (const auto kind = kRegulationKinds.find(local); kind != kRegulationKinds.end()) {
            ValueMap regulation;
            regulation.set("typ", kind->second);
            regulation.set("oznaczenie", child_text(feature, "oznaczenie"));
            regulation.set("status", reference(feature, "status"));
            regulation.set("charakter_ustalenia", reference(feature, "charakterUstalenia"));
            regulation.set("akt_ref", reference(feature, "plan"));
            regulation.set("poczatek_wersji_obiektu", child_text(feature, "poczatekWersjiObiektu"));
            regulation.set("obowiazuje_od", child_text(feature, "obowiazujeOd"));
            regulation.set("geometria", reading.parts(feature, "geometria", owner));
            identity(feature, regulation);
            regulacje.emplace_back(std::move(regulation));
        } else {
            // Planning elements that are no feature of interest, such as the titles and symbols
            // inside features, end here and so never supply the schema version.
            continue;
        }
        // The first recognised feature whose namespace ends in a version decides for the whole
        // file.
        if (version.empty()) {
            version = schema_version(feature.namespace_uri_view());
        }
    }
    ValueMap result;
    result.set("epsg_code", Value(reading.epsg));
    result.set("schema_version", version);
    result.set("rysunki", Value::list(std::move(rysunki)));
    if (!akty.empty()) {
        // Must come before the move of `akty` below, which would leave nothing to copy. `akt`
        // repeats the first act and is absent when there is none.
        result.set("akt", akty.front());
    }
    result.set("akty", Value::list(std::move(akty)));
    result.set("strefy", Value::list(std::move(strefy)));
    result.set("regulacje", Value::list(std::move(regulacje)));
    return Value(std::move(result));
}

} // namespace kal::host::zoning_plan_reader

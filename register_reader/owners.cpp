// Owners and holders of a register unit: shares, rights, subjects and their
// addresses.

#include <set>

#include "common/text/text.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

// What classify tells about an address tag: kind is the key stored in owner records and used in
// the address_<kind> fields, label is the Polish heading put before the address text, and priority
// follows the same order as the list in priority_of, 0 being the most preferred.
struct AddressKind {
    std::string kind;
    std::string label;
    int priority;
};

// Looks for parts of the lower-cased tag name and takes the first branch that fits, so a name
// holding two of the parts is decided by the order of the tests. "AdresSiedziby", for example,
// contains "siedzib" and gets the kind "siedziby".
AddressKind classify(std::string_view tag_name) {
    const std::string name = lower_name(tag_name);
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    if (has("stalegopobytu") || has("korespondencyjny")) {
        return {"stalego_pobytu", "ADRES STAŁEGO POBYTU", 0};
    }
    if (has("zameldowania") || has("adresosobyfizycznej")) {
        return {"zameldowania", "ADRES ZAMELDOWANIA", 3};
    }
    if (has("siedzib") || has("adresinstytucji")) {
        return {"siedziby", "ADRES SIEDZIBY", 1};
    }
    if (has("adrespodmiotugrupowego")) {
        return {"podmiotu", "ADRES PODMIOTU", 2};
    }
    // The general kind, for a tag that says nothing more precise. _extract_person_details_full
    // compares with "adres" to decide whether the name of the referenced element is worth
    // classifying too.
    return {"adres", "ADRES", 4};
}

// The rank is the position in the list and a lower rank sorts first. The list has to hold the
// kinds classify returns and the loop bound has to match its length; a kind outside it ranks 5,
// behind the rest.
int priority_of(const std::string& kind) {
    static const char* order[] = {"stalego_pobytu", "siedziby", "podmiotu", "zameldowania",
                                  "adres"};
    for (int i = 0; i < 5; ++i) {
        if (kind == order[i]) {
            return i;
        }
    }
    return 5;
}

} // namespace

// Gives the classification above to code outside this file as a pair of kind and label, leaving
// the priority out.
std::pair<std::string, std::string>
GMLParserEngine::_classify_owner_address(std::string_view tag_name) {
    const auto kind = classify(tag_name);
    return {kind.kind, kind.label};
}

// Inverts the links from shares to units, so that the owners of a unit can be found without
// searching the tree again. It needs root and id_map filled, and it appends to jrg_to_shares_map
// without clearing it first.
void GMLParserEngine::_build_reverse_share_map() {
    std::vector<xml::Element> shares;
    root->walk([&](const xml::Element& element) {
        if (name_has(element, "udzial")) {
            shares.push_back(element);
        }
        return true;
    });
    for (const auto& share : shares) {
        share.walk([&](const xml::Element& element) {
            const auto href = reference(element);
            if (!href || href->empty()) {
                return true;
            }
            const std::string key = without_hashes(*href);
            const xml::Element* target = id_map.find(key);
            // A share refers to its owners as well as to its unit, so the target's tag name
            // decides which reference counts. References missing from id_map file nothing here.
            if (target != nullptr && (name_has(*target, "jrg") || name_has(*target, "jednostka"))) {
                jrg_to_shares_map[key].push_back(share);
            }
            return true;
        });
    }
}

// Returns a list of owner entries, one or more for a share with known owners, and an empty list
// when the unit has no current share. Shares filed by _build_reverse_share_map come first, so that
// method has to run earlier for shares that stand outside the unit.
Value GMLParserEngine::_resolve_owners_full(const std::string& jrg_id) const {
    Value owners = Value::list();
    std::vector<xml::Element> shares;
    const auto mapped = jrg_to_shares_map.find(jrg_id);
    if (mapped != jrg_to_shares_map.end()) {
        shares = mapped->second;
    }
    // With nothing filed under this unit, shares nested inside the unit element itself are used.
    // The two sources are never mixed, which keeps a nested share from being counted twice.
    if (shares.empty()) {
        if (const xml::Element* unit = id_map.find(jrg_id)) {
            unit->walk([&](const xml::Element& element) {
                if (name_has(element, "udzial")) {
                    shares.push_back(element);
                }
                return true;
            });
        }
    }
    for (const auto& share : shares) {
        // An end date on the version or the object marks a share that no longer holds, so its
        // owners are left out.
        if (_get_text(share, {"koniecWersjaObiekt", "koniecObiekt"})) {
            continue;
        }
        const auto ownership = _get_text(share, {"rodzajPrawa"});
        const auto holding = _get_text(share, {"rodzajWladania"});
        std::string label = "Własność/Władanie";
        std::string kind;
        std::string code;
        // Ownership wins over holding when a share records both. With neither, the general label
        // stays and the empty kind and code keep right_kind and right_code out of the entry.
        if (ownership) {
            label = _resolve_dictionary(ownership, "PRAWO");
            kind = "PRAWO";
            code = *ownership;
        } else if (holding) {
            label = _resolve_dictionary(holding, "WLADANIE");
            kind = "WLADANIE";
            code = *holding;
        }
        const auto numerator =
            _get_text(share, {"licznik", "licznikUlamkaOkreslajacegoWartoscUdzialu"});
        const auto denominator =
            _get_text(share, {"mianownik", "mianownikUlamkaOkreslajacegoWartoscUdzialu"});
        // Both parts are needed for a fraction: "1" and "2" give "1/2", while a missing numerator
        // or denominator gives the whole, "1/1".
        const std::string fraction =
            numerator && denominator ? *numerator + "/" + *denominator : "1/1";
        std::vector<xml::Element> targets;
        share.walk([&](const xml::Element& element) {
            const auto href = reference(element);
            if (href && !href->empty()) {
                if (const xml::Element* target = id_map.find(without_hashes(*href))) {
                    // Everything the share refers to is gathered here, the unit included.
                    // _extract_entity_data sorts it out by tag name and adds nothing for a target
                    // that is no kind of owner.
                    targets.push_back(*target);
                }
            }
            return true;
        });
        for (const auto& target : targets) {
            _extract_entity_data(target, label, fraction, owners, kind, code);
        }
    }
    return owners;
}

// Appends the entries for one referenced element to results_list: one per spouse for a marriage,
// one for a person, institution, group or the treasury, and none for other tags.
void GMLParserEngine::_extract_entity_data(const xml::Element& node, const std::string& prawo_str,
                                           const std::string& udzial_str, Value& results_list,
                                           const std::string& right_kind,
                                           const std::string& right_code) const {
    const std::string tag = lower_name(node.local_name_view());
    auto has = [&tag](const char* part) { return tag.find(part) != std::string::npos; };
    if (has("malzenstwo")) {
        // The marriage's own identifier, read from the namespaced attribute first and the plain
        // one second, lets the walk below ignore a reference that leads back to the marriage
        // itself.
        std::string own_id = node.get("{" + gml_uri() + "}id").value_or("");
        if (own_id.empty()) {
            own_id = node.get("id").value_or("");
        }
        std::vector<xml::Element> members;
        node.walk([&](const xml::Element& element) {
            const auto href = reference(element);
            if (!href || href->empty()) {
                return true;
            }
            const std::string key = without_hashes(*href);
            const xml::Element* target = id_map.find(key);
            if (target != nullptr && key != own_id && name_has(*target, "osoba")) {
                members.push_back(*target);
            }
            return true;
        });
        for (const auto& member : members) {
            // The spouses hold the share jointly, so both receive the full fraction. A marriage
            // with 1/2 gives two entries of "1/2" marked "(Wspólność)", and adding up the entries
            // would count that half twice.
            results_list.push_back(_make_owner_entry(_extract_person_details_full(member),
                                                     prawo_str + " (Wspólność)", udzial_str,
                                                     right_kind, right_code));
        }
        return;
    }
    if (has("osoba") || has("instytucja") || has("podmiot") || has("skarb") || has("wspolnota")) {
        results_list.push_back(_make_owner_entry(_extract_person_details_full(node), prawo_str,
                                                 udzial_str, right_kind, right_code));
    }
}

// Flattens the person details and the right into one record. Name, address, right and share are
// set in any case; the other keys appear just when they have a value, so readers must allow for
// their absence.
Value GMLParserEngine::_make_owner_entry(const Value& details, const std::string& right,
                                         const std::string& share, const std::string& right_kind,
                                         const std::string& right_code) {
    Value entry = Value::map();
    entry.set("name", details.get_or("name", "???"));
    entry.set("address", details.get_or("address", ""));
    entry.set("right", right);
    entry.set("share", share);
    if (!right_kind.empty()) {
        entry.set("right_kind", right_kind);
    }
    if (!right_code.empty()) {
        entry.set("right_code", text::py_strip(right_code));
    }
    for (const char* key : {"address_type", "address_desc", "addresses", "address_zameldowania",
                            "address_stalego_pobytu", "address_siedziby", "address_podmiotu"}) {
        const Value* value = details.find(key);
        // An address field that is absent, none or empty is left out of the entry altogether.
        if (value != nullptr && !value->is_none() && !value->empty()) {
            entry.set(key, *value);
        }
    }
    return entry;
}

// Builds the name by the kind of element, then gathers its addresses, sorts them by kind and
// stores the preferred one in "address" beside the full list.
Value GMLParserEngine::_extract_person_details_full(const xml::Element& node) const {
    const std::string tag = lower_name(node.local_name_view());
    auto has = [&tag](const char* part) { return tag.find(part) != std::string::npos; };
    Value details = Value::map({{"name", "???"}, {"address", ""}});
    if (has("osoba")) {
        const std::string surname =
            or_empty(_get_text(node, {"nazwisko", "pierwszyCzlonNazwiska", "surname"}));
        const std::string first = or_empty(_get_text(node, {"imie", "pierwszeImie", "firstname"}));
        const std::string second = or_empty(_get_text(node, {"drugieImie"}));
        const std::string father = or_empty(_get_text(node, {"imieOjca"}));
        const std::string mother = or_empty(_get_text(node, {"imieMatki"}));
        std::vector<std::string> parts;
        // The order is surname, first name, second name. Skipping the empty ones avoids double
        // spaces in the joined text.
        for (const auto* part : {&surname, &first, &second}) {
            if (!part->empty()) {
                parts.push_back(*part);
            }
        }
        std::string name = text::upper(text::py_strip(text::join(parts, " ")));
        std::vector<std::string> parents;
        for (const auto* part : {&father, &mother}) {
            if (!part->empty()) {
                parents.push_back(text::upper(*part));
            }
        }
        // Parents follow in brackets, father first, as in "SURNAME FIRST (FATHER, MOTHER)". If one
        // is unknown the other stands alone without a comma.
        if (!parents.empty()) {
            name += " (" + text::join(parents, ", ") + ")";
        }
        details.set("name", name);
    } else if (has("instytucja") || has("podmiot") || has("skarb") || has("wspolnota")) {
        details.set(
            "name",
            _get_text(node, {"nazwa", "nazwaPelna", "nazwaSkrocona"}).value_or("Instytucja"));
    }

    struct Collected {
        std::string kind;
        std::string label;
        std::string text;
    };
    std::vector<Collected> collected;
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::pair<xml::Element, std::string>> candidates;
    node.walk([&](const xml::Element& element) {
        const std::string ct = lower_name(element.local_name_view());
        if (ct.find("adres") != std::string::npos || ct.find("miejsce") != std::string::npos ||
            ct.find("siedzib") != std::string::npos) {
            // The lower-cased tag is kept with the element because the tag that holds a reference
            // often names the role of the address better than the element it leads to.
            candidates.emplace_back(element, ct);
        }
        return true;
    });
    for (const auto& [element, ct] : candidates) {
        std::optional<xml::Element> target;
        const auto href = reference(element);
        if (href && !href->empty()) {
            const xml::Element* found = id_map.find(without_hashes(*href));
            // A reference that cannot be resolved drops the candidate; text inside the referring
            // element is not tried in its place.
            if (found == nullptr) {
                continue;
            }
            target = *found;
        } else if (!text::py_strip(element.full_text()).empty()) {
            target = element;
        } else {
            continue;
        }
        const std::string address = _parse_address_node(*target);
        if (address.empty()) {
            continue;
        }
        AddressKind kind = classify(ct);
        // The referring tag has the first say. Just when it gives the general kind does the
        // target's own name decide, and that may end in "adres" again.
        if (kind.kind == "adres") {
            kind = classify(target->local_name_view());
        }
        // The key is kind and text together: the same address repeated under one kind is kept
        // once, but the same text as registered and as permanent address stays as two records.
        if (!seen.insert({kind.kind, address}).second) {
            continue;
        }
        collected.push_back({kind.kind, kind.label, address});
    }
    std::vector<Collected> sorted = collected;
    // Stability matters, since addresses of equal rank keep document order. With "zameldowania"
    // found before "siedziby", the ranks 3 and 1 put the seat first, and it becomes the main
    // address.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Collected& a, const Collected& b) {
        return priority_of(a.kind) < priority_of(b.kind);
    });
    Value addresses = Value::list();
    std::vector<std::string> described;
    for (const auto& item : sorted) {
        addresses.push_back(
            Value::map({{"type", item.kind}, {"label", item.label}, {"address", item.text}}));
        described.push_back(item.label + ": " + item.text);
    }
    // The sorted list's first record is the first of the kind of highest priority.
    details.set("address", sorted.empty() ? "" : sorted.front().text);
    details.set("addresses", addresses);
    details.set("address_type", sorted.empty() ? "" : sorted.front().label);
    details.set("address_desc", text::join(described, "; "));
    // Fills one address_<kind> field with the first address found of that kind. The general kind
    // "adres" has no such field and appears in the list alone.
    for (const char* kind : {"zameldowania", "stalego_pobytu", "siedziby", "podmiotu"}) {
        for (const auto& item : collected) {
            if (item.kind == kind) {
                details.set(std::string("address_") + kind, item.text);
                break;
            }
        }
    }
    return details;
}

} // namespace kal::register_reader

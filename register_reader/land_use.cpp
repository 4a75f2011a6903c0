// Land-use rows of the parcel description, filed under the parcel they name.

#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

// Reads land-use rows from the document tree and files each under the identifier of the parcel its
// element refers to. _map_land_use_reverse collects the holder elements, resolves their references
// through id_map and appends the row from _parse_land_use_node to parcel_land_use_map. That parser
// fills missing parts from the combined designation, which split_designation cuts using the two
// character tests. root and id_map must be filled beforehand, and a second run would append the
// rows again.
bool designation_letter(char32_t cp) {
    static const std::u32string polish = U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '-' ||
           polish.find(cp) != std::u32string::npos;
}

bool designation_class(char32_t cp) {
    return cp == 'I' || cp == 'V' || cp == 'X' || (cp >= '1' && cp <= '6') ||
           (cp >= 'a' && cp <= 'z');
}

/// The designation split into land use and soil class ("Ps6" → Ps, 6), or
/// none when it is not of that form.
std::optional<std::pair<std::string, std::string>>
split_designation(const std::string& designation) {
    std::size_t pos = 0;
    std::size_t letters_end = 0;
    while (pos < designation.size()) {
        // Decoding advances a copy, so the character that ends the loop is not consumed: for "Ps6"
        // pos stays at 2 and the class check starts at the 6.
        std::size_t next = pos;
        if (!designation_letter(utf8::next(designation, next))) {
            break;
        }
        pos = next;
        letters_end = pos;
    }
    if (letters_end == 0) {
        return std::nullopt;
    }
    // The rest must consist of class characters to its end; "Ps6/2" fails at the slash and gives
    // no split at all.
    while (pos < designation.size()) {
        if (!designation_class(utf8::next(designation, pos))) {
            return std::nullopt;
        }
    }
    // The cut is a byte offset on a character boundary, so "Ł4" splits after two bytes. The class
    // may be empty, as for "Ls".
    return std::make_pair(designation.substr(0, letters_end), designation.substr(letters_end));
}

} // namespace

// Explicit OFU and OZK values win, and the designation fills only the blank ones: OFU "R" with
// "Ps6" gives R and 6.
std::optional<Value> GMLParserEngine::_parse_land_use_node(const xml::Element& node) const {
    std::string ofu = or_empty(_get_text(node, {"OFU"}));
    const std::string ozu = or_empty(_get_text(node, {"OZU"}));
    std::string ozk = or_empty(_get_text(node, {"OZK"}));
    const std::string area =
        _get_text(node, {"powierzchnia", "poleEwidencyjne", "powierzchniaEwidencyjna"})
            .value_or("0.0000");
    const auto designation = _get_text(node, {"oznaczenieKlasouzytku", "oznaczenie"});
    if (designation && (ofu.empty() || ozk.empty())) {
        if (const auto split = split_designation(*designation)) {
            if (ofu.empty()) {
                ofu = split->first;
            }
            if (ozk.empty()) {
                ozk = split->second;
            }
        } else if (ofu.empty()) {
            ofu = *designation;
        }
    }
    // OZU stands in for the land use only after the designation had its chance, and it stays in
    // its own field as well.
    if (ofu.empty() && !ozu.empty()) {
        ofu = ozu;
    }
    if (ofu.empty() && ozk.empty()) {
        return std::nullopt;
    }
    return Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}, {"area", area}});
}

void GMLParserEngine::_map_land_use_reverse() {
    std::vector<xml::Element> holders;
    root->walk([&](const xml::Element& element) {
        if (name_has(element, "klasouzytek") || name_has(element, "kontur")) {
            holders.push_back(element);
        }
        return true;
    });
    for (const auto& holder : holders) {
        std::optional<std::string> target;
        holder.walk([&](const xml::Element& element) {
            const auto href = reference(element);
            if (!href || href->empty()) {
                return true;
            }
            std::string key = without_hashes(*href);
            const xml::Element* found = id_map.find(key);
            // A reference to something unknown or to another kind of object does not end the
            // search; the first one that leads to a parcel does.
            if (found != nullptr && name_has(*found, "dzialka")) {
                target = std::move(key);
                return false;
            }
            return true;
        });
        if (!target) {
            continue;
        }
        // The map entry is created only when there is a row, so a parcel without usable rows gets
        // no entry from here.
        if (auto row = _parse_land_use_node(holder)) {
            parcel_land_use_map[*target].push_back(std::make_shared<Value>(std::move(*row)));
        }
    }
}

} // namespace kal::register_reader

// The merged old and new state of one relation group of the parcel change
// list.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/landuse/landuse_texts.hpp"
#include "dossier_core/parcels/parcels.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The values of one field of the records, as text (absent or empty: the
/// empty text; not trimmed), one line each.
template <class Records, class Get> std::string joined_lines(const Records& records, Get get) {
    // An empty field still takes its line, so line n of each joined field belongs to the same
    // parcel: the values "" and "A" give a line feed followed by A. That is why a flag marks the
    // first record; testing `text` for emptiness would lose the leading line feed.
    std::string text;
    bool first = true;
    for (const auto& record : records) {
        if (!first) {
            text += '\n';
        }
        first = false;
        const Value value = get(record);
        text += py::text_or_empty(value);
    }
    return text;
}

// The comparison is made before rounding, so a total of 0.00004 gives "0.0000" and not the empty
// text. A NaN total fails the comparison and gives the empty text.
std::string total_text(double total) { return total > 0.0 ? py::fixed(total, 4) : std::string(); }

} // namespace

// The pointers must not be null, as they are dereferenced unchecked; the groups of
// wzde_grupy_relacji_dzialek hold none. A single parcel comes back as the same row, with its area
// and land-use texts as stored, not reformatted or summed.
DzialkaPtr build_mapped_state_old_dzialka(const std::vector<DzialkaPtr>& dzialki) {
    if (dzialki.empty()) {
        return nullptr;
    }
    if (dzialki.size() == 1) {
        return dzialki.front();
    }
    Value ku_all = Value::list();
    double pow_total = 0.0;
    for (const DzialkaPtr& parcel : dzialki) {
        const Value text = parcel->get_or("klasouzytki_json");
        if (text.is_str() && !text.as_str().empty()) {
            // Caught per parcel, so one unreadable text costs neither the rows of the other
            // parcels nor this parcel's area, which is added after the block.
            try {
                const Value rows = json::parse(text.as_str());
                if (rows.is_list()) {
                    for (const Value& row : rows.elements()) {
                        ku_all.push_back(row);
                    }
                }
            } catch (const kal::Error&) {
                // A broken land-use text adds no rows.
            }
        }
        pow_total += safe_float_ha(parcel->get_or("powierzchnia"));
    }
    auto merged = std::make_shared<kal::host::database::Dzialka>();
    merged->set("numer_dzialki", Value(joined_lines(dzialki, [](const DzialkaPtr& p) {
                    return p->get_or("numer_dzialki");
                })));
    merged->set("identyfikator_pelny", Value(joined_lines(dzialki, [](const DzialkaPtr& p) {
                    return p->get_or("identyfikator_pelny");
                })));
    merged->set("powierzchnia", Value(total_text(pow_total)));
    json::DumpOptions options;
    options.ensure_ascii = false;
    merged->set("klasouzytki_json",
                Value(json::dumps(aggregate_klasouzytki_for_wzde(ku_all), options)));
    return merged;
}

std::optional<Value> build_mapped_state_new_dzialka(const std::vector<std::string>& mapowane_numery,
                                                    const Value& dzialki_nowe_dict) {
    std::vector<Value> children;
    for (const std::string& numer : mapowane_numery) {
        // The number must equal a key of the map exactly, and one without a usable entry is
        // skipped. A number given twice would count its area and land uses twice; the
        // `nowe_numery` of a group has no repeats.
        const Value* child = dzialki_nowe_dict.find(numer);
        if (child != nullptr && child->is_map() && py::truthy(*child)) {
            children.push_back(*child);
        }
    }
    if (children.empty()) {
        return std::nullopt;
    }
    // A single child takes this path too, unlike a single old parcel, so its area is also
    // rewritten: a total of 1.5 becomes "1.5000".
    double pow_total = 0.0;
    Value ku_all = Value::list();
    for (const Value& child : children) {
        pow_total += safe_float_ha(child.get_or("pow"));
        const Value rows = child.get_or("klasouzytki");
        if (rows.is_sequence()) {
            for (const Value& row : rows.elements()) {
                ku_all.push_back(row);
            }
        }
    }
    Value merged = Value::map();
    merged.set("nr", Value(joined_lines(children, [](const Value& c) { return c.get_or("nr"); })));
    merged.set("id_full",
               Value(joined_lines(children, [](const Value& c) { return c.get_or("id_full"); })));
    merged.set("pow", Value(total_text(pow_total)));
    // Stored as a value, whereas the merged old record carries its land uses as JSON text.
    merged.set("klasouzytki", aggregate_klasouzytki_for_wzde(ku_all));
    return merged;
}

} // namespace kal::dossier_core::detail

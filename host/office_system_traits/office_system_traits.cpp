// The receiving centre's system from the producer comment of its GML file.

#include "host/office_system_traits/office_system_traits.hpp"

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"

namespace kal::host::office_system_traits {

namespace {

// Only this many bytes (65536) are read, so a comment whose end lies beyond them counts as
// unclosed and yields nothing.
constexpr std::size_t kHeadBytes = 64 * 1024;

// One row per known system: the system field is the value the functions exchange, the label is its
// display text. Producer names must be stored in upper case, because the comment is upper-cased
// before the search and the names are not.
struct SystemTraits {
    const char* system;
    const char* label;
    /// Producer names in the comment (compared upper-cased).
    std::vector<const char*> producers;
    std::vector<const char*> hints;
};

// Built on first use and shared by the labels, the detection and the hints. Row order matters to
// detection: the first row with a matching name wins.
const std::vector<SystemTraits>& traits() {
    static const std::vector<SystemTraits> table = {
        {"cgeo",
         "C-GEO",
         {"C-GEO", "CGEO"},
         {"eksport wersjonowany EGiB z wersjami zamykanymi w pliku",
          "numer idBudynku nadawany automatycznie (auto_nr)"}},
        {"ewmapa",
         "EWMAPA",
         {"EWMAPA", "EW-MAPA"},
         {"eksport wersjonowany EGiB", "przestrzen nazw IIP nowych obiektow z zasobu osrodka"}},
        {"geoinfo",
         "GEO-INFO",
         {"GEO-INFO", "GEOINFO"},
         {"eksport wersjonowany EGiB", "obiekty GESUT z relacjami jak w pliku z zasobu"}},
    };
    return table;
}

const std::vector<const char*> kGeneralHints = {"sprawdz w osrodku wymagany tryb eksportu EGiB"};

/// The first XML comment of the text before its root element, or none.
std::string producer_comment(std::string_view head) {
    std::size_t pos = 0;
    while ((pos = head.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = head.substr(pos);
        // Must be tested before the declaration case below, whose shorter prefix matches comments
        // too and would skip them.
        if (rest.starts_with("<!--")) {
            const std::size_t end = head.find("-->", pos + 4);
            if (end == std::string_view::npos) {
                return {};
            }
            return std::string(head.substr(pos + 4, end - pos - 4));
        }
        // Steps past the two opening characters of an XML declaration or DOCTYPE and looks for the
        // next angle bracket. With a declaration at 0, pos becomes 2 and the search then lands on
        // the comment that follows.
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            pos += 2;
            continue;
        }
        return {}; // the root element comes first
    }
    return {};
}

Value hints_value(const std::vector<const char*>& hints) {
    Value list = Value::list();
    for (const char* hint : hints) {
        list.push_back(Value(hint));
    }
    return list;
}

// Forwards to the free functions. The namespace qualifier is needed: inside the class the bare
// names mean the members, which would call themselves.
class Standin final : public Api {
public:
    const Value& SYSTEM_LABELS() const override { return office_system_traits::SYSTEM_LABELS(); }
    Value detect_system(const std::string& path) const override {
        return office_system_traits::detect_system(path);
    }
    Value export_settings_for(const Value& system) const override {
        return office_system_traits::export_settings_for(system);
    }
};

} // namespace

const Value& SYSTEM_LABELS() {
    static const Value labels = [] {
        Value map = Value::map();
        for (const auto& entry : traits()) {
            map.set(entry.system, Value(entry.label));
        }
        return map;
    }();
    return labels;
}

Value detect_system(const std::string& path) {
    std::string head;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            head.resize(kHeadBytes);
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            // Trims the buffer to the bytes really read. A file shorter than the limit puts the
            // stream in a failed state, but gcount still holds its length.
            head.resize(in.gcount() > 0 ? static_cast<std::size_t>(in.gcount()) : 0);
        }
    }
    // An empty path or a failed open leaves the head empty, which ends in the unrecognised result
    // without a separate error path.
    const std::string comment = kal::text::collapse_ws(producer_comment(head));
    // The upper-cased copy serves only the search; the evidence keeps the comment's own letter
    // case.
    const std::string upper = kal::text::ascii_upper(comment);
    for (const auto& entry : traits()) {
        for (const char* producer : entry.producers) {
            if (upper.find(producer) != std::string::npos) {
                return Value::map({{"system", Value(entry.system)}, {"evidence", Value(comment)}});
            }
        }
    }
    // A comment by an unknown producer is still returned as evidence, beside the empty system.
    return Value::map({{"system", Value("")}, {"evidence", Value(comment)}});
}

Value export_settings_for(const Value& system) {
    if (system.is_str()) {
        for (const auto& entry : traits()) {
            // The comparison is exact: "cgeo" matches, while the label "C-GEO" does not and gets
            // the general hints.
            if (system.as_str() == entry.system) {
                return Value::map({{"hints", hints_value(entry.hints)}});
            }
        }
    }
    return Value::map({{"hints", hints_value(kGeneralHints)}});
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::office_system_traits

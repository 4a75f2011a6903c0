// IIP namespaces of new register objects.

#include "host/identifier_realms/identifier_realms.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/xml/xml.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::host::identifier_realms {

namespace {

// The code is looked up exactly as stored, without stripping. An unknown code gives an empty text,
// which the binding and the proposal both take as belonging to no register.
std::string register_of(const kal::host::sheet_items::DxfEntity& ent) {
    const auto& table = kal::host::feature_code_tables::CODE_TO_BAZA();
    const auto found = table.find(ent.gml_code);
    return found == table.end() ? std::string() : found->second;
}

// A blank status counts as new. Any other text, such as "deleted", makes it an existing object
// whose namespace is evidence for its register.
bool is_new(const kal::host::sheet_items::DxfEntity& ent) {
    const std::string status = kal::text::py_strip(ent.gml_status);
    return status.empty() || status == "new";
}

bool is_object(const kal::host::sheet_items::DxfEntity& ent) {
    return !ent.is_decoration && ent.entity_type != "TEXT" && ent.entity_type != "MTEXT";
}

/// Namespace counts of one register, in the order the namespaces are met.
using NamespaceCounts = std::vector<std::pair<std::string, int>>;
using RegisterCounts = std::vector<std::pair<std::string, NamespaceCounts>>;

// Finds the register's counts by a linear scan and appends an empty entry when there is none, so
// asking alone already adds the register. The returned reference points into the vector and is
// valid only until another register is appended; use it at once.
NamespaceCounts& counts_of(RegisterCounts& counts, const std::string& baza) {
    for (auto& [name, found] : counts) {
        if (name == baza) {
            return found;
        }
    }
    counts.emplace_back(baza, NamespaceCounts{});
    return counts.back().second;
}

void count(NamespaceCounts& counts, const std::string& value) {
    for (auto& [name, n] : counts) {
        if (name == value) {
            ++n;
            return;
        }
    }
    counts.emplace_back(value, 1);
}

/// The most frequent namespace, the first met on a tie ("" for none).
std::string most_frequent(const NamespaceCounts& counts) {
    std::string best;
    int best_count = 0;
    for (const auto& [name, n] : counts) {
        // The strict comparison is what favours the first met: with A counted 2 and B counted 2, B
        // does not replace A.
        if (n > best_count) {
            best = name;
            best_count = n;
        }
    }
    return best;
}

/// The register of a feature class of the base GML ("EGB_...", "OT_...", "GES_...").
std::string register_of_class(std::string_view local_name) {
    // These names have to match the values of CODE_TO_BAZA, because the reader compares them with
    // wanted registers that were taken from that table.
    if (local_name.starts_with("EGB_")) {
        return "EGIB";
    }
    if (local_name.starts_with("OT_")) {
        return "BDOT500";
    }
    if (local_name.starts_with("GES_")) {
        return "GESUT";
    }
    return {};
}

/// Counts the namespaces of the features of the wanted registers, feature
/// member by feature member.
class NamespaceReader final : public kal::xml::StreamHandler {
public:
    // Both arguments are held by reference and must outlive the reader; the counts grow in the
    // caller's object while the file is being parsed.
    NamespaceReader(const std::vector<std::string>& wanted, RegisterCounts& counts)
        : m_wanted(wanted), m_counts(counts) {}
    void root(const kal::xml::Element& /*root*/, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {}
    void child(const kal::xml::Element& member, std::size_t /*begin*/,
               std::size_t /*end*/) override {
        for (const auto& feature : member.element_children()) {
            const std::string baza = register_of_class(feature.local_name_view());
            if (baza.empty() ||
                std::find(m_wanted.begin(), m_wanted.end(), baza) == m_wanted.end()) {
                continue;
            }
            // The callback answers false at a przestrzenNazw even when it is blank, but only a
            // non-blank value is counted.
            feature.walk([&](const kal::xml::Element& element) {
                if (element.local_name_view() != "przestrzenNazw") {
                    return true;
                }
                const std::string value = kal::text::py_strip(element.text_or_empty());
                if (!value.empty()) {
                    count(counts_of(m_counts, baza), value);
                }
                return false;
            });
        }
    }

private:
    const std::vector<std::string>& m_wanted;
    RegisterCounts& m_counts;
};

void read_file_namespaces(const std::string& path, const std::vector<std::string>& wanted,
                          RegisterCounts& counts) {
    const std::string message = "Nie mozna odczytac bazowego pliku GML " + path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw kal::ValueError(message + " (brak dostepu).");
    }
    NamespaceReader reader(wanted, counts);
    try {
        kal::xml::parse_streamed(in, kal::host::guarded_markup::safe_xml_parser(true, false, false),
                                 reader, path);
    } catch (const kal::ValueError& failure) {
        // Rewrapping puts the file's path in front of the parser's reason; the caller gets a
        // ValueError for other kal::Error failures too.
        throw kal::ValueError(message + " (" + failure.what() + ").");
    } catch (const kal::Error& failure) {
        throw kal::ValueError(message + " (" + failure.what() + ").");
    }
}

class Standin final : public Api {
public:
    int bind_new_iip_namespaces(const EntityList& entities,
                                const std::set<std::string>& selected_bazy,
                                const std::map<std::string, std::string>& requested,
                                const std::string& base_gml_path) const override {
        // The qualified name is needed: inside the class the bare name finds this member first and
        // the call would recurse without end.
        return identifier_realms::bind_new_iip_namespaces(entities, selected_bazy, requested,
                                                          base_gml_path);
    }
    std::string validate_iip_namespace(const std::string& baza,
                                       const std::string& przestrzen_nazw) const override {
        return identifier_realms::validate_iip_namespace(baza, przestrzen_nazw);
    }
    Value suggest_iip_namespaces(const EntityList& entities) const override {
        return identifier_realms::suggest_iip_namespaces(entities);
    }
    Value suggest_iip_namespaces(const EntityList& entities,
                                 const std::string& base_gml_path) const override {
        return identifier_realms::suggest_iip_namespaces(entities, base_gml_path);
    }
};

} // namespace

// Works in two passes. The first gathers the namespaces of existing objects, so one late in the
// list still counts for a new object before it. The second gives each unbound new object of a
// selected register the requested namespace, or else the single one its register carries. Returns
// the number of objects changed.
int bind_new_iip_namespaces(const EntityList& entities, const std::set<std::string>& selected_bazy,
                            const std::map<std::string, std::string>& requested,
                            const std::string& /*base_gml_path*/) {
    // The namespaces the register's own objects carry, per register.
    std::map<std::string, std::set<std::string>> carried;
    for (const auto& ent : entities) {
        if (ent && is_object(*ent) && !is_new(*ent)) {
            const std::string value = kal::text::py_strip(ent->gml_przestrzen_nazw);
            if (!value.empty()) {
                carried[register_of(*ent)].insert(value);
            }
        }
    }
    int bound = 0;
    for (const auto& ent : entities) {
        if (!ent || !is_object(*ent) || !is_new(*ent) ||
            !kal::text::py_strip(ent->gml_przestrzen_nazw).empty()) {
            continue;
        }
        const std::string baza = register_of(*ent);
        if (baza.empty() || selected_bazy.count(baza) == 0) {
            continue;
        }
        std::string chosen;
        // A requested namespace that is blank after stripping counts as not requested, so the
        // carried ones decide.
        if (const auto wanted = requested.find(baza); wanted != requested.end()) {
            chosen = kal::text::py_strip(wanted->second);
        }
        if (chosen.empty()) {
            const auto& found = carried[baza];
            // The error arises only when a new object needs a namespace and none was requested.
            // With {PL.A} carried the object takes PL.A; with {PL.A, PL.B} this throws; with none
            // it stays unbound and uncounted.
            if (found.size() > 1) {
                throw kal::ValueError(
                    baza + ": obiekty z zasobu maja rozne przestrzenie nazw IIP (" +
                    kal::text::join(std::vector<std::string>(found.begin(), found.end()), ", ") +
                    "); podaj przestrzen nazw IIP nowych obiektow.");
            }
            if (found.size() == 1) {
                chosen = *found.begin();
            }
        }
        if (!chosen.empty()) {
            ent->gml_przestrzen_nazw = chosen;
            ++bound;
        }
    }
    return bound;
}

std::string validate_iip_namespace(const std::string& baza, const std::string& przestrzen_nazw) {
    // Stripping and the blank test come first, because front() and back() below need a non-empty
    // text.
    const std::string value = kal::text::py_strip(przestrzen_nazw);
    if (value.empty()) {
        throw kal::ValueError(
            baza + ": nowy obiekt nie ma przestrzeni nazw IIP. Podaj ja przed eksportem.");
    }
    // Rejects "#", a slash at either end and doubled slashes: "PL/A" passes, while "/A", "A/" and
    // "PL//A" do not.
    bool bad = value.find('#') != std::string::npos || value.front() == '/' ||
               value.back() == '/' || value.find("//") != std::string::npos;
    for (const char c : value) {
        bad = bad || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    if (bad) {
        throw kal::ValueError(baza + ": niepoprawna przestrzen nazw IIP nowego obiektu: \"" +
                              value + "\".");
    }
    return value;
}

// Proposes a namespace per register from what existing objects carry, falling back on the base GML
// file only for registers that have new objects and no carried namespace. A register with carried
// namespaces gets a proposal even when it has no new objects.
Value suggest_iip_namespaces(const EntityList& entities, const std::string& base_gml_path) {
    RegisterCounts carried;
    std::vector<std::string> with_new;
    for (const auto& ent : entities) {
        if (!ent || !is_object(*ent)) {
            continue;
        }
        const std::string baza = register_of(*ent);
        if (baza.empty()) {
            continue;
        }
        // New objects only mark their register as needing a namespace; one they already hold is
        // not counted as evidence.
        if (is_new(*ent)) {
            if (std::find(with_new.begin(), with_new.end(), baza) == with_new.end()) {
                with_new.push_back(baza);
            }
            continue;
        }
        const std::string value = kal::text::py_strip(ent->gml_przestrzen_nazw);
        if (!value.empty()) {
            count(counts_of(carried, baza), value);
        }
    }
    std::vector<std::string> unsettled;
    for (const auto& baza : with_new) {
        // counts_of adds an empty entry for a register without counts, which is why the proposal
        // loop below skips empty results.
        if (most_frequent(counts_of(carried, baza)).empty()) {
            unsettled.push_back(baza);
        }
    }
    RegisterCounts from_file;
    const std::string path = kal::text::py_strip(base_gml_path);
    if (!path.empty()) {
        // The path must be usable whether or not it is read.
        std::error_code error;
        // With the error_code overload a failing file query gives false instead of throwing, so it
        // ends in the same ValueError.
        if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
            throw kal::ValueError("Nie mozna odczytac bazowego pliku GML " + path +
                                  " (brak pliku albo to nie jest plik).");
        }
        if (!unsettled.empty()) {
            read_file_namespaces(path, unsettled, from_file);
        }
    }
    Value proposal = Value::map();
    for (const auto& [baza, found] : carried) {
        const std::string best = most_frequent(found);
        if (!best.empty()) {
            proposal.set(baza, Value(best));
        }
    }
    for (const auto& [baza, found] : from_file) {
        const std::string best = most_frequent(found);
        // Carried namespaces were set first and keep precedence over those from the file.
        if (!best.empty() && !proposal.contains(baza)) {
            proposal.set(baza, Value(best));
        }
    }
    return proposal;
}

// Standin has no data members, so the shared instance keeps nothing between calls.
void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::identifier_realms

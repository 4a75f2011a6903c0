// The parcel states of one register file, read in one streamed pass of the
// register reader's parser: each feature is read for the few entries of its
// states and let go, so that no tree of the file is ever held; references
// between features (land uses, registration units) are resolved once the
// whole file has been read.

#include "host/lot_state_history/lot_state_history.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::host::lot_state_history {

namespace {

namespace rr = kal::register_reader;
using Engine = rr::GMLParserEngine;

constexpr std::string_view kGmlNamespace = "http://www.opengis.net/gml/3.2";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

/// A reference's target identifier: its text without the '#' marks.
std::string without_hashes(std::string_view text) { return text::replace_all(text, "#", ""); }

std::string after_last_dot(const std::string& text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

bool is_parcel(const xml::Element& element) {
    return Engine::_name_has(element, "dzialka") && Engine::_name_has(element, "ewidencyjna");
}

bool is_land_use_holder(const xml::Element& element) {
    return Engine::_name_has(element, "klasouzytek") || Engine::_name_has(element, "kontur");
}

/// The end of the version (or of the object), empty for a current version.
std::string version_end(const xml::Element& element) {
    for (const auto& names :
         {std::initializer_list<std::string_view>{"koniecWersjaObiekt", "koniecWersjiObiektu"},
          std::initializer_list<std::string_view>{"koniecObiekt"}}) {
        if (auto text = Engine::_get_text(element, names)) {
            return *text;
        }
    }
    return {};
}

/// One land-use row of a parcel as its description gives it: the row read
/// from the holder, or the identifier of the element it points to (read once
/// the file has been read).
struct RowSource {
    std::optional<Value> row;
    std::string target;
};

/// What a state needs of one parcel element.
struct ParcelElement {
    std::string id_full;
    std::string nr;
    /// The end of the version; empty for a current version.
    std::string end;
    /// "poleEwidencyjne" or "powierzchnia" as written.
    std::string register_area;
    std::string kw;
    /// The registration unit the parcel points to, "" for none.
    std::string unit_ref;
    Value exterior;
    /// The whole geometry structure, kept only where the area may come from it.
    Value structure;
    /// Why the coordinates cannot be read; the element has no outline then.
    std::optional<std::string> geometry_failure;
    std::vector<RowSource> rows;
};

/// An element known by its identifier: the last element of that identifier
/// decides, the first one its place.
struct Identified {
    std::size_t order = 0;
    bool dzialka = false;
    std::optional<ParcelElement> parcel;
};

/// A land-use holder that may file its row under a parcel it points to: the
/// first of its references that names a parcel does.
struct FiledRow {
    std::vector<std::string> targets;
    Value row;
};

/// The states' entries of the whole file, gathered as its features stream by.
class StateReader final : public xml::StreamHandler {
public:
    explicit StateReader(const std::string& path) : m_engine(path) {}

    void root(const xml::Element& root, std::size_t, const std::string&) override {
        m_gml_id = "{" + std::string(kGmlNamespace) + "}id";
        m_href = "{" + std::string(kXlinkNamespace) + "}href";
        for (const auto& [prefix, uri] : root.declarations()) {
            if (prefix == "gml" && !uri.empty()) {
                m_gml_id = "{" + uri + "}id";
            } else if (prefix == "xlink") {
                m_href = "{" + uri + "}href";
            }
        }
    }

    void child(const xml::Element& child, std::size_t, std::size_t) override {
        bool has_unit_number = false;
        child.walk([&has_unit_number](const xml::Element& node) {
            has_unit_number = Engine::_name_has(node, "idjednostkirejestrowej");
            return !has_unit_number;
        });
        child.walk([&](const xml::Element& node) {
            if (is_land_use_holder(node)) {
                file_row(node);
            }
            std::optional<std::string> id = node.get(m_gml_id);
            if (!id || id->empty()) {
                id = node.get("id");
            }
            if (id && !id->empty()) {
                identify(*id, node, has_unit_number);
            }
            return true;
        });
    }

    /// Forgets what was read, for a read that starts again.
    void restart() {
        m_identified.clear();
        m_unit_numbers.clear();
        m_filed.clear();
    }

    const rr::GMLParserEngine& engine() const { return m_engine; }

    /// The parcel elements in the order of their identifiers' first appearance.
    std::vector<std::pair<std::string, const ParcelElement*>> parcels() const {
        std::vector<std::pair<std::size_t, std::pair<std::string, const ParcelElement*>>> ordered;
        for (const auto& [id, known] : m_identified) {
            if (known.parcel) {
                ordered.push_back({known.order, {id, &*known.parcel}});
            }
        }
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::string, const ParcelElement*>> out;
        for (auto& item : ordered) {
            out.push_back(std::move(item.second));
        }
        return out;
    }

    /// The rows filed under each parcel identifier by holders elsewhere, in
    /// the order of the file.
    std::unordered_map<std::string, std::vector<Value>> filed_rows() const {
        std::unordered_map<std::string, std::vector<Value>> out;
        for (const FiledRow& filed : m_filed) {
            for (const std::string& target : filed.targets) {
                const auto known = m_identified.find(target);
                if (known != m_identified.end() && known->second.dzialka) {
                    out[target].push_back(filed.row);
                    break;
                }
            }
        }
        return out;
    }

    /// The number of the registration unit of that identifier, if it gives one.
    const std::string* unit_number(const std::string& id) const {
        const auto found = m_unit_numbers.find(id);
        return found == m_unit_numbers.end() ? nullptr : &found->second;
    }

    /// The identifiers that parcels' land-use holders point to.
    std::set<std::string> row_targets() const {
        std::set<std::string> out;
        for (const auto& [id, known] : m_identified) {
            for (const RowSource& source : known.parcel ? known.parcel->rows : no_rows()) {
                if (!source.target.empty()) {
                    out.insert(source.target);
                }
            }
        }
        return out;
    }

private:
    static const std::vector<RowSource>& no_rows() {
        static const std::vector<RowSource> none;
        return none;
    }

    std::optional<std::string> reference(const xml::Element& node) const {
        return node.get(m_href);
    }

    void file_row(const xml::Element& holder) {
        std::vector<std::string> targets;
        holder.walk([&](const xml::Element& node) {
            const auto href = reference(node);
            if (href && !href->empty()) {
                targets.push_back(without_hashes(*href));
            }
            return true;
        });
        if (targets.empty()) {
            return;
        }
        if (auto row = m_engine._parse_land_use_node(holder)) {
            m_filed.push_back(FiledRow{std::move(targets), std::move(*row)});
        }
    }

    void identify(const std::string& id, const xml::Element& node, bool has_unit_number) {
        const std::optional<std::string> unit =
            has_unit_number ? Engine::_get_text(node, {"idJednostkiRejestrowej"}) : std::nullopt;
        if (unit) {
            m_unit_numbers[id] = *unit;
        } else if (!m_unit_numbers.empty()) {
            m_unit_numbers.erase(id);
        }
        const bool dzialka = Engine::_name_has(node, "dzialka");
        auto known = m_identified.find(id);
        if (known == m_identified.end()) {
            if (!dzialka) {
                return;
            }
            known = m_identified.emplace(id, Identified{m_identified.size(), true, {}}).first;
        }
        known->second.dzialka = dzialka;
        known->second.parcel.reset();
        if (is_parcel(node)) {
            known->second.parcel = read_parcel(node);
        }
    }

    ParcelElement read_parcel(const xml::Element& element) const {
        ParcelElement parcel;
        parcel.id_full = Engine::_get_text(element, {"idDzialki", "identyfikator"}).value_or("");
        parcel.nr = after_last_dot(parcel.id_full);
        parcel.end = version_end(element);
        parcel.register_area =
            Engine::_get_text(element, {"poleEwidencyjne", "powierzchnia"}).value_or("");
        try {
            Value structure = Engine::_extract_geometry_structure(element);
            parcel.exterior = structure["exterior"];
            if (parcel.end.empty() &&
                (parcel.register_area.empty() || parcel.register_area == "0" ||
                 parcel.register_area == "0.0000" || parcel.register_area == "0.00")) {
                parcel.structure = std::move(structure);
            }
        } catch (const rr::GeometryTextError& failure) {
            parcel.geometry_failure = failure.what();
        }
        const auto kw = Engine::_get_direct_child_values(element, {"numerKW"});
        parcel.kw = kw.empty() ? std::string() : kw.front();
        element.walk([&](const xml::Element& node) {
            const auto href = reference(node);
            if (href && !href->empty() &&
                (Engine::_name_has(node, "jrg") || Engine::_name_has(node, "jednostka"))) {
                parcel.unit_ref = without_hashes(*href);
            }
            return true;
        });
        element.walk([&](const xml::Element& holder) {
            if (!is_land_use_holder(holder)) {
                return true;
            }
            const auto href = reference(holder);
            if (href && !href->empty()) {
                parcel.rows.push_back(RowSource{std::nullopt, without_hashes(*href)});
            } else if (!text::py_strip(holder.full_text()).empty()) {
                if (auto row = m_engine._parse_land_use_node(holder)) {
                    parcel.rows.push_back(RowSource{std::move(*row), {}});
                }
            }
            return true;
        });
        return parcel;
    }

    rr::GMLParserEngine m_engine;
    std::string m_gml_id;
    std::string m_href;
    std::unordered_map<std::string, Identified> m_identified;
    std::unordered_map<std::string, std::string> m_unit_numbers;
    std::vector<FiledRow> m_filed;
};

/// The land-use rows of the elements of some identifiers, read in a second
/// pass (the last element of an identifier decides, as in the first).
class TargetRowReader final : public xml::StreamHandler {
public:
    TargetRowReader(const rr::GMLParserEngine& engine, const std::set<std::string>& wanted)
        : m_engine(engine), m_wanted(wanted) {}

    void root(const xml::Element& root, std::size_t, const std::string&) override {
        m_gml_id = "{" + std::string(kGmlNamespace) + "}id";
        for (const auto& [prefix, uri] : root.declarations()) {
            if (prefix == "gml" && !uri.empty()) {
                m_gml_id = "{" + uri + "}id";
            }
        }
    }

    void child(const xml::Element& child, std::size_t, std::size_t) override {
        child.walk([&](const xml::Element& node) {
            std::optional<std::string> id = node.get(m_gml_id);
            if (!id || id->empty()) {
                id = node.get("id");
            }
            if (id && m_wanted.count(*id) != 0) {
                if (auto row = m_engine._parse_land_use_node(node)) {
                    m_rows[*id] = std::move(*row);
                } else {
                    m_rows.erase(*id);
                }
            }
            return true;
        });
    }

    void restart() { m_rows.clear(); }

    const Value* row(const std::string& id) const {
        const auto found = m_rows.find(id);
        return found == m_rows.end() ? nullptr : &found->second;
    }

private:
    const rr::GMLParserEngine& m_engine;
    const std::set<std::string>& m_wanted;
    std::string m_gml_id;
    std::unordered_map<std::string, Value> m_rows;
};

/// The parcel's land-use rows: those filed under it, then its own; each kept
/// once, the ones without area dropped.
Value land_use_rows(const std::vector<Value>* filed, const ParcelElement& parcel,
                    const TargetRowReader* targets) {
    std::vector<const Value*> rows;
    if (filed != nullptr) {
        for (const Value& row : *filed) {
            rows.push_back(&row);
        }
    }
    for (const RowSource& source : parcel.rows) {
        if (source.row) {
            rows.push_back(&*source.row);
        } else if (const Value* row = targets != nullptr ? targets->row(source.target) : nullptr) {
            rows.push_back(row);
        }
    }
    Value kept = Value::list();
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const Value* row : rows) {
        const auto key = std::make_tuple(py::py_str((*row)["ofu"]), py::py_str((*row)["ozk"]),
                                         py::py_str((*row)["area"]));
        if (!seen.insert(key).second) {
            continue;
        }
        const auto area = py::float_or_none((*row)["area"]);
        if (area && *area < 0.0001) {
            continue;
        }
        kept.push_back(*row);
    }
    return kept;
}

Value state_of(const ParcelElement& parcel, std::string pow, Value rows, std::string jrg_nr) {
    Value state = Value::map();
    state.set("nr", parcel.nr);
    state.set("id_full", parcel.id_full);
    state.set("pow", std::move(pow));
    state.set("klasouzytki", std::move(rows));
    state.set("_points", parcel.exterior.is_none() ? Value::list() : parcel.exterior);
    state.set("kw", parcel.kw);
    state.set("jrg_nr", std::move(jrg_nr));
    return state;
}

} // namespace

Value read_parcel_attribute_states(const std::string& path) {
    rr::load_module();
    std::error_code missing;
    if (!std::filesystem::exists(fs::Path(path), missing)) {
        throw FileNotFoundError("Brak pliku GML stanow dzialek: " + path);
    }
    StateReader reader(path);
    std::optional<TargetRowReader> targets;
    std::set<std::string> wanted;
    try {
        rr::stream_register_file(path, reader, [&reader] { reader.restart(); });
        wanted = reader.row_targets();
        if (!wanted.empty()) {
            targets.emplace(reader.engine(), wanted);
            rr::stream_register_file(path, *targets, [&targets] { targets->restart(); });
        }
    } catch (const std::exception& failure) {
        const std::string reason = failure.what();
        throw ValueError("Nie odczytano stanow dzialek z pliku GML " + path +
                         (reason.empty() ? std::string() : " (" + reason + ")"));
    }
    const auto parcels = reader.parcels();
    const auto filed = reader.filed_rows();
    const auto rows_of = [&](const std::string& id, const ParcelElement& parcel) {
        const auto found = filed.find(id);
        return land_use_rows(found == filed.end() ? nullptr : &found->second, parcel,
                             targets ? &*targets : nullptr);
    };

    // Current versions, in the order of their numbers.
    std::vector<std::pair<Value, Value>> current;
    for (const auto& [id, parcel] : parcels) {
        if (!parcel->end.empty() || parcel->nr.empty()) {
            continue;
        }
        if (parcel->geometry_failure) {
            console::warning("[BŁĄD] Dzialka " + parcel->id_full + " (" + id +
                             ") nie zostala wczytana: " + *parcel->geometry_failure);
            continue;
        }
        const std::string pow =
            Engine::_parcel_area(parcel->register_area, parcel->nr, parcel->structure);
        const std::string* unit = reader.unit_number(parcel->unit_ref);
        current.emplace_back(Engine::_natural_sort_key(parcel->nr),
                             state_of(*parcel, pow, rows_of(id, *parcel),
                                      unit != nullptr && *unit != "---" ? *unit : std::string()));
    }
    std::stable_sort(current.begin(), current.end(), [](const auto& a, const auto& b) {
        return Engine::_natural_key_less(a.first, b.first);
    });
    Value active = Value::map();
    for (auto& [key, state] : current) {
        const std::string id_full = state["id_full"].as_str();
        active.set(id_full, std::move(state));
    }

    // Ended versions: per identifier the one that ended last.
    std::map<std::string, std::string> latest_end;
    Value historical = Value::map();
    for (const auto& [id, parcel] : parcels) {
        if (parcel->end.empty()) {
            continue;
        }
        if (parcel->geometry_failure) {
            throw rr::GeometryTextError(*parcel->geometry_failure);
        }
        if (parcel->id_full.empty() || parcel->nr.empty()) {
            continue;
        }
        const auto known = latest_end.find(parcel->id_full);
        if (known != latest_end.end() && parcel->end < known->second) {
            continue;
        }
        latest_end[parcel->id_full] = parcel->end;
        const std::string* unit = reader.unit_number(parcel->unit_ref);
        historical.set(parcel->id_full,
                       state_of(*parcel, parcel->register_area, rows_of(id, *parcel),
                                unit != nullptr ? *unit : std::string()));
    }
    return Value::map({{"active", active}, {"historical", historical}});
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::lot_state_history

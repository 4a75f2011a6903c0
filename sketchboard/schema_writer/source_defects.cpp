// Defects of the register's own XML that an export writes word for word:
// the reservation of the identifiers of every verbatim source text, and the
// split of a written file's schema errors into those inside verbatim members
// (the register's, to be reported to the documentation centre) and the
// export's own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/re.hpp"
#include "common/value/py.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

void add_source_defect_once(const std::string& text) {
    auto& defects = export_state().export_source_defects;
    if (std::find(defects.begin(), defects.end(), text) == defects.end()) {
        defects.push_back(text);
    }
}

/// Gives the feature that the export's own preparation accepted under `id`
/// a fresh identifier, so that the verbatim source text keeps it.  False
/// when no such feature holds it.
bool yield_prepared_feature_id(const std::string& id) {
    ExportState& state = export_state();
    const auto found = state.export_prepared_feature_ids.find(id);
    if (found == state.export_prepared_feature_ids.end() || !found->second ||
        found->second->gml_id != id) {
        return false;
    }
    const GMLObjectPtr obj = found->second;
    state.export_prepared_feature_ids.erase(found);
    const std::string fresh = make_unique_gml_id(id);
    obj->gml_id = fresh;
    state.export_used_gml_ids.insert(fresh);
    state.export_prepared_feature_ids[fresh] = obj;
    return true;
}

struct MemberRecord {
    std::int64_t line = 0;
    std::string gml_id;
};

/// The line of each gml:featureMember with content, and the gml:id of its
/// first element.
class MemberLines final : public kal::xml::StreamHandler {
public:
    void root(const Element& /*root*/, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {}

    void child(const Element& child, std::size_t /*begin*/, std::size_t /*end*/) override {
        if (child.children().empty() || child.local_name() != "featureMember") {
            return;
        }
        const auto inner = child.element_children();
        records.push_back({child.line(), inner.empty() ? std::string() : gml_id_of(inner.front())});
    }

    std::vector<MemberRecord> records;
};

} // namespace

std::vector<kal::Value> verbatim_source_texts(const std::vector<GMLObjectPtr>& objects) {
    std::vector<kal::Value> texts;
    for (const auto& obj : objects) {
        if (!obj) {
            continue;
        }
        if (is_raw_passthrough(*obj)) {
            texts.push_back(*attribute(*obj, "_raw_feature_xml"));
            continue;
        }
        const std::string& change_type = obj->change_type;
        const bool verbatim_feature = change_type == "unchanged" || change_type == "supporting" ||
                                      change_type == "historical";
        if (!verbatim_feature) {
            continue;
        }
        if (const kal::Value* snapshot = given_attribute(*obj, source_feature_xml_attr())) {
            texts.push_back(*snapshot);
        }
        if (change_type != "historical") {
            for (auto& text : stored_xml_texts(*obj, source_presentation_xmls_attr())) {
                texts.push_back(std::move(text));
            }
        }
    }
    return texts;
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

void reserve_source_snapshot_ids(const std::vector<GMLObjectPtr>& objects) {
    ExportState& state = export_state();
    state.export_source_verbatim_ids.clear();

    const std::vector<kal::Value> texts = verbatim_source_texts(objects);
    std::int64_t repeated = 0;
    for (const auto& text : texts) {
        if (!text.is_str()) {
            continue;
        }
        const auto outline = stored_xml_outline(text);
        if (!outline) {
            continue;
        }
        const std::string& root_id = outline->root_id;
        if (!root_id.empty()) {
            state.export_source_verbatim_ids.insert(root_id);
        }
        for (std::size_t i = 0; i < outline->element_ids.size(); ++i) {
            const std::string& id = outline->element_ids[i];
            if (state.export_used_gml_ids.count(id) == 0) {
                state.export_used_gml_ids.insert(id);
                continue;
            }
            if (yield_prepared_feature_id(id)) {
                continue; // the source keeps it; no defect of the register
            }
            // The root's identifier, when it has one, comes first.
            if (i == 0 && !root_id.empty()) {
                add_source_defect_once(
                    "Obiekt " + outline->root_local_name + " z gml:id " + id +
                    " nie byl edytowany, ale w pliku z zasobu ma powtorzony gml:id (np. pusty "
                    "lokalnyId). Wyeksportowano go bez zmian, razem z tym bledem z zasobu - zglos "
                    "go "
                    "do PODGiK.");
            } else {
                ++repeated;
            }
        }
    }
    if (repeated > 0) {
        state.export_source_defects.push_back(
            "W niezmienionych obiektach z zasobu " + std::to_string(repeated) +
            " identyfikatorow gml:id geometrii lub etykiet powtarza sie w pliku. Wyeksportowano je "
            "bez zmian, razem z tym bledem z zasobu - zglos go do PODGiK.");
    }
}

std::pair<std::vector<std::string>, std::vector<std::string>>
split_source_xsd_errors(const std::string& file_path, const kal::Value& errors) {
    std::vector<std::string> texts;
    if (errors.is_str()) {
        texts.push_back(errors.as_str());
    } else if (errors.is_sequence() || errors.is_set()) {
        for (const auto& entry : errors.elements()) {
            texts.push_back(kal::py::py_str(entry));
        }
    } else if (!errors.is_none()) {
        texts.push_back(kal::py::py_str(errors));
    }

    const ExportState& state = export_state();
    if (state.export_source_verbatim_ids.empty()) {
        return {texts, {}};
    }
    // Only the members' lines and identifiers are needed: the file is read
    // as a stream, never held as a whole tree.
    MemberLines reader;
    try {
        const std::string bytes = kal::fs::read_file_bytes(kal::fs::Path(file_path));
        // A register file: read without libxml2's size limits.
        kal::xml::parse_streamed(bytes,
                                 kal::host::guarded_markup::safe_xml_parser(
                                     /*huge_tree=*/true, /*remove_blank_text=*/false,
                                     /*recover=*/false),
                                 reader, file_path);
    } catch (const kal::Error&) {
        // A file that cannot be read puts no error down to the source: all stay the export's own.
        return {texts, {}};
    } catch (const std::exception&) {
        // As above: all errors stay the export's own.
        return {texts, {}};
    }
    std::vector<MemberRecord>& records = reader.records;
    std::sort(records.begin(), records.end(), [](const MemberRecord& a, const MemberRecord& b) {
        return a.line != b.line ? a.line < b.line : a.gml_id < b.gml_id;
    });
    std::vector<std::int64_t> lines;
    lines.reserve(records.size());
    for (const auto& record : records) {
        lines.push_back(record.line);
    }

    static const kal::re::Regex line_reference("\\[Linia (\\d+)\\]");
    std::vector<std::string> own;
    std::vector<std::string> verbatim;
    for (const auto& text : texts) {
        std::string id;
        if (const auto match = line_reference.match(text); match && !records.empty()) {
            const std::string digits = match->group(1).value_or("0");
            std::int64_t line = std::numeric_limits<std::int64_t>::max();
            try {
                line = kal::py::py_int(digits);
            } catch (const kal::OverflowError&) {
                line = std::numeric_limits<std::int64_t>::max(); // beyond every member
            }
            const auto k = static_cast<std::size_t>(
                std::upper_bound(lines.begin(), lines.end(), line) - lines.begin());
            if (k >= 1) {
                id = records[k - 1].gml_id;
            }
        }
        if (!id.empty() && state.export_source_verbatim_ids.count(id) != 0) {
            verbatim.push_back(text);
        } else {
            own.push_back(text);
        }
    }
    return {own, verbatim};
}

} // namespace kal::sketchboard::schema_writer::shared

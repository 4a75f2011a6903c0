// The text side of label matching: which object code a label belongs to,
// which text it shows, which text the import would have written, whether
// they match, and a label's justification.

#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

std::string trimmed(const Value& value) { return kal::py::trimmed_text(value); }

// Removes every trailing dot, so "12.." becomes "12" and a text of dots alone becomes empty.
std::string rstrip_dots(std::string text) {
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace

// Lists, maps and other kinds are turned away before the conversion; of the rest, a none, an empty
// text and a text that is no whole number also give nothing. Callers can thus tell "not set" from
// a real value.
std::optional<std::int64_t> coerce_label_justification(const Value& value) {
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return std::nullopt;
    }
    if (!(value.is_bool() || value.is_int() || value.is_float() || value.is_str())) {
        return std::nullopt;
    }
    try {
        return kal::py::py_int(value);
    } catch (const kal::Error&) {
        // A justification that is not a whole number counts as none.
        return std::nullopt;
    }
}

// The label's own attribute wins over the caller's fallback, and the vertical alignment is used
// only when both are missing. An own "7" with a fallback of 5 gives 7.
std::int64_t label_justification_from_label_entity(const Entity& label_entity,
                                                   std::optional<std::int64_t> fallback) {
    if (const auto own = coerce_label_justification(
            map_or_empty(label_entity.gml_attributes).get_or("label_justification"))) {
        return *own;
    }
    if (fallback) {
        return *fallback;
    }
    return label_entity.text_valign == "middle" ? 5 : 1;
}

// The converter is created once and kept in the module state for later calls. Errors are split in
// two: those of the binding are thrown, while those of generating the text end as "", which
// label_text_matches_expected treats as no restriction.
std::string get_expected_label_text(const GMLObject& obj) {
    auto& state = loaded_state();
    if (!state.label_text_helper) {
        // Bound at the first request; a failure to find or create the
        // converter reaches the caller, and the next call tries again.
        const auto bridge =
            kal::plugin::Registry::instance().require<FeatureBridgeApi>(FEATURE_BRIDGE_MODULE_NAME);
        if (!bridge->make_gml_file_importer) {
            throw kal::ImportError(std::string("cannot import name 'GmlFileImporter' from '") +
                                   FEATURE_BRIDGE_MODULE_NAME + "'");
        }
        state.label_text_helper = bridge->make_gml_file_importer();
        if (!state.label_text_helper) {
            throw kal::RuntimeError("GmlFileImporter could not be created");
        }
    }
    try {
        const Value text = state.label_text_helper->generate_label_text(obj);
        if (!kal::py::truthy(text)) {
            return "";
        }
        return strip(kal::py::py_str(text));
    } catch (const std::exception&) {
        // A label the generator fails on is empty, which matches every label.
        return "";
    }
}

// Takes what follows the last dot: "1.2.45" gives "45", "45" stays whole, and "45." gives an empty
// text.
std::string last_identifier_token(const Value& value) {
    const std::string text = trimmed(value);
    const auto dot = text.rfind('.');
    if (dot == std::string::npos) {
        return text;
    }
    return strip(std::string_view(text).substr(dot + 1));
}

// An explicit code decides first. The elevation description code is mapped to the code of the
// object it describes, so that label and object can be compared by code.
std::string label_candidate_code(const Entity& label_entity) {
    const std::string code = strip(label_entity.gml_code);
    if (code == "GES_Rzedna_OPIS") {
        return "GES_Rzedna";
    }
    if (!code.empty()) {
        return code;
    }
    // A text without a code on this layer counts as a point label if it has a point number, a
    // point id or some content; with none of them it has no candidate code.
    if (kal::text::upper(label_entity.layer) == "TXT_PUNKTY") {
        const Value& attrs = map_or_empty(label_entity.gml_attributes);
        if (kal::py::truthy(attrs.get_or("nr_punktu")) ||
            kal::py::truthy(attrs.get_or("id_punktu")) || !label_entity.text_content.empty()) {
            return "EGPG";
        }
    }
    return "";
}

// Either the code or the layer is enough, the code in exact case and the layer in any case. A true
// result also guarantees at least one point, so the caller may read the first one.
bool is_rzedna_opis_entity(const Entity& ent) {
    if ((ent.entity_type != "TEXT" && ent.entity_type != "MTEXT") || ent.points.empty()) {
        return false;
    }
    return strip(ent.gml_code) == "GES_Rzedna_OPIS" ||
           kal::text::upper(strip(ent.layer)) == "GES_RZEDNA_OPIS";
}

std::string label_text_value(const Entity& label_entity) {
    const std::string shown = strip(label_entity.text_content);
    if (!shown.empty()) {
        return shown;
    }
    const Value& attrs = map_or_empty(label_entity.gml_attributes);
    // The order is the priority: when both "id_punktu" and "nr_punktu" are filled, the first is
    // taken. Blank values are passed over.
    for (const char* key :
         {"id_punktu", "nr_punktu", "ozn_w_materiale_zrodlowym", "identyfikator"}) {
        const std::string text = trimmed(attrs.get_or(key));
        if (!text.empty()) {
            return text;
        }
    }
    return "";
}

// With no expected text every label matches; with one, a label that has no text at all never does.
// The looser rules come after exact equality.
bool label_text_matches_expected(const Value& info, const Entity& label_entity) {
    const std::string expected = trimmed(map_or_empty(info).get_or("expected_label_text"));
    if (expected.empty()) {
        return true;
    }
    const std::string shown = label_text_value(label_entity);
    if (shown.empty()) {
        return false;
    }
    if (shown == expected) {
        return true;
    }
    // Trailing dots are forgiven from two characters up: "12." matches an expected "12", but "5."
    // does not match an expected "5".
    if (kal::text::code_point_len(expected) >= 2 && rstrip_dots(shown) == rstrip_dots(expected)) {
        return true;
    }
    // One side may be the full dotted identifier and the other just its last part, so "1.45" and
    // "45" match either way round. "1.45" and "2.45" do not, nor do "145" and "45", because the
    // whole token has to agree.
    return last_identifier_token(Value(shown)) == expected ||
           last_identifier_token(Value(expected)) == shown;
}

// Reads the same record as label_text_matches_expected. A missing, none or non-text code gives
// false.
bool requires_strict_label_text(const Value& info) {
    const Value* code = map_or_empty(info).find("code");
    if (code == nullptr || code->is_none()) {
        return false;
    }
    return code->is_str() && code->as_str() == "EGPG";
}

} // namespace kal::sketchboard::delta_publisher::detail

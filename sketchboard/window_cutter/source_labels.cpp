// The former labels of a cut object: found by the parent identifiers they
// carry, and lending their layer, height and text style to a new label.

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::Value;

// An absent attribute and a present but falsy one count alike as not given, so the callers below
// can fall back in one step.
bool blank(const Value* value) { return value == nullptr || !kal::py::truthy(*value); }

std::string text_of(const Value* value) {
    return blank(value) ? std::string() : kal::py::py_str(*value);
}

// The pointer refers into the entity's own attributes, so it holds only while the entity lives and
// its attributes stay unchanged.
const Value* attr(const Entity& entity, const char* key) {
    return entity.gml_attributes.is_map() ? entity.gml_attributes.find(key) : nullptr;
}

std::string replace_colons(std::string value) {
    std::replace(value.begin(), value.end(), ':', '-');
    return value;
}

// The suffix is matched with its case: "EGDE_OPIS" has nine characters and is cut to "EGDE", while
// "egde_opis" stays whole.
std::string without_suffix(std::string value) {
    if (value.ends_with("_OPIS")) {
        value.resize(value.size() - 5);
    }
    return value;
}

std::string upper(std::string value) { return kal::text::upper(value); }

// Callers must pass a live entity, and a text entity without content is no label, since it has
// nothing to compare or to lend.
bool is_label(const Entity& entity) {
    return (entity.entity_type == "TEXT" || entity.entity_type == "MTEXT") &&
           !entity.text_content.empty();
}

} // namespace

// Tries the gml_id attribute first, then a version that is itself a full identifier, and last
// builds one from the three parts. An empty result means that no identifier can be formed.
std::string clip_label_parent_gml_id(const Entity& parent) {
    if (const Value* id = attr(parent, "gml_id"); !blank(id)) {
        return kal::py::py_str(*id);
    }
    const std::string& local = parent.gml_local_id;
    const std::string& version = parent.gml_version_id;
    const std::string& space = parent.gml_przestrzen_nazw;
    if (version.starts_with("PL.") && version.find(local) != std::string::npos) {
        return version;
    }
    // All three parts are needed, as a partial identifier could not equal a stored one. Namespace
    // "A", local id "7" and version "10:20" give "A_7_10-20".
    if (!local.empty() && !version.empty() && !space.empty()) {
        return space + "_" + local + "_" + replace_colons(version);
    }
    return {};
}

// The index keeps plain pointers, so the entities must outlive it. Under one key the labels stand
// in the order of the input, which later decides the label that lends its style.
SourceLabelIndex index_clip_source_labels(const std::vector<EntityPtr>& entities) {
    SourceLabelIndex index;
    for (const EntityPtr& entity : entities) {
        if (!is_active_for_cartography(entity.get()) || !is_label(*entity)) {
            continue;
        }
        const Value* linked = attr(*entity, "label_parent_local_id");
        // The explicit link to the parent wins over the label's own local id, which serves only
        // when no link is given.
        const std::string local = !blank(linked) ? kal::py::py_str(*linked) : entity->gml_local_id;
        const std::string gml = text_of(attr(*entity, "label_parent_gml_id"));
        // A label linked by its parent's gml:id alone stands under that key too.
        if (!local.empty()) {
            index[{"local", local}].push_back(entity.get());
        }
        if (!gml.empty()) {
            index[{"gml", gml}].push_back(entity.get());
        }
    }
    return index;
}

// Gathers the labels under the parent's local id and gml:id, then drops each one whose code,
// identifiers, namespace or version contradict the parent. For the gml:id, namespace and version a
// value missing on either side is no contradiction.
std::vector<const Entity*> clip_source_labels(const Entity& parent, const SourceLabelIndex& index) {
    const std::string gml_id = clip_label_parent_gml_id(parent);
    std::vector<const Entity*> candidates;
    const auto add = [&](const std::string& kind, const std::string& id) {
        if (const auto found = index.find({kind, id}); found != index.end()) {
            candidates.insert(candidates.end(), found->second.begin(), found->second.end());
        }
    };
    // Labels found by local id go in first, so they stand ahead of those found by gml:id alone
    // when the first label is taken for style.
    if (!parent.gml_local_id.empty()) {
        add("local", parent.gml_local_id);
    }
    // An empty gml_id finds nothing here, because the index never stores an empty identifier.
    add("gml", gml_id);
    const std::string parent_code = without_suffix(parent.gml_code);
    std::set<const Entity*> seen;
    std::vector<const Entity*> kept;
    for (const Entity* label : candidates) {
        // A label indexed under both keys arrives twice; only its first place counts.
        if (!seen.insert(label).second) {
            continue;
        }
        // A label without a code is judged by its layer, so layer "EGDE_OPIS" fits a parent with
        // code "EGDE".
        const std::string code =
            without_suffix(label->gml_code.empty() ? label->layer : label->gml_code);
        if (code != parent_code) {
            continue;
        }
        const Value* linked_local = attr(*label, "label_parent_local_id");
        const std::string linked_gml = text_of(attr(*label, "label_parent_gml_id"));
        // Stays empty when the label names its parent by gml:id alone; the label's own local id is
        // then not held against the parent.
        std::string local;
        if (!blank(linked_local)) {
            local = kal::py::py_str(*linked_local);
        } else if (linked_gml.empty()) {
            local = label->gml_local_id;
        }
        // An empty local id on the parent does not pass here: a label that names a local id needs
        // a parent that bears the same one.
        if (!local.empty() && local != parent.gml_local_id) {
            continue;
        }
        if (!linked_gml.empty() && !gml_id.empty() && linked_gml != gml_id) {
            continue;
        }
        if (!label->gml_przestrzen_nazw.empty() && !parent.gml_przestrzen_nazw.empty() &&
            label->gml_przestrzen_nazw != parent.gml_przestrzen_nazw) {
            continue;
        }
        const Value* linked_version = attr(*label, "label_parent_version_id");
        const std::string version =
            !blank(linked_version) ? kal::py::py_str(*linked_version) : label->gml_version_id;
        // The parent's version may be a full identifier that ends in the label's version with its
        // colons replaced: "10:20" fits a parent version "A_7_10-20".
        if (!version.empty() && !parent.gml_version_id.empty() &&
            version != parent.gml_version_id &&
            !parent.gml_version_id.ends_with("_" + replace_colons(version))) {
            continue;
        }
        kept.push_back(label);
    }
    return kept;
}

// Prefers the first label with exactly the same text, then the first label of the list. The result
// is borrowed from the list's entities and is null only for an empty list or a null entry.
const Entity* clip_label_style_source(const std::string& text,
                                      const std::vector<const Entity*>& source_labels) {
    if (source_labels.empty()) {
        return nullptr;
    }
    for (const Entity* label : source_labels) {
        if (label->text_content == text) {
            return label;
        }
    }
    return source_labels.front();
}

std::optional<double> source_label_height(const Entity* style_source) {
    if (style_source == nullptr) {
        return std::nullopt;
    }
    const double height = style_source->text_height;
    // The test for finiteness is needed beside the sign test, because infinity is also greater
    // than zero.
    if (std::isfinite(height) && height > 0.0) {
        return height;
    }
    return std::nullopt;
}

// A usable height of the former label wins; the height for the code and drawing scale is the
// fallback.
double clip_label_text_height(const Entity* style_source, const std::string& gml_code,
                              int drawing_scale) {
    if (const std::optional<double> height = source_label_height(style_source)) {
        return *height;
    }
    return get_label_text_height(gml_code, drawing_scale);
}

// The label's text must be set before this call, since it selects the label that lends the style.
void inherit_clip_label_style(Entity& label, const Entity& parent,
                              const std::vector<const Entity*>& source_labels) {
    // The parent links are written before the style source is sought, so they are there even when
    // no former label exists. The index and clip_source_labels read the same keys.
    if (!parent.gml_local_id.empty()) {
        label.gml_attributes.set("label_parent_local_id", parent.gml_local_id);
    }
    const std::string gml_id = clip_label_parent_gml_id(parent);
    if (!gml_id.empty()) {
        label.gml_attributes.set("label_parent_gml_id", gml_id);
    }
    // A version that starts with "PL." is left out here; clip_label_parent_gml_id can return it
    // whole, and it then stands in the gml:id link.
    if (!parent.gml_version_id.empty() && !parent.gml_version_id.starts_with("PL.")) {
        label.gml_attributes.set("label_parent_version_id", parent.gml_version_id);
    }
    const Entity* source = clip_label_style_source(label.text_content, source_labels);
    if (source == nullptr) {
        return;
    }
    // Only a layer with the label suffix is taken over, in upper or lower case; otherwise the new
    // label keeps its own layer.
    if (upper(source->layer).ends_with("_OPIS")) {
        label.layer = source->layer;
    }
    // Without a usable height in the source, the label keeps the height it came with.
    if (const std::optional<double> height = source_label_height(source)) {
        label.text_height = *height;
    }
    label.entity_type = source->entity_type;
    label.text_style_name = source->text_style_name;
    label.text_font = source->text_font;
    label.text_font_path = source->text_font_path;
    label.text_family = source->text_family;
    label.text_is_shx = source->text_is_shx;
    label.text_bold = source->text_bold;
    label.text_italic = source->text_italic;
    label.text_oblique = source->text_oblique;
    label.text_width_factor = source->text_width_factor;
    label.text_valign = source->text_valign;
    label.text_width = source->text_width;
    label.text_attachment = source->text_attachment;
    label.text_line_spacing_factor = source->text_line_spacing_factor;
    label.text_line_spacing_style = source->text_line_spacing_style;
    for (const char* key :
         {"_cad_text_profile", "label_justification", "_cad_justification_applied"}) {
        // A key missing in the source leaves the label's own value in place.
        if (const Value* value = attr(*source, key)) {
            label.gml_attributes.set(key, *value);
        }
    }
}

} // namespace kal::sketchboard::window_cutter

/*
 * Keeps a line's dash phase and clip context in one nested map inside the entity's attributes. The
 * getters go through a lookup that leaves the entity unchanged and treats missing or wrongly typed
 * data as absent, while the setters go through context_of, which creates or repairs the map before
 * writing.
 */
#include "host/dash_offsets/dash_offsets.hpp"

#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::dash_offsets {

namespace {

// Null means that the attributes or the context are not maps, or that the field is missing.
// Callers must test for it before reading.
const Value* stored(const sheet_items::DxfEntity& entity, const char* field) {
    const Value* context = entity.gml_attributes.is_map()
                               ? entity.gml_attributes.find(LINETYPE_CLIP_CONTEXT_KEY)
                               : nullptr;
    return context != nullptr && context->is_map() ? context->find(field) : nullptr;
}

std::optional<double> stored_number(const sheet_items::DxfEntity& entity, const char* field) {
    const Value* value = stored(entity, field);
    // A null stored for an absent optional is neither kind of number, so it reads back as nothing.
    if (value == nullptr || !(value->is_int() || value->is_float())) {
        return std::nullopt;
    }
    return value->as_float();
}

Value optional_number(const std::optional<double>& number) {
    return number ? Value(*number) : Value();
}

Value& context_of(sheet_items::DxfEntity& entity) {
    if (!entity.gml_attributes.is_map()) {
        entity.gml_attributes = Value::map();
    }
    Value& context = entity.gml_attributes.setdefault(LINETYPE_CLIP_CONTEXT_KEY, Value::map());
    // setdefault leaves an existing entry alone, so one that is not a map has to be replaced
    // before fields can be set on it.
    if (!context.is_map()) {
        context = Value::map();
    }
    return context;
}

} // namespace

std::optional<double> get_linetype_phase(const sheet_items::DxfEntity& entity) {
    return stored_number(entity, "phase");
}

std::optional<double> get_linetype_source_length(const sheet_items::DxfEntity& entity) {
    const auto length = stored_number(entity, "source_length");
    // The negated comparison also rejects NaN, which a plain "<=" would let through.
    if (!length || !(*length > MIN_SOURCE_LENGTH)) {
        return std::nullopt;
    }
    return length;
}

bool is_linetype_source_closed(const sheet_items::DxfEntity& entity) {
    const Value* closed = stored(entity, "source_closed");
    return closed != nullptr && closed->is_bool() && closed->as_bool();
}

void set_linetype_clip_context(sheet_items::DxfEntity& entity, const ClipContext& context) {
    context_of(entity) = Value::map({{"phase", Value(context.phase)},
                                     {"source_length", optional_number(context.source_length)},
                                     {"fragment_length", optional_number(context.fragment_length)},
                                     {"source_closed", Value(context.source_closed)},
                                     {"tolerance", optional_number(context.tolerance)}});
}

void set_linetype_phase(sheet_items::DxfEntity& entity, double phase) {
    // On an entity without a context this creates one holding just the phase, so the source length
    // still reads as missing.
    context_of(entity).set("phase", Value(phase));
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::dash_offsets

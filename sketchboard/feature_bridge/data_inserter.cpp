// Parcel numbers and owner names of parcel records as drawing texts.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

const kal::Value* field(const kal::Value& record, const char* key) {
    if (!record.is_map()) {
        return nullptr;
    }
    const kal::Value* value = record.find(key);
    return value == nullptr || value->is_none() ? nullptr : value;
}

bool empty_text(const kal::Value* value) {
    return value == nullptr || (value->is_str() && value->as_str().empty()) ||
           (value->is_sequence() && value->elements().empty()) ||
           (value->is_map() && value->as_map().size() == 0);
}

const std::string& text_of(const kal::Value& value) {
    if (!value.is_str()) {
        throw kal::TypeError("Nazwa wlasciciela nie jest tekstem");
    }
    return value.as_str();
}

std::string owner_name(const kal::Value& owner) {
    if (owner.is_str()) {
        return owner.as_str();
    }
    if (!owner.is_map()) {
        return "";
    }
    std::string name;
    if (const kal::Value* surname = owner.find("nazwisko")) {
        name = text_of(*surname);
    } else if (const kal::Value* label = owner.find("nazwa")) {
        name = text_of(*label);
    }
    if (const kal::Value* first = owner.find("imie"); first != nullptr && !first->is_none()) {
        const std::string& first_name = text_of(*first);
        if (!first_name.empty()) {
            name += " " + first_name;
        }
    }
    return name;
}

EntityPtr text_entity(int color, const PointXY& point, const std::string& text, double height) {
    auto entity = std::make_shared<DxfEntity>();
    entity->entity_type = "TEXT";
    entity->layer = GmlDataInserter::LAYER_NAME;
    entity->color = color;
    entity->points = {point};
    entity->text_content = text;
    entity->text_height = height;
    entity->text_rotation = 0.0;
    return entity;
}

} // namespace

std::optional<PointXY> GmlDataInserter::_compute_centroid(const kal::Value& coords) const {
    const kal::ValueList& pairs = coords.elements();
    if (pairs.empty()) {
        return std::nullopt;
    }
    double first = 0.0;
    double second = 0.0;
    for (const kal::Value& pair : pairs) {
        first += pair.elements().at(0).as_float();
        second += pair.elements().at(1).as_float();
    }
    const auto n = static_cast<double>(pairs.size());
    return PointXY{first / n, second / n};
}

std::optional<PointXY> GmlDataInserter::centre_of(const kal::Value& parcel) const {
    if (const kal::Value* centroid = field(parcel, "centroid")) {
        const kal::ValueList& parts = centroid->elements();
        if (parts.size() < 2) {
            return std::nullopt;
        }
        return PointXY{parts[0].as_float(), parts[1].as_float()};
    }
    const kal::Value* coordinates = field(parcel, "coordinates");
    if (coordinates == nullptr || coordinates->elements().empty()) {
        return std::nullopt;
    }
    return _compute_centroid(*coordinates);
}

EntityList GmlDataInserter::insert_parcel_numbers(const std::vector<kal::Value>& parcels,
                                                  double height) {
    text_height = height;
    EntityList result;
    for (const kal::Value& parcel : parcels) {
        const kal::Value* number = field(parcel, "numer_dzialki");
        if (empty_text(number)) {
            const kal::Value* attributes = field(parcel, "attributes");
            number = attributes != nullptr ? field(*attributes, "numer_dzialki") : nullptr;
        }
        if (empty_text(number)) {
            continue;
        }
        const std::optional<PointXY> centre = centre_of(parcel);
        if (!centre) {
            continue;
        }
        const std::string text = number->is_str() ? number->as_str() : kal::py::py_str(*number);
        result.push_back(text_entity(7, {centre->second, centre->first}, text, text_height));
    }
    return result;
}

EntityList GmlDataInserter::insert_owner_names(const std::vector<kal::Value>& parcels,
                                               double height, double offset_y) const {
    EntityList result;
    for (const kal::Value& parcel : parcels) {
        const kal::Value* stored = field(parcel, "wlasciciele_json");
        if (empty_text(stored)) {
            continue;
        }
        kal::Value owners;
        if (stored->is_str()) {
            try {
                owners = kal::json::parse(stored->as_str());
            } catch (const kal::JsonDecodeError&) {
                // Owner text that is not JSON leaves the parcel out, silently, like missing data.
                continue;
            }
        } else {
            owners = *stored;
        }
        if (owners.is_none() || owners.elements().empty()) {
            continue;
        }
        const std::optional<PointXY> centre = centre_of(parcel);
        if (!centre) {
            continue;
        }
        std::string joined;
        for (const kal::Value& owner : owners.elements()) {
            const std::string name = owner_name(owner);
            if (name.empty()) {
                continue;
            }
            joined += (joined.empty() ? "" : ", ") + name;
        }
        if (joined.empty()) {
            continue;
        }
        result.push_back(
            text_entity(8, {centre->second, centre->first + offset_y}, joined, height));
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge

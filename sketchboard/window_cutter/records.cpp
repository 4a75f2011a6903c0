/*
 * Supplies the working parts of the plain records: the cancellation test, the label group key's
 * conversion to and from a map, its hash, and a zeroed report. The map form ties two functions
 * together, since key_from_metadata looks up the same six names that as_dict writes; a renamed
 * field must change in both. None of the functions keeps state between calls.
 */
#include "sketchboard/window_cutter/records.hpp"

#include "common/value/py.hpp"

namespace kal::sketchboard::window_cutter {

void check_cancel(const std::function<bool()>& is_cancelled) {
    // Calling an empty std::function would throw, so its presence is tested first.
    if (is_cancelled && is_cancelled())
        throw ClipCancelled(CLIP_CANCELLED_MESSAGE);
}

kal::ValueMap KlasouzytekKey::as_dict() const {
    return kal::ValueMap{{"parcel_local_id", kal::Value(parcel_local_id)},
                         {"egug_local_id", kal::Value(egug_local_id)},
                         {"egkk_local_id", kal::Value(egkk_local_id)},
                         {"ofu", kal::Value(ofu)},
                         {"ozu", kal::Value(ozu)},
                         {"ozk", kal::Value(ozk)}};
}

std::size_t KlasouzytekKeyHash::operator()(const KlasouzytekKey& key) const noexcept {
    std::size_t seed = 0;
    for (const std::string* field : {&key.parcel_local_id, &key.egug_local_id, &key.egkk_local_id,
                                     &key.ofu, &key.ozu, &key.ozk}) {
        // Mixing in the running seed makes field order count, so swapped texts normally hash
        // differently. Equal keys hash equally because only compared fields enter.
        seed ^=
            std::hash<std::string>{}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

std::optional<KlasouzytekKey> key_from_metadata(const kal::Value& value) noexcept {
    try {
        if (!value.is_map())
            return std::nullopt;
        const kal::ValueMap& map = value.as_map();
        const auto field = [&map](std::string_view name) {
            const kal::Value* entry = map.find(name);
            return entry ? kal::py::text_or_empty(*entry) : std::string();
        };
        // An empty map still gives a key, with six empty texts.
        return KlasouzytekKey{field("parcel_local_id"),
                              field("egug_local_id"),
                              field("egkk_local_id"),
                              field("ofu"),
                              field("ozu"),
                              field("ozk")};
    } catch (const std::exception&) {
        // Metadata that cannot be read gives no key, never an error (the function is noexcept).
        return std::nullopt;
    }
}

KlasouzytkiGenerationResult new_generation_report() {
    KlasouzytkiGenerationResult report;
    for (const char* name : KLASOUZYTKI_STAT_NAMES)
        report.stats.set(name, kal::Value(0));
    return report;
}

} // namespace kal::sketchboard::window_cutter

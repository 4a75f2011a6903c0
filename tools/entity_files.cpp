#include "tools/entity_files.hpp"

#include <fstream>
#include <iostream>
#include <map>
#include <utility>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "tools/output_files.hpp"

namespace kal::tools {

namespace {

namespace dp = sketchboard::delta_publisher;

/// The file opened and its text checked by JSON's own rule (the readers of
/// the entity form take Python's NaN and Infinity, which a file from outside
/// must not carry); nothing after the message.
std::optional<std::ifstream> open_checked(std::string_view command, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kalviron " << command << ": nie można otworzyć pliku " << path << "\n";
        return std::nullopt;
    }
    try {
        json::check_strict(file);
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron " << command << ": plik " << path
                  << " nie jest poprawnym JSON: " << error.what() << "\n";
        return std::nullopt;
    }
    return file;
}

/// A message of the entity reader about the entity at position 0 of a list,
/// said of the entity at `position` of the file.
std::string at_position(std::string message, std::size_t position) {
    static const std::string first = "Plik encji: encja [0";
    if (message.rfind(first, 0) == 0) {
        message.replace(0, first.size(), "Plik encji: encja [" + std::to_string(position));
    }
    return message;
}

/// Reads each entity of the list alone as the parser hands it over.
class EachEntity : public json::ListItemSink {
public:
    void begin() override {
        read.clear();
        links.clear();
        refused.clear();
        count = 0;
    }

    void item(Value object) override {
        const std::size_t i = count++;
        std::optional<Value> link;
        if (object.is_map()) {
            if (const Value* found = object.find("decoration_of");
                found != nullptr && !found->is_none()) {
                link = *found;
            }
            object.erase("decoration_of");
        }
        try {
            const Value alone = Value::map({{"format", Value("kalviron-entities")},
                                            {"version", Value(1)},
                                            {"entities", Value::list({std::move(object)})}});
            read.emplace(i, std::move(dp::entities_from_json(alone).front()));
            if (link) {
                links.emplace(i, std::move(*link));
            }
        } catch (const dp::EntityFileError& error) {
            refused.emplace(i, at_position(error.what(), i));
        }
    }

    std::map<std::size_t, dp::EntityPtr> read;
    std::map<std::size_t, Value> links;
    std::map<std::size_t, std::string> refused;
    std::size_t count = 0;
};

} // namespace

std::optional<dp::EntityList> read_entity_file(std::string_view command, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kalviron " << command << ": nie można otworzyć pliku " << path << "\n";
        return std::nullopt;
    }
    try {
        // The entities are read from the file one by one, checked by JSON's
        // own rule in the same reading (as open_checked would); its text is
        // never held whole.
        return dp::entities_from_json_stream(file, true);
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron " << command << ": plik " << path
                  << " nie jest poprawnym JSON: " << error.what() << "\n";
    } catch (const dp::EntityFileError& error) {
        std::cerr << "kalviron " << command << ": " << error.what() << " (plik " << path << ")\n";
    }
    return std::nullopt;
}

std::optional<EntityFileParts> read_entity_file_parts(std::string_view command,
                                                      const std::string& path) {
    auto file = open_checked(command, path);
    if (!file) {
        return std::nullopt;
    }
    EachEntity each;
    try {
        const Value document = json::parse(*file, "entities", each);
        // The document's own fields, checked on its (now empty) list.
        (void)dp::entities_from_json(document);
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron " << command << ": plik " << path
                  << " nie jest poprawnym JSON: " << error.what() << "\n";
        return std::nullopt;
    } catch (const dp::EntityFileError& error) {
        std::cerr << "kalviron " << command << ": " << error.what() << " (plik " << path << ")\n";
        return std::nullopt;
    }
    // Links once every entity is read; one that leads to an entity left out
    // leaves its own entity out, and so on along the links.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [i, link] : each.links) {
            if (each.refused.contains(i)) {
                continue;
            }
            const bool valid = link.is_int() && !link.is_big_int() && link.as_int() >= 0 &&
                               static_cast<std::size_t>(link.as_int()) < each.count &&
                               static_cast<std::size_t>(link.as_int()) != i;
            if (!valid) {
                each.refused.emplace(
                    i, "Plik encji: encja [" + std::to_string(i) +
                           "]: pole 'decoration_of' musi być numerem (od 0) innej encji z "
                           "listy albo null");
                changed = true;
            } else if (const auto target = static_cast<std::size_t>(link.as_int());
                       each.refused.contains(target)) {
                each.refused.emplace(i, "Plik encji: encja [" + std::to_string(i) +
                                            "]: pole 'decoration_of' wskazuje encje [" +
                                            std::to_string(target) + "], której nie wczytano");
                changed = true;
            }
        }
    }
    EntityFileParts parts;
    for (auto& [i, entity] : each.read) {
        if (each.refused.contains(i)) {
            continue;
        }
        if (const auto link = each.links.find(i); link != each.links.end()) {
            entity->decoration_of = each.read.at(static_cast<std::size_t>(link->second.as_int()));
        }
        parts.entities.push_back(entity);
        parts.positions.push_back(i);
    }
    for (auto& [i, message] : each.refused) {
        parts.refused.push_back(std::move(message) + " (plik " + path + ")");
    }
    return parts;
}

bool write_entity_file(std::string_view command, const std::string& path,
                       const dp::EntityList& entities) {
    return write_output_file(command, path, [&entities](std::ostream& out) {
        dp::write_entities_json(out, entities, 1);
    });
}

} // namespace kal::tools

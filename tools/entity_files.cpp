#include "tools/entity_files.hpp"

#include <fstream>
#include <iostream>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "tools/output_files.hpp"

namespace kal::tools {

std::optional<sketchboard::delta_publisher::EntityList> read_entity_file(std::string_view command,
                                                                         const std::string& path) {
    namespace dp = sketchboard::delta_publisher;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kalviron " << command << ": nie mozna otworzyc pliku " << path << "\n";
        return std::nullopt;
    }
    try {
        // The entities are read from the file one by one; its text is never held whole.
        return dp::entities_from_json_stream(file);
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron " << command << ": plik " << path << " nie jest poprawnym JSON: " << error.what()
                  << "\n";
    } catch (const dp::EntityFileError& error) {
        std::cerr << "kalviron " << command << ": " << error.what() << "\n";
    }
    return std::nullopt;
}

bool write_entity_file(std::string_view command, const std::string& path,
                       const sketchboard::delta_publisher::EntityList& entities) {
    return write_output_file(command, path, [&entities](std::ostream& out) {
        sketchboard::delta_publisher::write_entities_json(out, entities, 1);
    });
}

} // namespace kal::tools

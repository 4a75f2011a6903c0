/*
 * Compares the writer that puts entities into a stream one at a time with a dump of the whole
 * document, byte for byte, over two indents and lists of zero, one and two entities.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

TEST(entity_file_writing, written_entity_by_entity_as_dumped_whole) {
    auto parent = kal::host::sheet_items::make_entity();
    parent->entity_type = "LWPOLYLINE";
    parent->points = {{1.5, 2.25}, {3, 4}};
    // Non-ASCII letters and a line break, to show that both ways escape the same characters.
    parent->gml_attributes =
        Value::map({{"opis", Value("zażółć\nlinia")}, {"n", Value::list({Value(1)})}});
    auto child = kal::host::sheet_items::make_entity();
    child->entity_type = "TEXT";
    parent->children.push_back(child);
    auto decoration = kal::host::sheet_items::make_entity();
    decoration->entity_type = "LINE";
    decoration->is_decoration = true;
    decoration->decoration_of = parent;

    for (const int indent : {1, 2}) {
        // The empty list checks the brackets when nothing is written between them; in the last
        // list the decoration links to an entity that comes after it.
        for (const EntityList& entities :
             {EntityList{}, EntityList{parent}, EntityList{decoration, parent}}) {
            SCOPED_TRACE(std::to_string(indent) + " " + std::to_string(entities.size()));
            kal::json::DumpOptions options;
            options.ensure_ascii = false;
            options.indent = indent;
            std::ostringstream out;
            dp::write_entities_json(out, entities, indent);
            // The streamed form ends with a line break that dumps does not add.
            EXPECT_EQ(out.str(), kal::json::dumps(dp::entities_to_json(entities), options) + "\n");
        }
    }
}

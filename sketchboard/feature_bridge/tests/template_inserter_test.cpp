/*
 * Covers loading a drawing template and placing copies of it around a target point. load_template
 * requires the file to exist, hands its path to a reader and keeps the result in
 * template_entities. position_template takes a list of entities and returns copies, moved so that
 * the mean of their vertices falls on the target. The reader is either a function given to the
 * constructor or the registered host reader, and a failed load leaves the previous template in
 * place.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/sheet_reader/sheet_reader.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

EntityPtr entity_with(kal::host::sheet_items::PointList points) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = "LWPOLYLINE";
    entity->points = std::move(points);
    return entity;
}

class TemplateInserterTest : public StylesTest {
protected:
    // load_template looks for the file before it calls the reader, so tests with a stub reader
    // need a real file as well. The process id in the name keeps test processes running side by
    // side out of each other's directory.
    void SetUp() override {
        StylesTest::SetUp();
        dir =
            std::filesystem::temp_directory_path() / ("kal_template_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "szablon.dxf").string();
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a test reads the file.
        std::ofstream(path) << "0\nEOF\n";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        StylesTest::TearDown();
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(TemplateInserterTest, CentredOnTheTarget) {
    TemplateInserter inserter;
    // The three vertices average to (2, 1), so the target (10, 10) means a shift of (8, 9) for
    // both entities. The centre of the bounding box would be (2, 1.5) and give other points.
    const EntityList entities = {entity_with({{0, 0}, {2, 0}}), entity_with({{4, 3}})};
    const EntityList placed = inserter.position_template(entities, 10, 10);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0]->points, (kal::host::sheet_items::PointList{{8, 9}, {10, 9}}));
    EXPECT_EQ(placed[1]->points, (kal::host::sheet_items::PointList{{12, 12}}));
    // The originals stay; placing again gives new copies.
    EXPECT_EQ(entities[0]->points, (kal::host::sheet_items::PointList{{0, 0}, {2, 0}}));
    const EntityList again = inserter.position_template(entities, 10, 10);
    EXPECT_NE(again[0], placed[0]);
    EXPECT_NE(placed[0], entities[0]);
}

TEST_F(TemplateInserterTest, RepeatedVertexWeighsTwice) {
    TemplateInserter inserter;
    // The closing point counts as a vertex of its own, so the mean is 3 / 4 = 0.75 in x and y.
    // Dropping the repeat would give 3 / 3 = 1 and a first point of (-1, -1).
    const EntityList placed =
        inserter.position_template({entity_with({{0, 0}, {3, 0}, {0, 3}, {0, 0}})}, 0, 0);
    EXPECT_EQ(placed[0]->points.front(), (kal::host::sheet_items::Point{-0.75, -0.75}));
}

TEST_F(TemplateInserterTest, EmptyAndVertexFree) {
    TemplateInserter inserter;
    EXPECT_TRUE(inserter.position_template({}, 1, 1).empty());
    // Without vertices there is no mean and no shift to apply. The entities are still copied,
    // along with fields such as the radius.
    EntityPtr circle = entity_with({});
    circle->radius = 2.0;
    const EntityList placed = inserter.position_template({circle, entity_with({})}, 5, 5);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_TRUE(placed[0]->points.empty());
    EXPECT_EQ(placed[0]->radius, 2.0);
    EXPECT_NE(placed[0], circle);
}

TEST_F(TemplateInserterTest, LoadsThroughTheReader) {
    int calls = 0;
    // The counter shows that loading the same path twice reads it twice instead of reusing the
    // first result.
    TemplateInserter inserter([&](const std::string& p) {
        ++calls;
        EXPECT_EQ(p, path);
        return EntityList{entity_with({{1, 1}}), entity_with({{calls * 1.0, 0}})};
    });
    EXPECT_EQ(inserter.load_template(path).size(), 2u);
    // Copies the list, because the next load replaces template_entities.
    const EntityList first = inserter.template_entities;
    inserter.load_template(path);
    EXPECT_NE(inserter.template_entities[0], first[0]);
    // Caught by hand because the message is checked as well as the type.
    try {
        inserter.load_template((dir / "brak.dxf").string());
        FAIL() << "no error";
    } catch (const kal::FileNotFoundError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Plik szablonu nie istnieje: " + (dir / "brak.dxf").string());
    }
    // Still 2: the missing file is noticed before the reader is called, and the second template
    // stays loaded.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(inserter.template_entities.size(), 2u);
}

TEST_F(TemplateInserterTest, ReaderFailureKeepsTheLastTemplate) {
    bool fail = false;
    // fail is captured by reference, so the same inserter can first load well and then fail.
    TemplateInserter inserter([&](const std::string&) {
        if (fail) {
            throw kal::ValueError("zly plik");
        }
        return EntityList{entity_with({{1, 1}})};
    });
    inserter.load_template(path);
    fail = true;
    EXPECT_THROW(inserter.load_template(path), kal::ValueError);
    EXPECT_EQ(inserter.template_entities.size(), 1u);
    // Without a host reader the read fails only that call.
    TemplateInserter host_reader;
    EXPECT_THROW(host_reader.load_template(path), kal::ImportError);
}

TEST_F(TemplateInserterTest, ReadsADrawingThroughTheHostReader) {
    // The fixture does not register the sheet reader, as the ImportError in the previous test
    // shows, so this test does it itself.
    kal::host::sheet_reader::register_standin();
    // Codes 10 and 20 hold the start, 11 and 21 the end, and 8 the layer. The line and the point
    // have the same three vertices as in CentredOnTheTarget, so the same places are expected
    // below.
    std::ofstream(path, std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n"
           "0\nLINE\n8\nSZABLON\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n"
           "0\nPOINT\n8\nSZABLON\n10\n4\n20\n3\n30\n0\n"
           "0\nENDSEC\n0\nEOF\n";
    TemplateInserter inserter;
    const EntityList entities = inserter.load_template(path);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(inserter.template_entities, entities);
    const EntityList placed = inserter.position_template(entities, 10, 10);
    EXPECT_EQ(placed[0]->points, (kal::host::sheet_items::PointList{{8, 9}, {10, 9}}));
    EXPECT_EQ(placed[1]->points, (kal::host::sheet_items::PointList{{12, 12}}));
    EXPECT_EQ(placed[0]->layer, "SZABLON");
    // A file that is no drawing: the reader's failure reaches the caller.
    std::ofstream(path, std::ios::binary) << "to nie jest rysunek";
    EXPECT_THROW(inserter.load_template(path), kal::Error);
    EXPECT_EQ(inserter.template_entities, entities);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge

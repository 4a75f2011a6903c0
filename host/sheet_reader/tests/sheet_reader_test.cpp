/*
 * Checks the drawing reader from end to end: each case writes a small file, or uses a kept one,
 * and looks at the entities or the error that come back. The reader picks its path by content, so
 * the cases cover the DXF path, the JSON entity path and text that is neither. Two groups of cases
 * sit right at the limits the reader enforces before dxflib is started, on declared counts and on
 * line length. Drawings are assembled from group-code lines, so a test can change one value and
 * keep the rest valid.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

namespace sr = kal::host::sheet_reader;

namespace {

// Binary mode keeps line endings and lengths exactly as given, which the line length cases depend
// on. The temporary stream is closed at the end of its statement, so the text is on disk before
// the path is returned. A repeated name overwrites the earlier file, so read one before writing
// the next.
std::string write_file(const std::string& name, const std::string& text) {
    const auto dir = std::filesystem::temp_directory_path() / "kal_sheet_reader_test";
    std::filesystem::create_directories(dir);
    const auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Group-code pairs, one per line.
std::string dxf(std::initializer_list<const char*> groups) {
    // Every line gets its newline, the last one too. A list with an odd number of items therefore
    // ends on a group code whose value the caller can append.
    std::string text;
    for (const char* line : groups) {
        text += line;
        text += "\n";
    }
    return text;
}

// clang-format off
const std::string k_drawing = dxf({
    "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "70", "1",
    "0", "LAYER", "2", "ZAKRES", "70", "0", "62", "3", "6", "CONTINUOUS",
    "0", "ENDTAB", "0", "ENDSEC",
    "0", "SECTION", "2", "BLOCKS",
    "0", "BLOCK", "8", "0", "2", "ZNAK", "70", "0", "10", "0", "20", "0", "30", "0", "3", "ZNAK",
    "0", "LINE", "8", "0", "10", "0", "20", "0", "30", "0", "11", "1", "21", "1", "31", "0",
    "0", "ENDBLK", "8", "0", "0", "ENDSEC",
    "0", "SECTION", "2", "ENTITIES",
    "0", "LWPOLYLINE", "8", "ZAKRES", "62", "256", "90", "3", "70", "1",
    "10", "0", "20", "0", "42", "0.5", "10", "10", "20", "0", "10", "10", "20", "10",
    "0", "LINE", "8", "SIEC", "62", "5", "10", "1", "20", "2", "30", "0", "11", "3", "21", "4", "31", "0",
    "0", "TEXT", "8", "OPIS", "10", "5", "20", "6", "30", "0", "40", "2.5", "1", "Dz. 12", "50", "30",
    "0", "CIRCLE", "8", "0", "10", "7", "20", "8", "30", "0", "40", "1.5",
    "0", "ARC", "8", "0", "10", "0", "20", "0", "30", "0", "40", "2", "50", "350", "51", "10",
    "0", "INSERT", "8", "0", "2", "ZNAK", "10", "4", "20", "4", "30", "0", "41", "2", "42", "2", "50", "45",
    "0", "ENDSEC", "0", "EOF"});
// clang-format on

} // namespace

TEST(sheet_reader, a_dxf_drawing_gives_its_entities_in_file_order) {
    const auto entities = sr::DxfImporter().import_file(write_file("drawing.dxf", k_drawing));
    // Six and not seven: the LINE inside the block ZNAK is reported by dxflib as well, but the
    // collector drops whatever arrives between addBlock and endBlock.
    ASSERT_EQ(entities.size(), 6u);
    const auto& outline = *entities[0];
    EXPECT_EQ(outline.entity_type, "LWPOLYLINE");
    EXPECT_EQ(outline.layer, "ZAKRES");
    // The polyline carries 256, which is replaced by the 3 recorded for ZAKRES when the layer
    // table was read.
    EXPECT_EQ(outline.color, 3); // by layer
    EXPECT_TRUE(outline.is_closed);
    EXPECT_EQ(outline.points, (kal::host::sheet_items::PointList{{0, 0}, {10, 0}, {10, 10}}));
    // Bulges run parallel to points, so vertices without a group 42 still take a slot, filled with
    // 0.
    EXPECT_EQ(outline.bulges, (std::vector<double>{0.5, 0.0, 0.0}));
    EXPECT_EQ(entities[1]->entity_type, "LINE");
    // SIEC is not in the layer table, but that does not matter here: an explicit colour is used
    // without a layer lookup.
    EXPECT_EQ(entities[1]->color, 5);
    EXPECT_EQ(entities[1]->points, (kal::host::sheet_items::PointList{{1, 2}, {3, 4}}));
    EXPECT_EQ(entities[2]->text_content, "Dz. 12");
    // The file says 30 degrees, dxflib hands over radians and the reader converts back, so the
    // value is compared with a tolerance. The block rotation below is passed on unconverted and
    // can be compared exactly.
    EXPECT_NEAR(entities[2]->text_rotation, 30.0, 1e-9);
    EXPECT_EQ(entities[3]->radius, 1.5);
    // An arc across the zero direction keeps its angles as written: the start stays larger than
    // the end, and neither is normalised.
    EXPECT_EQ(entities[4]->start_angle, 350.0);
    EXPECT_EQ(entities[4]->end_angle, 10.0);
    EXPECT_EQ(entities[5]->block_name, "ZNAK");
    EXPECT_EQ(entities[5]->block_rotation, 45.0);
}

TEST(sheet_reader, an_entity_file_is_read_through_the_entity_form) {
    const std::string text =
        R"({"format": "kalviron-entities", "version": 1, "entities": [)"
        R"({"entity_type": "LWPOLYLINE", "points": [[0, 0], [5, 0], [5, 5]], "is_closed": true}]})";
    // The newline and space in front of the brace show that leading blanks are skipped when the
    // format is detected; the file extension plays no part.
    const auto entities = sr::DxfImporter().import_file(write_file("extent.json", "\n " + text));
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_TRUE(entities[0]->is_closed);
    // Here points is a number instead of a list. EXPECT_THROW also accepts types derived from
    // kal::ValueError.
    EXPECT_THROW(
        sr::DxfImporter().import_file(write_file("bad.json", R"({"entities": [{"points": 1}]})")),
        kal::ValueError);
}

TEST(sheet_reader, unreadable_files_are_errors) {
    EXPECT_THROW(sr::DxfImporter().import_file("/nonexistent/kal/drawing.dxf"),
                 kal::FileNotFoundError);
    // The single line is taken as a group code with no value line after it, so the text is refused
    // as a drawing before dxflib is involved.
    const std::string notes = write_file("notes.txt", "to nie jest rysunek\n");
    EXPECT_THAT(
        [&] { sr::DxfImporter().import_file(notes); },
        ::testing::ThrowsMessage<kal::ValueError>(::testing::HasSubstr("nie jest rysunkiem DXF")));
}

TEST(sheet_reader, a_count_the_file_cannot_hold_is_refused_before_reading) {
    // dxflib would size its vertex array by the declared count at once.
    for (const char* count : {"2000000000", "999999999999"}) {
        // The first count fits a 32-bit integer and the second does not, but both are parsed as
        // long long. The file has 20 lines, so either count is far above what it could hold.
        const std::string text = dxf({"0",  "SECTION", "2",   "ENTITIES", "0", "LWPOLYLINE", "8",
                                      "0",  "90",      count, "70",       "1", "10",         "0",
                                      "20", "0",       "0",   "ENDSEC",   "0", "EOF"});
        const std::string path = write_file("count.dxf", text);
        EXPECT_THAT([&] { sr::DxfImporter().import_file(path); },
                    ::testing::ThrowsMessage<kal::ValueError>(
                        ::testing::HasSubstr("Plik DXF jest uszkodzony")))
            << count;
    }
    // A count the file can hold is read (dxflib keeps the vertices it was told of).
    const std::string text =
        dxf({"0",  "SECTION", "2",  "ENTITIES", "0",  "LWPOLYLINE", "8",  "0",  "90", "3",
             "70", "0",       "10", "0",        "20", "0",          "10", "1",  "20", "0",
             "10", "1",       "20", "1",        "0",  "ENDSEC",     "0",  "EOF"});
    // The declared 3 is well below the 28 lines of this file, so the check lets it through and all
    // three vertices arrive.
    const auto entities = sr::DxfImporter().import_file(write_file("count.dxf", text));
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0]->points.size(), 3u);
}

// dxflib reads a line of up to 1023 characters; a longer one made it read
// for ever (a fuzzer found it: a drawing cut short and followed by one long
// line of JSON).  Such a file is refused naming the line.
TEST(sheet_reader, a_line_longer_than_the_dxf_library_reads_is_refused) {
    // The macro has to expand to a string literal, since it is joined to the file name by literal
    // concatenation. The line number in the expected message counts from 1.
    const std::string kept = KAL_TEST_DATA_DIR "/polyline-then-long-line.dxf";
    EXPECT_THAT([&] { sr::DxfImporter().import_file(kept); },
                ::testing::ThrowsMessage<kal::ValueError>(::testing::AllOf(
                    ::testing::HasSubstr("Plik DXF jest uszkodzony (wiersz 36 ma "),
                    ::testing::HasSubstr("znaków, więcej niż 1023)"))));
    // The first part ends on the group code 1, so the run of letters becomes the text value of the
    // TEXT entity. The caller chooses its line ending, and the closing groups follow.
    const auto text_of = [](std::size_t length, const char* end) {
        return dxf({"0", "SECTION", "2", "ENTITIES", "0", "TEXT", "8", "0", "10", "1", "20", "2",
                    "40", "1", "1"}) +
               std::string(length, 'a') + end + dxf({"0", "ENDSEC", "0", "EOF"});
    };
    // 1023 characters are read whole; 1024 are refused, also as the last line
    // or with the carriage return of a CRLF line counted.
    const auto entities =
        sr::DxfImporter().import_file(write_file("long.dxf", text_of(1023, "\n")));
    ASSERT_EQ(entities.size(), 1u);
    // Comparing the whole string shows that nothing was cut off at the limit.
    EXPECT_EQ(entities[0]->text_content, std::string(1023, 'a'));
    // Lines are split at the newline only, so 1023 letters plus a carriage return count as 1024.
    // The last text has no newline at all, and its final line is measured up to the end of the
    // file. All three begin with a valid section, so they get past format detection and reach the
    // length check.
    for (const std::string& text :
         {text_of(1024, "\n"), text_of(1023, "\r\n"),
          dxf({"0", "SECTION", "2", "ENTITIES", "0"}) + std::string(1024, 'a')}) {
        const std::string path = write_file("long.dxf", text);
        EXPECT_THAT(
            [&] { sr::DxfImporter().import_file(path); },
            ::testing::ThrowsMessage<kal::ValueError>(::testing::HasSubstr("więcej niż 1023)")));
    }
}

TEST(sheet_reader, the_module_makes_new_readers) {
    const auto api = sr::register_standin();
    // The factory is a std::function that a test may blank, and calling an empty one throws, so it
    // is checked before the call.
    ASSERT_TRUE(api->DxfImporter);
    EXPECT_NE(api->DxfImporter(), nullptr);
}

// Many documents of each type that is searched for by name, stored while
// the project had no folder: moved into the folder (all at once, or each by
// its first read), read back, some deleted, read back again; every document
// reads back its own bytes all the way.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/tests/store_fixture.hpp"
#include "host/input_links/input_links.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace {

using namespace store_fixture;
namespace core = kal::dossier_core;
namespace archive = kal::host::revision_archive;
namespace links = kal::host::input_links;

// A multiple of 8, so each type gets four pairs of equal names, at 8, 16, 24 and 32. Three types
// make 96 documents in all.
constexpr int kPerType = 32;

// What a test expects of one document. A deleted one stays in the list, so that later checks can
// show it no longer reads back.
struct Stored {
    std::int64_t id = 0;
    std::string bytes;
    bool deleted = false;
};

class ManyDocuments : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        archive::register_standin();
        links::register_standin();
    }
    void TearDown() override {
        kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
        kal::plugin::Registry::instance().remove(links::MODULE_NAME);
        StoreTest::TearDown();
    }

    /// kPerType documents of each searched type in a project without a
    /// folder, with names alike (every eighth one the same as the one before).
    std::vector<Stored> save_without_folder(std::int64_t projekt) {
        // The slash at the end of each name cannot stay in a file name, so these names also pass
        // through the replacement of characters on their way to disk.
        const struct {
            const char* typ;
            const char* name;
        } kinds[] = {{"mapa_porownania", "Mapa porownania - dzialka 10/"},
                     {"szkic_polowy", "Szkic polowy - dzialka 20/"},
                     {"szkic_egib", "Szkic aktualizacji EGiB - dzialka 30/"}};
        std::vector<Stored> out;
        kal::console::ConsoleMute mute;
        for (const auto& kind : kinds) {
            for (int i = 1; i <= kPerType; ++i) {
                // 8 becomes 7, 16 becomes 15, and so on: the eighth document repeats the name of
                // the seventh but has bytes of its own.
                const int number = i % 8 == 0 ? i - 1 : i;
                // The type and the running number make the bytes unique, so a file handed to the
                // wrong document shows up in a comparison.
                const std::string bytes = "%PDF-" + std::string(kind.typ) + "-" + std::to_string(i);
                const Value result =
                    core::zapisz_dokument_operatu(Value(projekt), Value(kind.typ),
                                                  Value(kind.name + std::to_string(number)), bytes);
                // An equal name must still create a new document, not a new version of the one
                // before; otherwise two entries here would share an id.
                EXPECT_EQ(result.get_or("nowa_wersja"), Value(false));
                out.push_back({result.get_or("dokument_id").as_int(), bytes});
            }
        }
        return out;
    }

    /// The project gets its folder.
    void give_folder(std::int64_t projekt, const stdfs::path& folder) {
        // The directory exists before the row names it. The row is updated directly and committed
        // in a session of its own, so the documents are still unmoved when this returns.
        stdfs::create_directories(folder);
        db::DbSession session(engine());
        session.query<db::Projekt>()
            .filter(db::col("id") == Value(projekt))
            .update({{"folder_path", Value(folder.string())}});
        session.commit();
    }

    void expect_each_reads_its_own(const std::vector<Stored>& documents) {
        kal::console::ConsoleMute mute;
        for (const Stored& document : documents) {
            const core::DocumentContent content = core::pobierz_dokument_z_bazy(Value(document.id));
            if (document.deleted) {
                EXPECT_FALSE(content.bytes) << document.id;
            } else {
                // The placeholder turns missing content into an ordinary mismatch with the
                // document's id in the message, instead of an exception from an empty optional.
                EXPECT_EQ(content.bytes.value_or("<brak>"), document.bytes) << document.id;
            }
        }
    }

    /// Each remaining row names a file of its own.
    void expect_own_files(const std::vector<Stored>& documents, const stdfs::path& folder) {
        // A set drops repeated paths: if two rows named one file, it would end up smaller than the
        // count of remaining documents.
        std::set<std::string> paths;
        std::size_t remaining = 0;
        for (const Stored& document : documents) {
            if (document.deleted) {
                continue;
            }
            ++remaining;
            const auto row = stored(document.id);
            EXPECT_EQ(row->get_or("storage_type"), Value("file")) << document.id;
            const std::string path = row->get_or("plik_path").as_str();
            EXPECT_EQ(read(folder / path), document.bytes) << document.id;
            paths.insert(path);
        }
        EXPECT_EQ(paths.size(), remaining);
    }

    void delete_every_third(std::vector<Stored>& documents) {
        kal::console::ConsoleMute mute;
        // Takes the indexes 0, 3, 6 up to 93, which deletes 32 of 96. Index 6 goes while its
        // namesake at 7 stays, and index 15 goes while 14 stays, so a deletion that hit the
        // namesake's file would be noticed.
        for (std::size_t i = 0; i < documents.size(); i += 3) {
            EXPECT_TRUE(core::usun_dokument(Value(documents[i].id)));
            documents[i].deleted = true;
        }
    }
};

TEST_F(ManyDocuments, MovedAllAtOnceEachKeepsItsOwnBytes) {
    const std::int64_t projekt = add_project(Value(""));
    std::vector<Stored> documents = save_without_folder(projekt);
    const stdfs::path folder = m_root / "P";
    give_folder(projekt, folder);
    {
        kal::console::ConsoleMute mute;
        // The first call moves all 96 documents and the second finds nothing left to move.
        EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(projekt)), 3 * kPerType);
        EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(projekt)), 0);
    }
    expect_own_files(documents, folder);
    expect_each_reads_its_own(documents);
    delete_every_third(documents);
    // The files are checked again after the deletions, since removing one document must leave the
    // files of the others in place.
    expect_own_files(documents, folder);
    expect_each_reads_its_own(documents);
}

TEST_F(ManyDocuments, MovedEachByItsFirstReadEachKeepsItsOwnBytes) {
    const std::int64_t projekt = add_project(Value(""));
    std::vector<Stored> documents = save_without_folder(projekt);
    const stdfs::path folder = m_root / "P";
    give_folder(projekt, folder);
    // No call moves the documents here: the reads have to do it, and the check of the files right
    // after proves that they did.
    expect_each_reads_its_own(documents);
    expect_own_files(documents, folder);
    // A second read finds each file where the first one put it.
    expect_each_reads_its_own(documents);
    delete_every_third(documents);
    expect_own_files(documents, folder);
    expect_each_reads_its_own(documents);
}

} // namespace

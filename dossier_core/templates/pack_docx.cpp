// Packs a Word template from its WordprocessingML sources: the parts shared
// by every template of the module and the template's own main document part.
// The entries come in a fixed order, deflated, each with the same fixed
// modification time, so that every build writes the same bytes.
//
// Usage: pack_docx OUT.docx COMMON_DIR DOCUMENT.xml

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <zip.h>

namespace {

// 1 January 2026, 00:00, in the MS-DOS date and time fields of the entries.
constexpr zip_uint16_t kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

// Opens in binary mode, so the bytes reach the archive exactly as they lie on disk. An empty file
// counts as read and gives an empty string; a file that does not open leaves `out` as it was.
bool read_file(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Returns 1 so that main can report and leave in one statement; wrong usage has its own exit code,
// 2.
int fail(const std::string& message) {
    std::cerr << "pack_docx: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "użycie: pack_docx WYNIK.docx KATALOG_WSPOLNY DOKUMENT.xml\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::filesystem::path common = argv[2];
    // The first member is the name inside the archive, the second the file on disk. The order of
    // this list is the order of the entries.
    const std::vector<std::pair<std::string, std::filesystem::path>> entries = {
        {"[Content_Types].xml", common / "[Content_Types].xml"},
        {"_rels/.rels", common / "_rels" / ".rels"},
        {"word/document.xml", argv[3]},
        {"word/_rels/document.xml.rels", common / "word" / "_rels" / "document.xml.rels"},
        {"word/styles.xml", common / "word" / "styles.xml"},
    };
    // The archive will point into these strings, not copy them, so they must stay alive and
    // unchanged until zip_close.
    std::vector<std::string> contents(entries.size());
    // All parts are read before the archive is opened: an unreadable one ends the run with an
    // existing OUT.docx untouched.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!read_file(entries[i].second, contents[i])) {
            return fail("nie można odczytać pliku " + entries[i].second.string());
        }
    }
    // A bare file name has an empty parent path, so the result is not looked at here; a directory
    // that is really missing shows up when the archive is opened or written.
    std::error_code error;
    std::filesystem::create_directories(out.parent_path(), error);
    // Written beside the target under another name, then renamed, so that a failed run leaves no
    // half-written OUT.docx.
    const std::filesystem::path partial = out.string() + ".part";
    std::filesystem::remove(partial, error);
    int code = 0;
    zip_t* archive = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        return fail("nie można utworzyć pliku " + partial.string());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The last argument, 0, leaves the memory with `contents`; libzip must not free it.
        zip_source_t* source =
            zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
        const zip_int64_t index =
            source == nullptr
                ? -1
                : zip_file_add(archive, entries[i].first.c_str(), source, ZIP_FL_ENC_UTF_8);
        // zip_file_add takes over the source only when it succeeds, so after a failure it is still
        // ours to free.
        if (index < 0) {
            if (source != nullptr) {
                zip_source_free(source);
            }
            // Copied before the discard, because the text belongs to the archive.
            const std::string message = zip_strerror(archive);
            zip_discard(archive);
            return fail("nie można dodać części " + entries[i].first + " (" + message + ")");
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Without a set time libzip would record the current one, and two builds would differ in
        // their bytes.
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) < 0 ||
            zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) < 0) {
            const std::string message = zip_strerror(archive);
            zip_discard(archive);
            return fail("nie można ustawić części " + entries[i].first + " (" + message + ")");
        }
    }
    // The compressing and writing happen here. After a failure the archive is still open and has
    // to be discarded.
    if (zip_close(archive) < 0) {
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        std::filesystem::remove(partial, error);
        return fail("nie można zapisać pliku " + partial.string() + " (" + message + ")");
    }
    std::filesystem::rename(partial, out, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return fail("nie można zastąpić pliku " + out.string());
    }
    return 0;
}

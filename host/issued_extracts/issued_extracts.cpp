/*
 * Lists the ".gml" files beside a base file and in a project folder, newest first, and turns a
 * report value into one line of text. One list of finds and one set of path keys pass through both
 * folder scans, so a file met in the first is skipped in the second, and the sort by time waits
 * until both are done. The free functions hold the logic; a small class forwards the registry's
 * interface to them.
 */
#include "host/issued_extracts/issued_extracts.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::issued_extracts {

namespace {

namespace stdfs = std::filesystem;

struct Found {
    std::string path;
    std::int64_t mtime_ns = 0;
};

// Looks at the name alone, so a folder called "x.gml" passes here and drops out later at the stat
// check in add_folder.
bool is_gml(const stdfs::path& path) {
    return kal::text::lower(path.extension().string()) == ".gml";
}

/// The ".gml" files of a folder that can be read as files; none when the
/// folder cannot be listed.
void add_folder(const stdfs::path& folder, std::vector<Found>& found, std::set<std::string>& keys) {
    std::error_code error;
    stdfs::directory_iterator it(folder, error);
    if (error) {
        return;
    }
    std::vector<stdfs::path> files;
    for (const stdfs::directory_entry& entry : it) {
        if (is_gml(entry.path())) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order. With the files sorted, the one kept when two names
    // share a key is always the first by path.
    std::sort(files.begin(), files.end());
    for (const stdfs::path& file : files) {
        try {
            const kal::fs::FileStat stat = kal::fs::file_stat(file);
            if (!stat.regular) {
                continue;
            }
            // One file reached from both folders (a relative and an absolute
            // spelling) is listed once, as first met.
            std::error_code absolute_error;
            const stdfs::path absolute = stdfs::absolute(file, absolute_error).lexically_normal();
            const std::string key = absolute_error ? file.string() : absolute.string();
            // `second` is true only for a key not seen before. The set holds the absolute,
            // normalised form while `found` keeps the spelling as given, so the caller gets paths
            // in the form of the folder it passed.
            if (keys.insert(kal::fs::windows_path_key(key)).second) {
                found.push_back({file.string(), stat.mtime_ns});
            }
        } catch (const kal::OsError&) {
            // A file that vanished or cannot be read is no candidate.
        }
    }
}

class Standin final : public Api {
public:
    std::vector<std::string> kandydaci(const std::string& bg_path, const Value& metadata,
                                       const std::string& project_folder) const override {
        // The qualified name reaches the free function; a bare call would find this member again
        // and recurse without end.
        return issued_extracts::kandydaci(bg_path, metadata, project_folder);
    }
    std::string opis_raportu(const Value& raport) const override {
        return issued_extracts::opis_raportu(raport);
    }
};

} // namespace

std::vector<std::string> kandydaci(const std::string& bg_path, const Value& metadata,
                                   const std::string& project_folder) {
    (void)metadata;
    std::vector<Found> found;
    std::set<std::string> keys;
    if (!bg_path.empty()) {
        const stdfs::path parent = stdfs::path(bg_path).parent_path();
        // A bare file name such as "a.gml" has an empty parent path, which names no folder, so the
        // current one is listed.
        add_folder(parent.empty() ? stdfs::path(".") : parent, found, keys);
    }
    if (!project_folder.empty()) {
        add_folder(project_folder, found, keys);
    }
    // Newest issue first; files of one time in the order of their paths,
    // whichever folder they were found in.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.mtime_ns != b.mtime_ns ? a.mtime_ns > b.mtime_ns : a.path < b.path;
    });
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (Found& file : found) {
        paths.push_back(std::move(file.path));
    }
    return paths;
}

// Tries the richest source first and stops at the first that gives text. A map with only "data"
// 2026-12-01 gives "wydanie z 2026-12-01"; one with only "plik" b.gml gives "wydanie: b.gml".
std::string opis_raportu(const Value& raport) {
    if (!kal::py::truthy(raport)) {
        return {};
    }
    if (!raport.is_map()) {
        return kal::py::trimmed_text(raport);
    }
    const std::string opis = kal::py::trimmed_text(raport.get_or("opis"));
    if (!opis.empty()) {
        return opis;
    }
    const std::string data = kal::py::trimmed_text(raport.get_or("data"));
    const std::string plik = kal::py::trimmed_text(raport.get_or("plik"));
    if (data.empty() && plik.empty()) {
        return {};
    }
    std::string text = "wydanie";
    if (!data.empty()) {
        text += " z " + data;
    }
    if (!plik.empty()) {
        text += ": " + plik;
    }
    return text;
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::issued_extracts

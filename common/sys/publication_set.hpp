#pragma once

// The hidden folder of the publication of a set of files (the new files
// renamed onto their targets one by one, the earlier targets kept beside
// them under their hidden names by fs::Replacement, the one replacement
// path): its
// process holds an advisory lock (flock) on a file in it for as long as the
// folder lives, and writes the list of its targets and their kept files into it
// before its first rename.  A folder whose lock is free belongs to a process
// that is gone: a publication that started there was interrupted, and the
// next publication into that folder puts the earlier set back from the list
// before it does its own work.  A reading command only reports it.
//
// One publication into a folder at a time: an export holds the lock of the
// folder itself (lock_export_folder) from before it puts back an interrupted
// publication until its own set folder is gone.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sys/fs.hpp"

namespace kal::fs {

/// Takes the lock of the existing folder `folder`.  When another process
/// holds it, `waiting` hears one sentence naming the folder and what holds
/// it (another export, told by its locked set folder, or else the writer of
/// a project database in the folder, named when it is open) and the call
/// waits until that process lets it go.  Throws OsError naming the folder (a file system
/// without locks: "system plików folderu <folder> nie obsługuje blokad
/// plików").
FolderLock lock_export_folder(const Path& folder,
                              const std::function<void(const std::string&)>& waiting);

/// A set folder made and locked by this process.  It goes with its content
/// (and its lock) when the object goes away, unless keep() was called or the
/// list of a publication is still in it (a roll-back that failed: the next
/// publication into the folder puts the earlier set back from it).
class PublicationFolder {
public:
    PublicationFolder(PublicationFolder&& other) noexcept;
    PublicationFolder& operator=(PublicationFolder&&) = delete;
    PublicationFolder(const PublicationFolder&) = delete;
    PublicationFolder& operator=(const PublicationFolder&) = delete;
    ~PublicationFolder();

    const Path& path() const noexcept { return m_folder.path(); }
    /// Leaves the folder (with its list) in place; the lock ends with the object.
    void keep() noexcept { m_done = true; }
    /// Removes the folder now: the list first, the lock file last.  Empty
    /// when it is gone, else what was left and why ("zawiera pliki, …",
    /// "nie można usunąć pliku …: <reason>"); the folder then stays for the
    /// next publication to remove.
    std::string remove();

private:
    friend PublicationFolder make_publication_folder(const Path&, std::string_view);
    PublicationFolder(TempDir folder, int lock) noexcept
        : m_folder(std::move(folder)), m_lock(lock) {
        // Removed here, the lock file last, not by the folder object.
        m_folder.keep();
    }

    TempDir m_folder;
    int m_lock = -1;
    bool m_done = false;
};

/// Creates "<folder of target>/.<prefix><random>" exclusively and locks it
/// (the lock is in place before the folder can be told a set folder), then
/// syncs the folder of `target`, so that the set folder's name is on the
/// disk before any rename onto a target.  An export makes it as soon as it
/// holds its folder: an export waiting for the folder tells by it that an
/// export holds the folder.  Throws OsError.
PublicationFolder make_publication_folder(const Path& target, std::string_view prefix);

/// One file of a publication: its target, the new file renamed onto it, and
/// the hidden name the earlier target is kept under (fs::Replacement::
/// earlier(); empty: the target is new).
struct PublishedFile {
    std::string target;
    std::string pending;
    std::string backup;
};

/// Writes the list of the publication into its set folder, synced, before
/// the first rename.  Each file is listed by its path inside the folder of
/// the set folder (where the targets lie), so that a restore finds it
/// whatever folder it runs from, with the device and inode of its pending
/// file (which its target carries once renamed).  Throws OsError, also for a
/// file outside that folder (nothing is then renamed).
void record_publication(const Path& set_folder, const std::vector<PublishedFile>& files);
/// The publication ended (every target replaced, or every replaced one put
/// back): its list goes.  Throws OsError.
void end_publication(const Path& set_folder);

/// A set folder of `folder` whose lock is free.
struct InterruptedPublication {
    Path set_folder;
    /// When the interrupted publication began ("YYYY-MM-DD HH:MM:SS"); empty
    /// when none had begun (its process stopped before the first rename).
    std::string started;
    /// Every target was renamed: only the clean-up of the folder was left.
    bool finished = false;
};

/// The set folders in `folder` that no process holds; reads only.
std::vector<InterruptedPublication> interrupted_publications(const Path& folder);

/// The sentences a reading command gives for the interrupted publications
/// in `folder` (none when there are none); reads only.
std::vector<std::string> interrupted_publication_notes(const Path& folder);

/// Puts back the earlier set of every interrupted publication in `folder`
/// (a replaced target gets its kept earlier file, a new one is removed, the
/// new files left unpublished go with the kept names of the targets they
/// never replaced) and removes its set folder; a set folder without a list
/// is only removed, and one with the list of a publication that renamed
/// every target after the kept earlier files it lists.  A set folder holding files the publication
/// does not make is left and named.  Call it holding the lock of `folder`.  Returns one sentence
/// per interrupted publication ("przerwane publikowanie zestawu z <time>: przywrócono poprzednie
/// pliki") and per folder left.  Throws OsError when a file cannot be put back, or a list names a
/// file outside the folder (nothing is then changed), or the list of a put-back set cannot be
/// removed.
/// `own`, the set folder of the calling export, is passed over unlooked at.
/// After an interrupted publication the targets' hidden earlier names that
/// are only their second names go too (fs::remove_second_names).
std::vector<std::string> restore_interrupted_publications(const Path& folder, const Path& own = {});

} // namespace kal::fs

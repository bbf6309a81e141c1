// Small file-system operations: opening a file for its work, folders made
// with their parents, whole files read at once and written complete or not at all.
#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

namespace qv {

// Which file a path names: two paths name the same file when their
// identities are equal, however they are spelt.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file path names, links followed; nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The identity of the file open on descriptor; nothing when it cannot be asked.
std::optional<FileIdentity> IdentityOfDescriptor(int descriptor);

// Whether two paths name the same file, however spelt: equal identities when
// either exists, else the same name in the same folder (a file that writing
// through one of them would create).
bool NameTheSameFile(const std::string& a, const std::string& b);

// Opens path (open(2) flags and mode) for reading or writing a file's contents.
// Never waits: a fifo or a device opens at once and is refused, like anything
// that is not a regular file (EISDIR for a folder, a FileError for the rest).
// With O_CREAT a dangling symbolic link is refused (DanglingLink) rather than
// its target created. The descriptor, or -1 with the cause in error.
int OpenRegularFile(const std::string& path, int flags, mode_t mode, int& error);

// The file a rewrite changes: the end of the links path names, so that the
// links stay and the file keeps every name it has; path itself when it names
// no link or the link leads nowhere.
std::string FileNamedBy(const std::string& path);

// Why the file at path cannot be rewritten through a new file put in its
// place: HardLinked when it has other names, which would keep the old
// contents; 0 otherwise.
int RewriteRefusal(const std::string& path);

bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

// Creates folder and any missing parents with mode (less the umask); true
// when the folder exists afterwards.
bool MakeFolders(const std::string& folder, mode_t mode);

// The whole contents of the file at path; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// Copies source to target when target does not exist yet: written to a pending
// file and linked into place, so target is complete or missing and
// a file that appeared meanwhile is never replaced. True when target exists
// afterwards with the copy or with what another process put there first.
bool CopyToNewFile(const std::string& source, const std::string& target);

}  // namespace qv

// The work of the master file dialog, without the window: the list of pending
// records, adding files with their descriptions, deleting and resetting, the
// Add records filter and the path fitted to its box.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/ui_host.h"

namespace qv {

struct AppState;

// Shown in place of the list's empty text while nothing is pending.
inline constexpr std::string_view MasterEmptyText = "master file is empty";

// The extension of the files added last ("WAV" at first), or "*" after a
// mixed selection; chooses the filter that the Add records dialog opens with.
struct AddRecordsMemory {
    std::string lastExtension = "WAV";
};

// Remembers the path's extension (the up to three characters after a '.'
// among its last four, upper-cased; empty without one) when it is the first
// file of a selection; a later file with another extension leaves "*".
void UpdateLastExtension(AddRecordsMemory& memory, std::string_view path, bool firstFile);

// The input types with the one for lastExtension first: its own entry moved to
// the front, or a new "XYZ files (*.XYZ)" entry before the whole list.
std::vector<FileFilter> BuildAddFilter(std::string_view lastExtension);

// The file names of the pending records, in file order. False when the master
// file is there but cannot be read (not a master file, or memory ran out); a
// file that cannot be opened leaves names empty and is no failure.
bool PendingFileNames(AppState& state, std::vector<std::string>& names);

// Adds each path of a selection, in order: one that already has a record not
// done is skipped; one outside the master file's folder tree ends the
// selection with "Master file must be in the root directory."; a cancelled
// description ends it too. The file names of the added records are appended to added.
void AddRecords(AppState& state, AddRecordsMemory& memory, const std::vector<std::string>& paths,
                std::vector<std::string>& added);

// Marks done the first record not done with this file name. False when there
// is none or its status could not be written.
bool DeleteRecordNamed(AppState& state, std::string_view fileName);

// Whether a list in its single-string form (a space before each entry)
// reaches limit characters once entry is appended to it.
bool ListWouldReach(const std::vector<std::string>& list, std::string_view entry,
                    std::size_t limit);

// Dropped files collected into selections of less than 260 characters in
// their single-string form; each selection goes to addSelection in turn.
void AddDroppedFiles(const std::vector<std::string>& paths,
                     const std::function<void(const std::vector<std::string>&)>& addSelection);

// The path as it fits a box: walking from the last character back, the first
// character whose running width reaches boxWidth and the one after it become
// '.', and so does every character before them. The length stays the same.
std::u32string FitPathText(std::u32string_view path, int boxWidth,
                           const std::function<int(char32_t)>& widthOf);

}  // namespace qv

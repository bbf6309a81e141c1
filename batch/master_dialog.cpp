#include "batch/master_dialog.h"

#include <cctype>
#include <numeric>

#include "batch/master_file.h"
#include "encode/app_state.h"
#include "encode/encode_job.h"
#include "encode/report_error.h"
#include "platform/paths.h"

namespace qv {

namespace {

// The collected text of dropped files stays below this many characters.
constexpr std::size_t DropBufferLimit = 260;

std::string ExtensionForFilter(std::string_view path) {
    const std::size_t tail = path.size() < 4 ? 0 : path.size() - 4;
    const std::size_t dot = path.find('.', tail);
    if (dot == std::string_view::npos)
        return "";
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

// The master file lies in the path's folder or in one of its ancestors.
bool InsideMasterTree(const std::string& masterFolder, const std::string& path) {
    return DirectoryOf(path).starts_with(masterFolder);
}

}  // namespace

void UpdateLastExtension(AddRecordsMemory& memory, std::string_view path, bool firstFile) {
    const std::string extension = ExtensionForFilter(path);
    if (extension != memory.lastExtension)
        memory.lastExtension = firstFile ? extension : "*";
}

std::vector<FileFilter> BuildAddFilter(std::string_view lastExtension) {
    const std::vector<FileFilter>& standard = InputFileFilters();
    const std::string key = "." + std::string(lastExtension);
    std::vector<FileFilter> filters;
    for (const FileFilter& filter : standard) {
        if (filters.empty() && (filter.label.find(key) != std::string::npos ||
                                filter.pattern.find(key) != std::string::npos))
            filters.push_back(filter);
    }
    if (filters.empty()) {
        const std::string extension(lastExtension);
        filters.push_back({extension + " files (*" + key + ")", "*" + key});
    }
    for (const FileFilter& filter : standard) {
        if (filter.label != filters.front().label)
            filters.push_back(filter);
    }
    return filters;
}

bool PendingFileNames(AppState& state, std::vector<std::string>& names) {
    names.clear();
    const MasterResult listed = ForEachMasterRecord(state, [&names](const MasterRecord& record) {
        if (record.status == StatusPending)
            names.push_back(FileNameOfPath(record.path));
    });
    return listed.ok() || listed.outcome == MasterOutcome::NotOpened;
}

void AddRecords(AppState& state, AddRecordsMemory& memory, const std::vector<std::string>& paths,
                std::vector<std::string>& added) {
    const std::string masterFolder = DirectoryOf(state.Batch.MasterFilePath);
    bool firstFile = true;
    for (const std::string& path : paths) {
        UpdateLastExtension(memory, path, firstFile);
        if (FindMasterRecord(state, path, false, nullptr).found())
            continue;
        firstFile = false;
        if (!InsideMasterTree(masterFolder, path)) {
            ReportError(state, "Master file must be in the root directory.");
            return;
        }
        if (!state.Host.EditDescription(state, FileNameOfPath(path)))
            return;
        if (AddMasterRecord(state, path).ok())
            added.push_back(FileNameOfPath(path));
    }
}

bool DeleteRecordNamed(AppState& state, std::string_view fileName) {
    const RecordLookup lookup = FindMasterRecord(state, fileName, true, nullptr);
    return lookup.found() && DeleteMasterRecord(state, lookup.index).ok();
}

bool ListWouldReach(const std::vector<std::string>& list, std::string_view entry,
                    std::size_t limit) {
    const std::size_t length = std::accumulate(
        list.begin(), list.end(), std::size_t{0},
        [](std::size_t sum, const std::string& item) { return sum + 1 + item.size(); });
    return length + entry.size() + 1 >= limit;
}

void AddDroppedFiles(const std::vector<std::string>& paths,
                     const std::function<void(const std::vector<std::string>&)>& addSelection) {
    std::vector<std::string> collected;
    for (const std::string& path : paths) {
        if (ListWouldReach(collected, path, DropBufferLimit)) {
            if (!collected.empty())
                addSelection(collected);
            collected.clear();
        }
        collected.push_back(path);
    }
    if (!collected.empty())
        addSelection(collected);
}

std::u32string FitPathText(std::u32string_view path, int boxWidth,
                           const std::function<int(char32_t)>& widthOf) {
    std::u32string fitted(path);
    int width = 0;
    std::size_t i = fitted.size();
    while (i > 0) {
        --i;
        width += widthOf(fitted[i]);
        if (width >= boxWidth) {
            if (i + 1 < fitted.size())
                fitted[i + 1] = U'.';
            for (std::size_t j = 0; j <= i; ++j)
                fitted[j] = U'.';
            break;
        }
    }
    return fitted;
}

}  // namespace qv

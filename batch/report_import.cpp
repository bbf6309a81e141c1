#include "batch/report_import.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "batch/master_file.h"
#include "batch/master_io.h"
#include "batch/report_parser.h"
#include "encode/app_state.h"
#include "encode/report_error.h"
#include "encode/shared_file.h"
#include "encode/ui_host.h"
#include "platform/paths.h"

namespace qv {

namespace {

// Collects accepted records and appends them to the open master file a group
// at a time.
class RecordGroup {
public:
    RecordGroup(BufferedFile& master, int32_t nextPosition, std::unique_ptr<uint8_t[]> bytes)
        : master_(master), nextPosition_(nextPosition), bytes_(std::move(bytes)) {}

    int32_t nextPosition() const { return nextPosition_; }
    bool Holds(std::string_view path) const {
        return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
    }
    // Adds a record; false when appending a full group failed.
    bool Add(MasterRecord record) {
        record.index = nextPosition_++;
        WriteMasterRecord(record,
                          std::span<uint8_t, MasterRecordSize>(
                              bytes_.get() + paths_.size() * MasterRecordSize, MasterRecordSize));
        paths_.push_back(std::move(record.path));
        return static_cast<int32_t>(paths_.size()) < ReportGroupSize || Append();
    }
    // Appends what the group holds and empties it.
    bool Append() {
        const auto count = static_cast<int32_t>(paths_.size());
        const bool appended = AppendRecords(master_, nextPosition_ - count, bytes_.get(), count);
        paths_.clear();
        return appended;
    }

private:
    BufferedFile& master_;
    int32_t nextPosition_;
    std::unique_ptr<uint8_t[]> bytes_;
    std::vector<std::string> paths_;  // of the records held, in order
};

// What one import works with.
struct ImportRun {
    AppState& state;
    BufferedFile& master;
    RecordGroup& group;
};

// The file a batch run will encode for a path of an imported record: the
// record has no root, so a relative path is taken from the master file's folder.
std::string SourceOfEntry(const AppState& state, const std::string& path) {
    if (path.empty() || path.front() == PathSeparator)
        return path;
    return DirectoryOf(state.Batch.MasterFilePath) + path;
}

// Takes one complete entry; false when the master file could not be written.
bool TakeEntry(ImportRun& run, const ReportEntry& entry) {
    const std::string source = SourceOfEntry(run.state, entry.path);
    const int64_t size = SourceSizeOf(run.state, source);
    if (size < 0) {
        ReportError(run.state, "Can not find file %s", entry.path);
        return true;
    }
    WarnWhenDiskSpaceLow(run.state, source, size);
    if (FindMasterRecord(run.state, entry.path, false, &run.master).found() ||
        run.group.Holds(entry.path))
        return true;
    ClipDescription description = run.state.Defaults;
    description.Title = entry.title;
    description.Author = entry.author;
    description.Copyright = entry.copyright;
    MasterRecord record = PendingRecord(entry.path, description, size);
    record.convert = run.state.ConvertInputs;
    return run.group.Add(std::move(record));
}

// Parses and takes the complete entries of one window; the offset where the
// last complete one ended (0 when none was), or -1 when writing failed.
int64_t TakeWindow(ImportRun& run, std::span<const uint8_t> window) {
    std::size_t consumed = 0;
    ReportEntry entry;
    while (consumed < window.size()) {
        const auto end = ParseReportEntry(window, consumed, entry);
        if (!end)
            break;
        if (!TakeEntry(run, entry))
            return -1;
        consumed = *end;
    }
    return static_cast<int64_t>(consumed);
}

// Reads the report window by window. An entry cut by a window's end is read
// again at the start of the next window.
ImportResult TakeReport(ImportRun& run, BufferedFile& report, int64_t reportSize, uint8_t* window,
                        int32_t windowSize) {
    for (int64_t position = 0; position < reportSize;) {
        if (report.Seek(position, SeekOrigin::Begin) != position)
            return {ImportOutcome::ReportNotRead, report.lastError()};
        int32_t got = report.Read(window, windowSize);
        if (got < 0)
            return {ImportOutcome::ReportNotRead, report.lastError()};
        const bool atEnd = got < windowSize || position + got >= reportSize;
        if (atEnd)
            window[got++] = 0;  // the end of the file counts as a zero byte
        if (got == 0)
            break;
        const int64_t consumed =
            TakeWindow(run, std::span<const uint8_t>(window, static_cast<std::size_t>(got)));
        if (consumed < 0)
            return {ImportOutcome::NotWritten, run.master.lastError()};
        if (atEnd)
            break;
        position += consumed > 0 ? consumed : got;
    }
    return {};
}

// The import's failure when the master file could not be readied for appending.
ImportResult NotPrepared(const AddResult& prepared) {
    switch (prepared.outcome) {
        case AddOutcome::NotAMasterFile:
            return {ImportOutcome::NotAMasterFile};
        case AddOutcome::MasterNotRead:
            return {ImportOutcome::MasterNotRead, prepared.error};
        default:
            break;
    }
    return {ImportOutcome::NotWritten, prepared.error};
}

}  // namespace

ImportResult ImportReportFile(AppState& state, const std::string& reportPath) {
    if (state.Batch.MasterFilePath.empty())
        return {ImportOutcome::MasterNotOpened, ENOENT};
    int error = 0;
    auto master = OpenShared(state, state.Batch.MasterFilePath, FileAccess::AppendCreate,
                             FileSharing::DenyAll, &error);
    if (!master)
        return {ImportOutcome::MasterNotOpened, error};
    int32_t nextPosition = 0;
    if (const AddResult prepared = PrepareAppend(*master, "", nextPosition); !prepared.ok())
        return NotPrepared(prepared);
    auto report = OpenShared(state, reportPath, FileAccess::Read, FileSharing::DenyNone, &error);
    if (!report)
        return {ImportOutcome::ReportNotOpened, error};
    const int64_t reportSize = report->Length();
    if (reportSize < 0)
        return {ImportOutcome::ReportNotRead, report->lastError()};
    if (reportSize == 0)
        return {};

    const auto windowSize =
        static_cast<int32_t>(std::min<int64_t>(reportSize, static_cast<int64_t>(ReportWindowSize)));
    std::unique_ptr<uint8_t[]> table(new (std::nothrow)
                                         uint8_t[ReportGroupSize * MasterRecordSize]());
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[windowSize + 1]);
    if (!table || !window) {
        master.reset();
        report.reset();
        state.Host.ShowMessageBox("Insufficient memory to perform operation.", "Error");
        return {ImportOutcome::NoMemory};
    }
    RecordGroup group(*master, nextPosition, std::move(table));
    ImportRun run{state, *master, group};
    const ImportResult read = TakeReport(run, *report, reportSize, window.get(), windowSize);
    const bool appended = group.Append();
    if (!read.ok())
        return read;
    if (!appended || !master->Close())
        return {ImportOutcome::NotWritten, master->lastError()};
    return {};
}

}  // namespace qv

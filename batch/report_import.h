// Importing a report file: one pending record per usable entry, appended to the
// current master file (created when empty or missing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct AppState;

// The report file is read through a window of at most this many bytes.
inline constexpr std::size_t ReportWindowSize = 30250;
// Accepted records are appended this many at a time.
inline constexpr int32_t ReportGroupSize = 29;

// What an import did. Imported keeps the 1 that told a report that was read
// from one that was not.
enum class ImportOutcome {
    Imported = 1,  // the report was read, also when it was empty
    MasterNotOpened,
    NotAMasterFile,  // the file holds something else: it is left alone
    MasterNotRead,
    ReportNotOpened,
    ReportNotRead,
    NoMemory,    // the "Insufficient memory" message was shown
    NotWritten,  // the master file (or a new one's header) could not be written
};

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::Imported;
    int error = 0;  // errno of a failed open, read or write; 0 when none applies

    bool ok() const { return outcome == ImportOutcome::Imported; }
    bool operator==(const ImportResult&) const = default;
};

// Appends the report's usable entries to the master file. Entries whose
// source cannot be opened are reported and dropped; entries whose path already
// has a record that is not done, in the file or earlier in the report, are
// dropped.
ImportResult ImportReportFile(AppState& state, const std::string& reportPath);

}  // namespace qv

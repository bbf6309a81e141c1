// Report import on an arbitrary report file, with its windowed parser.
#include <filesystem>
#include <string>

#include "batch/report_import.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/support/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::test::ScriptedHost host;
    host.busyRoundsBeforeCancel = 0;
    qv::AppState state(host);
    const std::string report = qv::fuzz::WriteInput("in.rpt", data, size);
    state.Batch.MasterFilePath = qv::fuzz::FuzzFolder() + "/import.mas";
    std::filesystem::remove(state.Batch.MasterFilePath);
    qv::ImportReportFile(state, report);
    return 0;
}

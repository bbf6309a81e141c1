/*
 * Gives the conversion code its entry points into two system libraries through tables of function
 * pointers. Each accessor holds its library in a function-local static, which C++ initialises
 * once, on the first call, even when threads race for it. Later calls reuse that result.
 */
#include "encode/sound_libraries.h"

#include "platform/dynamic_library.h"

namespace qv {

const SndfileFunctions* Sndfile(std::string& reason) {
    static const SystemLibrary<SndfileFunctions> library(
        "libsndfile.so.1", [](const DynamicLibrary& loaded, SndfileFunctions& sf) {
            // The chain stops at the first symbol that does not bind and then yields false. A
            // member added to SndfileFunctions needs its own Bind here, or its pointer stays null.
            return loaded.Bind(sf.open_virtual, "sf_open_virtual") &&
                   loaded.Bind(sf.strerror, "sf_strerror") &&
                   loaded.Bind(sf.readf_float, "sf_readf_float") &&
                   loaded.Bind(sf.error, "sf_error") && loaded.Bind(sf.close, "sf_close") &&
                   loaded.Bind(sf.seek, "sf_seek") && loaded.Bind(sf.command, "sf_command") &&
                   loaded.Bind(sf.get_string, "sf_get_string");
        });
    return library.functions(reason);
}

const SoxrFunctions* Soxr(std::string& reason) {
    static const SystemLibrary<SoxrFunctions> library(
        "libsoxr.so.0", [](const DynamicLibrary& loaded, SoxrFunctions& soxr) {
            // The member for soxr_delete is called destroy because delete is a C++ keyword.
            return loaded.Bind(soxr.io_spec, "soxr_io_spec") &&
                   loaded.Bind(soxr.quality_spec, "soxr_quality_spec") &&
                   loaded.Bind(soxr.create, "soxr_create") &&
                   loaded.Bind(soxr.destroy, "soxr_delete") &&
                   loaded.Bind(soxr.process, "soxr_process") &&
                   loaded.Bind(soxr.clear, "soxr_clear");
        });
    return library.functions(reason);
}

}  // namespace qv

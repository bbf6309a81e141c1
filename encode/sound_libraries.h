// libsndfile and libsoxr, loaded the first time a recording is converted, so
// that a plain encode (and every short-lived qv process) never binds them and
// the dozens of libraries they bring.
#pragma once

#include <sndfile.h>
#include <soxr.h>

#include <string>

namespace qv {

// The libsndfile functions the conversion stage calls.
struct SndfileFunctions {
    decltype(&sf_open_virtual) open_virtual = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    decltype(&sf_readf_float) readf_float = nullptr;
    decltype(&sf_error) error = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_seek) seek = nullptr;
    decltype(&sf_command) command = nullptr;
    decltype(&sf_get_string) get_string = nullptr;
};

// The libsoxr functions of the resampler.
struct SoxrFunctions {
    decltype(&soxr_io_spec) io_spec = nullptr;
    decltype(&soxr_quality_spec) quality_spec = nullptr;
    decltype(&soxr_create) create = nullptr;
    decltype(&soxr_delete) destroy = nullptr;
    decltype(&soxr_process) process = nullptr;
    decltype(&soxr_clear) clear = nullptr;
};

// libsndfile, loaded once for the process; nullptr, with the reason, when it
// cannot be loaded.
const SndfileFunctions* Sndfile(std::string& reason);
// libsoxr, likewise.
const SoxrFunctions* Soxr(std::string& reason);

}  // namespace qv

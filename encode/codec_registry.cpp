// TEMPORARY stand-in until the codec registry lands.
#include "encode/codec_registry.h"

#include <fstream>

namespace qv {

void DiscoverCodecs(AppState& state, const std::string& executableFolder) {
    state.SettingsPath = executableFolder + "/encoder.ini";
}

void SaveDefaults(const AppState& state) {
    if (state.SettingsPath.empty())
        return;
    std::ofstream settings(state.SettingsPath, std::ios::trunc);
    settings << "[Defaulf Settings]\n"
             << "Title=" << state.Defaults.Title << "\n"
             << "Author=" << state.Defaults.Author << "\n"
             << "Copyright=" << state.Defaults.Copyright << "\n"
             << "CopyByte=" << int{state.Defaults.CopyByte} << "\n"
             << "CompressionType=" << state.Defaults.CompressionType << "\n";
}

}  // namespace qv

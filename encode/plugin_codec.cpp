#include "encode/plugin_codec.h"

#include <cstring>

#include "platform/dynamic_library.h"

namespace qv {

std::optional<PluginIdentity> AskPluginIdentity(const DynamicLibrary& library) {
    const auto compressionName =
        reinterpret_cast<QvCompressionNameFn>(library.Symbol("Compression_Name"));
    if (!compressionName)
        return std::nullopt;
    PluginIdentity identity;
    char name[PluginNameBufferSize] = {};
    compressionName(&identity.typeCode, name);
    // A name not terminated within the limit is cut there, never read past it.
    identity.name.assign(name, ::strnlen(name, PluginNameLimit));
    return identity;
}

}  // namespace qv

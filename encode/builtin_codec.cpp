#include "encode/builtin_codec.h"

namespace qv {

namespace {

// Placeholder until the built-in codec lands: refuses every input.
class UnavailableCodec final : public Codec {
public:
    int32_t InitEncoder(int32_t, int32_t, int32_t&, int32_t&) override { return -1; }
    int32_t Encode(const int16_t*, uint8_t*) override { return 0; }
    void FreeEncoder() override {}
};

}  // namespace

std::unique_ptr<Codec> MakeBuiltinCodec() {
    return std::make_unique<UnavailableCodec>();
}

}  // namespace qv

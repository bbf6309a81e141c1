// The learned postfilter's network, one step per frame: a dense layer, a gated
// recurrent unit and a dense layer that gives a gain in [0, 2] for every bin of
// the frame's window.
#pragma once

#include <array>

#include "codec/postfilter_weights.h"

namespace qv::codec {

using PostfilterFeatures = std::array<float, PostfilterInputs>;
using PostfilterGains = std::array<float, PostfilterBins>;

class PostfilterNetwork {
public:
    // The gains of the next frame; advances the recurrent state.
    PostfilterGains Step(const PostfilterFeatures& features);

private:
    std::array<float, PostfilterHidden> state_{};
};

}  // namespace qv::codec

// Where a small window of the main window's (the player) opens: beside the main
// window's frame, as plain numbers so that it is checked without a screen.
#pragma once

#include "app/window_placement.h"

namespace qv::app {

// The gap between the two frames.
inline constexpr int SideGap = 8;

// A frame of width x height beside owner (a frame too) on the free area of its
// screen: right of it when it fits there, else left of it, else against the
// area's right edge over the owner; its top level with the owner's, moved down
// or up only as far as it takes to stay on the area.
WindowPlacement BesideOwner(const WindowPlacement& owner, int width, int height,
                            const WindowPlacement& area);

}  // namespace qv::app

/*
 * Works out the frame by integer arithmetic alone, settling the horizontal position before the
 * vertical one.
 */
#include "app/side_placement.h"

#include <algorithm>

namespace qv::app {

WindowPlacement BesideOwner(const WindowPlacement& owner, int width, int height,
                            const WindowPlacement& area) {
    const int areaRight = area.x + area.width;
    const int areaBottom = area.y + area.height;
    int x = owner.x + owner.width + SideGap;
    if (x + width > areaRight) {
        const int left = owner.x - SideGap - width;
        x = left >= area.x ? left : areaRight - width;
    }
    // The area's left edge wins last: a window wider than the area starts there and overflows
    // right.
    x = std::max(x, area.x);
    const int y = std::max(std::min(owner.y, areaBottom - height), area.y);
    return {x, y, width, height};
}

}  // namespace qv::app

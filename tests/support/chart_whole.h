#pragma once
// A chart given the same data, looks and view as `live`, to draw whole what `live` keeps on screen.
#include "platform/stripchart.h"

inline void LookAlike(StripChart &whole, const StripChart &live) {
    whole.resize(live.size());
    whole.setFont(live.font());
    whole.setPalette(live.palette());
    whole.SetData(live.Data());
    whole.SetAppearance(live.CurrentAppearance());
    whole.SetXTracking(false);
    whole.SetXRange(live.XMin(), live.XMax());
    whole.SetYRange(live.YMin(), live.YMax());
}

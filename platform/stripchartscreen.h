#pragma once
// The strip chart's last picture on screen, but its cursor and zoom box, for the next picture to
// take what has not changed from: the frame as long as nothing of it changes, the plot moved along
// by whole columns and drawn anew only where points came or changed. Only the chart uses it.
#include "platform/stripchart.h"

#include <algorithm>
#include <limits>

struct StripChart::Screen {
    // All a frame is drawn from. The appearance goes in whole, so that no setting can change the
    // picture without the kept one being drawn again.
    struct Key {
        QSize size;
        QRectF plot;
        QColor window, ink;
        QFont font;
        Appearance look;
        double yMin = 0, yMax = 0;
        QStringList xLabels; // follow the view
        bool operator==(const Key &) const = default;
    };

    QImage image;
    qreal dpr = 0;
    Key frame;
    bool frameValid = false;
    // What the plot's inside shows: the frame's key but its time labels.
    Key plotKey;
    Lattice lattice;
    const ChartData *data = nullptr;
    bool plotValid = false;

    // The changes of the data since the last picture.
    int knownPoints = 0;
    int dirtyFrom = std::numeric_limits<int>::max(); // the first point changed
    bool dropped = false;

    // Nothing of the traces kept can serve the next picture.
    void Forget(int points) {
        plotValid = false;
        knownPoints = points;
        dirtyFrom = std::numeric_limits<int>::max();
        dropped = false;
    }
    void ValuesChanged(int from) { dirtyFrom = std::min(dirtyFrom, from); }
    void PointAdded(int points) {
        dirtyFrom = std::min(dirtyFrom, knownPoints);
        knownPoints = points;
    }
    void PointsDropped(int n, int points) {
        knownPoints = points;
        if (dirtyFrom != std::numeric_limits<int>::max())
            dirtyFrom = std::max(0, dirtyFrom - n);
        dropped = true;
    }
};

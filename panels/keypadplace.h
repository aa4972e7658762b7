#pragma once
// Where the keypad goes beside the live window that opened it. The live windows are wider than
// what the screen leaves beside them, so the keypad often has to lie over part of its owner: never
// over its title bar, menus and tool bars, and over as little of its other controls as it can
// (none when there is room), never under the pointer. Over any of them it is not kept above the
// owner, so a click on the owner brings them back.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class QWidget;

struct KeypadSpot {
    QPoint topLeft;      // of the keypad's frame
    bool keepAbove;      // it covers nothing the user works with, so it may stay above its owner
    bool coversControls; // no spot was free of the owner's menus and buttons
};

// `area`: the screen's available rectangle; `size`: the keypad's frame; `owner`: the owner's frame
// (empty without one); `controls`: the owner's title bar, menus and tool bars; `inputs`: its other
// controls (buttons, lists, edits, knobs); `pointer`: where the mouse is, if known.
KeypadSpot PlaceKeypad(const QRect &area, const QSize &size, const QRect &owner,
                       const std::vector<QRect> &controls, const std::vector<QRect> &inputs,
                       std::optional<QPoint> pointer);

// The global rectangles of a window's title bar, menus and tool bars (`controls`) and of its
// other controls (`inputs`), as PlaceKeypad takes them.
void KeypadObstacles(const QWidget &window, std::vector<QRect> &controls, std::vector<QRect> &inputs);

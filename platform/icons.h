#pragma once
// Icons made only when first drawn, and the style's standard icons made once that way: each icon
// the style makes decodes all its images, which windows with a button per parameter would pay
// hundreds of times at start-up, and windows made at start-up but never shown would pay for nothing.
#include <QIcon>
#include <QStyle>
#include <functional>

// An icon that `make` makes the first time it is painted, measured or its pixmap is asked for;
// from then on it draws exactly as the made icon. Until then it counts as not null, so `make` must
// give an icon with images.
QIcon DeferredIcon(std::function<QIcon()> make);

// The application style's `which` icon. The style is asked for it the first time the icon is
// painted, measured or its pixmap is asked for; from then on the icon draws exactly as the style's.
// Until then it counts as not null, as every standard icon the program uses is.
QIcon StandardIcon(QStyle::StandardPixmap which);

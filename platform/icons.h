#pragma once
// The style's standard icons, made once and only when first drawn: each icon the style makes
// decodes all its images, which windows with a button per parameter would pay hundreds of times at
// start-up, and windows made at start-up but never shown would pay for nothing.
#include <QIcon>
#include <QStyle>

// The application style's `which` icon. The style is asked for it the first time the icon is
// painted, measured or its pixmap is asked for; from then on the icon draws exactly as the style's.
// Until then it counts as not null, as every standard icon the program uses is.
QIcon StandardIcon(QStyle::StandardPixmap which);

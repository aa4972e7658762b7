#pragma once
// The style's standard icons, made once: each one the style makes decodes its images anew,
// which windows with a button per parameter would pay hundreds of times at start-up.
#include <QIcon>
#include <QStyle>

QIcon StandardIcon(QStyle::StandardPixmap which);

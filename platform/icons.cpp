#include "platform/icons.h"

#include <QApplication>
#include <QHash>

QIcon StandardIcon(QStyle::StandardPixmap which) {
    static QHash<int, QIcon> cache;
    auto it = cache.find(which);
    if (it == cache.end())
        it = cache.insert(which, QApplication::style()->standardIcon(which));
    return *it;
}

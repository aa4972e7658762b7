/*
 * Keeps the installed shell services, falling back to the do-nothing set, and builds event log
 * time stamps from separators found in the C library's locale formats.
 */
#include "platform/services.h"

#include <cstring>
#include <langinfo.h>

namespace {
NoShellServices g_none;
ShellServices *g_services = nullptr;

// The first separator in the C library's date or time format of the current locale.
QChar LocaleSeparator(nl_item item, char fallback) {
    const char *fmt = nl_langinfo(item);
    for (const char *p = fmt; p && *p; ++p) {
        // Skips each conversion, meaning the '%', any flag or modifier characters, and the
        // conversion letter passed over by continue. For "%m/%d/%y" the first character left is
        // '/'.
        if (*p == '%') {
            ++p;
            while (*p && std::strchr("EO0-_^#", *p))
                ++p;
            if (!*p)
                break;
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80 && *p != ' ')
            return QLatin1Char(*p);
    }
    return QLatin1Char(fallback);
}
} // namespace

ShellServices &Services() {
    return g_services ? *g_services : g_none;
}

ShellServices *SetServices(ShellServices *services) {
    ShellServices *before = g_services;
    g_services = services;
    return before;
}

QString EventLogTimeStamp(const QDateTime &when) {
    const QChar d = LocaleSeparator(D_FMT, '/');
    const QChar t = LocaleSeparator(T_FMT, ':');
    const QDate date = when.date();
    const QTime time = when.time();
    // Month, day and clock fields pad to two digits and the year to four, so month 3 gives "03"
    // and year 987 gives "0987".
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(date.month()) + d + two(date.day()) + d +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           two(time.hour()) + t + two(time.minute()) + t + two(time.second());
}

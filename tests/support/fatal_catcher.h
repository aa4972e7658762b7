#pragma once
// Runs `body` and returns the text of the fatal error it raised, or an empty text when none.
#include "platform/fatal.h"

#include <QString>
#include <utility>

template <typename F> QString FatalTextOf(F &&body) {
    try {
        std::forward<F>(body)();
    } catch (const FatalStop &stop) {
        return stop.text;
    }
    return QString();
}

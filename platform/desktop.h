#pragma once
// What the program asks of the desktop: whether PDF files have a viewer, and opening an address or
// a file with the program the desktop chose for it. Tests replace both, so nothing is ever launched.
#include <QUrl>
#include <functional>

// Whether the desktop has a program registered for PDF files.
bool PdfViewerInstalled();
// Tests replace the question; an empty function restores the real one.
void SetPdfViewerQuery(std::function<bool()> query);

// Opens `url` (a web page or a local file) with the desktop's program; false when that failed.
bool OpenDesktopUrl(const QUrl &url);
// Tests see every address instead of the desktop; an empty function restores the real one.
void SetOpenUrlHook(std::function<bool(const QUrl &)> hook);

#pragma once
// Help, the user manual and the web site: the commands behind the Help menu and the Help buttons.
#include <QString>

class THelpWindow;

// Shows help topic `Topic` ("contents", "QuickSetup" ...): the page Topic + ".htm" of the program's
// help folder in the help window.
void ShowHelpTopic(const QString &Topic);
// The one help window, created at its first use.
THelpWindow &HelpWindow();

// Opens the PDF file `FileName` of the program folder with the desktop's PDF viewer. Only a plain
// file name ending in ".pdf" is taken.
void OpenPdfDocument(const QString &FileName);

// Opens the maker's web site in the desktop's browser; only an https address is opened.
bool OpenWebSite(const QString &address);

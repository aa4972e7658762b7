#pragma once
// Parameter search: the search terms, the search dialog and the entry points that show the
// parameters whose overview line holds every term.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// Terms are separated by "+", used in order, blanks kept; at most ten terms are tested.
// True when every term occurs in `Line` (letter case ignored); true for an empty search text.
bool MatchSearchTerms(const QString &SearchText, const QString &Line);

// The overview of the parameters that match `Text` (visual setup, terminal dialog).
void ShowParameterSearchOverview(const QString &Text);
// The main window's search: logs it and shows the matches for LastSearchText.
void SearchForIt();
// The main window's "Search for parameters": the search dialog, then SearchForIt when asked.
void RunParameterSearch();

// LastSearchText from and to the settings (FHIS\SF), at start-up and at quit.
void LoadLastSearchText();
void StoreLastSearchText();

// Set by the search dialog: it closed with a search request.
extern bool SearchRequested;

class TSearchIt : public QDialog {
    Q_OBJECT
public:
    explicit TSearchIt(QWidget *parent = nullptr);

    // The keywords the box offers, in the box's (sorted) order.
    static QStringList Keywords();

    QLabel *Label1 = nullptr;
    QComboBox *SearchBox = nullptr;
    QPushButton *SearchB = nullptr;
    QPushButton *CloseB = nullptr;

    // Runs as the dialog is shown: no request yet, the box holds the last text.
    void FormShow();
    void SearchBClick();
    void CloseBClick();
};

// The one search dialog; created on first use under the main window.
TSearchIt *SearchItWindow();
// Frees the dialog; the next SearchItWindow makes a new one.
void DestroySearchWindow();

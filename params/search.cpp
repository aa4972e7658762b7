/*
 * Runs the parameter search: a dialog takes a text, MatchSearchTerms decides which overview lines
 * match it, and the overview window opens in its search list. RunParameterSearch shows the dialog
 * and acts only when the search button or Enter set SearchRequested. The last text lives in
 * LastSearchText, which is restored into the dialog on each show and loaded from and stored to the
 * settings under kHistoryKey. The dialog is a single instance that SearchItWindow makes on first
 * use and forgets through its destroyed signal.
 */
#include "params/search.h"

#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// Cleared by FormShow and CloseBClick, set by SearchBClick, and read after the dialog closes.
bool SearchRequested = false;

namespace {
constexpr int MaxSearchTerms = 10;

const QString kHistoryKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");

std::unique_ptr<TSearchIt> g_ownedSearch;
TSearchIt *g_search = nullptr;
} // namespace

bool MatchSearchTerms(const QString &SearchText, const QString &Line) {
    // An empty text matches every line, so the report's search list then holds every listed
    // parameter.
    if (SearchText.isEmpty())
        return true;
    bool all = true;
    QString term;
    int terms = 1;
    const qsizetype last = SearchText.size() - 1;
    // Terms are split at '+'. Example: "motor+hz" tests "motor" at the '+' and "hz" at the last
    // character, and the line matches only if both occur; a '+' at the very end adds no term.
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = SearchText.at(i);
        if (c != QLatin1Char('+')) {
            term += c;
            if (i == last)
                all = ContainsText(term, Line) && all;
            continue;
        }
        // A failed term does not stop the walk; it only turns all false.
        all = ContainsText(term, Line) && all;
        if (i == last)
            break;
        // terms counts the term that starts after this '+'. The 10th '+' would start an 11th term,
        // so at most ten terms are tested and any text after the 10th '+' is ignored.
        if (++terms > MaxSearchTerms)
            break; // the rest of the text is ignored
        term.clear();
    }
    return all;
}

void ShowParameterSearchOverview(const QString &Text, char Group, int Number) {
    // The text and kind are set before the busy check, so they are set even when a running
    // transfer keeps the window from opening.
    OverviewSearchText = Text;
    RequestedOverviewKind = OverviewSearch;
    if (TransferBusy)
        return;
    TPRMVIEW1 *w = OverviewWindow();
    w->Panel2_Comments(9);
    w->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewSearch, DriveType);
    // Group 0 means there is no line to focus.
    if (Group != 0)
        w->FocusParameterLine(Group, Number);
    // A search list with no lines opens nothing.
    if (!OverviewEmpty)
        ShowOverviewModal();
}

void SearchForIt() {
    AddToEventLog(QStringLiteral("Parameter Search for \"") + LastSearchText + QLatin1Char('"'));
    ShowParameterSearchOverview(LastSearchText);
}

void RunParameterSearch() {
    TSearchIt *dlg = SearchItWindow();
    // FormShow clears SearchRequested, so only a search click or Enter during this run opens the
    // overview.
    dlg->FormShow();
    Messages().RunDialog(*dlg, QStringLiteral("SearchIt"), dlg->windowTitle());
    if (SearchRequested)
        SearchForIt();
}

void LoadLastSearchText() {
    LastSearchText =
        SettingsStore(kHistoryKey).ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
}

void StoreLastSearchText() {
    SettingsStore store(kHistoryKey);
    store.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), LastSearchText);
    FlushSettings(store, QStringLiteral("search history"));
}

// ---- The search dialog

TSearchIt::TSearchIt(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchIt"));
    setWindowTitle(QStringLiteral("Search for parameter(s)"));
    ScaleForm(this, 96);
    // Registering here means SearchItWindow returns this instance from now on, whoever made it.
    g_search = this;

    auto *col = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Enter text to search for:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    col->addWidget(Label1);
    SearchBox = new QComboBox(this);
    SearchBox->setObjectName(QStringLiteral("SearchBox"));
    SearchBox->setEditable(true);
    // NoInsert keeps typed texts out of the keyword list.
    SearchBox->setInsertPolicy(QComboBox::NoInsert);
    SearchBox->setMinimumWidth(300);
    SearchBox->setMaxVisibleItems(16);
    SearchBox->addItems(Keywords());
    SearchBox->setToolTip(QStringLiteral("Enter text then press enter or search button"));
    Label1->setBuddy(SearchBox);
    col->addWidget(SearchBox);

    auto *row = new QHBoxLayout();
    row->addStretch(1);
    SearchB = new QPushButton(QStringLiteral("&Search"), this);
    SearchB->setObjectName(QStringLiteral("SearchB"));
    SearchB->setToolTip(QStringLiteral("Start search"));
    CloseB = new QPushButton(QStringLiteral("&Close"), this);
    CloseB->setObjectName(QStringLiteral("CloseB"));
    CloseB->setToolTip(QStringLiteral("Close window"));
    // Enter in the box is the search; the buttons take no Enter of their own.
    for (QPushButton *b : {SearchB, CloseB}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    col->addLayout(row);
    connect(SearchB, &QPushButton::clicked, this, &TSearchIt::SearchBClick);
    connect(CloseB, &QPushButton::clicked, this, &TSearchIt::CloseBClick);
    // Enter in the edit runs the same handler as the search button.
    connect(SearchBox->lineEdit(), &QLineEdit::returnPressed, this, &TSearchIt::SearchBClick);
    setTabOrder(SearchBox, SearchB);
    setTabOrder(SearchB, CloseB);
    resize(380, sizeHint().height());
}

QStringList TSearchIt::Keywords() {
    QStringList words = {
        QStringLiteral("%"),         QStringLiteral("Acceleration"), QStringLiteral("Baseblock"),
        QStringLiteral("Bias"),      QStringLiteral("Control"),      QStringLiteral("Deceleration"),
        QStringLiteral("Detection"), QStringLiteral("Display"),      QStringLiteral("Fault"),
        QStringLiteral("Frequency"), QStringLiteral("Gain"),         QStringLiteral("Hz"),
        QStringLiteral("Input"),     QStringLiteral("Language"),     QStringLiteral("Limit"),
        QStringLiteral("Mode"),      QStringLiteral("Motor"),        QStringLiteral("Offset"),
        QStringLiteral("Output"),    QStringLiteral("PID"),          QStringLiteral("Preset"),
        QStringLiteral("Reference"), QStringLiteral("Run"),          QStringLiteral("Torque"),
        QStringLiteral("Trip"),      QStringLiteral("V/f")};
    // Sorted without regard to case, so "%" comes first.
    words.sort(Qt::CaseInsensitive);
    return words;
}

void TSearchIt::FormShow() {
    SearchRequested = false;
    SearchBox->setEditText(LastSearchText);
    // Selecting all lets new typing replace the last text.
    SearchBox->lineEdit()->selectAll();
    SearchBox->setFocus();
}

void TSearchIt::SearchBClick() {
    SearchRequested = true;
    // This is the edit text of the editable box, which need not be a keyword.
    LastSearchText = SearchBox->currentText();
    accept();
}

void TSearchIt::CloseBClick() {
    SearchRequested = false;
    reject();
}

TSearchIt *SearchItWindow() {
    if (g_search)
        return g_search;
    QWidget *parent = Services().DialogParent();
    auto *w = new TSearchIt(parent);
    // Without a parent widget, g_ownedSearch owns the window and a post routine deletes it when
    // the application object goes; the static registers that routine only once. With a parent, Qt
    // deletes the window with its parent.
    if (!parent) {
        g_ownedSearch.reset(w);
        static const bool postRoutine = [] {
            qAddPostRoutine([] { g_ownedSearch.reset(); });
            return true;
        }();
        Q_UNUSED(postRoutine);
    }
    // Clears the pointer whenever the window is deleted, so the next call makes a new one.
    QObject::connect(w, &QObject::destroyed, [] { g_search = nullptr; });
    return w;
}

void DestroySearchWindow() {
    if (!g_search)
        return;
    // A window owned by g_ownedSearch is freed through it so that it is not deleted twice; in
    // either case the destroyed connection clears g_search.
    if (g_ownedSearch.get() == g_search)
        g_ownedSearch.reset();
    else
        delete g_search;
}

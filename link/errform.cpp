/*
 * Reports communication errors. ShowCommError logs each message, then decides without asking when
 * the owning window has gone, or when the error is ignorable and the option to ignore such errors
 * is set. Otherwise it shows the TERRFORM window, either the global one or a temporary one. The
 * answer is turned into a check result code plus the CommErrorRetry and CommErrorIgnore flags.
 * CommErrorOwner objects form a stack through outer_, and only the innermost one is asked whether
 * its window is gone.
 */
#include "link/errform.h"

#include "model/vardrive.h"
#include "platform/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

bool CommErrorRetry = false;
bool CommErrorIgnore = false;
int IgnoredWriteCount = 0;
TERRFORM *ERRFORM = nullptr;

namespace {
CommErrorOwner *g_owner = nullptr;
}

// Each owner pushes itself and the destructor pops it, so owners must be destroyed in reverse
// order of construction.
CommErrorOwner::CommErrorOwner(QWidget &window) : window_(&window), outer_(g_owner) {
    g_owner = this;
}

CommErrorOwner::CommErrorOwner(std::function<bool()> gone) : gone_(std::move(gone)), outer_(g_owner) {
    g_owner = this;
}

CommErrorOwner::~CommErrorOwner() {
    g_owner = outer_;
}

bool CommErrorOwner::WindowGone() {
    // With no owner the window is never considered gone. A callback takes precedence over a
    // window, and a null or hidden window counts as gone.
    if (!g_owner)
        return false;
    if (g_owner->gone_)
        return g_owner->gone_();
    return !g_owner->window_ || !g_owner->window_->isVisible();
}

TERRFORM::TERRFORM(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ERRFORM"));
    setWindowTitle(QStringLiteral("Error Detected"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *title = new QLabel(QStringLiteral("Communication Error"), this);
    title->setObjectName(QStringLiteral("TitleBand"));
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    QPalette band = title->palette();
    band.setColor(QPalette::Window, Qt::red);
    band.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(band);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    title->setMinimumHeight(32);

    ErrMes2 = new QLabel(this);
    ErrMes2->setObjectName(QStringLiteral("ErrMes2"));
    ErrMes2->setAlignment(Qt::AlignCenter);
    ErrMes2->setTextFormat(Qt::PlainText);
    ErrMes2->setWordWrap(true);
    ErrMes2->setMinimumSize(320, 80);

    RetryB = new QPushButton(QStringLiteral("&Retry"), this);
    RetryB->setObjectName(QStringLiteral("RetryB"));
    RetryB->setToolTip(QStringLiteral("Send command again"));
    Ignore = new QPushButton(QStringLiteral("&Ignore"), this);
    Ignore->setObjectName(QStringLiteral("Ignore"));
    Ignore->setToolTip(QStringLiteral("Ignore error and continue"));
    AbortB = new QPushButton(QStringLiteral("&Abort"), this);
    AbortB->setObjectName(QStringLiteral("AbortB"));
    AbortB->setToolTip(QStringLiteral("Abort transmission"));
    connect(RetryB, &QPushButton::clicked, this, &TERRFORM::RETRYBClick);
    connect(Ignore, &QPushButton::clicked, this, &TERRFORM::IGNOREClick);
    connect(AbortB, &QPushButton::clicked, this, &TERRFORM::ABORTBClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RetryB);
    buttons->addWidget(Ignore);
    buttons->addWidget(AbortB);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(title);
    layout->addWidget(ErrMes2, 1);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(380, 200)));
    ScaleForm(this, 96);
    ERRFORM = this;
}

TERRFORM::~TERRFORM() {
    if (ERRFORM == this)
        ERRFORM = nullptr;
}

void TERRFORM::RETRYBClick() {
    // The buttons set the flags before closing, so the flags hold even for a caller that reads
    // only them.
    CommErrorRetry = true;
    done(ResultRetry);
}

void TERRFORM::ABORTBClick() {
    CommErrorRetry = false;
    done(ResultAbort);
}

void TERRFORM::IGNOREClick() {
    CommErrorIgnore = true;
    done(ResultIgnore);
}

int ShowCommError(const QString &msg, int mode) {
    // Modes 1 and 5 may be ignored. An ignored mode 5 returns CheckResultIgnoredRead and is not
    // added to IgnoredWriteCount.
    const bool ignorable = mode == 1 || mode == 5;
    CommErrorIgnore = false;

    QString logText = msg;
    // Line breaks and backspaces become spaces so the log entry stays on one line. For example,
    // "Timeout\r\nNode 3" becomes "Timeout  Node 3".
    for (QChar &c : logText)
        if (c == QLatin1Char('\b') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    AddToEventLog(QStringLiteral("Communication Error: ") + logText);

    // This check comes before any window is shown, so an error whose owner has gone aborts
    // silently.
    if (CommErrorOwner::WindowGone()) {
        CommErrorRetry = false;
        return CheckResultAbort;
    }

    if (ignorable && OptIgnoreCommErrors) {
        if (mode != 5)
            ++IgnoredWriteCount;
        return mode == 5 ? CheckResultIgnoredRead : CheckResultDone;
    }

    // `own` holds a temporary form only when no global one exists; it is destroyed on return.
    std::unique_ptr<TERRFORM> own;
    TERRFORM *form = ERRFORM;
    if (!form) {
        own = std::make_unique<TERRFORM>();
        form = own.get();
    }
    form->Ignore->setEnabled(ignorable);
    QString shown = msg;
    // CRLF is replaced first, so "\r\n" becomes one line break rather than two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    form->ErrMes2->setText(shown);

    // The buttons set the flags themselves; the result code says the same for a window that was
    // answered without its buttons, and a window closed any other way is Abort.
    switch (Messages().RunDialog(*form, QStringLiteral("TERRFORM"), msg)) {
    case TERRFORM::ResultRetry:
        CommErrorRetry = true;
        break;
    case TERRFORM::ResultIgnore:
        // An Ignore result for an error that cannot be ignored is treated as Abort.
        if (ignorable)
            CommErrorIgnore = true;
        else
            CommErrorRetry = false;
        break;
    default:
        CommErrorRetry = false;
        break;
    }
    if (CommErrorIgnore) {
        if (mode != 5)
            ++IgnoredWriteCount;
        return mode == 5 ? CheckResultIgnoredRead : CheckResultDone;
    }
    // Retry maps to CheckResultGiveUpOrRetry; every other outcome is CheckResultAbort.
    return CommErrorRetry ? CheckResultGiveUpOrRetry : CheckResultAbort;
}

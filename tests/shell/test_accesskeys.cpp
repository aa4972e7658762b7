// No two controls of one window answer the same key: every window of the program, with its menu
// titles, buttons, labels, tabs, commands' shortcuts and the entries of each of its menus.
#include "link/netscan.h"
#include "params/grpwindow.h"
#include "params/qsetupsel.h"
#include "params/wizard.h"
#include "platform/helpwindow.h"
#include "platform/winv2.h"
#include "shell/about.h"
#include "shell/autoupdatenote.h"
#include "shell/backupview.h"
#include "shell/help.h"
#include "shell/userinfo2.h"
#include "tests/shell/mainroad_fixture.h"
#include "tests/support/test_turns.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <map>
#include <set>

namespace {
// A key and where it answers: the pages of stacked widgets that must be shown for it to work.
struct KeyUse {
    QString what;
    std::vector<std::pair<const QStackedWidget *, int>> pages;
};

std::vector<std::pair<const QStackedWidget *, int>> PagesOf(const QWidget *w, const QWidget *window) {
    std::vector<std::pair<const QStackedWidget *, int>> pages;
    for (const QWidget *child = w; child && child != window; child = child->parentWidget())
        if (auto *stack = qobject_cast<const QStackedWidget *>(child->parentWidget()))
            pages.emplace_back(stack, stack->indexOf(const_cast<QWidget *>(child)));
    return pages;
}

// Two uses clash unless they sit on different pages of one stacked widget.
bool Clash(const KeyUse &a, const KeyUse &b) {
    for (const auto &[stack, page] : a.pages)
        for (const auto &[otherStack, otherPage] : b.pages)
            if (stack == otherStack && page != otherPage)
                return false;
    return true;
}

bool WindowWide(Qt::ShortcutContext c) {
    return c == Qt::WindowShortcut || c == Qt::ApplicationShortcut;
}

// The window a control answers in; a menu's is the window of what opens it.
const QWidget *OwnerWindow(const QWidget *w) {
    while (w && qobject_cast<const QMenu *>(w) && w->parentWidget())
        w = w->parentWidget();
    return w ? w->window() : nullptr;
}

bool Within(const QWidget *w, const QWidget *window) {
    return OwnerWindow(w) == window;
}

// An action answers in the windows it is shown in, or the window of its owner when it is shown nowhere.
bool Within(const QAction *a, const QWidget *window) {
    bool shown = false;
    for (const QObject *o : a->associatedObjects())
        if (const auto *w = qobject_cast<const QWidget *>(o)) {
            shown = true;
            if (Within(w, window))
                return true;
        }
    const auto *owner = qobject_cast<const QWidget *>(a->parent());
    return !shown && owner && Within(owner, window);
}

// Shown with its window: not hidden by the window itself (a page of a stack counts as shown,
// each page on its own).
bool ShownWith(const QWidget *w, const QWidget *window) {
    for (; w && w != window; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
    return true;
}

QString Name(const QObject *o, const QString &text) {
    return QStringLiteral("%1 \"%2\"").arg(o->objectName(), text);
}

// Every clash of `window`, as "key: first / second" lines.
QStringList Clashes(QWidget *window) {
    std::map<QString, std::vector<KeyUse>> keys;
    auto add = [&keys](const QKeySequence &key, const QString &what, const QWidget *at, const QWidget *w) {
        if (!key.isEmpty() && ShownWith(at, w))
            keys[key.toString()].push_back({what, PagesOf(at, w)});
    };
    std::set<QAction *> actions;
    for (QAction *a : window->findChildren<QAction *>())
        if (Within(a, window))
            actions.insert(a);
    for (QAction *a : window->actions())
        actions.insert(a);
    QStringList clashes;
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        if (!Within(menu, window))
            continue;
        std::map<QString, QString> entries; // each menu's access keys, within the menu
        for (QAction *a : menu->actions()) {
            actions.insert(a);
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            if (key.isEmpty())
                continue;
            QString &first = entries[key.toString()];
            if (!first.isEmpty())
                clashes << QStringLiteral("%1 in menu %2: %3 / %4")
                               .arg(key.toString(), menu->title(), first, a->text());
            else
                first = a->text();
        }
    }
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        if (Within(bar, window))
            for (QAction *a : bar->actions())
                if (a->isVisible())
                    add(QKeySequence::mnemonic(a->text()), QStringLiteral("menu ") + a->text(), bar, window);
    for (QAction *a : actions) {
        if (a->isSeparator() || !WindowWide(a->shortcutContext()))
            continue;
        // An action answers its keys once, however many menus and bars show it.
        for (const QKeySequence &key : a->shortcuts())
            add(key, Name(a, a->text()), window, window);
    }
    for (QShortcut *s : window->findChildren<QShortcut *>())
        if (WindowWide(s->context()) && Within(static_cast<QWidget *>(s->parent()), window))
            for (const QKeySequence &key : s->keys())
                add(key, QStringLiteral("shortcut of ") + s->parent()->objectName(),
                    qobject_cast<QWidget *>(s->parent()) ? static_cast<QWidget *>(s->parent()) : window,
                    window);
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (Within(b, window))
            add(b->shortcut(), Name(b, b->text()), b, window);
    for (QLabel *l : window->findChildren<QLabel *>())
        if (Within(l, window) && l->buddy())
            add(QKeySequence::mnemonic(l->text()), Name(l, l->text()), l, window);
    for (QGroupBox *g : window->findChildren<QGroupBox *>())
        if (Within(g, window) && g->isCheckable())
            add(QKeySequence::mnemonic(g->title()), Name(g, g->title()), g, window);
    for (QTabBar *t : window->findChildren<QTabBar *>())
        if (Within(t, window))
            for (int i = 0; i < t->count(); ++i)
                add(QKeySequence::mnemonic(t->tabText(i)), Name(t, t->tabText(i)), t, window);

    for (const auto &[key, uses] : keys)
        for (std::size_t i = 0; i < uses.size(); ++i)
            for (std::size_t k = i + 1; k < uses.size(); ++k)
                if (Clash(uses[i], uses[k]))
                    clashes << QStringLiteral("%1: %2 / %3").arg(key, uses[i].what, uses[k].what);
    return clashes;
}

class AccessKeys : public MainRoadTest {};
} // namespace

// Every window of the program, the ones made at start-up and the ones made when first needed.
TEST_F(AccessKeys, NoKeyAnswersTwoControlsOfOneWindow) {
    std::vector<std::unique_ptr<QWidget>> later;
    later.push_back(std::make_unique<TAboutBox>());
    later.push_back(std::make_unique<TBackupView>());
    later.push_back(std::make_unique<TAutoUpdateSelection>());
    later.push_back(std::make_unique<TQSetupSelection>());
    later.push_back(std::make_unique<TQuickSetup>());
    later.push_back(std::make_unique<TUserInformation2>());
    HelpWindow();
    WinV2();
    // Windows whose buttons follow their mode are walked as they are shown.
    UserInformation->FormShow();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *info = dynamic_cast<TUserInformation2 *>(w))
            info->FormShow();
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu *>(w))
            continue; // its entries are walked with the window that opens it
        if (auto *made = dynamic_cast<IMadeOnFirstNeed *>(w))
            made->MakeControls();
        const QStringList clashes = Clashes(w);
        EXPECT_TRUE(clashes.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                       << ":\n  " << clashes.join(QStringLiteral("\n  ")).toStdString();
        ++windows;
    }
    // The scan window lives only inside the turn of the line it scans.
    LinkScheduler line;
    ASSERT_TRUE(InTurn(line, [&windows](LineTurn &turn) {
        TNETWSCAN scan(turn);
        const QStringList clashes = Clashes(&scan);
        EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QStringLiteral("\n  ")).toStdString();
        ++windows;
    }));
    EXPECT_GE(windows, 30);
}

// The walk itself finds what it is there for: two buttons, a menu title against a command's
// shortcut, and two entries of one menu; the pages of a stack do not clash.
TEST(AccessKeyWalk, FindsEachKindOfClash) {
    QWidget w;
    new QPushButton(QStringLiteral("&Transmit Group"), &w);
    new QPushButton(QStringLiteral("&Transmit Page"), &w);
    auto *bar = new QMenuBar(&w);
    QMenu *exportMenu = bar->addMenu(QStringLiteral("E&xport"));
    auto *exit = new QAction(QStringLiteral("Exit"), &w);
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    exportMenu->addAction(QStringLiteral("&Text"));
    exportMenu->addAction(QStringLiteral("&Table"));
    auto *stack = new QStackedWidget(&w);
    for (int i = 0; i < 2; ++i) {
        auto *page = new QWidget;
        new QPushButton(QStringLiteral("&Next"), page);
        stack->addWidget(page);
    }
    const QStringList clashes = Clashes(&w);
    EXPECT_EQ(clashes.size(), 3) << clashes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(clashes.filter(QStringLiteral("Alt+T: ")).size() == 1);
    EXPECT_TRUE(clashes.filter(QStringLiteral("Alt+X: ")).size() == 1);
    EXPECT_TRUE(clashes.filter(QStringLiteral("in menu E&xport")).size() == 1);
}

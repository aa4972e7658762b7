#pragma once
// The quick setup and the visual setup on the built-in parameter set: the windows made at start-up
// (the group windows, the Drive Selection, the terminal dialog, the AIN picture, the visual setup)
// under a stand-in main window, the hooks into the main window empty unless a case installs its
// own, and the table, the link state and the hooks put back after each case.
#include "link/ctrlsel.h"
#include "link/netwtree.h"
#include "params/ainterm.h"
#include "params/dlg.h"
#include "params/paramfields.h"
#include "params/setuphooks.h"
#include "params/visual.h"
#include "params/wizard.h"
#include "platform/settings.h"
#include "tests/params/group_fixture.h"

#include <QAction>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>

class SetupWindowTest : public GroupWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previousSettings = SettingsStore::File();
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        GroupWindowTest::SetUp();
        CommOnline = false;
        ConnectionType = 0;
        OptConfirmProgramChange = false;
        NetworkScanned = false;
        NodeListChanged = false;
        SetupHooks.Line = &TestLine(); // the main window's line, as the program hands it on
        ctrlmeth = new TCTRLMETH(owner.get());
        new TDlg1(owner.get());
        new TAINVIEW(owner.get());
        new TNWT(owner.get());
        visu = new TVisu(owner.get());
    }
    void TearDown() override {
        SetupHooks = {};
        for (NodeRec &n : NetworkNodes)
            n = NodeRec();
        GroupWindowTest::TearDown(); // frees the windows
        SettingsStore::SetFile(previousSettings);
    }

    // The wizard as its command makes it, shown without the modal loop.
    std::unique_ptr<TQuickSetup> OpenWizard() {
        auto w = std::make_unique<TQuickSetup>();
        w->FormShow();
        w->show();
        return w;
    }
    static QLineEdit *WizardEdit(TQuickSetup &w, const QString &code) {
        return qobject_cast<QLineEdit *>(w.DataControl(code));
    }
    static QComboBox *WizardList(TQuickSetup &w, const QString &code) {
        return qobject_cast<QComboBox *>(w.DataControl(code));
    }
    // The position of the item of `list` whose value is `value`; -1 for none.
    static int ItemOf(QComboBox *list, int value) {
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).isValid() && list->itemData(i).toInt() == value)
                return i;
        return -1;
    }
    // A main window action behind a handler, as the hooks hand it out.
    QAction *MainAction(const QString &handler) {
        auto &a = actions[handler];
        if (!a) {
            a = std::make_unique<QAction>(handler);
            a->setObjectName(handler);
        }
        return a.get();
    }
    void InstallCommandActions() {
        SetupHooks.CommandAction = [this](const QString &handler) { return MainAction(handler); };
    }

    QTemporaryDir dir;
    QString previousSettings;
    TCTRLMETH *ctrlmeth = nullptr;
    TVisu *visu = nullptr;
    std::map<QString, std::unique_ptr<QAction>> actions;
};

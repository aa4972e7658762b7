// The monitor panel and its dialogs say when their settings could not be stored, as the
// Communications Setup does: a beep and "Not possible to save ... to disk!".
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "panels/scl.h"
#include "panels/setmoni.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(PanelSettingsFailure, TheMetersTheScaleAndTheMonitorsClose) {
    const QString previous = SettingsStore::File();
    SettingsStore::SetFile(QStringLiteral("/dev/null/settings.ini")); // a folder that can never exist
    int beeps = 0;
    SetBeepHook([&] { ++beeps; });
    InitDriveVariables();
    InitControlTables();
    InitSignalScaling();
    {
        ScriptedMessages m;
        m.Expect(MsgKind::Error, QStringLiteral("Not possible to save monitor settings to disk!"));
        WriteMonitorMeterSlot(TMoni::SettingsKey, MonitorMeterSettings{}, 1);
    }
    EXPECT_EQ(beeps, 1);
    {
        TSCALE d;
        ScaleDialogSlot = 2;
        d.FormShow();
        d.MaxL->setText(QStringLiteral("50"));
        ScriptedMessages m;
        m.Expect(MsgKind::Error, QStringLiteral("Not possible to save scale setup to disk!"));
        QTest::mouseClick(d.OKBTN, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(MonitorScaleLevel[2], 50) << "for this session";
    }
    EXPECT_EQ(beeps, 2);
    {
        // The tool bars and the chart's time span: one file, one message.
        TMoni w{TestLine()};
        ScriptedMessages m;
        m.Expect(MsgKind::Error, QStringLiteral("Not possible to save window layout to disk!"));
        w.FormClose();
    }
    EXPECT_EQ(beeps, 3);
    SetBeepHook(nullptr);
    SettingsStore::SetFile(previous);
    InitSignalScaling();
    InitDriveVariables();
}

#pragma once
// The two parameter group windows on the built-in parameter set, created as at start-up under a
// stand-in main window, with the event log captured and the table put back after each case.
#include "link/linkhooks.h"
#include "model/ctltable.h"
#include "model/groupbind.h"
#include "model/vardrive.h"
#include "params/grp_a.h"
#include "params/grp_b.h"
#include "params/grpcommands.h"
#include "params/overview.h"
#include "platform/pagecontrol.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

class GroupWindowTest : public ::testing::Test {
protected:
    FakeServices services; // no main window: no help until a case offers it
    void SetUp() override {
        InitControlTables();
        StartupComplete = true;
        owner = std::make_unique<QWidget>();
        CreateGroupWindows(owner.get(), TestLine());
    }
    void TearDown() override {
        owner.reset();
        SetGroupWindows(nullptr, nullptr);
        OverviewGroupWindowHook = nullptr;
        DestroyOverviewWindow();
        InitControlTables(); // options, flags and program memory back to their start values
    }

    static ParamRec &Param(char group, int number) {
        for (int i = 1; i <= ParamCount; ++i)
            if (ParamList[i]->Group == group && ParamList[i]->Number == number)
                return *ParamList[i];
        throw std::runtime_error("no such parameter");
    }
    static float &Memory(char group, int number) { return Param(group, number).ModeValues[ControlMode]; }
    static TGroupWindow &Window(char group) {
        return group == 'A' ? static_cast<TGroupWindow &>(*GroupA0) : static_cast<TGroupWindow &>(*GroupB0);
    }
    template <typename T> static T *Control(char group, const QString &name) {
        return Window(group).findChild<T *>(name);
    }
    static QLineEdit *Edit(char group, int number) {
        return qobject_cast<QLineEdit *>(Window(group).ControlsOf(number)->data);
    }
    static QComboBox *List(char group, int number) {
        return qobject_cast<QComboBox *>(Window(group).ControlsOf(number)->data);
    }
    static QLabel *Title(char group, int number) { return Window(group).ControlsOf(number)->title; }
    static QColor TitleColour(char group, int number) {
        return Title(group, number)->palette().color(QPalette::WindowText);
    }

    // Binds and shows the window as its command does, without the modal loop.
    static TGroupWindow &Open(char group) {
        BindParameterGroup(group, '0');
        TGroupWindow &w = Window(group);
        w.show();
        return w;
    }

    // Keys as the user types them: each character through the window's key filter.
    static void Type(QWidget *w, const QString &text) {
        for (const QChar c : text) {
            const int key = c == QLatin1Char('\b') ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
    // Clears a field and types `text` into it, then leaves it for the next control.
    static void Enter(QLineEdit *edit, const QString &text) {
        edit->selectAll();
        Type(edit, QStringLiteral("\b") + text);
        Leave(edit);
    }
    static void Leave(QWidget *w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    // Picks item `index` of a list as the user does.
    static void Pick(QComboBox *list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    std::unique_ptr<QWidget> owner;
    QStringList &Log = services.EventLog;
};

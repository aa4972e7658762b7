#pragma once
// A small parameter table of our own for the overview tests, the event log captured, and the
// overview window freed after each case. The built-in tables come back afterwards.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/memoview.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class OverviewTest : public ::testing::Test {
protected:
    void SetUp() override { InitControlTables(); }
    void TearDown() override {
        DestroyOverviewWindow();
        OverviewGroupWindowHook = nullptr;
        OverviewPrintHook = nullptr;
        OverviewExportHook = nullptr;
        InitControlTables();
    }

    // Empties the table; Add appends records to it.
    static void ClearTable() { ParamCount = 0; }
    // A number parameter present everywhere, holding its default.
    static ParamRec &Add(char group, int number, const QString &name, float value = 0, float scale = 1,
                         const QString &unit = QString()) {
        ++ParamCount;
        auto &slot = ParamList[static_cast<size_t>(ParamCount)];
        slot = std::make_unique<ParamRec>();
        ParamRec &r = *slot;
        r.ListNo = static_cast<Word>(ParamCount);
        r.Group = group;
        r.SubGroup = '0';
        r.Number = static_cast<Word>(number);
        r.Tag = static_cast<Word>(100 + ParamCount);
        r.Name = name;
        r.Unit = unit;
        r.Scale = scale;
        r.ModePresent = {true, true, true, true};
        r.FirmwareSet = AllFirmware();
        r.ModeValues = {value, value, value, value};
        r.ActiveDefault = value;
        r.TransferValue = value;
        r.Max = 100000;
        return r;
    }
    // A list parameter with `texts`, every one allowed in every mode.
    static ParamRec &AddList(char group, int number, const QString &name, const QStringList &texts,
                             float value) {
        ParamRec &r = Add(group, number, name, value);
        r.EditType = 1;
        r.ChoiceCount = static_cast<int>(texts.size());
        for (int i = 1; i <= r.ChoiceCount; ++i) {
            r.ChoiceTexts[static_cast<size_t>(i)] = texts.at(i - 1);
            r.ChoiceModes[static_cast<size_t>(i)] = {true, true, true, true};
        }
        return r;
    }
    static void SetValue(ParamRec &r, float v) { r.ModeValues = {v, v, v, v}; }

    static TMemoView &Memo() { return *OverviewWindow()->ViewTable2; }
    static QStringList Lines() { return Memo().Lines(); }
    // "A005 " + name padded to 55 + value text: the layout of every list line.
    static QString LineOf(const QString &code, const QString &name, const QString &value) {
        return code + name.leftJustified(55, QLatin1Char(' ')) + value;
    }

    LogServices logServices_; // the event log goes to the shell's services
    QStringList &Log = logServices_.EventLog;
};

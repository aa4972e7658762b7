/*
 * Tests the built-in control tables. InitControlTables fills the parameter, monitor-signal,
 * firmware and drive-size lists, and RebuildDriveTables refills the rating-dependent values for
 * DriveType and OptClass50Hz. DefineParameter and DefineMonitorSignal check each definition and
 * end the program with a message on a bad one; FatalTextOf catches that end and returns its text,
 * which is empty when nothing was fatal. The lists are 1-based, and ListBuildCounter is one below
 * the list number the next refill fills. The fixture rebuilds the tables before and after every
 * test because the lists, counts and options are globals that the tests change.
 */
#include "model/ctltable.h"
#include "model/drivesize.h"
#include "model/vardrive.h"
#include "tests/support/fatal_catcher.h"
#include "tests/support/scripted_messages.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Returns null for a missing pair, which lets tests check gaps such as A008 and A009.
ParamRec *Param(char group, int number) {
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamList[i]->Group == group && ParamList[i]->Number == number)
            return ParamList[i].get();
    return nullptr;
}

// Throws instead of returning null, so a missing record fails the test rather than being
// dereferenced.
ParamRec &P(char group, int number) {
    ParamRec *r = Param(group, number);
    if (!r)
        throw std::runtime_error("parameter missing");
    return *r;
}

// Copies texts 1 to ChoiceCount only; slots past the count are left out even when they still hold
// text.
QStringList Texts(const ParamRec &r) {
    QStringList out;
    for (int i = 1; i <= r.ChoiceCount; ++i)
        out << r.ChoiceTexts[i];
    return out;
}

// Exact name match; the first signal with that name wins.
ParamRec &Signal(const char *name) {
    for (int i = 1; i <= MonitorCount; ++i)
        if (MonitorList[i]->Name == QLatin1String(name))
            return *MonitorList[i];
    throw std::runtime_error("signal missing");
}

class ControlTable : public ::testing::Test {
protected:
    // Rebuilding before and after keeps one test's edits to the global records and counts out of
    // the next.
    void SetUp() override { InitControlTables(); }
    void TearDown() override { InitControlTables(); }
};

// ---- Start-up

TEST_F(ControlTable, InitBuildsEveryList) {
    // 193 is the 17 group B records B000 to B016 plus 176 group A records, A000 to A177 without
    // A008 and A009.
    EXPECT_EQ(ParamCount, 193);
    EXPECT_EQ(MonitorCount, 23);
    EXPECT_EQ(FirmwareCount, 7);
    EXPECT_EQ(DriveSizeCount, 26);
    EXPECT_EQ(LastStandardFirmware, 6);
    EXPECT_EQ(DriveType, 1205);

    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        SCOPED_TRACE(r.Name.toStdString() + " list no " + std::to_string(i));
        // A fresh build has no mode-specific values: the four mode values are equal and the active
        // default is the first.
        EXPECT_EQ(r.ListNo, i);
        EXPECT_EQ(r.SubGroup, '0');
        EXPECT_FALSE(r.Hidden);
        EXPECT_EQ(r.AdvancedLevel, 0);
        EXPECT_EQ(r.ModePresent, (std::array<bool, 4>{true, true, true, true}));
        const auto &v = r.ModeValues;
        EXPECT_TRUE(v[0] == v[1] && v[1] == v[2] && v[2] == v[3]);
        EXPECT_EQ(r.ActiveDefault, v[0]);
        // Every list parameter has its texts, every other parameter none.
        if (r.EditType == 1) {
            // ChoiceModes uses the same 1-based range as the texts.
            EXPECT_GT(r.ChoiceCount, 0);
            for (int c = 1; c <= r.ChoiceCount; ++c)
                EXPECT_EQ(r.ChoiceModes[c], (ChoiceModeFlags{true, true, true, true}));
        } else {
            // No built-in parameter uses an edit type other than 0 or 1.
            EXPECT_EQ(r.EditType, 0);
            EXPECT_EQ(r.ChoiceCount, 0);
        }
    }
    for (int i = 1; i <= MonitorCount; ++i)
        EXPECT_EQ(MonitorList[i]->ListNo, i);
}

TEST_F(ControlTable, ListNumbersFollowTheTableOrder) {
    EXPECT_EQ(P('B', 0).ListNo, 1);
    EXPECT_EQ(P('B', 16).ListNo, 17);
    EXPECT_EQ(P('A', 0).ListNo, 18);
    EXPECT_EQ(P('A', 7).ListNo, 25);
    // A010 follows A007 directly, at 26, because A008 and A009 are absent.
    EXPECT_EQ(P('A', 10).ListNo, 26);
    EXPECT_EQ(P('A', 177).ListNo, 193);
    EXPECT_EQ(P('B', 13).Page, 1);
    EXPECT_EQ(P('A', 168).Page, 15);
    EXPECT_EQ(P('A', 98).Scale, 1000);
    EXPECT_EQ(P('A', 98).Tag, 158);
    EXPECT_EQ(Param('A', 8), nullptr);
    EXPECT_EQ(Param('A', 9), nullptr);
    for (int i = 2; i <= ParamCount; ++i) {
        const ParamRec &a = *ParamList[i - 1], &b = *ParamList[i];
        // Numbers rise within a group, and the only group change allowed is from B to A.
        EXPECT_TRUE(a.Group == b.Group ? a.Number < b.Number : (a.Group == 'B' && b.Group == 'A')) << i;
    }
}

TEST_F(ControlTable, ReservedSlotsHaveNoRegisterAndNoFirmware) {
    const std::set<int> reserved{21,  22,  36,  37,  38,  47,  48,  49,  69,  70,  79,  80,  89,  90, 100,
                                 101, 102, 109, 110, 138, 139, 160, 161, 162, 173, 174, 175, 176, 177};
    // Every reserved record must be in the set of 29 numbers, and the count checks that none of
    // the 29 is missing.
    int count = 0;
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        if (r.Tag != ReservedTag)
            continue;
        ++count;
        SCOPED_TRACE(r.Number);
        EXPECT_EQ(r.Group, 'A');
        EXPECT_TRUE(reserved.count(r.Number));
        EXPECT_EQ(r.Name, QStringLiteral("----------------"));
        EXPECT_TRUE(r.Unit.isEmpty());
        EXPECT_EQ(r.Min, 0);
        // A175 is the only reserved slot whose maximum is 4; the others have 1.
        EXPECT_EQ(r.Max, r.Number == 175 ? 4 : 1);
        EXPECT_EQ(r.Scale, 1);
        EXPECT_EQ(r.ModeValues[0], 0);
        EXPECT_EQ(r.EditType, 0);
        EXPECT_TRUE(r.FirmwareSet.none());
        // Reserved slots from A173 on are not changeable in run; the lower ones are.
        EXPECT_EQ(r.ChangeableInRun, r.Number < 173);
    }
    EXPECT_EQ(count, 29);
    EXPECT_EQ(P('A', 21).Page, 1);
    EXPECT_EQ(P('A', 102).Page, 8);
    EXPECT_EQ(P('A', 139).Page, 12);
    // Reserved slots keep a page of their own; A160 and A177 have page 0.
    EXPECT_EQ(P('A', 160).Page, 0);
    EXPECT_EQ(P('A', 177).Page, 0);
}

TEST_F(ControlTable, InitAgainKeepsEveryRecordInPlace) {
    // The addresses taken before the rebuild show that InitControlTables reuses the same objects,
    // so pointers to records stay valid while their contents are reset.
    std::vector<const void *> before;
    for (int i = 1; i <= ParamCount; ++i)
        before.push_back(ParamList[i].get());
    for (int i = 1; i <= MonitorCount; ++i)
        before.push_back(MonitorList[i].get());
    for (int i = 1; i <= FirmwareCount; ++i)
        before.push_back(FirmwareList[i].get());
    // Three edits that a fresh definition must undo: B007 back to its default 10 and transfer
    // value 0, and B000 back to its 3 texts.
    P('B', 7).ModeValues[0] = 99;
    P('B', 7).TransferValue = 42;
    P('B', 0).ChoiceCount = 1;

    InitControlTables();

    std::vector<const void *> after;
    for (int i = 1; i <= ParamCount; ++i)
        after.push_back(ParamList[i].get());
    for (int i = 1; i <= MonitorCount; ++i)
        after.push_back(MonitorList[i].get());
    for (int i = 1; i <= FirmwareCount; ++i)
        after.push_back(FirmwareList[i].get());
    EXPECT_EQ(before, after);
    EXPECT_EQ(ParamCount, 193);
    EXPECT_EQ(MonitorCount, 23);
    EXPECT_EQ(FirmwareCount, 7);
    EXPECT_EQ(DriveSizeCount, 26);
    // A record defined afresh starts from zero again.
    EXPECT_EQ(P('B', 7).ModeValues[0], 10);
    EXPECT_EQ(P('B', 7).TransferValue, 0);
    EXPECT_EQ(P('B', 0).ChoiceCount, 3);
}

// ---- Rating-dependent values

TEST_F(ControlTable, DefaultsOfType1205At60Hz) {
    const ParamRec &a001 = P('A', 1);
    EXPECT_FLOAT_EQ(a001.ModeValues[0], 230);
    EXPECT_FLOAT_EQ(a001.Min, 198);
    EXPECT_FLOAT_EQ(a001.Max, 264);
    EXPECT_TRUE(a001.SizeDependent && a001.VoltageDependent);
    const ParamRec &a002 = P('A', 2);
    EXPECT_FLOAT_EQ(a002.ModeValues[0], 1.8f);
    // In both ratings tested, the A002 range runs from a tenth to twice the default: 0.18 to 3.6
    // around 1.8 here, and 3.65 to 73 around 36.5 for type 430.
    EXPECT_FLOAT_EQ(a002.Min, 0.18f);
    EXPECT_FLOAT_EQ(a002.Max, 3.6f);
    const ParamRec &a003 = P('A', 3);
    // 0.4 kW is 0.536 HP; the default is held at the parameter's scale, exactly as the drive's word
    // 5 reads back.
    EXPECT_EQ(a003.ModeValues[0], float(5) / a003.Scale);
    EXPECT_EQ(a003.ActiveDefault, a003.ModeValues[0]);
    // The limits are kilowatts divided by 0.746: 0.04 kW to 0.8 kW gives about 0.054 to 1.072 HP.
    EXPECT_FLOAT_EQ(a003.Min, 0.04f / 0.746f);
    EXPECT_FLOAT_EQ(a003.Max, 0.8f / 0.746f);
    EXPECT_EQ(a003.Unit, QStringLiteral("HP"));
    EXPECT_FLOAT_EQ(P('A', 4).ModeValues[0], 1710);
    EXPECT_FLOAT_EQ(P('A', 5).ModeValues[0], 60);
    EXPECT_FLOAT_EQ(P('B', 5).ModeValues[0], 60);
    EXPECT_FLOAT_EQ(P('A', 132).ModeValues[0], 60);
    EXPECT_FLOAT_EQ(P('B', 9).ModeValues[0], 9);
    EXPECT_FLOAT_EQ(P('A', 134).ModeValues[0], 30);
    EXPECT_FLOAT_EQ(P('A', 7).ModeValues[0], 230);
    EXPECT_FLOAT_EQ(P('A', 7).Min, 170);
    EXPECT_FLOAT_EQ(P('A', 7).Max, 264);
    EXPECT_FLOAT_EQ(P('A', 130).Max, 1.7f);
    EXPECT_FLOAT_EQ(P('A', 168).ModeValues[0], 200);
    EXPECT_FLOAT_EQ(P('A', 171).ModeValues[0], 7200);
    // The signal maximum follows the drive's rated current, which the every-size test checks for
    // each type.
    EXPECT_FLOAT_EQ(Signal("Output Current").Max, 3.1f);
}

TEST_F(ControlTable, DefaultsAt50Hz) {
    // Only the option changes; RebuildDriveTables(true) applies it, so the 60 Hz frequency
    // defaults become 50, A134 drops from 30 to 25, and A001 from 230 to 220.
    OptClass50Hz = true;
    RebuildDriveTables(true);
    EXPECT_FLOAT_EQ(P('A', 5).ModeValues[0], 50);
    EXPECT_FLOAT_EQ(P('B', 5).ModeValues[0], 50);
    EXPECT_FLOAT_EQ(P('A', 132).ModeValues[0], 50);
    EXPECT_FLOAT_EQ(P('A', 134).ModeValues[0], 25);
    EXPECT_FLOAT_EQ(P('B', 9).ModeValues[0], 0);
    EXPECT_FLOAT_EQ(P('A', 1).ModeValues[0], 220);
    // The rebuild writes the new default into TransferValue and ActiveDefault as well, so program
    // memory agrees with the defaults.
    EXPECT_FLOAT_EQ(P('A', 1).TransferValue, 220);
    EXPECT_FLOAT_EQ(P('A', 1).ActiveDefault, 220);
}

TEST_F(ControlTable, RebuildForType430GivesItsValuesInTheSameRecords) {
    // The pointers and the address of B000's first text are taken first, to show that a rebuild
    // for another type refills records and strings in place.
    std::vector<const ParamRec *> params, monitorRecs;
    for (int i = 1; i <= ParamCount; ++i)
        params.push_back(ParamList[i].get());
    for (int i = 1; i <= MonitorCount; ++i)
        monitorRecs.push_back(MonitorList[i].get());
    const QString *firstText = &P('B', 0).ChoiceTexts[1];

    DriveType = 430;
    RebuildDriveTables(true);

    EXPECT_EQ(ParamCount, 193);
    EXPECT_EQ(MonitorCount, 23);
    for (int i = 1; i <= ParamCount; ++i)
        EXPECT_EQ(ParamList[i].get(), params[i - 1]) << i;
    for (int i = 1; i <= MonitorCount; ++i)
        EXPECT_EQ(MonitorList[i].get(), monitorRecs[i - 1]) << i;
    EXPECT_EQ(&P('B', 0).ChoiceTexts[1], firstText);

    EXPECT_FLOAT_EQ(Signal("Output Current").Max, 48);
    const ParamRec &a001 = P('A', 1);
    EXPECT_FLOAT_EQ(a001.ModeValues[0], 460);
    EXPECT_FLOAT_EQ(a001.Min, 396);
    EXPECT_FLOAT_EQ(a001.Max, 528);
    EXPECT_FLOAT_EQ(P('A', 2).ModeValues[0], 36.5f);
    EXPECT_FLOAT_EQ(P('A', 2).Min, 3.65f);
    EXPECT_FLOAT_EQ(P('A', 2).Max, 73);
    EXPECT_EQ(P('A', 3).ModeValues[0], float(295) / P('A', 3).Scale); // 29.49 HP at 0.1
    EXPECT_FLOAT_EQ(P('A', 4).ModeValues[0], 1760);
    EXPECT_FLOAT_EQ(P('A', 7).ModeValues[0], 460);
    EXPECT_FLOAT_EQ(P('A', 7).Min, 340);
    EXPECT_FLOAT_EQ(P('A', 130).Max, 36.4f);
    const float model[] = {180, 130, 800, 4100, 205};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(P('A', 168 + i).ModeValues[0], model[i]) << 168 + i;
    // Program memory holds the new defaults.
    for (int i = 1; i <= ParamCount; ++i) {
        EXPECT_EQ(ParamList[i]->TransferValue, ParamList[i]->ModeValues[0]) << i;
        EXPECT_EQ(ParamList[i]->ActiveDefault, ParamList[i]->ModeValues[0]) << i;
    }
}

TEST_F(ControlTable, EveryDriveSizeBuildsAtBothFrequencies) {
    // DriveType and OptClass50Hz are set inside the loop before each rebuild, so each of the 26
    // sizes is built at both frequencies.
    for (bool hz50 : {false, true}) {
        for (int i = 1; i <= DriveSizeCount; ++i) {
            OptClass50Hz = hz50;
            DriveType = DriveSizeList[i]->DriveType;
            SCOPED_TRACE(DriveType);
            // An empty text means no definition check failed for this size and frequency.
            EXPECT_EQ(FatalTextOf([] { RebuildDriveTables(true); }), QString());
            EXPECT_EQ(ParamCount, 193);
            EXPECT_FLOAT_EQ(Signal("Output Current").Max, DriveRatedCurrent);
        }
    }
}

// RebuildDriveTables(false) puts the built-in default back into all four mode values, the transfer
// value and the active default: 10 for B007.
TEST_F(ControlTable, RefillPutsTheDefaultsBackIntoProgramMemory) {
    ParamRec &b007 = P('B', 7);
    b007.ModeValues = {99, 98, 97, 96};
    b007.TransferValue = 5;
    b007.ActiveDefault = 6;
    RebuildDriveTables(false);
    EXPECT_EQ(b007.ModeValues, (std::array<float, 4>{10, 10, 10, 10}));
    EXPECT_EQ(b007.TransferValue, 10);
    EXPECT_EQ(b007.ActiveDefault, 10);
}

TEST_F(ControlTable, SnapshotAroundASingleTransmit) {
    ParamRec &b007 = P('B', 7);
    b007.ModeValues[0] = 12.5f;
    // With mode 0 active, this copies ModeValues[0] into TransferValue (12.5); ValuesToActiveMode
    // later copies it back over the change to 30.
    ValuesFromActiveMode();
    EXPECT_EQ(b007.TransferValue, 12.5f);
    EXPECT_EQ(P('A', 1).TransferValue, P('A', 1).ModeValues[0]);
    b007.ModeValues[0] = 30;
    ValuesToActiveMode();
    EXPECT_EQ(b007.ModeValues[0], 12.5f);
}

// ---- Drop-down lists

TEST_F(ControlTable, AddChoiceAcceptsThe68thTextAndRefusesThe69th) {
    // The loop runs MaxBuiltInChoices times, which the count check shows to be 68; each
    // 73-character text, "00-" plus 70 characters, is kept as its first 60.
    ParamRec &r = P('B', 0);
    r.ChoiceCount = 0;
    const QString tooLong = QStringLiteral("00-") + QString(70, QLatin1Char('x'));
    QString fatal = FatalTextOf([&] {
        for (int i = 0; i < MaxBuiltInChoices; ++i)
            AddChoice(r, tooLong, true, false, true, false);
    });
    EXPECT_EQ(fatal, QString());
    EXPECT_EQ(r.ChoiceCount, 68);
    EXPECT_EQ(r.ChoiceTexts[68].size(), 60);
    // The four mode flags are stored in the order they were passed.
    EXPECT_EQ(r.ChoiceModes[68], (ChoiceModeFlags{true, false, true, false}));
    // A 69th text ends the program with its message and leaves the count at 68.
    fatal = FatalTextOf([&] { AddChoice(r, QStringLiteral("68-x"), true, true, true, true); });
    EXPECT_EQ(fatal, QStringLiteral("Parameter String list to long, max.=60!"));
    EXPECT_EQ(r.ChoiceCount, 68);
}

TEST_F(ControlTable, ListsAreChosenByRegister) {
    const QStringList enabledDisabled{QStringLiteral("00-Enabled"), QStringLiteral("01-Disabled")};
    EXPECT_EQ(Texts(P('B', 2)), enabledDisabled);  // register 11
    EXPECT_EQ(Texts(P('A', 10)), enabledDisabled); // register 12
    // B010 and A039 share register 41, whatever their ranges.
    EXPECT_EQ(P('B', 10).Max, 1);
    EXPECT_EQ(P('A', 39).Max, 3);
    EXPECT_EQ(Texts(P('B', 10)), Texts(P('A', 39)));
    EXPECT_EQ(P('A', 39).ChoiceCount, 4);
    EXPECT_EQ(P('B', 4).ChoiceCount, 6);
    EXPECT_EQ(P('A', 99).ChoiceCount, 5);
    EXPECT_EQ(P('A', 50).ChoiceCount, 25);
    EXPECT_EQ(P('B', 9).ChoiceCount, 19);
    EXPECT_EQ(P('A', 157).ChoiceCount, 23);
    ASSERT_NE(BuiltInChoiceTexts(50), nullptr); // a list no built-in parameter uses
    EXPECT_EQ(BuiltInChoiceTexts(50)->size(), 2);
    // The register of Keypad Frequency, 62, has no built-in list, so the lookup gives null.
    EXPECT_EQ(BuiltInChoiceTexts(62), nullptr);
}

TEST_F(ControlTable, TextsKeepTheirExactSpelling) {
    // Misspellings, doubled blanks and a trailing blank are part of the expected texts, so
    // changing a single character of them fails these checks.
    EXPECT_EQ(P('A', 13).ChoiceTexts[3], QStringLiteral("02-Momemtary powerloss, restart CPU opr."));
    EXPECT_EQ(P('B', 4).ChoiceTexts[2], QStringLiteral("01-Potentiometer on Keypad (VR)"));
    EXPECT_EQ(P('A', 99).ChoiceTexts[2], QStringLiteral("01-Potentiometer on Keypad VR"));
    EXPECT_EQ(P('A', 99).ChoiceTexts[3], QStringLiteral("02-Analog Signal or Remote Potentiometer AIN"));
    EXPECT_EQ(P('A', 50).ChoiceTexts[9], QStringLiteral("08-baseblock / Coast to stop"));
    EXPECT_EQ(P('A', 140).ChoiceTexts[9],
              QStringLiteral("08-Frequency command + Feedback D reversed Control"));
    EXPECT_EQ(P('A', 91).Name, QStringLiteral("Auto Operation  Mode"));
    EXPECT_EQ(P('A', 57).Name, QStringLiteral("Multi-Function Input S1-S6 Scan Time "));
    EXPECT_EQ(P('A', 117).ChoiceTexts[1], QStringLiteral("00-Time set by 3-03"));
    EXPECT_EQ(P('A', 171).Unit, QStringLiteral("A/U"));
}

TEST_F(ControlTable, EveryBuiltInListCountsFromZeroWithoutGaps) {
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        for (int c = 1; c <= r.ChoiceCount; ++c) {
            // ChoiceValue reads the number before the dash, so text c must begin with c-1: text 1
            // is "00-", and text 11 is "10-".
            EXPECT_EQ(ChoiceValue(r, c), c - 1)
                << r.Name.toStdString() << " " << r.ChoiceTexts[c].toStdString();
            // Character 2 must be the dash, so every built-in prefix has exactly two digits.
            EXPECT_EQ(r.ChoiceTexts[c].mid(2, 1), QStringLiteral("-"));
        }
    }
}

TEST_F(ControlTable, ChoiceValuesAreDecimalOrHexadecimalByList) {
    struct Case {
        const char *text;
        bool hex;
        int value;
    };
    const Case cases[] = {
        {"10-Energy savings", false, 10},
        {"10-x", true, 16},
        {"0A-x", true, 10},
        {"0a:x", true, 10},
        {"0A-x", false, -1},
        {"1", false, -1},
        {"-1-x", false, -1},
        {" 1-x", false, -1},
        {"FF-x", true, 255},
        {"G0-x", true, -1},
    };
    // The first two characters are read in base 16 or 10: "10" gives 16 or 10, "0A" is valid only
    // in hex, and a colon after them is accepted as "0a:x" shows; a single character, a sign, a
    // blank or a non-digit gives -1.
    for (const Case &c : cases)
        EXPECT_EQ(ChoiceTextValue(QString::fromLatin1(c.text), c.hex), c.value) << c.text << " hex " << c.hex;
    ParamRec &r = P('A', 50);
    // Position 11 of A050 is "10-", hence 10; position 0 and one past the count both give -1.
    EXPECT_EQ(ChoiceValue(r, 11), 10);
    EXPECT_EQ(ChoiceValue(r, 0), -1);
    EXPECT_EQ(ChoiceValue(r, r.ChoiceCount + 1), -1);
}

TEST_F(ControlTable, RebuildWithListsRestoresAReplacedList) {
    // B000's list is replaced by two hex-prefixed texts; RebuildDriveTables(false) keeps them, and
    // only true brings back the built-in three texts and decimal reading.
    ParamRec &r = P('B', 0);
    r.ChoiceCount = 2;
    r.ChoiceTexts[1] = QStringLiteral("00-Flash one");
    r.ChoiceTexts[2] = QStringLiteral("0A-Flash two");
    r.ChoiceHex = true;

    RebuildDriveTables(false);
    EXPECT_EQ(Texts(r), (QStringList{QStringLiteral("00-Flash one"), QStringLiteral("0A-Flash two")}));
    // With ChoiceHex set, "0A" reads as 10.
    EXPECT_EQ(ChoiceValue(r, 2), 10);

    RebuildDriveTables(true);
    EXPECT_EQ(Texts(r), (QStringList{QStringLiteral("00-Keypad"), QStringLiteral("01-External Run/Stop"),
                                     QStringLiteral("02-Communication")}));
    EXPECT_FALSE(r.ChoiceHex);
    EXPECT_TRUE(r.ChoiceTexts[4].isEmpty());
}

// ---- Presence

TEST_F(ControlTable, RecordsInNoFirmwareAreNeverPresent) {
    // A006, A163 to A167 and the 29 reserved slots make the 35 records that no firmware has.
    std::vector<const ParamRec *> absent{&P('A', 6)};
    for (int n = 163; n <= 167; ++n)
        absent.push_back(&P('A', n));
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamList[i]->Tag == ReservedTag)
            absent.push_back(ParamList[i].get());
    EXPECT_EQ(absent.size(), 35u);
    // ControlMode and FirmwareIndex are globals; every pair of the 4 modes and the 7 firmware
    // indexes is tried.
    for (ControlMode = 0; ControlMode < 4; ++ControlMode)
        for (FirmwareIndex = 0; FirmwareIndex < FirmwareCount; ++FirmwareIndex) {
            for (const ParamRec *r : absent)
                EXPECT_FALSE(RecordPresent(*r)) << r->Number;
            EXPECT_TRUE(RecordPresent(P('A', 5)));
            EXPECT_TRUE(RecordPresent(*MonitorList[2]));
        }
    ControlMode = 0;
    // An index past the firmware range makes even A005 absent.
    FirmwareIndex = 256;
    EXPECT_FALSE(RecordPresent(P('A', 5)));
    int present = 0;
    FirmwareIndex = 0;
    for (int i = 1; i <= ParamCount; ++i)
        present += RecordPresent(*ParamList[i]);
    // With firmware index 0, 158 of the 193 records are present.
    EXPECT_EQ(present, 193 - 35);
}

// ---- Monitor signals, firmware, drive sizes

TEST_F(ControlTable, MonitorSignals) {
    // The first signal is the NOT USED entry, with scale -1 and sub-group '1', unlike the terminal
    // signals.
    const ParamRec &notUsed = *MonitorList[1];
    EXPECT_EQ(notUsed.Name, QStringLiteral("NOT USED"));
    EXPECT_EQ(notUsed.Scale, -1);
    EXPECT_EQ(notUsed.ModeValues[0], 1);
    EXPECT_EQ(notUsed.SubGroup, '1');
    const ParamRec &torque = Signal("Output Torque");
    EXPECT_EQ(torque.Tag, 297);
    EXPECT_EQ(torque.Min, -100);
    EXPECT_EQ(Signal("PID Input").EditType, 9);
    EXPECT_EQ(Signal("Analog AIN Input").EditType, 10);
    EXPECT_EQ(Signal("Analog AIN Input").Tag, 303);
    EXPECT_EQ(Signal("Keypad Frequency").Tag, 62);
    EXPECT_EQ(Signal("DC Bus Voltage").ModeValues[0], 1);
    // Signals 15 to 23 are nine entries on register 290, numbered 1 to 9, whose kinds jump from 26
    // to 30.
    const Byte kinds[] = {20, 21, 22, 23, 24, 25, 26, 30, 31};
    for (int i = 15; i <= 23; ++i) {
        const ParamRec &t = *MonitorList[i];
        EXPECT_EQ(t.EditType, kinds[i - 15]);
        EXPECT_EQ(t.SubGroup, '0');
        EXPECT_EQ(t.Number, i - 14);
        EXPECT_EQ(t.Tag, 290);
        EXPECT_EQ(t.Max, 255);
        EXPECT_EQ(t.ModeValues[0], 1);
    }
    EXPECT_EQ(MonitorList[23]->Name, QStringLiteral("Output terminal 2 (R2)"));
    for (int i = 1; i <= MonitorCount; ++i) {
        EXPECT_EQ(MonitorList[i]->Group, 'U');
        EXPECT_TRUE(MonitorList[i]->FirmwareSet.all());
        // Only what a signal definition fills is set.
        EXPECT_EQ(MonitorList[i]->ActiveDefault, 0);
        EXPECT_EQ(MonitorList[i]->ChoiceCount, 0);
    }
}

TEST_F(ControlTable, FirmwareAndDriveSizes) {
    // Seven built-in firmware entries, with Index equal to their position.
    const int numbers[] = {0, 100, 110, 120, 123, 126, 129};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(FirmwareList[i]->Index, i);
        EXPECT_EQ(FirmwareList[i]->FirmwareNo, numbers[i - 1]);
    }
    EXPECT_EQ(FirmwareList[1]->Name, QStringLiteral("Standard Firmware"));
    EXPECT_EQ(FirmwareList[7]->Name, QStringLiteral("01.29 Standard Firmware"));
    EXPECT_EQ(DriveSizeList[1]->DriveType, 1205);
    EXPECT_EQ(DriveSizeList[13]->DriveType, 401);
    EXPECT_EQ(DriveSizeList[26]->DriveType, 475);
    for (int i = 1; i <= DriveSizeCount; ++i) {
        EXPECT_EQ(DriveSizeList[i]->Index, i);
        // The text of each size comes from DriveTypeToText of its type.
        EXPECT_EQ(DriveSizeList[i]->Text, DriveTypeToText(DriveSizeList[i]->DriveType));
    }
    // A flash firmware takes the next position; the names are cut to 50 characters.
    DefineFirmware(FirmwareCount + 1, 131, QString(60, QLatin1Char('n')));
    EXPECT_EQ(FirmwareCount, 8);
    EXPECT_EQ(FirmwareList[8]->FirmwareNo, 131);
    EXPECT_EQ(FirmwareList[8]->Name.size(), 50);
}

// ---- Bad definitions end the program with their message

ParamDefinition GoodParam() {
    // Passes every check: min 0, max 10, scale 10 and all four defaults 5, inside the range; each
    // bad case changes one field from here.
    ParamDefinition d;
    d.Tag = 24;
    d.Name = QStringLiteral("Test");
    d.Min = 0;
    d.Max = 10;
    d.Scale = 10;
    d.DefaultVF = d.DefaultPG = d.DefaultFL = d.DefaultFLPG = 5;
    return d;
}

SignalDefinition GoodSignal() {
    // The same range and scale for a signal on register 291.
    SignalDefinition d;
    d.Tag = 291;
    d.Name = QStringLiteral("Test");
    d.Min = 0;
    d.Max = 10;
    d.Scale = 10;
    return d;
}

// Refills list number 5 (or 3 for signals).
void Param5(const std::function<void(ParamDefinition &)> &change) {
    ParamDefinition d = GoodParam();
    change(d);
    // The counter is one below the list number filled, so every message ends in 5; the first
    // argument 1 refills at the counter rather than adding at ParamCount.
    ListBuildCounter = 4;
    DefineParameter(1, d);
}

void Signal3(const std::function<void(SignalDefinition &)> &change) {
    SignalDefinition d = GoodSignal();
    change(d);
    // Counter 2, so the signal messages end in 3.
    ListBuildCounter = 2;
    DefineMonitorSignal(1, d);
}

TEST_F(ControlTable, BadDefinitionsEndTheProgramWithTheirMessage) {
    struct Case {
        const char *what;
        std::function<void()> run;
        const char *message;
    };
    // Each case changes one thing from a good definition. Where two defaults are out of range, the
    // VF one is reported. A negative scale has a message of its own for parameters, while the edge
    // cases below show that signals accept it.
    const Case cases[] = {
        {"301st parameter",
         [] {
             // At 300 parameters, one more new parameter exceeds the limit.
             ParamCount = 300;
             ListBuildCounter = 0;
             DefineParameter(0, GoodParam());
         },
         "Maximum number of parameters exceeded!"},
        {"refill past the list",
         [] {
             // A refill at counter 300 is past the list and gets the same message as adding the
             // 301st.
             ListBuildCounter = 300;
             DefineParameter(1, GoodParam());
         },
         "Maximum number of parameters exceeded!"},
        {"min = max", [] { Param5([](ParamDefinition &d) { d.Min = d.Max = 5; }); },
         "PARAMETER LIST ERROR MIN>=MAX LIST NO. :5"},
        {"min > max", [] { Param5([](ParamDefinition &d) { d.Min = 11; }); },
         "PARAMETER LIST ERROR MIN>=MAX LIST NO. :5"},
        {"scale 0", [] { Param5([](ParamDefinition &d) { d.Scale = 0; }); },
         "RANGE STEP LIST ERROR LIST NO. :5"},
        {"negative scale", [] { Param5([](ParamDefinition &d) { d.Scale = -1; }); },
         "RANGE STEP LIST ERROR LIST < 0 NO. :5"},
        {"VF default", [] { Param5([](ParamDefinition &d) { d.DefaultVF = 11; }); },
         "DEFAULT VALUE VF not in Range LIST NO :5"},
        {"PG default", [] { Param5([](ParamDefinition &d) { d.DefaultPG = -1; }); },
         "DEFAULT VALUE PG not in Range LIST NO :5"},
        {"FL default", [] { Param5([](ParamDefinition &d) { d.DefaultFL = 10.5f; }); },
         "DEFAULT VALUE FL not in Range LIST NO :5"},
        {"FLPG default", [] { Param5([](ParamDefinition &d) { d.DefaultFLPG = 20; }); },
         "DEFAULT VALUE FLPG not in Range LIST NO :5"},
        {"VF tested first", [] { Param5([](ParamDefinition &d) { d.DefaultVF = d.DefaultFLPG = 20; }); },
         "DEFAULT VALUE VF not in Range LIST NO :5"},
        {"edit type 3", [] { Param5([](ParamDefinition &d) { d.EditType = 3; }); },
         "EDIT TYPE is not 0/1 LIST NO :5"},
        {"three-digit list number",
         [] {
             // Counter 122 fills list 123, so a three-digit number is printed in full.
             ListBuildCounter = 122;
             ParamDefinition d = GoodParam();
             d.Scale = 0;
             DefineParameter(1, d);
         },
         "RANGE STEP LIST ERROR LIST NO. :123"},
        {"71st signal",
         [] {
             // The signal list holds at most 70.
             MonitorCount = 70;
             ListBuildCounter = 0;
             DefineMonitorSignal(0, GoodSignal());
         },
         "Maximum number of oscilloscope U1/U2 parameters exceeded!"},
        {"signal min >= max", [] { Signal3([](SignalDefinition &d) { d.Max = 0; }); },
         "OSCILLOSCOPE LIST ERROR MIN>=MAX LIST NO. :3"},
        {"signal scale 0", [] { Signal3([](SignalDefinition &d) { d.Scale = 0; }); },
         "OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :3"},
        {"signal VF default", [] { Signal3([](SignalDefinition &d) { d.DefaultVF = 11; }); },
         "OSCILLOSCOPE DEFAULT VALUE VF not in Range LIST NO :3"},
        {"signal PG default", [] { Signal3([](SignalDefinition &d) { d.DefaultPG = 11; }); },
         "OSCILLOSCOPE DEFAULT VALUE PG not in Range LIST NO :3"},
        {"signal FL default", [] { Signal3([](SignalDefinition &d) { d.DefaultFL = -1; }); },
         "OSCILLOSCOPE DEFAULT VALUE FL not in Range LIST NO :3"},
        {"signal FLPG default", [] { Signal3([](SignalDefinition &d) { d.DefaultFLPG = 11; }); },
         "OSCILLOSCOPE DEFAULT VALUE FLPG not in Range LIST NO :3"},
        {"signal kind 36", [] { Signal3([](SignalDefinition &d) { d.Kind = 36; }); },
         "OSCILLOSCOPE EDIT TYPE is not of 0..15 LIST NO :3"},
        {"text for a number parameter",
         [] { AddChoice(P('B', 5), QStringLiteral("00-x"), true, true, true, true); },
         "Error in list, Address:24"},
        {"list parameter on a register without a list",
         [] {
             ParamRec &r = P('B', 0);
             // A list parameter moved to register 2000, which has no list, fails when its list is
             // built.
             r.Tag = 2000;
             BuildChoiceList(r);
         },
         "Edit Type <> 0 but no list found! Address :2000"},
        {"number parameter on a register with a list",
         [] {
             ParamRec &r = P('B', 5);
             // B005 is a number parameter; moved to register 9, which has a list, it fails.
             r.Tag = 9;
             BuildChoiceList(r);
         },
         "Error in list, Address:9"},
    };
    for (const Case &c : cases) {
        // Rebuilt before each case, since several cases change counts, counters or registers.
        InitControlTables();
        EXPECT_EQ(FatalTextOf(c.run), QString::fromLatin1(c.message)) << c.what;
    }
}

// Flash files and drives can fill these lists: the entry past the bound is refused with the
// message, and the program goes on with what it has.
TEST_F(ControlTable, FullFirmwareAndDriveSizeListsRefuseWithoutEnding) {
    InitControlTables();
    // Both lists are filled to their bounds with accepted entries, so only the entry past each
    // bound is refused.
    while (FirmwareCount < MaxFirmware)
        ASSERT_TRUE(DefineFirmware(FirmwareCount + 1, 200, QStringLiteral("x")));
    while (DriveSizeCount < MaxDriveSizes)
        ASSERT_TRUE(DefineDriveSize(DriveSizeCount + 1, 1205, QStringLiteral("x")));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error, QStringLiteral("Maximum number of firmware versions exceeded!"))
        .Expect(MsgKind::Error, QStringLiteral("Maximum number of drive sizes exceeded!"));
    // Each refusal must return false and show its message in the scripted order, without a fatal
    // end.
    bool refused = false;
    EXPECT_EQ(FatalTextOf([&] {
                  refused = !DefineFirmware(FirmwareCount + 1, 201, QStringLiteral("y")) &&
                            !DefineDriveSize(DriveSizeCount + 1, 1205, QStringLiteral("y"));
              }),
              QString());
    EXPECT_TRUE(refused);
    EXPECT_EQ(FirmwareCount, MaxFirmware);
    // The last accepted firmware is still in place after the refusal.
    EXPECT_EQ(FirmwareList[MaxFirmware]->FirmwareNo, 200);
    EXPECT_EQ(DriveSizeCount, MaxDriveSizes);
}

TEST_F(ControlTable, DefinitionsOnTheEdgeAreAccepted) {
    struct Case {
        const char *what;
        std::function<void()> run;
    };
    // Bounds are inclusive: defaults equal to min or max pass, edit type 2 passes, and a signal
    // accepts a negative scale and kind 35, while kind 36 was refused above.
    const Case cases[] = {
        {"default at min", [] { Param5([](ParamDefinition &d) { d.DefaultVF = d.DefaultPG = 0; }); }},
        {"default at max", [] { Param5([](ParamDefinition &d) { d.DefaultFL = d.DefaultFLPG = 10; }); }},
        {"unsigned number", [] { Param5([](ParamDefinition &d) { d.EditType = 2; }); }},
        {"signal with negative scale", [] { Signal3([](SignalDefinition &d) { d.Scale = -1; }); }},
        {"signal kind 35", [] { Signal3([](SignalDefinition &d) { d.Kind = 35; }); }},
        {"refill where no record stands yet",
         [] {
             // Counter 193 is one past the last record, so the refill creates record 194 instead
             // of failing.
             ListBuildCounter = 193;
             DefineParameter(1, GoodParam());
         }},
    };
    for (const Case &c : cases) {
        InitControlTables();
        EXPECT_EQ(FatalTextOf(c.run), QString()) << c.what;
    }
    // Only the last case changes the count, because each case rebuilt the tables first.
    EXPECT_EQ(ParamCount, 194);
    ASSERT_NE(ParamList[194], nullptr);
    EXPECT_EQ(ParamList[194]->ListNo, 194);
}

TEST_F(ControlTable, DefinitionFillsTheRecord) {
    ParamDefinition d = GoodParam();
    d.Page = 7;
    d.Group = 'B';
    d.Number = 42;
    d.Name = QString(60, QLatin1Char('n'));
    d.Unit = QStringLiteral("0123456789ABC");
    d.DefaultVF = 1;
    d.DefaultPG = 2;
    d.DefaultFL = 3;
    d.DefaultFLPG = 4;
    // PresentPG false clears the second of the four ModePresent flags.
    d.PresentPG = false;
    d.EditType = 2;
    d.ChangeableInRun = true;
    d.FirmwareSet = FirmwareBits().set(3);
    d.VoltageDependent = true;
    d.Hidden = true;
    d.AdvancedLevel = 2;
    // With ControlMode 2, the third default, DefaultFL = 3, becomes the transfer value and the
    // active default.
    ControlMode = 2;
    ListBuildCounter = 4;
    ParamRec &r = *ParamList[5];
    // Record 5 exists before the refill, and its choice count is set so the test can show the
    // refill leaves it alone.
    r.ChoiceCount = 3;
    DefineParameter(1, d);
    EXPECT_EQ(r.ListNo, 5);
    EXPECT_EQ(r.Page, 7);
    EXPECT_EQ(r.Group, 'B');
    EXPECT_EQ(r.Number, 42);
    EXPECT_EQ(r.Tag, 24);
    // The name is cut from 60 to 50 characters and the unit from 13 to 10.
    EXPECT_EQ(r.Name.size(), 50);
    EXPECT_EQ(r.Unit, QStringLiteral("0123456789"));
    EXPECT_EQ(r.ModeValues, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.TransferValue, 3);
    EXPECT_EQ(r.ActiveDefault, 3);
    EXPECT_EQ(r.ModePresent, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_EQ(r.EditType, 2);
    EXPECT_TRUE(r.ChangeableInRun && r.VoltageDependent && r.Hidden && !r.SizeDependent);
    EXPECT_EQ(r.FirmwareSet, FirmwareBits().set(3));
    EXPECT_EQ(r.AdvancedLevel, 2);
    EXPECT_EQ(r.ChoiceCount, 3); // a refill leaves the drop-down texts alone
    // The counter moves on by one, and no record is appended.
    EXPECT_EQ(ListBuildCounter, 5);
    EXPECT_EQ(ParamCount, 193);
}

} // namespace

#include "platform/settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SettingsStore::File();
        SettingsStore::SetFile(dir_.path() + QStringLiteral("/k7.ini"));
    }
    void TearDown() override { SettingsStore::SetFile(previous_); }
    QTemporaryDir dir_;
    QString previous_;
};
} // namespace

TEST_F(SettingsTest, FlagIsTrueExactlyWhenTextBeginsWithOne) {
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    const struct {
        const char *text;
        bool expected;
    } cases[] = {{"1", true},   {"1yes", true},  {"10", true}, {"0", false}, {"", false},
                 {" 1", false}, {"true", false}, {"2", false}, {"01", false}};
    for (const auto &c : cases) {
        s.WriteString(QStringLiteral("PRG"), QStringLiteral("L1"), QString::fromLatin1(c.text));
        EXPECT_EQ(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), !c.expected), c.expected)
            << c.text;
    }
    EXPECT_TRUE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("MISSING"), true));
    EXPECT_FALSE(s.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("MISSING"), false));
}

TEST_F(SettingsTest, NumbersFallBackToDefaultWhenNotWhole) {
    SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
    s.WriteString(QStringLiteral("SETUP"), QStringLiteral("A"), QStringLiteral("12x"));
    s.WriteString(QStringLiteral("SETUP"), QStringLiteral("B"), QStringLiteral("2.5"));
    s.WriteInteger(QStringLiteral("SETUP"), QStringLiteral("C"), -42);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("A"), 7), 7);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("B"), 7), 7);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("C"), 7), -42);
    EXPECT_EQ(s.ReadInteger(QStringLiteral("SETUP"), QStringLiteral("NONE"), 7), 7);
}

TEST_F(SettingsTest, ValuesAreStringsUnderTheKeyPathAndSurviveReopening) {
    {
        SettingsStore s(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        s.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), true);
        s.WriteInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), 16);
        s.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("motor current"));
    }
    SettingsStore again(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/"));
    EXPECT_EQ(again.ReadString(QStringLiteral("PRG"), QStringLiteral("L1"), QString()), QStringLiteral("1"));
    EXPECT_EQ(again.ReadString(QStringLiteral("PRG"), QStringLiteral("NSC"), QString()),
              QStringLiteral("16"));
    EXPECT_EQ(again.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()),
              QStringLiteral("motor current"));
    QSettings raw(SettingsStore::File(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("SOFTWARE/ORVI/K7/SETUP/PRG/L1")).toString(), QStringLiteral("1"));
}

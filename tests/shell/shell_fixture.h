/*
 * Gives each case its own settings file inside a temporary directory, with program and user
 * folders beside it, and fresh control tables. TearDown restores the settings file that was in
 * force before SetUp and rebuilds the tables, so no case sees another's settings or table changes.
 */
#pragma once
// A settings file of its own for each case and fresh tables and drive state.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/settings.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Saved before SetFile switches files, so TearDown can point the store back at it.
        previousSettings = SettingsStore::File();
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        ProgramDir = dir.filePath(QStringLiteral("program"));
        UserDataDir = dir.filePath(QStringLiteral("user"));
        QDir().mkpath(ProgramDir);
        QDir().mkpath(UserDataDir);
    }
    void TearDown() override {
        SettingsStore::SetFile(previousSettings);
        InitControlTables();
    }

    static QString Setting(const QString &section, const QString &item) {
        const SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        // An absent item reads as "<missing>", which a case can tell apart from an item written
        // empty.
        return store.ReadString(section, item, QStringLiteral("<missing>"));
    }
    static void SetSetting(const QString &section, const QString &item, const QString &value) {
        SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        store.WriteString(section, item, value);
    }

    QTemporaryDir dir;
    QString previousSettings;
    LogServices logServices_; // the event log goes to the shell's services
    QStringList &Log = logServices_.EventLog;
};

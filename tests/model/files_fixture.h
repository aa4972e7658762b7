/*
 * Gives the model tests freshly built control tables and two temporary folders that become the
 * program and per-user folders. It also provides helpers that find parameters and signals and that
 * write and read Windows-1252 text files. SetUp clears the project information dialog hook and
 * counts beeps. TearDown clears both hooks and rebuilds the tables, so records changed by one test
 * do not reach the next.
 */
#pragma once
// Fresh built-in tables, the program and per-user folders in temporary folders of their own, and a
// message script that every prompt must be on.
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tests/support/scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitControlTables();
        ASSERT_TRUE(programDir.isValid());
        ASSERT_TRUE(userDir.isValid());
        ProgramDir = programDir.path();
        UserDataDir = userDir.path();
        ProjectInfoDialogHook = nullptr;
        SetBeepHook([this] { ++beeps; });
    }
    void TearDown() override {
        SetBeepHook(nullptr);
        ProjectInfoDialogHook = nullptr;
        InitControlTables();
    }

    static ParamRec &Param(char group, int number) {
        for (int i = 1; i <= ParamCount; ++i)
            if (ParamList[i]->Group == group && ParamList[i]->Number == number)
                return *ParamList[i];
        throw std::runtime_error("no such parameter");
    }
    static ParamRec &Signal(char subGroup, int number) {
        for (int i = 1; i <= MonitorCount; ++i)
            if (MonitorList[i]->SubGroup == subGroup && MonitorList[i]->Number == number)
                return *MonitorList[i];
        throw std::runtime_error("no such signal");
    }

    // Writes `lines` as the program writes text, or with `eol` as another editor might.
    static void WriteLines(const QString &path, const QStringList &lines, const QByteArray &eol = "\r\n") {
        // Each line is encoded and followed by eol, so the file ends with eol too; a failed open
        // fails the test, and ASSERT_TRUE returns from this void helper.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &line : lines)
            f.write(EncodeWindows1252(line) + eol);
    }
    static QByteArray Bytes(const QString &path) {
        // A file that cannot be opened gives an empty array rather than failing the test.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList Lines(const QString &path) {
        // Splits only on CR LF, so a file written with LF alone comes back as one line; the empty
        // piece after a final CR LF is dropped, so "a\r\nb\r\n" gives two lines.
        QStringList lines = DecodeWindows1252(Bytes(path)).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QString InProgramDir(const QString &name) const { return programDir.filePath(name); }

    QTemporaryDir programDir;
    QTemporaryDir userDir;
    ScriptedMessages msgs;
    int beeps = 0;
};

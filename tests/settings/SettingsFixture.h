#pragma once

#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/Prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A settings store whose every file lives in a temporary folder, installed as the program's
// store for the test; the log lines it writes are collected.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        files.userFile = dir.filePath("config/Quillory/Folioview.conf");
        files.machineFile = dir.filePath("etc/Quillory/Folioview.conf");
        files.programFile = dir.filePath("bin/folioview");
        files.configFile = ConfigFileNameFor(files.programFile);
        files.associationDirs.dataHome = dir.filePath("data");
        files.associationDirs.dataDirs = {dir.filePath("systemdata")};
        files.associationDirs.configHome = dir.filePath("config");
        files.associationDirs.runUpdaters = false;
        QDir().mkpath(dir.filePath("bin"));
        MakeStore();
    }
    void TearDown() override { SetQXRRegistry(previous); }

    void MakeStore() {
        SetQXRRegistry(previous);
        store = std::make_unique<TQXRRegistry>(files);
        store->SetLogSink([this](const QString& line) { log << line; });
        previous = SetQXRRegistry(store.get());
    }

    static void WriteText(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static QByteArray ReadText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    TSettingsFiles files;
    std::unique_ptr<TQXRRegistry> store;
    TQXRRegistry* previous = nullptr;
    QStringList log;
    TScriptedPrompt prompt;
};

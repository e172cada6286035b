#pragma once

#include "core/globals.h"
#include "core/localize.h"
#include "shell/JvLoginForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The login's globals as a fresh start has them (the test main resets the
// core's after every test).
inline void ResetShellGlobals()
{
    LastUserName.clear();
    LoginUserNames.clear();
    ShowMainForm = true;
}

// A data folder of its own for one test: the shipped language files, and
// AppDataDir pointing at it.
class TestDataDir {
public:
    TestDataDir()
    {
        EXPECT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("data/"));
        const QString from = QStringLiteral(SOURCE_DIR "/data/perspectives/");
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = path_ + QStringLiteral("perspectives/") + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            EXPECT_TRUE(QFile::copy(file, target)) << target.toStdString();
        }
        // The device settings as shipped: no device.
        EXPECT_TRUE(QFile::copy(QStringLiteral(SOURCE_DIR "/data/devices.xml"), path_ + QStringLiteral("devices.xml")));
        SetAppDataDir(path_);
        ResetLocalizator();
    }
    ~TestDataDir() { ResetLocalizator(); }

    // The data folder, with a trailing "/".
    const QString &path() const { return path_; }
    // A path beside the data folder, inside the test's own folder.
    QString outside(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString path_;
};

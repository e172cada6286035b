#pragma once

// The main window started for real, headless: a data folder of its own with
// the shipped language files, an embedded database made from the program's
// schema, and the settings files and devices.xml each test writes.

#include "tests/support/scripteddialogs.h"
#include "shell/UfmMain.h"
#include "shell/autosynctimer.h"
#include "terminal/ui/UfmTermSync.h"
#include "terminal/ui/cardreadercontroller.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantHash>

#include "tests/support/qtprint.h"
#include "tests/support/waitfor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/gui/shell/testdata.h"

class MainWinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings files and devices.xml of the data folder, code page 1251.
    void WriteData(const QString &name, const QString &text);
    void Exec(const QString &sql, const QVariantHash &params = {});
    void AddStation(int id, const QString &name);
    void AddTerminal(int id, int station, const QString &name, const QString &pid, int flags = 1,
                     const QString &serialNo = QStringLiteral("1"), int netAdr = 1);

    TfmMain &Start();
    static bool WaitFor(const std::function<bool()> &cond, int ms = 120000) { return testsupport::WaitFor(cond, ms); }
    // Until no synchronisation window exists.
    static bool WaitNoSyncWindow()
    {
        return WaitFor([] { return fmTermSync == nullptr; });
    }

    QString data_;  // the data folder, with a trailing "/"
    std::unique_ptr<TestDataDir> dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TfmMain> window_;

private:
};

#pragma once

// The page framework headless over a real embedded database made from the
// program's schema: the test is the main window's services (connection,
// the two shared transactions, the data folder's page files and
// desktop.ini), with a data folder of its own and scripted dialogs.

#include "core/mainservices.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "tests/support/scripteddialogs.h"
#include "tests/gui/shell/testdata.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QString>
#include <QTemporaryDir>
#include <QVariantHash>

#include "tests/support/qtprint.h"

#include <gtest/gtest.h>

#include <memory>

class PagesTest : public ::testing::Test, public TMainServices {
protected:
    void SetUp() override;
    void TearDown() override;

    db::Database &Database() override { return database_; }
    db::Transaction &trSelect() override { return *select_; }
    db::Transaction &trUpdate() override { return *update_; }
    QString PerspectiveFile(const QString &fileName) const override;
    QString DesktopPath() const override { return data_ + QStringLiteral("desktop.ini"); }
    void ShowStatusMessage(const QString &text) override { statusMessages_ << text; }

    // Runs a statement in a transaction of its own and commits it.
    void Exec(const QString &sql, const QVariantHash &params = {});
    // One value of a select, read in a transaction of its own.
    QVariant Value(const QString &sql);
    void AddFuel(int id, int no, const QString &name);
    // A page file in the profile "default" of the language "RU".
    void WritePageFile(const QString &name, const QString &text);
    void WriteDesktop(const QString &text);
    // Types into an editor as the operator does: what it held is replaced.
    static void Type(QLineEdit *edit, const QString &text);
    // Saves a picture for a person to look at, into the build's artefacts.
    static void Shot(QWidget &w, const QString &name);
    // Turns the event loop until nothing more is pending.
    static void Settle();

    QStringList statusMessages_;  // what the pages put in the status line
    QString data_;                // the data folder, with a trailing "/"
    std::unique_ptr<TestDataDir> dir_;
    ScriptedDialogs dialogs_;
    db::Database database_;
    std::unique_ptr<db::Transaction> select_, update_;
};

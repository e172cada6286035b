#include "tests/gui/mainwin/mainwinfixture.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/schema/schema.h"
#include "core/user.h"
#include "platform/db/query.h"
#include "platform/text/cp1251.h"
#include "shell/JvLoginForm.h"
#include "terminal/ui/UfmTermSync.h"
#include "tests/gui/shell/testdata.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

QTemporaryDir *MainWinTest::templateDir_ = nullptr;

void MainWinTest::SetUpTestSuite() {
    templateDir_ = new QTemporaryDir;
    ASSERT_TRUE(templateDir_->isValid());
    db::CreateOptions options;
    options.forcedWrites = false;
    schema::CreateDatabase(templateDir_->filePath(QStringLiteral("template.fdb")), QStringLiteral("SYSDBA"), {},
                           options);
}

void MainWinTest::TearDownTestSuite() {
    delete templateDir_;
    templateDir_ = nullptr;
}

void MainWinTest::SetUp() {
    dir_ = std::make_unique<TestDataDir>();
    data_ = dir_->path();
    ASSERT_TRUE(QFile::copy(templateDir_->filePath(QStringLiteral("template.fdb")), data_ + "db.fdb"));
    QFile::setPermissions(data_ + "db.fdb", QFile::ReadOwner | QFile::WriteOwner);
}

void MainWinTest::TearDown() {
    if (window_) {
        // Whatever a test left running ends before the window goes.
        WaitNoSyncWindow();
        window_.reset();
    }
    CardReadListeners().clear();
    CurrentUser.reset();
    LastUserName.clear();
    LoginUserNames.clear();
    ShowMainForm = true;
    DebugMode = false;
    DesignReport = false;
    CardNumFmt = 0;
    dir_.reset();
}

void MainWinTest::WriteData(const QString &name, const QString &text) {
    QFile f(data_ + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    f.write(cp1251::fromUnicode(text));
}

void MainWinTest::Exec(const QString &sql, const QVariantHash &params) {
    db::Database database;
    db::ConnectParams p;
    p.dbname = data_ + "db.fdb";
    database.attach(p);
    db::Transaction tr(database);
    db::Query q(tr, sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.exec();
    tr.commit();
}

void MainWinTest::AddStation(int id, const QString &name) {
    Exec(QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (:id, :name))"), {{"id", id}, {"name", name}});
}

void MainWinTest::AddTerminal(int id, int station, const QString &name, const QString &pid, int flags,
                              const QString &serialNo, int netAdr) {
    Exec(QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                           values (:id, :azs, :serial, :name, :pid, :adr, :flags))"),
         {{"id", id}, {"azs", station}, {"serial", serialNo}, {"name", name}, {"pid", pid}, {"adr", netAdr},
          {"flags", flags}});
}

TfmMain &MainWinTest::Start() {
    window_ = std::make_unique<TfmMain>();
    return *window_;
}

bool MainWinTest::WaitFor(const std::function<bool()> &cond, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

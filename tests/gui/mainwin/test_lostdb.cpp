// The program closes cleanly after its database went away under it: no
// exception may leave the window's destruction.

#include "platform/ini/inifile.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QFile>

#include <cstdlib>

namespace {

// An administrator's full shutdown of one database file through the
// engine's service manager, as `gfix -shut full -force 0` does it.
void ShutDownDatabase(const QString &path)
{
    using namespace Firebird;
    IMaster *master = fb_get_master_interface();
    IUtil *util = master->getUtilInterface();
    ThrowStatusWrapper st(master->getStatus());
    IProvider *provider = master->getDispatcher();
    IXpbBuilder *attach = util->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
    attach->insertString(&st, isc_spb_user_name, "SYSDBA");
    IService *service =
        provider->attachServiceManager(&st, "service_mgr", attach->getBufferLength(&st), attach->getBuffer(&st));
    IXpbBuilder *start = util->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
    start->insertTag(&st, isc_action_svc_properties);
    start->insertString(&st, isc_spb_dbname, path.toUtf8().constData());
    const unsigned char full = isc_spb_prp_sm_full;
    start->insertBytes(&st, isc_spb_prp_shutdown_mode, &full, 1);
    start->insertInt(&st, isc_spb_prp_force_shutdown, 0);
    service->start(&st, start->getBufferLength(&st), start->getBuffer(&st));
    service->detach(&st);
    start->dispose();
    attach->dispose();
    provider->release();
    st.dispose();
}

// The whole embedded engine shut down, as its own handler does on a signal.
void ShutDownEngine(const QString &) { fb_shutdown(0, fb_shutrsn_signal); }

struct LostCase {
    const char *name;
    void (*GoAway)(const QString &path);
};
void PrintTo(const LostCase &c, std::ostream *os) { *os << c.name; }

class LostDatabase : public MainWinTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostDatabase, WindowClosesAndEndsWithoutAnAbort)
{
    // A child process of its own: an engine once shut down stays down for
    // the process, and an abort is what the test looks for.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TfmMain &w = Start();
            w.show();
            if (!w.Database.isAttached()) std::_Exit(3);
            // A read transaction open, as the pages keep one.
            w.dsFuel.open();
            GetParam().GoAway(data_ + "db.fdb");
            w.resize(640, 480);
            if (!w.close()) std::_Exit(4);
            window_.reset();
            // The window's state was still saved.
            if (IniFile(data_ + "desktop.ini").readInteger(QStringLiteral("mainform"), QStringLiteral("width"), 0) !=
                640)
                std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LostDatabase,
                         ::testing::Values(LostCase{"DatabaseShutDown", ShutDownDatabase},
                                           LostCase{"EngineShutDown", ShutDownEngine}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

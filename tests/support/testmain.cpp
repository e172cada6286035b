// The one GoogleTest main of the test executables. Terminals report through
// queued calls into the main thread and windows need an application object,
// so every test runs with one: QApplication where the executable links the
// widgets (TEST_MAIN_WIDGETS), QCoreApplication elsewhere. The program's
// globals are put back after every test.

#include "tests/support/globalsreset.h"

#ifdef TEST_MAIN_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QString>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform cannot raise a window; saying so for every manual
// window only buries the tests' own output.
void Messages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text == QLatin1String("This plugin does not support raise()")) return;
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

class ResetGlobals : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &) override { testsupport::ResetProgramGlobals(); }
};

}  // namespace

int main(int argc, char **argv)
{
    // Headless everywhere, the test discovery's own run included.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(Messages);
#ifdef TEST_MAIN_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // The database engine opens files by names in the process locale and
    // settles on it at its first use: UTF-8, as the program has it.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ResetGlobals);
    return RUN_ALL_TESTS();
}

#include <QCoreApplication>

#include <gtest/gtest.h>

// The reader's thread reaches the indicator through queued calls: the tests
// run an event loop of their own while they wait.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

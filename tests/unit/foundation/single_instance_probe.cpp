// Takes the single-instance lock of its own path: prints "running" and holds
// the lock until its standard input closes, or ends at once with status 0
// when another instance holds it.
#include "shell/singleinstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.acquire())
        return 0;
    std::puts("running");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}

// Takes the single-instance lock of the data folder named by its argument:
// prints "running" and holds the lock until its standard input closes, or
// ends at once with status 0 when another instance holds it.
#include "shell/singleinstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.acquire()) return 0;
    std::puts("running");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}

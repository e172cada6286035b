/*
 * Keeps one process-wide pointer to the installed main-window services; MainServices throws while
 * it is unset, and SetMainServices swaps it without taking ownership.
 */
#include "core/mainservices.h"

#include "platform/base/exception.h"

namespace {
TMainServices *installed = nullptr;
}

TMainServices &MainServices()
{
    if (!installed) throw Exception(QStringLiteral("The main window's services are not available"));
    return *installed;
}

bool HasMainServices() { return installed != nullptr; }

TMainServices *SetMainServices(TMainServices *services)
{
    TMainServices *previous = installed;
    installed = services;
    return previous;
}

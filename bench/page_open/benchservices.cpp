#include "benchservices.h"

#include "core/user.h"

void BenchServices::attach(const db::ConnectParams &params)
{
    database.attach(params);
    select = std::make_unique<db::Transaction>(database);
    update = std::make_unique<db::Transaction>(database);
    SetMainServices(this);
    CurrentUser = std::make_unique<TUser>(QStringLiteral("bench"), 0x3F);
}

BenchServices::~BenchServices()
{
    if (select) SetMainServices(nullptr);
}

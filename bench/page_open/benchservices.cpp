/*
 * Attaches the database, makes the select and update transactions over it, registers the object as
 * the main services and gives it a user; the destructor clears that registration only after an
 * attach. The two timers return milliseconds, ending each span with a grab so painting is counted.
 */
#include "benchservices.h"

#include "core/user.h"
#include "pages/UfmFilter.h"
#include "pages/UfrPageCustom.h"
#include "platform/grid/datasetmodel.h"

#include <QElapsedTimer>

void BenchServices::attach(const db::ConnectParams &params)
{
    database.attach(params);
    select = std::make_unique<db::Transaction>(database);
    update = std::make_unique<db::Transaction>(database);
    // Registered only once both transactions exist, since trSelect and trUpdate dereference them.
    SetMainServices(this);
    CurrentUser = std::make_unique<TUser>(QStringLiteral("bench"), 0x3F);
}

BenchServices::~BenchServices()
{
    // select is set only by attach, so an object never attached leaves the registration alone.
    if (select) SetMainServices(nullptr);
}

double TimeFirstScreen(TfrPageCustom &page)
{
    QElapsedTimer timer;
    timer.start();
    page.Filter()->btnApplyClick();
    page.show();
    page.grab();
    return timer.nsecsElapsed() / 1e6;
}

double TimeSortClick(TfrPageCustom &page, const QString &field, grid::SortMarker before)
{
    grid::DataSetModel *model = page.Model();
    const int column = model->columnOf(field);
    // Presetting the marker gives the click a known order to turn from.
    model->setSortMarker(column, before);
    QElapsedTimer timer;
    timer.start();
    page.gridTitleBtnClick(column);
    page.grab();
    return timer.nsecsElapsed() / 1e6;
}

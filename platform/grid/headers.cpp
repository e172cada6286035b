// Every public header compiles on its own.
#include "platform/grid/column.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/footerrow.h"
#include "platform/grid/grid.h"
#include "platform/grid/memtable.h"
#include "platform/grid/titleheader.h"

/*
 * Two process-wide hooks, each a function-local static made on first use.
 */
#include "pages/pageoutput.h"

TPageOutputHook &PagePrintHook()
{
    static TPageOutputHook hook;
    return hook;
}

TPageOutputHook &PageExportHook()
{
    static TPageOutputHook hook;
    return hook;
}

#pragma once

struct TPageOutput;

// A data page's print: loads the page's template into the shared engine,
// binds the page's rows under the page's data set name and its variables
// for that one run, and previews (or, with DesignReport, opens the
// designer). The main window links pages' printing to it.
void PrintPageReport(const TPageOutput &Output);
// A data page's workbook export: fills the page's workbook template into a
// new file that the desktop opens. The main window links pages' export to it.
void ExportPageWorkbook(const TPageOutput &Output);

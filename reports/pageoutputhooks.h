#pragma once

// Installs the data pages' print and workbook export hooks on the report
// engine and the workbook filler: print loads the page's template into the
// shared engine, binds the page's rows under the page's data set name and
// its variables for that one run, and previews (or, with DesignReport,
// opens the designer); export fills the page's workbook template into a new
// file that the desktop opens.
void InstallPageOutputHooks();

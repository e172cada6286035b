#pragma once

#include "pages/pageframe.h"

// Enters the data pages' classes into the main window's page registry
// (PageClasses()) under their registered names. The program calls it once,
// before the main window is created; it is an explicit call because a
// static initializer in a static library may never be linked in.
void RegisterDataPages();

// The page-class shorthand: PageClassOf<TfrPageCard>().
template <class T>
TPageClass PageClassOf()
{
    return [](QWidget *owner) -> TPageFrame * { return new T(owner); };
}

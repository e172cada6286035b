/*
 * Leaves the form untouched, so its texts stay those of its definition.
 */
#include "core/widgets/formtranslation.h"

void TranslateForm(QWidget *) {}

#pragma once

class QWidget;

// Every window calls it once when it is created, with the language loaded
// by Localizator(); window layouts keep the texts of their form definitions.
void TranslateForm(QWidget *form);

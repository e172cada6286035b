#pragma once

#include "dictionaries/UfmTblView.h"

// The vehicles that the terminals receive as their vehicle list.
class TfmTblViewAuto : public TfmTblView {
    Q_OBJECT
public:
    explicit TfmTblViewAuto(QWidget *owner = nullptr);
    void InitView() override;
};

#pragma once

#include "dictionaries/UfmTblView.h"

// The client organizations with their particulars; system rows (keys 0
// and below) are neither listed nor refreshed.
class TfmTblViewOrganization : public TfmTblView {
    Q_OBJECT
public:
    explicit TfmTblViewOrganization(QWidget *owner = nullptr);
    void InitView() override;
};

#pragma once

#include "foundation/messages/msgdlg.h"

// Shows messages in a modal QMessageBox with German captions and buttons.
class TMessageBoxPresenter : public TMsgPresenter
{
public:
    int Present(const TMsgRequest &request) override;
};

// Installs the message box and the hourglass pointer for the running program.
void InstallWidgetPresenters();

#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class TDM;
class TDMCommon;
class TPowerHandler;
class TPowerNotifier;

// The program's top-level objects, made in this order: the main data module (after a first
// start has prepared the database and the user files), the main window and the common data
// module; freed in reverse order. The main window also hears of suspend and resume.
class TAppObjects
{
public:
    TAppObjects();
    ~TAppObjects();
    TAppObjects(const TAppObjects &) = delete;
    TAppObjects &operator=(const TAppObjects &) = delete;

    // False when the program must end before its message loop; the reason has been shown, and
    // nothing after the failing step was made.
    bool Create();
    // Shows the main window, which then runs its start sequence.
    void ShowMainWindow();

    QMainWindow *MainWindow() const { return m_mainWindow; }
    TPowerHandler *PowerHandler() const { return m_power.get(); }

private:
    std::unique_ptr<TDM> m_dm;
    QPointer<QMainWindow> m_mainWindow;
    std::unique_ptr<TDMCommon> m_dmCommon;
    std::unique_ptr<TPowerHandler> m_power;
    std::unique_ptr<TPowerNotifier> m_powerNotifier;
};

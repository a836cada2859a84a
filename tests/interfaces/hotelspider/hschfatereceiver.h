#pragma once

#include <QList>
#include <QObject>

// Takes the statuses the transfer hands over, as the main window does; shared by the tests of
// what became of a delivery, its meta-object comes with tst_hschfate.cpp.
class THSChFateReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

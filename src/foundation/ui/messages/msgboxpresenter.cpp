/*
 * Turns a message request into a modal QMessageBox and the user's answer into an mr result code.
 * Present walks the button table, adds each button whose bit the request contains and remembers
 * its result, then waits for the box and looks up the clicked button. InstallWidgetPresenters
 * registers this presenter and the wait cursor with the message layer.
 */
#include "foundation/ui/messages/msgboxpresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct ButtonInfo
{
    int bit;
    const char *caption;
    int result;
    QMessageBox::ButtonRole role;
};

// The order counts: buttons are added in this order and the first one requested becomes the
// default. For mbNo | mbYes that is "Ja", however the caller wrote the flags.
const ButtonInfo kButtons[] = {
    {mbYes, "&Ja", mrYes, QMessageBox::YesRole},
    {mbNo, "&Nein", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Abbrechen", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abbrechen", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Wiederholen", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignorieren", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&Alle", mrAll, QMessageBox::YesRole},
    {mbNoToAll, "N&ein für alle", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Ja für &alle", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, "&Hilfe", mrNone, QMessageBox::HelpRole},
    {mbClose, "&Schließen", mrClose, QMessageBox::RejectRole},
};

void BusyCursor(bool busy)
{
    // Qt stacks override cursors, so each call with true needs its own call with false before the
    // normal pointer returns.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace

int TMessageBoxPresenter::Present(const TMsgRequest &request)
{
    // Without an active window the parent is null and the box stands alone as a top-level window.
    QMessageBox box(QApplication::activeWindow());
    QString text = request.Text;
    // The pairs go first: "a\r\nb" becomes "a\nb". Replacing single returns first would turn it
    // into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    box.setText(text);
    // The driver's words behind "Details": tabs and line breaks as it wrote them.
    if (!request.Details.isEmpty())
        box.setDetailedText(request.Details);
    switch (request.DlgType) {
    case mtWarning:
        box.setWindowTitle(QStringLiteral("Warnung"));
        box.setIcon(QMessageBox::Warning);
        break;
    case mtError:
        box.setWindowTitle(QStringLiteral("Fehler"));
        box.setIcon(QMessageBox::Critical);
        break;
    case mtInformation:
        box.setWindowTitle(QStringLiteral("Informationen"));
        box.setIcon(QMessageBox::Information);
        break;
    case mtConfirmation:
        box.setWindowTitle(QStringLiteral("Bestätigen"));
        box.setIcon(QMessageBox::Question);
        break;
    case mtCustom:
        box.setWindowTitle(QApplication::applicationName());
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // A caption in the request overrides the title chosen by type, so this has to follow the
    // switch.
    if (!request.Caption.isEmpty())
        box.setWindowTitle(request.Caption);
    QList<QPair<QAbstractButton *, int>> results;
    for (const ButtonInfo &b : kButtons) {
        if (!(request.Buttons & b.bit))
            continue;
        QPushButton *button = box.addButton(QString::fromUtf8(b.caption), b.role);
        results.append({button, b.result});
    }
    // A request without a known button bit still gets an OK button, so that the box can be
    // answered.
    if (results.isEmpty())
        results.append({box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mrOk});
    box.setDefaultButton(qobject_cast<QPushButton *>(results.first().first));
    box.exec();
    // Qt also reports a clicked button on Escape if it can determine an escape button: a lone OK
    // gives mrOk, and Yes, No and Cancel together give mrCancel through the one button with the
    // reject role.
    for (const auto &[button, result] : results)
        if (box.clickedButton() == button)
            return result;
    // Closed with Escape or the title bar: the cancelling button, if any.
    for (const auto &[button, result] : results)
        if (result == mrCancel || result == mrNo || result == mrAbort)
            return result;
    return mrNone;
}

void InstallWidgetPresenters()
{
    SetMsgPresenter(std::make_shared<TMessageBoxPresenter>());
    SetBusyCursorHandler(BusyCursor);
}

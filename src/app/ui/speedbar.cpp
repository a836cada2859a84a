#include "speedbar.h"

#include "actionicons.h"
#include "app/mainactions.h"

#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The page widget holds its buttons in a column, top-aligned.
QVBoxLayout *PageLayout(QWidget *page)
{
    return qobject_cast<QVBoxLayout *>(page->layout());
}

} // namespace

TSpeedBar::TSpeedBar(QWidget *parent) : QToolBox(parent)
{
    setObjectName(QStringLiteral("Speedbar"));
}

int TSpeedBar::AddPage(const QString &caption)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // No side margins: the bar is narrow, and a page wider than the bar would scroll.
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);
    layout->addStretch(1);
    // The free space of a page belongs to the bar.
    page->installEventFilter(this);
    return addItem(page, caption);
}

QToolButton *TSpeedBar::AddButton(int page, const QString &caption, QAction *action)
{
    QWidget *pageWidget = widget(page);
    auto *btn = new QToolButton(pageWidget);
    // One word per line ("Designer" over "Handbuch"), so that the page fits the bar's width.
    btn->setText(QString(caption).replace(u' ', u'\n'));
    btn->setToolTip(StripHotkey(action->text()));
    btn->setIcon(ActionPicture(ActionIconName(action->objectName()), caption, 32));
    btn->setIconSize(QSize(32, 32));
    btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btn->setAutoRaise(true);
    btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btn->setEnabled(action->isEnabled());
    // The button shows its own caption, so it follows the action's state but not its text.
    connect(btn, &QToolButton::clicked, action, [action] {
        if (action->isEnabled())
            action->trigger();
    });
    connect(action, &QAction::changed, btn,
            [btn, action] { btn->setEnabled(action->isEnabled()); });
    QVBoxLayout *layout = PageLayout(pageWidget);
    layout->insertWidget(layout->count() - 1, btn); // before the stretch
    return btn;
}

void TSpeedBar::RemoveButton(int page, int index)
{
    const QList<QToolButton *> buttons = Buttons(page);
    if (index < 0 || index >= buttons.size())
        return;
    delete buttons.at(index);
}

QList<QToolButton *> TSpeedBar::Buttons(int page) const
{
    QList<QToolButton *> result;
    QWidget *pageWidget = widget(page);
    if (!pageWidget)
        return result;
    QVBoxLayout *layout = PageLayout(pageWidget);
    for (int i = 0; i < layout->count(); ++i)
        if (auto *btn = qobject_cast<QToolButton *>(layout->itemAt(i)->widget()))
            result.append(btn);
    return result;
}

bool TSpeedBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit DefaultWidthRequested();
        return true;
    }
    return QToolBox::eventFilter(watched, event);
}

void TSpeedBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit DefaultWidthRequested();
    event->accept();
}

namespace {

// A disabled action's picture is pale whatever the theme draws: the style's greyed form of a
// dark, filled icon (the guest list's person) looks like an enabled one. Every grey is lifted
// into the light third and half faded, so that filled and line icons look alike.
QIcon WithPaleDisabledForm(const QIcon &icon, int size)
{
    const QPixmap normal = icon.pixmap(size, size);
    QImage pale = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pale.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(pale.scanLine(y));
        for (int x = 0; x < pale.width(); ++x) {
            const int grey = 170 + qGray(line[x]) * 85 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 45 / 100);
        }
    }
    QIcon result;
    result.addPixmap(normal, QIcon::Normal);
    result.addPixmap(QPixmap::fromImage(pale), QIcon::Disabled);
    return result;
}

} // namespace

namespace {

QIcon DrawActionPicture(const QString &iconName, const QString &text, int size)
{
    if (!iconName.isEmpty() && QIcon::hasThemeIcon(iconName))
        return WithPaleDisabledForm(QIcon::fromTheme(iconName), size);
    QString letters;
    for (const QString &word : StripHotkey(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.at(0).isLetter())
            letters.append(word.at(0).toUpper());
        if (letters.size() == 2)
            break;
    }
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour follows the text, so that the same action always shows the same tile.
    const QColor tile = QColor::fromHsv(int(qHash(letters) % 360), 120, 170);
    p.setBrush(tile);
    p.setPen(tile.darker(130));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(size * 2 / (letters.size() > 1 ? 5 : 3));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letters);
    p.end();
    return WithPaleDisabledForm(QIcon(pixmap), size);
}

// Draws the picture the first time it is asked for, not when the action is made: the main
// window makes one for each of its many actions, while a start shows only the bars' few, and
// looking a name up in the theme and drawing its pale form take most of a window's making.
class TActionIconEngine : public QIconEngine
{
public:
    TActionIconEngine(const QString &iconName, const QString &text, int size)
        : m_iconName(iconName), m_text(text), m_size(size)
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().pixmap(size, mode, state);
    }
    // As large as asked, up to the size it is drawn in; known without drawing.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(m_size, m_size));
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return state == QIcon::Off && (mode == QIcon::Normal || mode == QIcon::Disabled)
            ? QList<QSize> {QSize(m_size, m_size)}
            : QList<QSize> {};
    }
    QString key() const override { return QStringLiteral("TActionIconEngine"); }
    QIconEngine *clone() const override { return new TActionIconEngine(*this); }

private:
    const QIcon &Drawn()
    {
        if (m_drawn.isNull())
            m_drawn = DrawActionPicture(m_iconName, m_text, m_size);
        return m_drawn;
    }

    QString m_iconName, m_text;
    int m_size;
    QIcon m_drawn;
};

} // namespace

QIcon ActionPicture(const QString &iconName, const QString &text, int size)
{
    return QIcon(new TActionIconEngine(iconName, text, size));
}

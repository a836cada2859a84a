#pragma once

#include <QWidget>

class QTimer;

// The small find animation a search window shows while its search runs: a magnifying glass
// that circles over a page. The search runs on the window's thread, so Start paints it at once;
// it moves whenever events are handled meanwhile.
class TSearchAnimation : public QWidget
{
    Q_OBJECT

public:
    explicit TSearchAnimation(QWidget *parent = nullptr);

    void Start();
    void Stop();

    QSize sizeHint() const override { return {48, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

// Shows the animation for as long as it lives: a search that fails or ends early hides it too.
class TSearchAnimationRun
{
public:
    explicit TSearchAnimationRun(TSearchAnimation *animation)
        : m_animation(animation)
    {
        if (m_animation)
            m_animation->Start();
    }
    ~TSearchAnimationRun()
    {
        if (m_animation)
            m_animation->Stop();
    }
    TSearchAnimationRun(const TSearchAnimationRun &) = delete;
    TSearchAnimationRun &operator=(const TSearchAnimationRun &) = delete;

private:
    TSearchAnimation *m_animation;
};

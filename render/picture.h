#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

// Shows one picture letterboxed on black: the two Program monitors in the
// main window and the parentless hall window shown full screen on the
// chosen monitor. Closing, F, Esc or (full screen) a double click only hide
// it; the frame loop keeps handing it pictures. GUI thread.
class Picture : public QWidget {
    Q_OBJECT

public:
    explicit Picture(QWidget* parent = nullptr);
    ~Picture() override;

    // The picture to show; null until the first frame. Set it, then update().
    QImage image;
    // Called whenever the widget is hidden.
    std::function<void()> onHide;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

#pragma once
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QMenu;
class QAction;
class QWebEngineView;

namespace magic {

// The winning animation window: a 400 x 400 borderless window, on top of everything, in the
// middle of the screen, showing the movie through the shared browser. White is see-through: the
// window's shape follows the movie's non-white pixels, so only they are seen and take the mouse.
// A left drag on the movie moves the window; a left click closes it; a right click or a double
// click opens its menu. It closes by itself after its duration, 30 s at most. It never takes the
// keyboard focus: over a draw the keys stay with the draw, which closes it when a press acts; a
// preview takes the keys only so that Esc closes it.
//
// There is one such window, made at the first showing and hidden between showings, with the
// browser kept inside: a window made for each showing, with the browser moved into it and out
// again, left memory behind in the program and the browser's renderer at every stop.
class TfrmMagic : public QDialog {
    Q_OBJECT
public:
    // The one animation window (made when first asked for; it goes with the browser).
    static TfrmMagic *kept();
    ~TfrmMagic() override;

    // The window showing at present (or about to be shown), or null.
    static TfrmMagic *current();

    // Sets the window up for a showing of animation `name`, centred on the screen of `over`.
    // `takeKeys`: Esc closes it (a preview); otherwise every key goes on to the window that had it.
    void aimAt(const QString &name, QWidget *over, bool takeKeys = true);

    QString name() const { return m_name; }
    QTimer *Timer1 = nullptr;
    QWebEngineView *WebBrowser1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N82 = nullptr; // 重新播放动画
    QAction *N81 = nullptr; // 关闭动画

    // Recomputes the window shape from what the browser shows now.
    void updateShape();

    void FormActivate();
    void Timer1Timer();
    void N82Click();
    void N81Click();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TfrmMagic();
    bool insideBrowser(QObject *o) const;
    void contentChanged();

    QString m_name;
    bool m_activated = false;
    bool m_takeKeys = true;
    // Over a draw: the draw's window, which gets any key that reaches this one anyway (a window
    // system that activates every window shown); the event filter passes it on.
    QPointer<QWidget> m_over;
    QTimer m_shapeTimer;
    QImage m_lastShape;
    // The browser keeps showing its last picture until a new page paints, so the shape waits
    // until the new movie has loaded and drawn.
    bool m_contentReady = false;
    bool m_loadedSeen = false;
    bool m_pressed = false;  // left button down on the movie
    bool m_dragging = false; // ... and moved: a drag, not a click
    QPoint m_dragStart;
    QPoint m_windowStart;
};

// An animation's movie file, or empty when the Magic folder has none of that name.
QString ResolveAnimationFile(const QString &name);
// Plays the animation over `over` and returns when its window has closed. Does nothing when an
// animation window is showing already or the movie does not exist. A preview (Keys::Take) is
// modal and Esc closes it. Over a draw (Keys::LeaveToDraw) the draw's window keeps the keyboard
// and its mouse, the animation takes neither focus nor input from it, and the draw closes it
// with CloseWinningAnimation when a press acts.
enum class Keys { Take, LeaveToDraw };
void ShowWinningAnimation(QWidget *over, const QString &name, Keys keys = Keys::Take);
// Closes the animation showing now, if any: ShowWinningAnimation then returns.
void CloseWinningAnimation();
// Loads the Flash player in the background and gets the animation (when given) ready, so its
// showing starts at once. Call at start, and when a draw window opens with its animation.
void PrepareWinningAnimation(const QString &name = {});
// PrepareWinningAnimation for a draw window about to open: when the animation exists, waits
// (windows keep painting, input waits) until the player is warm, so that the draw's first stop
// does not meet a cold player. A player that cannot warm up is not waited for again.
void ReadyWinningAnimation(const QString &name);

} // namespace magic

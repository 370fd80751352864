#include "run/TfrmRun.h"

#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "run/PrizePanel.h"
#include "run/RunLayout.h"
#include "run/RunWidgets.h"
#include "run/TextFit.h"
#include "run/Voiding.h"
#include "store/FontSpec.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace
{

// Font specs give points at 96 pixels per inch on the reference screen; the window is laid out in
// pixels, so the size follows the screen's height, not its DPI setting.
int pixelsFromPoints(int points)
{
    return (points * 96 + 36) / 72;
}

QFont specFont(const QString &spec, QColor *color, double scale)
{
    store::SharedFont conv;
    const store::FontData data = conv.fontFromSpec(spec);
    QFont f = store::toQFont(data);
    f.setPixelSize(run::scaled(pixelsFromPoints(data.size > 0 ? data.size : 9), scale));
    if (color)
        *color = store::colorFromValue(data.color);
    return f;
}

} // namespace

QString run::elideWinnerLine(const QString &line, const QFontMetrics &fm, int width)
{
    if (width <= 0)
        return line;
    // The start of a line is what the hall checks (a ticket number, a name): the end gives way,
    // and a void mark stays whole after the cut.
    return run::cutLineEnd(
        line, width, 0, [&fm](const QString &t, int) { return qreal(fm.horizontalAdvance(t)); },
        voiding::marked(QString()));
}

TfrmRun::TfrmRun(ActivityModel &activity, store::Query &qry, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_act(activity), m_qry(qry)
{
    setObjectName("frmRun");
    setWindowTitle(QStringLiteral("澄朗文字抽奖软件V8.2"));
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(run::faceFont(QStringLiteral("宋体"), 12, false));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    buildWindow();
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TfrmRun::screenRemoved);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &TfrmRun::screenAdded);
    m_engine = std::make_unique<run::DrawEngine>(m_act, m_qry, *this, *m_clock, *m_rng);
}

TfrmRun::~TfrmRun() = default;

void TfrmRun::setClockAndRandom(run::EngineClock *clock, run::RandomSource *rng)
{
    if (isVisible())
        return;
    m_clock = clock ? clock : &m_steadyClock;
    m_rng = rng ? rng : &m_counterRandom;
    m_engine = std::make_unique<run::DrawEngine>(m_act, m_qry, *this, *m_clock, *m_rng);
}

// ---- showing ---------------------------------------------------------------------------------

QScreen *TfrmRun::targetScreen() const
{
    QWidget *main = parentWidget();
    QScreen *fallback = main ? main->screen() : screen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QStringList names;
    for (QScreen *s : screens)
        names << s->name();
    const platform::IniFile ini(platform::programFolder() + "win.ini");
    const int i = run::chooseRunScreen(ini.readString("clwin", "RunScreen"), names, int(screens.indexOf(fallback)));
    return (i >= 0 && i < screens.size()) ? screens[i] : fallback;
}

void TfrmRun::fillScreen(QScreen *s)
{
    if (s) {
        setScreen(s);
        // Without a window manager the full-screen state is not applied: the geometry does it.
        setGeometry(s->geometry());
    }
    setWindowState(windowState() | Qt::WindowFullScreen);
    if (m_operator)
        m_operator->screensChanged();
}

int TfrmRun::showRun()
{
    fillScreen(targetScreen());
    return Dialogs::execWindow(this, m_operator == nullptr);
}

void TfrmRun::forwardKey(int qtKey)
{
    if (m_activated)
        m_engine->FormKeyDown(qtKey);
}

void TfrmRun::screenAdded(QScreen *added)
{
    if (!isVisible() || !added || screen() == added)
        return;
    // The projector is back: the draw returns to it as it stands, also in the middle of a roll.
    if (targetScreen() == added)
        fillScreen(added);
}

void TfrmRun::screenRemoved(QScreen *gone)
{
    if (!isVisible() || !gone || screen() != gone)
        return;
    // The projector went away mid-draw: the audience's screen is lost, the operator's is not.
    // The window moves to a screen that is still there and the draw goes on as it was.
    QScreen *to = targetScreen();
    if (to == gone || !QGuiApplication::screens().contains(to))
        to = QGuiApplication::primaryScreen();
    if (to == gone)
        to = nullptr;
    for (QScreen *s : QGuiApplication::screens())
        if (!to && s != gone)
            to = s;
    if (to)
        fillScreen(to);
}

void TfrmRun::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous() || m_activated || m_activatePending)
        return;
    // The preparation shows message boxes, which belong over the window already on screen.
    m_activatePending = true;
    QMetaObject::invokeMethod(this, &TfrmRun::FormActivate, Qt::QueuedConnection);
}

void TfrmRun::FormActivate()
{
    m_activatePending = false;
    if (m_activated || !isVisible())
        return;
    m_activated = true;
    focusRunWindow();
    m_engine->FormActivate();
}

void TfrmRun::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    if (e->spontaneous())
        return;
    Timer1->stop();
    m_activated = false;
    lblNotice->hide();
}

void TfrmRun::closeEvent(QCloseEvent *e)
{
    if (m_activated) {
        // A draw under way is never cut off: the operator stops it first.
        if (!m_engine->canClose()) {
            e->ignore();
            return;
        }
        m_engine->FormClose();
    }
    QDialog::closeEvent(e);
}

void TfrmRun::keyPressEvent(QKeyEvent *e)
{
    e->accept();
    // A held key is one press: its repeats would start and stop the draw every second.
    if (!m_activated || e->isAutoRepeat())
        return;
    m_engine->FormKeyDown(e->key(), m_pressTime.madeAt(e->timestamp(), m_clock->msecsNow()));
}

void TfrmRun::keyReleaseEvent(QKeyEvent *e)
{
    // Releases teach the press clock too: the more stamps it sees, the closer its offset.
    m_pressTime.madeAt(e->timestamp(), m_clock->msecsNow());
    QDialog::keyReleaseEvent(e);
}

void TfrmRun::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    bkimg->setGeometry(rect());
    placeOverlays();
    // A window manager may size the window after it was laid out.
    if (m_laidOut)
        placeParts();
}

// ---- layout --------------------------------------------------------------------------------

void TfrmRun::layoutWindow()
{
    const ActivitySettings &s = m_act.s;
    QColor ink;
    specFont(m_act.lblTitle, &ink, 1);
    run::setInk(lbltitle, ink);
    run::setLabel(lbltitle, s.title);
    lbltitle->setVisible(!s.title.isEmpty());
    specFont(m_act.lblSubTitle, &ink, 1);
    run::setInk(lblSubtitle, ink);
    run::setLabel(lblSubtitle, s.subTitle);
    lblSubtitle->setVisible(!s.subTitle.isEmpty());

    btnStart->setVisible(!s.hideBtn);
    pnlList->setVisible(!s.hideBingoList);
    specFont(s.listFont, &ink, 1);
    run::setInk(lblBingo, ink);
    pnlPrize->setVisible(!s.hideClass);

    // A new showing starts with an empty screen.
    lblClass->clear();
    lblClass2->clear();
    lblClass->show();
    lblClass2->hide();

    m_laidOut = true;
    m_fontScale = 0; // the fonts of these settings are set by placeParts
    placeParts();
    loadBackground();
    pnlClass->update();
    pnlPrize->update();
}

void TfrmRun::applyScale(double scale)
{
    m_fontScale = scale;
    m_titleFont = specFont(m_act.lblTitle, nullptr, scale);
    m_subtitleFont = specFont(m_act.lblSubTitle, nullptr, scale);
    lbltitle->setFont(m_titleFont);
    lblSubtitle->setFont(m_subtitleFont);
    m_listFont = specFont(m_act.s.listFont, nullptr, scale);
    lblBingo->setFont(m_listFont);
    btnStart->setScale(scale);
    prizePanel->setScale(scale);
    // How to work the draw, over the class panel: read from the hall too.
    lblCaption->setFont(run::faceFont(QStringLiteral("微软雅黑"), run::scaled(22, scale), false));
    lblCaption->adjustSize();
    if (!m_classNameSpec.isEmpty()) {
        m_classNameFont = specFont(m_classNameSpec, nullptr, scale);
        fitToRoom(lblClassName, m_classNameFont, QSize(pnlClass->width(), pnlClass->height()));
    }
    if (!m_screenSpec.isEmpty()) {
        m_screenFont = specFont(m_screenSpec, nullptr, scale);
        for (run::RaisedLabel *l : {lblClass, lblClass2}) {
            l->setFont(m_screenFont);
            l->adjustSize();
        }
    }
}

void TfrmRun::placeParts()
{
    const double scale = run::screenScale(height());
    if (!qFuzzyCompare(scale, m_fontScale))
        applyScale(scale);
    // Titles wider than the window shrink; the subtitle starts a third into the title, so its
    // room ends at the same margin.
    const int w = width();
    fitToRoom(lbltitle, m_titleFont, QSize(w - 2 * kTextMargin, height()));
    const int titleWidth = lbltitle->isHidden() ? 0 : lbltitle->width();
    const int subtitleLeft = (w - titleWidth) / 2 + titleWidth / 3;
    fitToRoom(lblSubtitle, m_subtitleFont, QSize(w - kTextMargin - subtitleLeft, height()));

    run::LayoutInput in;
    in.window = size();
    in.titleShown = !lbltitle->isHidden();
    in.title = lbltitle->size();
    in.subtitleShown = !lblSubtitle->isHidden();
    in.subtitle = lblSubtitle->size();
    in.buttonShown = !btnStart->isHidden();
    in.listShown = !pnlList->isHidden();
    in.listWidth = m_act.s.listWidth;
    in.prizeShown = !pnlPrize->isHidden();
    in.scale = m_fontScale;
    const run::Layout l = run::computeLayout(in);

    lbltitle->move(l.title);
    lblSubtitle->move(l.subtitle);
    btnStart->move(l.button.topLeft());
    pnlList->setGeometry(l.list);
    pnlPrize->setGeometry(l.prize);
    pnlClass->setGeometry(l.cls);

    placeClassName();
    placePrizeValues();
    placeScreenLabel(shownScreenLabel());
    refreshWinnerList();
    placeAnchors();
    placeOverlays();
}

void TfrmRun::loadBackground()
{
    const QString name = m_act.s.bkImg;
    QStringList candidates{name, platform::programFolder() + name, platform::programFolder() + "bkimg.jpg"};
    for (const QString &path : candidates) {
        if (name.isEmpty() && path != candidates.last())
            continue;
        if (!QFileInfo(path).isFile())
            continue;
        const QImage image = run::readPicture(path);
        if (!image.isNull()) {
            bkimg->setPicture(image);
            return;
        }
    }
    // No picture: the one of an earlier showing stays.
}

void TfrmRun::fitToRoom(run::RaisedLabel *label, const QFont &font, QSize room)
{
    run::fitLabel(label, font, room);
}

QSize TfrmRun::screenRoom() const
{
    return QSize(pnlClass->width(), pnlClass->height() - headBottom() - 10);
}

int TfrmRun::headBottom() const
{
    const int nameBottom = qMax(0, lblClassName->y() + lblClassName->height());
    return lblRule->isHidden() ? nameBottom : lblRule->y() + lblRule->height();
}

void TfrmRun::placeClassName()
{
    lblClassName->move(run::classNamePos(pnlClass->width(), lblClassName->size(), m_hideClassName, m_fontScale));
    if (lblRule->isHidden())
        return;
    // Right under the name, or where the name would stand when it is hidden.
    lblRule->setFont(run::faceFont(QStringLiteral("微软雅黑"), qMax(14, qRound(26 * (m_fontScale > 0 ? m_fontScale : 1))), false));
    lblRule->setMaximumWidth(pnlClass->width());
    lblRule->adjustSize();
    const int top = qMax(0, lblClassName->y() + lblClassName->height()) + 4;
    lblRule->move(qMax(0, (pnlClass->width() - lblRule->width()) / 2), top);
    lblRule->raise();
}

void TfrmRun::showClassRule(const QString &text)
{
    lblRule->setText(text);
    lblRule->setAccessibleName(text);
    lblRule->setVisible(!text.isEmpty());
    placeClassName();
    placeScreenLabel(shownScreenLabel());
}

void TfrmRun::placePrizeValues()
{
    prizePanel->placeValues();
}

void TfrmRun::placeScreenLabel(run::RaisedLabel *label)
{
    label->move(run::screenLabelPos(pnlClass->size(), lblClassName->y(), headBottom() - lblClassName->y(), label->size(),
                                    m_fontScale));
}

run::RaisedLabel *TfrmRun::shownScreenLabel() const
{
    return lblClass->isHidden() ? lblClass2 : lblClass;
}

// ---- class display -------------------------------------------------------------------------

void TfrmRun::showClass(const QString &name, const TClassRec &rec, int drawn)
{
    tellConsole();
    QColor ink;
    const double scale = run::screenScale(height());
    m_classNameSpec = rec.classNamefont;
    m_screenSpec = rec.ClassFont;
    m_classNameFont = specFont(rec.classNamefont, &ink, scale);
    run::setInk(lblClassName, ink);
    lblClassName->setText(name);
    fitToRoom(lblClassName, m_classNameFont, QSize(pnlClass->width(), pnlClass->height()));
    m_hideClassName = m_act.s.hideClassName;
    placeClassName();

    const QFont screenFont = specFont(rec.ClassFont, &ink, scale);
    m_screenFont = screenFont;
    // lblClass becomes the shown label; it takes over what is on screen, not an older screen.
    if (lblClass->isHidden())
        lblClass->setText(lblClass2->text());
    for (run::RaisedLabel *l : {lblClass, lblClass2}) {
        l->setFont(screenFont);
        run::setInk(l, ink);
        l->adjustSize();
    }
    lblClass->show();
    lblClass2->hide();
    placeScreenLabel(lblClass);

    const QString pic = run::pictureFile(rec.Pic);
    prizePanel->showClass(name, rec.TotalNum, drawn, rec.Prize, rec.MemoPrize,
                          pic.isEmpty() ? QImage() : run::readPicture(pic));
}

void TfrmRun::showRunEnded(const QString &nameText, const QString &panelClass)
{
    tellConsole();
    lblClassName->setText(nameText);
    fitToRoom(lblClassName, m_classNameFont, QSize(pnlClass->width(), pnlClass->height()));
    m_hideClassName = false;
    placeClassName();
    prizePanel->showEnded(panelClass);
}

void TfrmRun::setDrawnCount(int drawn)
{
    tellConsole();
    prizePanel->setDrawnCount(drawn);
}

void TfrmRun::showScreenText(const QString &text)
{
    // Rows come separated by "\n\r", one line break each; the break after the last row adds
    // nothing to see.
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    if (shown.endsWith('\n'))
        shown.chop(1);
    run::RaisedLabel *next = lblClass->isHidden() ? lblClass : lblClass2;
    run::RaisedLabel *old = next == lblClass ? lblClass2 : lblClass;
    run::setLabel(next, shown);
    // A screen wider than the panel shrinks the font for the rest of the class; it never grows
    // back during the class, so the roll does not flicker between sizes.
    const QSize room = screenRoom();
    if ((next->width() > room.width() || next->height() > room.height()) && m_screenFont.pixelSize() > 0) {
        QFont from = m_screenFont;
        from.setPixelSize(next->font().pixelSize());
        fitToRoom(next, from, room);
        old->setFont(next->font());
        if (next->width() > room.width())
            cutScreenEntries(next, room.width());
    }
    placeScreenLabel(next);
    next->show();
    old->hide();
}

void TfrmRun::cutScreenEntries(run::RaisedLabel *label, int room)
{
    // Even the smallest readable size is too wide: every entrant of a row gets an equal share
    // of the room and gives way at its end, so a leading number stays whole.
    const QFont font = label->font();
    const QFontMetricsF fm(font);
    const QString sep = QStringLiteral("    ");
    QStringList rows = label->text().split('\n');
    qsizetype columns = 1;
    for (const QString &row : rows)
        columns = qMax(columns, row.split(sep).size());
    const int share =
        int((room - 2 * label->relief() - fm.horizontalAdvance(sep) * qreal(columns - 1)) / qreal(columns));
    const run::TextWidth width = [&fm](const QString &t, int) { return fm.horizontalAdvance(t); };
    for (QString &row : rows) {
        QStringList entries = row.split(sep);
        for (QString &entry : entries)
            entry = run::cutLineEnd(entry, qMax(1, share), font.pixelSize(), width);
        row = entries.join(sep);
    }
    run::setLabel(label, rows.join('\n'));
}

// ---- winners list -----------------------------------------------------------------------------

void TfrmRun::setWinnerList(const QStringList &lines)
{
    tellConsole();
    m_winners = lines;
    m_struck.clear();
    refreshWinnerList();
}

void TfrmRun::strikeWinnerLines(const QList<int> &lines)
{
    tellConsole();
    m_struck = lines;
    std::sort(m_struck.begin(), m_struck.end());
    refreshWinnerList();
}

void TfrmRun::appendToWinnerList(const QString &line)
{
    tellConsole();
    m_winners << line;
    refreshWinnerList();
}

void TfrmRun::refreshWinnerList()
{
    // Only the lines that can be seen go into the label, so a run of many thousand winners
    // costs no more per line than a short one.
    const int panelHeight = pnlList->height();
    const int room = pnlList->width();
    const int step = QFontMetrics(m_listFont).lineSpacing();
    const qsizetype fit = step > 0 ? panelHeight / step + 2 : m_winners.size();
    const qsizetype from = qMax<qsizetype>(0, m_winners.size() - fit);
    m_winnersFrom = int(from);
    // A line too wide for the panel makes the list's font smaller first; only what still does
    // not fit is cut, at its end.
    const QStringList visible = m_winners.mid(from);
    QFont font = m_listFont;
    QStringList shownLines = visible;
    if (room > 0 && m_listFont.pixelSize() > 0) {
        const run::FittedLines fitted = run::fitLines(
            visible, m_listFont.pixelSize(),
            qMin(m_listFont.pixelSize(), run::scaled(run::kMinReadablePixels, m_fontScale)), room,
            [&font](const QString &t, int px) {
                font.setPixelSize(px);
                return QFontMetricsF(font).horizontalAdvance(t);
            },
            voiding::marked(QString()));
        font.setPixelSize(fitted.pixels);
        shownLines = fitted.lines;
    }
    if (lblBingo->font() != font)
        lblBingo->setFont(font);
    const auto firstStruck = std::lower_bound(m_struck.cbegin(), m_struck.cend(), int(from));
    if (firstStruck == m_struck.cend()) {
        lblBingo->setTextFormat(Qt::PlainText);
        run::setLabel(lblBingo, shownLines.join('\n'));
    } else {
        // A voided winner among the shown lines: the names go in escaped, spaces kept as written.
        QString html = QStringLiteral("<div style=\"white-space:pre\">");
        auto struck = firstStruck;
        for (qsizetype i = from; i < m_winners.size(); ++i) {
            if (i > from)
                html += QStringLiteral("<br>");
            const bool strike = struck != m_struck.cend() && *struck == i;
            if (strike)
                ++struck;
            const QString line = shownLines[i - from].toHtmlEscaped();
            html += strike ? "<s>" + line + "</s>" : line;
        }
        html += QStringLiteral("</div>");
        lblBingo->setTextFormat(Qt::RichText);
        run::setLabel(lblBingo, html);
    }
    lblBingo->move(0, run::winnerListTop(panelHeight, lblBingo->height()));
}

int TfrmRun::winnerLineAt(QPoint posInList) const
{
    const int shown = int(m_winners.size()) - m_winnersFrom;
    if (shown <= 0 || lblBingo->height() <= 0 || posInList.x() < 0 || posInList.x() >= pnlList->width())
        return -1;
    // The label holds the shown lines one under another, each as high as the others.
    const int y = posInList.y() - lblBingo->y();
    if (y < 0 || y >= lblBingo->height())
        return -1;
    return m_winnersFrom + qMin(shown - 1, y * shown / lblBingo->height());
}

QMenu *TfrmRun::winnersMenu(QPoint posInList)
{
    const int detailId = m_engine->winnerIdAtLine(winnerLineAt(posInList));
    if (detailId < 0)
        return nullptr;
    auto *menu = new QMenu(this);
    QAction *voidAction = menu->addAction(QStringLiteral("作废重抽"));
    voidAction->setObjectName("actVoid");
    connect(voidAction, &QAction::triggered, this, [this, detailId] {
        m_engine->voidWinner(detailId);
        setFocus(Qt::OtherFocusReason); // the keys go on starting and stopping the draw
    });
    return menu;
}

// ---- buttons, focus, main window ------------------------------------------------------------

void TfrmRun::setStartCaption(const QString &caption)
{
    tellConsole();
    btnStart->setText(caption);
    btnStart->setAccessibleName(caption);
}

void TfrmRun::focusRunWindow()
{
    if (m_operator && m_operator->showing()) {
        m_operator->takeFocus();
        return;
    }
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void TfrmRun::closeWindow()
{
    close();
}

void TfrmRun::mainStateChanged()
{
    tellConsole();
    if (onMainState)
        onMainState();
}

// ---- sound and animation ---------------------------------------------------------------------

void TfrmRun::startBackgroundMusic(const QString &path)
{
    if (media.startBackgroundMusic)
        media.startBackgroundMusic(path);
}

void TfrmRun::startWinMusic(const QString &path)
{
    if (media.startWinMusic)
        media.startWinMusic(path);
}

void TfrmRun::stopMusic()
{
    if (media.stopMusic)
        media.stopMusic();
}

void TfrmRun::showWinningAnimation(const QString &movie)
{
    if (!media.showWinningAnimation)
        return;
    // The animation runs to its end inside this call, over the window. A notice of this stop (a
    // missing win music) would otherwise be gone before the operator could read it.
    m_covered = true;
    m_noticeLeftMs = tmrNotice->isActive() ? tmrNotice->remainingTime() : -1;
    tmrNotice->stop();
    tellConsole(); // what the next press does changes while the animation plays
    media.showWinningAnimation(this, movie);
    m_covered = false;
    if (m_noticeLeftMs >= 0 && lblNotice->isVisible())
        tmrNotice->start(m_noticeLeftMs);
    m_noticeLeftMs = -1;
}

void TfrmRun::closeWinningAnimation()
{
    if (media.closeWinningAnimation)
        media.closeWinningAnimation();
}

// ---- time and events -------------------------------------------------------------------------

void TfrmRun::startRollTimer(int intervalMs)
{
    Timer1->start(intervalMs);
}

void TfrmRun::stopRollTimer()
{
    Timer1->stop();
}

void TfrmRun::processEvents()
{
    // The roll lets events run once per entrant it picks. Each time asks the system for input,
    // which for a screen of a hundred cost more than the rest of the picking; input that comes
    // within a millisecond of the last look waits for the next one.
    if (m_eventsRan.isValid() && m_eventsRan.nsecsElapsed() < 1'000'000)
        return;
    QCoreApplication::processEvents();
    m_eventsRan.start();
}

void TfrmRun::wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

run::RunView::Answer TfrmRun::message(const QString &caption, Icon icon, const QString &text, Buttons buttons)
{
    Dialogs::Icon shown = Dialogs::Icon::None;
    switch (icon) {
    case Icon::Information:
        shown = Dialogs::Icon::Information;
        break;
    case Icon::Warning:
        shown = Dialogs::Icon::Warning;
        break;
    case Icon::Error:
        shown = Dialogs::Icon::Error;
        break;
    case Icon::None:
        break;
    }
    // A presentation remote's page keys answer the run window's notices, so the remote alone runs
    // the whole draw.
    // A notice never opens a box: the audience's screen shows only the draw.
    if (buttons == Buttons::Ok) {
        notifyOperator(caption, icon, text);
        return Answer::Ok;
    }
    // A question goes where the operator looks: over the console when there is one. It is asked
    // only before a step that cannot be undone (a void), so the draw's start keys never answer it.
    QWidget *over = m_operator && m_operator->showing() ? m_operator->questionParent() : this;
    return Dialogs::carefulConfirm(over, caption, text, shown) ? Answer::Yes : Answer::No;
}

#include "magic/WarmPlayer.h"

#include "platform/ProgramFolder.h"

#include "magic/AnimationFiles.h"
#include "magic/SwfWriter.h"
#include "platform/Ansi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace magic {
namespace {

WarmPlayer *g_instance = nullptr;
// A player that has not loaded its movie in this time is not there (or broken): stop asking.
constexpr qint64 kGiveUpPollingMs = 120000;
// A hidden movie that has not loaded in this time is frozen all the same: it would only spin.
constexpr qint64 kFreezeAnywayMs = 15000;
// Every showing's new player leaves a little of itself in the page it was written into (about
// 0.2 MB), which over an evening of stops adds up, and loading the page anew in the same renderer
// gives only part of it back; a new page, with a renderer of its own, gives back all. That costs
// the player's compilation again (about a second, out of sight, right after a showing), so it is
// done only now and then.
int g_showingsPerPage = 40;
QString g_ruffleFolder;

QString jsString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    out += '"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '<': out += "\\x3c"; break; // keeps "</script>" inert
        case 0x2028: out += "\\u2028"; break;
        case 0x2029: out += "\\u2029"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

// A movie of one empty frame, so that warming up loads the player without showing anything.
QString blankMovieUrl()
{
    SwfWriter w(400, 400, 24, Qt::white);
    w.showFrame();
    return "data:application/x-shockwave-flash;base64," + QString::fromLatin1(w.finish().toBase64());
}

QString ruffleScript()
{
    QFile f(WarmPlayer::ruffleFolder() + "ruffle.js");
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("The Flash player is missing: %s", qPrintable(f.fileName()));
        return {};
    }
    const QString publicPath = QUrl::fromLocalFile(WarmPlayer::ruffleFolder()).toString();
    // The page's own parameters (wmode, bgcolor, scale) still apply; these only keep Ruffle's own
    // decorations (splash, play and unmute overlays, its menu) off a winning animation.
    const QString config = QStringLiteral(
        "window.RufflePlayer = window.RufflePlayer || {};\n"
        "window.RufflePlayer.config = Object.assign({}, window.RufflePlayer.config, {\n"
        "  publicPath: %1, autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false,\n"
        "  contextMenu: 'off', warnOnUnsupportedContent: false, showSwfDownload: false,\n"
        "  openUrlMode: 'deny', allowNetworking: 'none', logLevel: 'error'\n"
        "});\n").arg(jsString(publicPath));
    // The player asks for gamepads, which starts the browser's gamepad polling thread for good: a
    // few per cent of a core all evening on the operator's laptop. An animation has no use for
    // them.
    const QString noGamepads = QStringLiteral(
        "try { Object.defineProperty(Navigator.prototype, 'getGamepads',\n"
        "  { value: function () { return []; }, configurable: true }); } catch (e) {}\n");
    return noGamepads + config + QString::fromUtf8(f.readAll());
}

// The page of the kept browser: its console keeps quiet about the routine.
class PlayerPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        if (!isRoutineConsoleNoise(message))
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
};

} // namespace

bool isRoutineConsoleNoise(const QString &message)
{
    static const char *const kRoutine[] = {
        "webgl",                                             // no GPU: the player draws on a canvas
        "blocklisted",                                       // the same, in the browser's words
        "closure invoked recursively or after being dropped", // callbacks of a replaced page
        "audiocontext",                                      // an audio context closed with its page
        "context is closed",
        "context has been closed",
    };
    const QString m = message.toLower();
    for (const char *r : kRoutine) {
        if (m.contains(QLatin1String(r)))
            return true;
    }
    return false;
}

WarmPlayer &WarmPlayer::instance()
{
    if (!g_instance) {
        g_instance = new WarmPlayer;
        // The browser must go while the application still stands: the engine and the widgets it
        // renders through are gone by the time static or post-routine clean-ups run.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &WarmPlayer::shutDown);
    }
    return *g_instance;
}

void WarmPlayer::shutDown()
{
    delete g_instance;
    g_instance = nullptr;
}

void WarmPlayer::setShowingsPerPage(int showings)
{
    g_showingsPerPage = std::max(1, showings);
    if (g_instance)
        g_instance->m_showingsOnPage = 0;
}

void WarmPlayer::setRuffleFolder(const QString &folder)
{
    g_ruffleFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + '/';
}

QString WarmPlayer::ruffleFolder()
{
    if (g_ruffleFolder.isEmpty())
        return platform::programFolder() + "ruffle/";
    return g_ruffleFolder;
}

WarmPlayer::WarmPlayer() = default;

WarmPlayer::~WarmPlayer()
{
    // The view's home, the animation window, goes with it.
    QWidget *home = m_view && m_view->window() != m_view.data() ? m_view->window() : nullptr;
    delete m_view.data();
    delete home;
    delete m_profile;
}

QWebEngineView *WarmPlayer::view()
{
    ensureView();
    return m_view;
}

void WarmPlayer::ensureView()
{
    if (m_view)
        return;
    // Off the record: nothing of the animations is kept in the user's home.
    if (!m_profile)
        m_profile = new QWebEngineProfile;
    m_view = new QWebEngineView;
    m_view->setObjectName("WebBrowser1");
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->resize(400, 400);
    makePage();
}

void WarmPlayer::makePage()
{
    m_warming.start();
    m_loading = false;
    m_realmReady = false;
    m_playerReady = false;
    m_showingsOnPage = 0;
    QWebEnginePage *old = m_page; // (asking the view would make it a page of its own)
    auto *page = new PlayerPage(m_profile, m_view);
    m_page = page;
    m_view->setPage(page);
    // Its renderer goes with it, and with that everything its players left behind.
    if (old)
        old->deleteLater();
    QWebEngineSettings *s = page->settings();
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The player draws on a canvas whenever WebGL is missing; asking for it first only filled
    // standard error with "WebGL blocklisted" at every animation where there is no GPU.
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);

    QWebEngineScript ruffle;
    ruffle.setName("ruffle");
    const QString script = ruffleScript();
    m_playerMissing = script.isEmpty();
    ruffle.setSourceCode(script);
    ruffle.setInjectionPoint(QWebEngineScript::DocumentCreation);
    ruffle.setWorldId(QWebEngineScript::MainWorld);
    ruffle.setRunsOnSubFrames(false);
    page->scripts().insert(ruffle);

    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        if (page != m_page)
            return; // a page replaced while it loaded
        m_loading = false;
        if (!ok)
            return;
        const bool first = !m_realmReady;
        m_realmReady = true;
        if (m_hasPending) {
            m_hasPending = false;
            prepare(m_pendingMovie);
        }
        if (first)
            pollPlayerReady();
    });
}

void WarmPlayer::pollPlayerReady()
{
    if (!m_view || m_playerReady)
        return;
    // The page has loaded, but the player compiles its WebAssembly after that: it is warm only
    // once its movie has loaded.
    m_view->page()->runJavaScript(
        "(function(){var e=document.getElementById('ID1');return e&&e.readyState===2?1:0;})()",
        [self = QPointer<WarmPlayer>(this)](const QVariant &ready) {
            if (!self || self->m_playerReady)
                return;
            if (ready.toInt() == 1) {
                self->m_playerReady = true;
                emit self->warmed();
                if (self->m_view && !self->m_view->isVisible())
                    self->freezeWhenReady();
            } else if (self->m_warming.elapsed() < kGiveUpPollingMs) {
                QTimer::singleShot(20, self, &WarmPlayer::pollPlayerReady);
            }
        });
}

bool WarmPlayer::waitUntilWarm(int limitMs)
{
    if (m_playerReady)
        return true;
    if (!m_view || (!m_loading && !m_realmReady))
        prepare({});
    if (m_playerMissing)
        return false;
    const qint64 left = limitMs - m_warming.elapsed();
    if (left <= 0)
        return false;
    QEventLoop loop;
    connect(this, &WarmPlayer::warmed, &loop, &QEventLoop::quit);
    QTimer::singleShot(left, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_playerReady;
}

WarmPlayer::Stamp WarmPlayer::stampOf(const QString &path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return {};
    return {fi.size(), fi.lastModified()};
}

bool WarmPlayer::frozen() const
{
    return m_view && m_view->page()->lifecycleState() == QWebEnginePage::LifecycleState::Frozen;
}

void WarmPlayer::wake()
{
    ++m_freezeRound;
    if (m_view && m_view->page()->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        m_view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

void WarmPlayer::freezeWhenReady()
{
    if (!m_view || m_view->isVisible() || m_loading)
        return;
    m_freezeWait.start();
    pollFreeze(++m_freezeRound);
}

void WarmPlayer::pollFreeze(int round)
{
    if (!m_view || m_freezeRound != round || m_view->isVisible())
        return;
    m_view->page()->runJavaScript(
        "(function(){var e=document.getElementById('ID1');return e&&e.readyState===2?1:0;})()",
        [self = QPointer<WarmPlayer>(this), round](const QVariant &ready) {
            // A page that goes away answers its pending scripts with nothing, mid-destruction.
            if (!ready.isValid() || !self || !self->m_view || self->m_freezeRound != round ||
                self->m_view->isVisible())
                return;
            if (ready.toInt() == 1 || self->m_freezeWait.elapsed() > kFreezeAnywayMs)
                self->m_view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
            else
                QTimer::singleShot(20, self, [self, round] { self->pollFreeze(round); });
        });
}

void WarmPlayer::writeDocument(const QString &html)
{
    wake();
    m_view->page()->runJavaScript("document.open();document.write(" + jsString(html) + ");document.close();");
}

void WarmPlayer::prepare(const QString &moviePath)
{
    ensureView();
    const QString movie = moviePath.isEmpty() ? blankMovieUrl() : moviePath;
    const QString html = platform::fromAnsi(pageBytes(movie));
    if (m_loading) {
        m_pendingMovie = moviePath;
        m_hasPending = true;
        return;
    }
    wake();
    if (m_realmReady) {
        writeDocument(html);
    } else {
        m_loading = true;
        m_view->page()->setHtml(html, QUrl::fromLocalFile(pageFile()));
    }
    m_docHtml = html;
    m_docMovie = moviePath;
    m_docStamp = stampOf(moviePath);
    m_docFresh = !m_view->isVisible();
    if (m_docFresh && m_playerReady)
        freezeWhenReady();
}

bool WarmPlayer::preparedFor(const QString &moviePath, const QByteArray &pageBytes) const
{
    return m_view && m_realmReady && !m_loading && m_docFresh && m_docMovie == moviePath
        && m_docHtml == platform::fromAnsi(pageBytes) && m_docStamp == stampOf(moviePath);
}

void WarmPlayer::present(const QString &moviePath, const QByteArray &pageBytes, const QUrl &pageUrl)
{
    ensureView();
    wake();
    m_hasPending = false;
    if (!preparedFor(moviePath, pageBytes)) {
        const QString html = platform::fromAnsi(pageBytes);
        if (m_realmReady && !m_loading) {
            writeDocument(html);
        } else {
            m_loading = true;
            m_view->load(pageUrl);
        }
        m_docHtml = html;
        m_docMovie = moviePath;
        m_docStamp = stampOf(moviePath);
    }
    m_docFresh = false;
}

void WarmPlayer::replay()
{
    if (!m_view)
        return;
    wake();
    if (m_realmReady && !m_loading)
        writeDocument(m_docHtml);
    else
        m_view->reload();
}

void WarmPlayer::release()
{
    if (!m_view)
        return;
    if (++m_showingsOnPage >= g_showingsPerPage && m_realmReady && !m_loading) {
        makePage();
        prepare(m_docMovie);
        return;
    }
    if (m_realmReady && !m_loading && !m_docHtml.isEmpty()) {
        writeDocument(m_docHtml); // stops the movie now and has it ready from its start
        m_docStamp = stampOf(m_docMovie);
        m_docFresh = true;
        freezeWhenReady();
    }
}

} // namespace magic

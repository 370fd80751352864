#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace magic {

// True for the Flash player's and the browser's routine console chatter (no WebGL under a
// software renderer, the player's callbacks after a page was replaced, an audio context closed
// with its page), which would otherwise drown real errors on standard error over an evening.
bool isRoutineConsoleNoise(const QString &message);

// The one browser that hosts the Flash player (Ruffle) for every animation window.
//
// A cold Ruffle needs seconds before its first frame (the WebAssembly is compiled anew for each
// page that loads it), which would eat most of a two-second animation. So the browser lives for
// the whole program: once a page with the player has loaded, later pages are written into that
// same document (document.open/write), whose compiled player stays. After each showing the last
// page is written again while the browser is hidden, so the next showing of the same animation
// only has to become visible: the hidden page has done its loading and waits on its first frame.
class WarmPlayer : public QObject {
    Q_OBJECT
public:
    static WarmPlayer &instance();
    // Folder of the installed Ruffle (ruffle.js and its .wasm). Default: ruffle/ beside the
    // executable.
    static void setRuffleFolder(const QString &folder);
    static QString ruffleFolder();

    // Ends the browser. Runs when the application's event loop quits; code that ends the
    // application without one (tests) calls it before the application object goes.
    static void shutDown();

    // Showings after which the view gets a new page (default 40; tests lower it), counted from now.
    static void setShowingsPerPage(int showings);

    QWebEngineView *view();

    // Gets a page for the movie ready in the hidden browser; an empty path only gets the player
    // loaded (a blank movie).
    void prepare(const QString &moviePath);
    // Shows the page written to `pageUrl` (its bytes are `pageBytes`) for the movie.
    void present(const QString &moviePath, const QByteArray &pageBytes, const QUrl &pageUrl);
    // Starts the shown page's movie again.
    void replay();
    // The view's window was hidden: write the last page again, for the next showing. After many
    // showings the view gets a new page instead (see setShowingsPerPage).
    void release();

    // True once the player has loaded its first movie: it is compiled, and later pages written
    // into its document start at once.
    bool warm() const { return m_playerReady; }
    // Starts warming when it has not begun and waits, letting windows paint but taking no input,
    // until the player is warm. No player installed, or warming that has gone on for `limitMs`
    // without success (a broken one), is not waited for. Returns warm().
    bool waitUntilWarm(int limitMs);
    // True when the hidden page already holds this movie, untouched since it was written.
    bool preparedFor(const QString &moviePath, const QByteArray &pageBytes) const;
    // True while the hidden page is frozen: between animations the player costs no CPU (a
    // looping movie would otherwise play on, unseen, all evening). It wakes, its movie still
    // loaded, as soon as it is written to or shown.
    bool frozen() const;

signals:
    void warmed();

private:
    WarmPlayer();
    ~WarmPlayer() override;
    void ensureView();
    // A fresh page for the view, the player not yet loaded into it.
    void makePage();
    void writeDocument(const QString &html);
    void pollPlayerReady();
    void wake();
    // Freezes the hidden page once its movie has loaded (or after a while, for a broken one).
    void freezeWhenReady();
    void pollFreeze(int round);
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);

    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEnginePage> m_page;
    bool m_loading = false;
    bool m_realmReady = false;
    bool m_playerReady = false;
    bool m_playerMissing = false; // no Flash player installed: it never warms up
    QElapsedTimer m_warming; // since the first page with the player began to load
    QString m_docHtml;      // the page the document holds (or is loading)
    QString m_docMovie;
    Stamp m_docStamp;
    bool m_docFresh = false; // written while hidden and not shown since
    QString m_pendingMovie; // prepared while the first page was still loading
    bool m_hasPending = false;
    int m_freezeRound = 0; // a wake cancels the freeze polls of the round before
    int m_showingsOnPage = 0; // since the page was last loaded anew
    QElapsedTimer m_freezeWait;
};

} // namespace magic

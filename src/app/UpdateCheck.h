#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {
class IniFile;
}

namespace app {

inline constexpr const char *kVersion = "8.2";
inline constexpr const char *kSection = "clwin";
inline constexpr const char *kVersionPath = "/clwin/LiveVer.txt";

// The server version from a response body: its only line, letter for letter; empty when the
// body has no line or more than one (CR LF, CR or LF end a line; a final break adds no line),
// and when that line is no plausible version (up to 32 digits, letters, dots and blanks, with a
// digit among them) or the body is longer than a few kilobytes.
QString versionFromBody(const QByteArray &body);

// GET http://<server>/clwin/LiveVer.txt; empty on any failure. The whole request, connection
// included, ends within `timeoutMs`; at most a few kilobytes of the reply are read; a redirect is
// followed only on the same server. `server` is "host" or "host:port". Needs a
// QCoreApplication; runs a local event loop while it waits.
QString fetchServerVersion(const QString &server, int timeoutMs = 5000);

// Arguments of the updater after its own path: server version, local version, then the
// program's own arguments in order.
QStringList updaterArguments(const QString &serverVersion, const QStringList &programArgs);
// The command line as text: the updater's full path (not quoted), then each argument after one blank.
QString updaterCommandLine(const QString &updaterPath, const QString &serverVersion, const QStringList &programArgs);

// The update prompt's text for a web site address.
QString updatePromptText(const QString &webSite);

enum class Decision { StartNormally, End };

struct UpdateEnv {
    QString updaterPath;        // full path of the updater program
    QStringList programArgs;    // the program's own arguments, without the program name
    std::function<void()> showUpdatePrompt;
    // Starts the updater without waiting (no shell); false when it could not be started.
    std::function<bool(const QString &program, const QStringList &args)> startDetached;
    // True when the updater's lock already existed (the updater is up).
    std::function<bool()> updaterLockExisted;
    std::function<QString(const QString &server)> fetch; // defaults to fetchServerVersion
};

// Asks the update server (unless ignoreupdate says to skip) and hands over to the updater when
// the server names another version.
Decision updateDecision(platform::IniFile &ini, const UpdateEnv &env);

} // namespace app

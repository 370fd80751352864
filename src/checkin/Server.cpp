/*
 * Connects libmicrohttpd's callbacks to Handler. onRequest runs several times per request: once to
 * set up a Pending with method, path, peer, query arguments and cookie; then for each body chunk,
 * which the post processor turns into fields in the same argument map; and finally with no upload
 * data, when it answers through send. onCompleted deletes the Pending. Server::start binds the
 * daemon to the chosen address and port with the Options' limits and passes the Handler as the
 * callback's context.
 */
#include "checkin/Server.h"

#include "checkin/Handler.h"

#include <QDateTime>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace checkin
{

namespace
{

// What one request gathers before it is answered.
struct Pending {
    Request request;
    MHD_PostProcessor *post = nullptr;
    qsizetype bodyBytes = 0;
    bool tooLarge = false;
    bool badBody = false;
    ~Pending()
    {
        if (post)
            MHD_destroy_post_processor(post);
    }
};

MHD_Result addArgument(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *args = static_cast<QHash<QByteArray, QByteArray> *>(cls);
    // Keeps at most 32 arguments, with keys cut to 64 bytes and values to 1024. Later arguments
    // are dropped without error, a repeated key keeps the last value, and a missing value becomes
    // empty.
    if (key && args->size() < 32)
        args->insert(QByteArray(key).left(64), QByteArray(value ? value : "").left(1024));
    return MHD_YES;
}

MHD_Result addPostValue(void *cls, MHD_ValueKind, const char *key, const char *, const char *, const char *,
                        const char *data, uint64_t, size_t size)
{
    auto *p = static_cast<Pending *>(cls);
    if (!key)
        return MHD_YES;
    // Query arguments and body fields share one map, so together they count toward 32. A new body
    // field beyond that marks the body bad and stops the processor.
    if (!p->request.args.contains(key) && p->request.args.size() >= 32) {
        p->badBody = true;
        return MHD_NO;
    }
    p->request.args[QByteArray(key).left(64)].append(data, qsizetype(size)); // a value may come in pieces
    return MHD_YES;
}

QByteArray peerOf(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // Clients with no known address all share the "?" key, and so share one rate window.
    if (!info || !info->client_addr)
        return "?";
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr *sa = info->client_addr;
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
    // For any other address family the text stays empty.
    return text;
}

MHD_Result send(MHD_Connection *c, const Response &r)
{
    // MUST_COPY makes the library keep its own copy, since r.body goes away when the caller
    // returns.
    MHD_Response *resp = MHD_create_response_from_buffer(size_t(r.body.size()), const_cast<char *>(r.body.constData()),
                                                         MHD_RESPMEM_MUST_COPY);
    if (!resp)
        return MHD_NO;
    MHD_add_response_header(resp, "Content-Type", "text/html; charset=utf-8");
    MHD_add_response_header(resp, "Cache-Control", "no-store");
    MHD_add_response_header(resp, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(resp, "X-Frame-Options", "DENY");
    // The address carries the code's token: it goes nowhere else.
    MHD_add_response_header(resp, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(
        resp, "Content-Security-Policy",
        "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    if (!r.setCookie.isEmpty()) {
        // Max-Age 172800 seconds is two days. HttpOnly hides the cookie from scripts, and
        // SameSite=Lax keeps it off cross-site POSTs.
        const QByteArray cookie =
            QByteArray(kCookieName) + '=' + r.setCookie + "; Path=/; Max-Age=172800; HttpOnly; SameSite=Lax";
        MHD_add_response_header(resp, "Set-Cookie", cookie.constData());
    }
    // Queuing takes the library's own reference, so the local response is released straight away.
    const MHD_Result ok = MHD_queue_response(c, unsigned(r.status), resp);
    MHD_destroy_response(resp);
    return ok;
}

Response plain(int status, const char *text)
{
    // The text goes in without escaping; both callers pass fixed strings.
    return {status, QByteArray("<!DOCTYPE html><meta charset=\"utf-8\"><p>") + text + "</p>\n", {}};
}

MHD_Result onRequest(void *cls, MHD_Connection *c, const char *url, const char *method, const char *,
                     const char *upload, size_t *uploadSize, void **state)
{
    auto *handler = static_cast<Handler *>(cls);
    auto *p = static_cast<Pending *>(*state);
    // On the first call only headers are known. Returning MHD_YES without queuing a response asks
    // the library for the body.
    if (!p) {
        p = new Pending;
        *state = p;
        p->request.method = QByteArray(method).left(16);
        p->request.path = QByteArray(url).left(256);
        p->request.peer = peerOf(c);
        MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, addArgument, &p->request.args);
        if (const char *cookie = MHD_lookup_connection_value(c, MHD_COOKIE_KIND, kCookieName))
            p->request.cookie = QByteArray(cookie).left(64);
        if (p->request.method == "POST") {
            p->post = MHD_create_post_processor(c, 1024, addPostValue, p);
            if (!p->post)
                p->badBody = true; // not a form
        }
        return MHD_YES;
    }
    // Each chunk must be marked consumed by zeroing *uploadSize. After the limit, bytes are still
    // counted but no longer parsed, so the body is read to its end before the 413.
    if (*uploadSize > 0) {
        p->bodyBytes += qsizetype(*uploadSize);
        if (p->bodyBytes > Server::kMaxBodyBytes)
            p->tooLarge = true;
        else if (p->post && !p->badBody && MHD_post_process(p->post, upload, *uploadSize) != MHD_YES)
            p->badBody = true;
        *uploadSize = 0;
        return MHD_YES;
    }
    // This is the last call, with no upload data left, so the request is answered now.
    if (p->tooLarge)
        return send(c, plain(413, "请求过大。"));
    if (p->badBody && p->request.method == "POST")
        return send(c, plain(400, "无法处理这个请求。"));
    // The time is read once per request, just before handling.
    p->request.now = QDateTime::currentSecsSinceEpoch();
    return send(c, handler->handle(p->request));
}

void onCompleted(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode)
{
    // Deleting the Pending also destroys its post processor. A null state left by an earlier call
    // is deleted as a no-op.
    delete static_cast<Pending *>(*state);
    *state = nullptr;
}

} // namespace

Server::Server(std::shared_ptr<Handler> handler) : m_handler(std::move(handler)) {}

Server::~Server()
{
    stop();
}

// Stops any running daemon first, so calling start again restarts on the new options.
bool Server::start(const Options &o, QString *error)
{
    stop();
    sockaddr_in6 a6{};
    sockaddr_in a4{};
    const sockaddr *addr = nullptr;
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD;
    if (o.bind.protocol() == QAbstractSocket::IPv6Protocol) {
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(o.port);
        const Q_IPV6ADDR v6 = o.bind.toIPv6Address();
        std::memcpy(&a6.sin6_addr, &v6, sizeof v6);
        addr = reinterpret_cast<const sockaddr *>(&a6);
        flags |= MHD_USE_IPv6;
    } else {
        a4.sin_family = AF_INET;
        a4.sin_port = htons(o.port);
        a4.sin_addr.s_addr = htonl(o.bind.toIPv4Address());
        addr = reinterpret_cast<const sockaddr *>(&a4);
    }
    // errno is cleared so that a failure that sets no errno reads as 0 and gets the port-in-use
    // message.
    errno = 0;
    m_daemon =
        MHD_start_daemon(flags, o.port, nullptr, nullptr, &onRequest, m_handler.get(), MHD_OPTION_SOCK_ADDR, addr,
                         MHD_OPTION_CONNECTION_LIMIT, o.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.perAddress,
                         MHD_OPTION_CONNECTION_TIMEOUT, o.timeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                         o.memoryPerConnection, MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_END);
    if (!m_daemon) {
        if (error)
            *error = errno == EADDRINUSE || errno == 0
                         ? QStringLiteral("端口 %1 已被占用或无法使用，请换一个端口").arg(o.port)
                         : QStringLiteral("无法在端口 %1 提供签到页面：%2")
                               .arg(o.port)
                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    // With port 0 the system chooses the port; asking the daemon reports the one actually bound.
    m_port = info ? info->port : o.port;
    return true;
}

void Server::stop()
{
    if (m_daemon) {
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
    m_port = 0;
}

} // namespace checkin

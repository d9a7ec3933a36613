#include "editor/app/single_instance.h"

#include "editor/app/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

namespace qv {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr char kOpen[] = "open ";
constexpr int kConnectMs = 1000;
// A request is one line: "raise", or "open " and a percent-encoded absolute path.
constexpr qint64 kMaxRequest = 16 * 1024;
}  // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? DefaultName() : name) {}

CSingleInstance::~CSingleInstance() {
    if (m_server) m_server->close();
}

QString CSingleInstance::DisplayTag() {
    QString tag = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString x = qEnvironmentVariable("DISPLAY");
    if (!x.isEmpty()) {
        // "host:7.1" and "host:7" are one display; the screen number does not count.
        const int colon = int(x.lastIndexOf(QLatin1Char(':')));
        const int dot = int(x.indexOf(QLatin1Char('.'), colon + 1));
        if (colon >= 0 && dot > colon) x.truncate(dot);
        tag = x;
    }
    if (tag.isEmpty()) tag = QStringLiteral("session-") + qEnvironmentVariable("XDG_SESSION_ID");
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return tag.left(48);
}

namespace {

// A folder that only this user can reach: his own, a real folder and not a link, closed to
// everyone else. made: it may be made (mode 0700) when it is missing.
bool IsPrivateFolder(const QByteArray& path, bool made) {
    if (path.isEmpty()) return false;
    if (made && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

QString CSingleInstance::DefaultName() {
    // A folder of the user's alone keeps the name out of other users' reach: a name anyone may
    // take first would let another user make every start a second editor.
    const QString name = QStringLiteral("/qv30-editor-") + DisplayTag();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime, false)) return QFile::decodeName(runtime) + name;
    const QByteArray inTemp = QFile::encodeName(QDir::tempPath()) + "/qv30-" + QByteArray::number(::getuid());
    if (IsPrivateFolder(inTemp, true)) return QFile::decodeName(inTemp) + name;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        QDir().mkpath(cache);
        const QByteArray inCache = QFile::encodeName(cache) + "/qv30-" + QByteArray::number(::getuid());
        if (IsPrivateFolder(inCache, true)) return QFile::decodeName(inCache) + name;
    }
    // Nowhere safe: this editor runs on its own, as when it could not listen.
    return {};
}

bool CSingleInstance::PeerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool CSingleInstance::AnotherIsRunning(const QString& file) {
    if (m_name.isEmpty()) return false;
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        // Only our own user's editor is asked; a socket someone else put there is not obeyed.
        if (probe.waitForConnected(kConnectMs) && PeerIsThisUser(probe)) {
            // The name's own bytes, which need not be UTF-8.
            const QByteArray request =
                file.isEmpty()
                    ? QByteArray(kRaise)
                    : kOpen + QByteArray::fromStdString(AbsoluteFileName(FileNameToBytes(file))).toPercentEncoding() + '\n';
            probe.write(request);
            probe.waitForBytesWritten(kConnectMs);
            probe.disconnectFromServer();
            return true;
        }
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);  // nobody else may knock
    if (!m_server->listen(m_name)) {
        // A socket left by a crashed run: nobody answered it, so it can go. One that another
        // user owns cannot; this editor then runs beside any other, as without the rule.
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
    return false;
}

void CSingleInstance::OnConnection() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!PeerIsThisUser(*s)) {
            s->disconnectFromServer();
            continue;
        }
        connect(s, &QLocalSocket::readyRead, this, [this, s] { OnRequest(s); });
        // The request may have arrived with the connection.
        if (s->bytesAvailable() > 0) OnRequest(s);
    }
}

void CSingleInstance::OnRequest(QLocalSocket* s) {
    if (!s->canReadLine()) {
        // A bounded line; a longer one is not a request of ours.
        if (s->bytesAvailable() > kMaxRequest) s->disconnectFromServer();
        return;
    }
    const QByteArray line = s->readLine(kMaxRequest + 1);
    s->disconnectFromServer();
    if (line == kRaise) {
        emit activationRequested();
    } else if (line.startsWith(kOpen) && line.endsWith('\n')) {
        const QByteArray file = QByteArray::fromPercentEncoding(line.mid(int(sizeof kOpen) - 1).chopped(1));
        emit activationRequested();
        if (file.startsWith('/')) emit openRequested(FileNameToQString(file.toStdString()));
    }
}

}  // namespace qv

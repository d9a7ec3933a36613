#include "single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr int kConnectMs = 1000;
}  // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? DefaultName() : name) {}

CSingleInstance::~CSingleInstance() {
    if (m_server) m_server->close();
}

QString CSingleInstance::DefaultName() {
    // The user's runtime folder (his alone, mode 0700) keeps the name out of other users' reach.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/qv30-editor");
    return QStringLiteral("qv30-editor-%1").arg(::getuid());
}

bool CSingleInstance::PeerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool CSingleInstance::AnotherIsRunning() {
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        // Only our own user's editor is asked; a socket someone else put there is not obeyed.
        if (probe.waitForConnected(kConnectMs) && PeerIsThisUser(probe)) {
            probe.write(kRaise);
            probe.waitForBytesWritten(kConnectMs);
            probe.disconnectFromServer();
            return true;
        }
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);  // nobody else may knock
    if (!m_server->listen(m_name)) {
        // A socket left by a crashed run: nobody answered it, so it can go.
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
    return false;
}

void CSingleInstance::OnConnection() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // Read a bounded line; anything but the one request is ignored.
            const QByteArray line = s->readLine(16);
            if (line == kRaise) emit activationRequested();
            s->disconnectFromServer();
        });
    }
}

}  // namespace qv

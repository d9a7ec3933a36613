#include "single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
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

QString CSingleInstance::DefaultName() { return QStringLiteral("qv30-editor-%1").arg(::getuid()); }

bool CSingleInstance::AnotherIsRunning() {
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(kConnectMs)) {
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

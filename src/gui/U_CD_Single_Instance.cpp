#include "U_CD_Single_Instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace zavrin {

namespace {
constexpr int Connect_Timeout_Ms = 1000;
// One request per line: "show", or "add" and a tab and a path in UTF-8.
const QByteArray Show_Request = "show";
const QByteArray Add_Request = "add\t";

// The lock lives in the user's runtime folder, not in the program folder, so that a second start
// writes nothing beside the program and a read-only program folder still works.
QString Lock_File_Name(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + "/" + name + ".lock";
}
} // namespace

QString Instance_Server_Name(const QString& program_folder) {
    const QByteArray folder = QDir(program_folder).canonicalPath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("zavrin-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

TSingle_Instance::TSingle_Instance(const QString& program_folder, QObject* parent)
    : QObject(parent), Name(Instance_Server_Name(program_folder)) {}

TSingle_Instance::~TSingle_Instance() {
    if (Server) Server->close();
}

bool TSingle_Instance::Notify_Running_Instance(const QString& source) {
    QLocalSocket socket;
    socket.connectToServer(Name);
    if (!socket.waitForConnected(Connect_Timeout_Ms)) return false;
    // A path holding a line break cannot travel in a line; it only shows the window.
    const bool add = !source.isEmpty() && !source.contains('\n');
    socket.write((add ? Add_Request + source.toUtf8() : Show_Request) + "\n");
    const bool sent = socket.waitForBytesWritten(Connect_Timeout_Ms);
    socket.disconnectFromServer();
    return sent;
}

bool TSingle_Instance::Become_Primary() {
    Lock = std::make_unique<QLockFile>(Lock_File_Name(Name));
    // Never stale by age: only an owner process that is gone (a crash) frees the lock.
    Lock->setStaleLockTime(0);
    if (!Lock->tryLock(0)) {
        // Another start holds the lock; it may still be setting up its server.
        for (int i = 0; i < 20; ++i) {
            if (Notify_Running_Instance()) return false;
            QThread::msleep(100);
        }
        if (!Lock->tryLock(0)) return false;
    }
    QLocalServer::removeServer(Name); // a server file left by a crashed instance
    Server = new QLocalServer(this);
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!Server->listen(Name)) return false;
    connect(Server, &QLocalServer::newConnection, this, &TSingle_Instance::On_New_Connection);
    return true;
}

void TSingle_Instance::On_New_Connection() {
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().chopped(1);
                if (line == Show_Request)
                    emit Show_Requested();
                else if (line.startsWith(Add_Request))
                    emit Add_Requested(QString::fromUtf8(line.mid(Add_Request.size())));
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0) read();
    }
}

} // namespace zavrin

#pragma once
// One running program per user and program folder. The first start listens on a local socket; a
// later start connects, asks it to show its window and ends without reading or writing anything.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace zavrin {

// The socket name for a program folder; the same folder gives the same name for the same user.
QString Instance_Server_Name(const QString& program_folder);

class TSingle_Instance : public QObject {
    Q_OBJECT
public:
    explicit TSingle_Instance(const QString& program_folder, QObject* parent = nullptr);
    ~TSingle_Instance() override;

    // Asks a running instance to show its window, and with a source (an absolute path) to open the
    // add-disk dialog on it; true when one answered (then end the program).
    bool Notify_Running_Instance(const QString& source = {});
    // Starts listening; false when another instance holds the folder and could not be told.
    bool Become_Primary();

signals:
    void Show_Requested();
    void Add_Requested(const QString& source);

private:
    void On_New_Connection();

    QString Name;
    std::unique_ptr<QLockFile> Lock;
    QLocalServer* Server = nullptr;
};

} // namespace zavrin

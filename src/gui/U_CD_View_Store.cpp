#include "U_CD_View_Store.h"

#include <QSettings>
#include <stdexcept>

namespace zavrin {

namespace {

// Stand-in over QSettings until the shared settings module is wired in; it syncs after each write so
// that every write reaches the file at once, as the settings file requires.
class TQt_Ini_Store : public TView_Store {
public:
    explicit TQt_Ini_Store(const QString& file_name)
        : File_Name(file_name), Settings(file_name, QSettings::IniFormat) {}

    int Read_Int(const QString& section, const QString& key, int default_value) override {
        Settings.sync();
        const QVariant v = Settings.value(section + "/" + key);
        if (!v.isValid()) return default_value;
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n : default_value;
    }

    void Write_Int(const QString& section, const QString& key, int value) override {
        Settings.setValue(section + "/" + key, QString::number(value));
        Settings.sync();
        if (Settings.status() != QSettings::NoError)
            throw std::runtime_error(("Unable to write to " + File_Name).toStdString());
    }

private:
    QString File_Name;
    QSettings Settings;
};

} // namespace

std::unique_ptr<TView_Store> Make_Ini_View_Store(const QString& file_name) {
    return std::make_unique<TQt_Ini_Store>(file_name);
}

} // namespace zavrin

#pragma once
// What the main window needs of the settings file: typed reads with a default and writes that go to
// the file at once (and throw when the file cannot be written).

#include <QString>
#include <memory>

namespace zavrin {

class TView_Store {
public:
    virtual ~TView_Store() = default;
    // A missing key or a value that is not a number reads as the default.
    virtual int Read_Int(const QString& section, const QString& key, int default_value) = 0;
    virtual void Write_Int(const QString& section, const QString& key, int value) = 0;

    // Any number other than 0 reads as true; written as 1 and 0.
    bool Read_Bool(const QString& section, const QString& key, bool default_value) {
        return Read_Int(section, key, default_value ? 1 : 0) != 0;
    }
    void Write_Bool(const QString& section, const QString& key, bool value) {
        Write_Int(section, key, value ? 1 : 0);
    }
};

// The store over an INI file.
std::unique_ptr<TView_Store> Make_Ini_View_Store(const QString& file_name);

} // namespace zavrin

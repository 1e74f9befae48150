#pragma once
// The choice of the interface language: the program's own English, the language files shipped
// beside the program, or any other file.

#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QListWidget;
class QPushButton;

namespace zavrin {

class TSelect_Language : public QDialog {
    Q_OBJECT
public:
    // current: the stored name of the open language file, empty for English.
    TSelect_Language(QWidget* parent, const QString& caption, const QString& current);

    // After exec: the path of the chosen file, or an empty text for English.
    const QString& Chosen() const { return Chosen_File; }

    QListWidget* Language_List;
    QPushButton* Other_B;
    QDialogButtonBox* Buttons;

private:
    void Choose_Other();
    QString Chosen_File;
};

// The language files in the program's language folder (and its own folder), by language name.
QList<QPair<QString, QString>> Shipped_Languages();

} // namespace zavrin

#pragma once
// The quick-info panel under the tree: a header with its close button and a body that the quick-info
// module fills with the selection's figures.

#include <QFrame>
#include <QStringList>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zavrin {

class TQuick_Info_Panel : public QFrame {
    Q_OBJECT
public:
    explicit TQuick_Info_Panel(QWidget* parent = nullptr);
    QToolButton* Close_Button() const { return Close_B; }
    QWidget* Body() const { return Body_W; }

    // The picture, the title and name lines and the two row labels (one line per row, CR LF apart
    // in the texts the properties dialog takes; the labels themselves show plain line breaks).
    void Set_Picture(const QIcon& icon);
    void Set_Title(const QString& title, const QString& name);
    void Clear_Rows();
    void Add_Info_Row(const QString& title, const QString& value);
    QString Title() const;
    QString Name() const;
    QString Row_Titles() const; // CR LF separated
    QString Row_Values() const;

    QLabel* Info_Image;
    QLineEdit* Selected_Title_E;
    QLineEdit* Selected_Name_E;
    QLabel* Info_Memo_Param;
    QLabel* Info_Memo_Value;

private:
    QToolButton* Close_B;
    QWidget* Body_W;
    QStringList Titles, Values;
};

} // namespace zavrin

#pragma once
// A read-only value that reads as a label (no box, the window's background) yet can be selected and
// copied. It asks its layout for the width of its text, up to a limit, so a dialog grows to show a
// value whole; a value wider than the limit or than the room given is shown whole in a tool tip.

#include <QLineEdit>

namespace zavrin {

class TInfo_Field : public QLineEdit {
    Q_OBJECT
public:
    explicit TInfo_Field(QWidget* parent = nullptr);

    // The widest the field asks for, in average characters of its font.
    void Set_Max_Chars(int chars);
    // Width that shows the whole text.
    int Text_Width() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Text_Changed();
    int Max_Chars = 48;
};

} // namespace zavrin

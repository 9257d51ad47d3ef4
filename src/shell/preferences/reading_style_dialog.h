#pragma once
// The dialog "阅读样式…": the page's type, spacing and width, the theme and the script the text
// is shown in. Every change is previewed at once (Previewed); OK keeps it, Cancel and Escape go
// back to the choices the dialog opened with.

#include "reading/preferences/reading_comfort.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace veltrane {

class ReadingStyleDialog : public QDialog {
    Q_OBJECT
public:
    ReadingStyleDialog(const ReadingComfort& current, QWidget* parent);

    [[nodiscard]] ReadingComfort Chosen() const;
    [[nodiscard]] const ReadingComfort& Opening() const { return opening_; }

signals:
    void Previewed(const ReadingComfort& comfort);

private:
    void Show(const ReadingComfort& comfort);
    void AddFontFamilies();

    ReadingComfort opening_;
    QComboBox* font_;
    QDoubleSpinBox* lineSpacing_;
    QDoubleSpinBox* paragraphSpacing_;
    QComboBox* indent_;
    QSpinBox* maxWidth_;
    QSpinBox* margin_;
    QComboBox* theme_;
    QComboBox* script_;
};

// The system's font families, those that cover Chinese first, each list in its own order.
[[nodiscard]] QStringList ChineseFirstFontFamilies();

} // namespace veltrane

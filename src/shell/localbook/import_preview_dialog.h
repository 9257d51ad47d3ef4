#pragma once
// The preview of a local file before it is imported: the chapters found (their count, the first
// titles, the longest one), the encoding and how sure its guess is, and the two choices the
// reader may change: the title pattern (a regular expression; empty lets the scoring find the
// titles) and the encoding. "重新分章" reads the file again with them; "导入" imports it with
// them. The dialog never reads the file itself: it asks, and is given what was read.

#include "localbook/local_file.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace veltrane {

class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ImportPreviewDialog(const QString& file, const localbook::ReadOptions& options,
                        QWidget* parent = nullptr);

    // What was read with the options shown; a refusal shows its message and allows no import.
    void ShowRead(const localbook::ReadOutcome& outcome);
    // While a reading or the import runs, the choices wait.
    void ShowBusy(const QString& what);
    [[nodiscard]] localbook::ReadOptions Options() const;

signals:
    void ReadAgainAsked(const localbook::ReadOptions& options);
    void ImportAsked(const localbook::ReadOptions& options);

private:
    void SetBusy(bool busy);

    QLabel* summary_ = nullptr;
    QListWidget* titles_ = nullptr;
    QLabel* longest_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QPushButton* readAgain_ = nullptr;
    QPushButton* import_ = nullptr;
    bool readable_ = false;
};

} // namespace veltrane

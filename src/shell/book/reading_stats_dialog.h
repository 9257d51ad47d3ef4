#pragma once
// "阅读统计": today's and this week's reading time, each book's total, and the last 30 days as
// bars, drawn with QPainter.

#include "store/reading_time_store.h"

#include <QDate>
#include <QDialog>
#include <QWidget>

#include <vector>

class QLabel;
class QTreeWidget;

namespace veltrane {

// The last days' minutes as bars, oldest on the left, today on the right.
class DayBars : public QWidget {
    Q_OBJECT
public:
    explicit DayBars(QWidget* parent);
    // Minutes of each day, oldest first.
    void SetMinutes(std::vector<double> minutes, QDate last);
    [[nodiscard]] const std::vector<double>& Minutes() const { return minutes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> minutes_;
    QDate last_;
};

class ReadingStatsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReadingStatsDialog(QWidget* parent);

    // Reads the store afresh; `today` is the local day counted as today.
    void Show(const ReadingTimeStore& store, QDate today);

    [[nodiscard]] QLabel& Today() { return *today_; }
    [[nodiscard]] QLabel& Week() { return *week_; }
    [[nodiscard]] QTreeWidget& Books() { return *books_; }
    [[nodiscard]] DayBars& Bars() { return *bars_; }

private:
    QLabel* today_;
    QLabel* week_;
    QTreeWidget* books_;
    DayBars* bars_;
};

// "1 小时 5 分", "12 分", "不到 1 分".
[[nodiscard]] QString DurationText(long long ms);

} // namespace veltrane

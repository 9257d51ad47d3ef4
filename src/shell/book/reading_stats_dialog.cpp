/*
 * Builds the reading statistics dialog from a ReadingTimeStore. Show asks the store for the days
 * from 29 days ago through today, keyed as yyyy-MM-dd text, and spreads them into a 30-slot minute
 * vector for DayBars. It also sums today's and this week's milliseconds for the two labels and
 * lists each book's total in the tree. DayBars keeps only that vector and its last day and paints
 * them on each repaint, so a new Show replaces the chart at once. DurationText gives the labels
 * and the book list the same whole-minute wording.
 */
#include "shell/book/reading_stats_dialog.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>

namespace veltrane {
namespace {

// Length of the chart and of the day range asked of the store; the label in the constructor says
// 30 as well, so the two change together.
constexpr int kChartDays = 30;

// The store is keyed by ISO date text, the same form Show parses back with Qt::ISODate.
std::string DayKey(QDate day) {
    return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace

// Truncates to whole minutes: 59,999 ms is under a minute, and 3,900,000 ms is 65 minutes, shown
// as 1 小时 5 分.
QString DurationText(long long ms) {
    const long long minutes = ms / 60'000;
    if (minutes < 1)
        return QStringLiteral("不到 1 分");
    if (minutes < 60)
        return QStringLiteral("%1 分").arg(minutes);
    return QStringLiteral("%1 小时 %2 分").arg(minutes / 60).arg(minutes % 60);
}

DayBars::DayBars(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("图表阅读时长"));
    setMinimumSize(360, 140);
}

// Takes the vector by value and moves it in; update only schedules a repaint, so several calls in
// a row paint once.
void DayBars::SetMinutes(std::vector<double> minutes, QDate last) {
    minutes_ = std::move(minutes);
    last_ = last;
    update();
}

// Bars on a base line with the most read day's minutes at the top left, and the first and last
// day's dates below; the theme's colours, so 夜间 draws it dark.
void DayBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QFontMetrics metrics(font());
    // One text line plus a 4 px margin, reserved above the plot for the top label and below it for
    // the dates.
    const int labels = metrics.height() + 4;
    const QRect plot = rect().adjusted(8, labels, -8, -labels);
    // The tallest day fills the plot height. The 1.0 floor keeps idle days from dividing by zero:
    // then no bar has height and the top label reads 1 分.
    const double most = std::max(1.0, *std::max_element(minutes_.begin(), minutes_.end()));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(8, 2, width() - 16, labels), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1 分").arg(static_cast<int>(most + 0.5)));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (!minutes_.empty()) {
        // Each day gets an equal slot, and its bar takes the middle 70% with 15% free on each
        // side. For example, a 344 px plot over 30 days gives slots of about 11.5 px and bars of
        // about 8 px.
        const double slot =
            static_cast<double>(plot.width()) / static_cast<double>(minutes_.size());
        for (std::size_t i = 0; i < minutes_.size(); ++i) {
            // Scaled to the tallest day and rounded: 15 minutes under a top of 60 on a 100 px plot
            // gives 25 px.
            const int h = static_cast<int>(plot.height() * minutes_[i] / most + 0.5);
            const QRectF bar(plot.left() + slot * static_cast<double>(i) + slot * 0.15,
                             plot.bottom() - h, slot * 0.7, h);
            painter.fillRect(bar, palette().color(QPalette::Highlight));
        }
    }
    const int days = static_cast<int>(minutes_.size());
    // The left date is the first day drawn: with 30 days ending on last_, that is last_ minus 29.
    painter.drawText(QRect(8, plot.bottom() + 2, width() / 2, labels), Qt::AlignLeft,
                     last_.addDays(1 - days).toString(QStringLiteral("M月d日")));
    // Fixed text, so it is true only while the last day passed to SetMinutes is today, which is
    // what Show passes.
    painter.drawText(QRect(width() / 2, plot.bottom() + 2, width() / 2 - 8, labels), Qt::AlignRight,
                     QStringLiteral("今天"));
}

// Every widget is a child of the dialog, so Qt deletes them with it. The book list gets stretch
// factor 1, so extra height goes to it.
ReadingStatsDialog::ReadingStatsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("对话框阅读统计"));
    setWindowTitle(QStringLiteral("阅读统计"));
    today_ = new QLabel(this);
    today_->setObjectName(QStringLiteral("标签今日阅读"));
    week_ = new QLabel(this);
    week_->setObjectName(QStringLiteral("标签本周阅读"));
    books_ = new QTreeWidget(this);
    books_->setObjectName(QStringLiteral("列表框各书阅读"));
    books_->setRootIsDecorated(false);
    books_->setHeaderLabels(
        {QStringLiteral("书名"), QStringLiteral("作者"), QStringLiteral("累计")});
    books_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    bars_ = new DayBars(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(today_);
    layout->addWidget(week_);
    layout->addWidget(new QLabel(QStringLiteral("最近 30 天："), this));
    layout->addWidget(bars_);
    layout->addWidget(books_, 1);
    resize(440, 460);
}

void ReadingStatsDialog::Show(const ReadingTimeStore& store, QDate today) {
    // The oldest charted day, today minus 29, so the chart ends on today.
    const QDate first = today.addDays(1 - kChartDays);
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday); on a Wednesday (3) this is today minus 2.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    long long todayMs = 0;
    long long weekMs = 0;
    std::vector<double> minutes(kChartDays, 0.0);
    for (const DayReadingTime& day : store.Days(DayKey(first), DayKey(today))) {
        const QDate date = QDate::fromString(QString::fromStdString(day.day), Qt::ISODate);
        // The slot is the number of days since first: first lands in 0 and today in 29.
        minutes[static_cast<std::size_t>(first.daysTo(date))] =
            static_cast<double>(day.ms) / 60'000;
        todayMs += date == today ? day.ms : 0;
        // The week counts the days from Monday on, among the 30 days read.
        weekMs += date >= monday ? day.ms : 0;
    }
    today_->setText(QStringLiteral("今天：") + DurationText(todayMs));
    week_->setText(QStringLiteral("本周：") + DurationText(weekMs));
    bars_->SetMinutes(std::move(minutes), today);
    // Cleared first so that a second Show does not repeat rows; each new item joins the tree
    // through its constructor.
    books_->clear();
    for (const BookReadingTime& book : store.Books())
        new QTreeWidgetItem(books_, {QString::fromStdString(book.book),
                                     QString::fromStdString(book.author), DurationText(book.ms)});
}

} // namespace veltrane

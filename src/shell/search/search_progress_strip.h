#pragma once
// The line under the search results while every site is searched: how many sites have answered
// and how many books were found, and a button to stop. While it is shown the result list gives
// up the room it takes at the list's bottom.

#include "reading/search/all_sites_search.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace veltrane {

class SearchPanel;

class SearchProgressStrip : public QWidget, public SearchProgressView {
    Q_OBJECT
public:
    explicit SearchProgressStrip(SearchPanel& panel);

    void ShowSearchProgress(const Text& line, const Text& details, bool running) override;
    void HideSearchProgress() override;

    [[nodiscard]] QString Line() const;
    QPushButton& StopButton() { return *stop_; }

private:
    SearchPanel& panel_;
    QLabel* line_;
    QPushButton* stop_;
};

} // namespace veltrane

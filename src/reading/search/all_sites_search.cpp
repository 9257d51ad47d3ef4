#include "reading/search/all_sites_search.h"

#include "reading/list_rows.h"
#include "reading/reader.h"
#include "reading/reader_view.h"
#include "reading/search/one_site_search.h"
#include "text/codepage.h"

#include <optional>

namespace veltrane {
namespace {

constexpr int kSitesColumn = 2;
constexpr int kSitesColumnWidth = 100;

// The sites' names and authors as the first site gives them, keyed the way the list shows them.
bool SameBook(const MergedBook& a, const MergedBook& b) {
    return ComparableText(a.First().name) == ComparableText(b.First().name) &&
           ComparableText(a.First().author) == ComparableText(b.First().author);
}

} // namespace

Text SearchProgressLine(int sitesDone, int sites, int books, int sitesCut, int sitesFailed) {
    Text line = Gb("已搜索 ") + NumberToText(sitesDone) + "/" + NumberToText(sites) +
                Gb(" 个书库，找到 ") + NumberToText(books) + Gb(" 本");
    if (sitesCut > 0)
        line += Gb("（") + NumberToText(sitesCut) + Gb(" 个书库结果过多，只取前 ") +
                NumberToText(static_cast<long long>(kMaxResultsPerSite)) + Gb(" 本）");
    if (sitesFailed > 0)
        line += Gb("，") + NumberToText(sitesFailed) + Gb(" 个失败或超时");
    return line;
}

Text SiteOutcomeLine(const SiteSearchOutcome& outcome) {
    Text line = outcome.siteName + Gb("：");
    switch (outcome.kind) {
    case SiteSearchOutcome::Kind::Found:
        return line + Gb("找到 ") + NumberToText(outcome.books) + Gb(" 本") +
               (outcome.cut
                    ? Gb("（只取前 ") + NumberToText(static_cast<long long>(kMaxResultsPerSite)) +
                          Gb(" 本）")
                    : Text());
    case SiteSearchOutcome::Kind::Nothing:
        return line + Gb("没有找到");
    case SiteSearchOutcome::Kind::Failed:
        return line + Gb("失败（") + Utf8ToGb18030(outcome.reason) + Gb("）");
    case SiteSearchOutcome::Kind::TimedOut:
        return line + Gb("超时");
    }
    return line;
}

AllSitesSearchFlow::AllSitesSearchFlow(Reader& reader, ReaderView& view, RecordSetStore& siteStore,
                                       SearchProgressView& progress, AllSitesSearchLimits limits)
    : reader_(reader), view_(view), siteStore_(siteStore), progress_(progress), limits_(limits) {}

AllSitesSearchFlow::~AllSitesSearchFlow() = default;

void AllSitesSearchFlow::Search() {
    Stop();
    ListView& results = view_.SearchResults();
    results.DeleteAllRows();
    const Text name = view_.BookName();
    if (name.empty()) {
        view_.Messages().ShowMessage(MissingBookNameMessage(), Gb("错误！"));
        return;
    }
    if (results.ColumnCount() <= kSitesColumn)
        results.AppendColumn(Gb("书库"), kSitesColumnWidth);
    std::vector<SiteProfile> profiles = EverySiteProfile(siteStore_);
    profiles_ = profiles;
    keyword_ = name;
    merged_ = {};
    ranked_.clear();
    showing_ = true;
    sites_ = static_cast<int>(profiles.size());
    sitesDone_ = 0;
    sitesCut_ = 0;
    sitesFailed_ = 0;
    details_.clear();
    // The list no longer shows a one-site search's results: none of them may be opened.
    reader_.Search().ForgetFound();
    view_.SetPanelVisible(Panel::SearchResults, true);
    search_ = std::make_unique<AllSitesSearch>(
        std::move(profiles), name,
        [this](int site, const SiteSearchOutcome& outcome, const SearchResults& found) {
            SiteAnswered(site, outcome, found);
        },
        [this] { ShowProgress(); }, limits_);
    search_->Start();
    ShowProgress();
}

void AllSitesSearchFlow::Stop() {
    if (!search_)
        return;
    // The search may be stopped from inside one of its own calls (an event dispatched while a
    // site's answer is cut): it goes once they return, never under them.
    AllSitesSearch::Release(std::move(search_));
    if (showing_)
        ShowProgress();
}

void AllSitesSearchFlow::LetGoOfResults() {
    Stop();
    showing_ = false;
    ranked_.clear();
    progress_.HideSearchProgress();
}

bool AllSitesSearchFlow::IsRunning() const {
    return search_ && search_->IsRunning();
}

void AllSitesSearchFlow::SiteAnswered(int site, const SiteSearchOutcome& outcome,
                                      const SearchResults& found) {
    ++sitesDone_;
    sitesCut_ += outcome.cut ? 1 : 0;
    const bool failed = outcome.kind == SiteSearchOutcome::Kind::Failed ||
                        outcome.kind == SiteSearchOutcome::Kind::TimedOut;
    sitesFailed_ += failed ? 1 : 0;
    details_ += (details_.empty() ? Text() : Text("\n")) + SiteOutcomeLine(outcome);
    merged_.Add(site, found);
    Present();
    ShowProgress();
}

// The rows as ranked; a row opens from its first site (OpenSelectedBook). The selection stays with
// its book while rows move.
void AllSitesSearchFlow::Present() {
    ListView& results = view_.SearchResults();
    const int selected = results.SelectedRow();
    std::optional<MergedBook> chosen;
    if (selected >= 0 && selected < static_cast<int>(ranked_.size()))
        chosen = ranked_[static_cast<std::size_t>(selected)];
    ranked_ = merged_.Ranked(keyword_);

    ListRows rows;
    rows.reserve(ranked_.size());
    int select = 0;
    for (const MergedBook& book : ranked_) {
        const FoundBook& first = book.First();
        if (chosen && SameBook(book, *chosen))
            select = static_cast<int>(rows.size());
        rows.push_back({first.name, first.author, SitesCellText(book)});
    }
    results.SetRows(std::move(rows));
    if (!ranked_.empty())
        results.SelectRow(select);
}

void AllSitesSearchFlow::ShowProgress() {
    progress_.ShowSearchProgress(
        SearchProgressLine(sitesDone_, sites_, merged_.BookCount(), sitesCut_, sitesFailed_),
        details_, IsRunning());
}

// The row opens from the profile its first site was searched with (two profiles may share a
// name), and the chooser stays on "全部书库", so the next search covers every site again.
void AllSitesSearchFlow::OpenSelectedBook() {
    const int row = view_.SearchResults().SelectedRow();
    if (!showing_ || row < 0 || row >= static_cast<int>(ranked_.size())) {
        reader_.OpenSelectedBook();
        return;
    }
    const MergedBook& book = ranked_[static_cast<std::size_t>(row)];
    const FoundBook first = book.First();
    const std::size_t site = static_cast<std::size_t>(book.siteOrders.front());
    const SiteProfile profile = site < profiles_.size() ? profiles_[site] : SiteProfile{};
    Stop();
    reader_.OpenFoundBook(first, profile);
}

Text AllSitesSearchFlow::SitesOfRow(int row) const {
    if (!showing_ || row < 0 || static_cast<std::size_t>(row) >= ranked_.size())
        return {};
    return SiteNamesText(ranked_[static_cast<std::size_t>(row)]);
}

} // namespace veltrane

#include "reading/shelf/shelf_update_check.h"

#include "reading/shelf/placeholder_chapter.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/chapter_cut.h"
#include "store/book_store.h"
#include "text/text.h"
#include "web/multi_fetch.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace veltrane {
namespace {

constexpr long kTooManyRequests = 429;

using PageAdder = std::function<Text(const Text& page)>;
using ChainDone = std::function<void(bool ok, long status, const std::string& error)>;

// Reads `url` and the pages `add` names after it, one after another; `done` gets false as soon
// as a page cannot be had (an empty page is what a failed fetch gives everywhere else).
void FetchChain(MultiFetcher& fetcher, const Text& url, const std::string& charset,
                std::shared_ptr<PageAdder> add, ChainDone done) {
    fetcher.Get(
        url,
        [&fetcher, charset, add, done](const FetchOutcome& outcome) {
            if (!outcome.ok || outcome.page.empty())
                return done(false, outcome.status,
                            outcome.error.empty() ? "the page is empty" : outcome.error);
            const Text next = (*add)(outcome.page);
            if (next.empty())
                return done(true, outcome.status, {});
            FetchChain(fetcher, next, charset, add, done);
        },
        charset);
}

int RenamedCount(const std::vector<KnownChapter>& now, const std::vector<KnownChapter>& before) {
    std::map<Text, Text> titles;
    for (const KnownChapter& c : before)
        titles.emplace(c.address, c.title);
    int renamed = 0;
    for (const KnownChapter& c : now)
        if (const auto it = titles.find(c.address); it != titles.end() && it->second != c.title)
            ++renamed;
    return renamed;
}

} // namespace

ShelvedBook ShelvedBookOf(const ShelfEntry& entry) {
    return {entry.siteName, entry.bookName, entry.bookId, entry.bookSubId,
            SavedChapterIndex(entry.chapterIndex)};
}

// A title changed in place may be the real chapter replacing its placeholder: it is unknown
// again.
std::vector<KnownChapter> KnownChapters(const ChapterCatalogue& catalogue,
                                        const std::vector<KnownChapter>& before) {
    std::map<Text, const KnownChapter*> byAddress;
    for (const KnownChapter& c : before)
        byAddress.emplace(c.address, &c);
    std::vector<KnownChapter> known;
    for (const CatalogueEntry& entry : catalogue.entries) {
        KnownChapter chapter{entry.title, entry.url, ChapterKind::Unknown};
        if (const auto it = byAddress.find(entry.url);
            it != byAddress.end() && it->second->title == entry.title)
            chapter.kind = it->second->kind;
        known.push_back(std::move(chapter));
    }
    return known;
}

// Placeholders anywhere count (a downloaded book may hold them before the bookmark, and the
// reader may have been shown one); the real or unread chapters after the bookmark are the news.
// One address is one chapter, however many rows of the catalogue list it.
void CountKnownChapters(const std::vector<KnownChapter>& known, int bookmark, ShelfCheck& check) {
    check.chapters = static_cast<int>(known.size());
    check.newestTitle = known.empty() ? Text() : known.back().title;
    check.newChapters = 0;
    check.placeholders = 0;
    std::set<Text> counted;
    for (std::size_t k = 0; k < known.size(); ++k) {
        const bool placeholder = known[k].kind == ChapterKind::Placeholder;
        if (!placeholder && static_cast<long long>(k) <= bookmark)
            continue;
        if (!counted.insert(known[k].address).second)
            continue;
        ++(placeholder ? check.placeholders : check.newChapters);
    }
}

struct UpdateCheck::BookRun {
    ShelvedBook book;
    SiteProfile profile;
    Text listUrl;
    Text chapterUrlPrefix;
    std::shared_ptr<CataloguePages> pages;
    std::vector<KnownChapter> before; // the catalogue known from the last check
    std::vector<KnownChapter> known;  // the catalogue read now, with what is known of each
    std::optional<OfflineBook> copy;
    bool placeholderPatternStopped = false; // it ran out once: not run again in this check
    int reading = 0;                        // chapter reads in flight
    bool done = false;
};

UpdateCheck::UpdateCheck(ShelfUpdateStore& updates, BookStore* copies, ProfileLookup profiles,
                         QObject* parent, std::chrono::milliseconds stallTimeout)
    : QObject(parent), updates_(updates), copies_(copies), profiles_(std::move(profiles)),
      stallTimeout_(stallTimeout) {}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::Start(std::vector<ShelvedBook> books) {
    if (running_)
        return;
    running_ = true;
    runs_.clear();
    for (ShelvedBook& book : books) {
        runs_.push_back(std::make_unique<BookRun>());
        runs_.back()->book = std::move(book);
    }
    remaining_ = static_cast<int>(runs_.size());
    QTimer::singleShot(0, this, [this] {
        if (!running_)
            return;
        if (runs_.empty()) {
            running_ = false;
            emit Finished();
            return;
        }
        // Conclude may end the whole check inside the loop: walk a copy of the list.
        std::vector<BookRun*> runs;
        for (const auto& run : runs_)
            runs.push_back(run.get());
        for (BookRun* run : runs)
            if (running_)
                Begin(*run);
    });
}

void UpdateCheck::Cancel() {
    running_ = false;
    for (auto& [site, fetcher] : fetchers_)
        fetcher->CancelAll();
}

// A site's requests share one fetcher, whatever book they are for, so its pace holds across them.
MultiFetcher& UpdateCheck::FetcherFor(const SiteProfile& profile) {
    auto& fetcher = fetchers_[profile.siteName];
    if (!fetcher)
        fetcher = std::make_unique<MultiFetcher>(kCheckRequestsPerSite, stallTimeout_);
    fetcher->SetSitePace(SitePaceOf(profile));
    return *fetcher;
}

void UpdateCheck::Begin(BookRun& run) {
    const ShelvedBook& book = run.book;
    run.before = updates_.KnownCatalogue(book.siteName, book.bookName);
    const std::optional<SiteProfile> profile = profiles_(book.siteName);
    if (!profile || profile->siteName.empty())
        return Conclude(run, CheckOutcome::ProfileGone, "sk.mdb has no profile of the site");
    run.profile = *profile;
    run.listUrl = ExpandUrlTemplate(profile->chapterListUrlTemplate, book.bookId, book.bookSubId);
    run.chapterUrlPrefix =
        ExpandUrlTemplate(profile->chapterUrlPrefixTemplate, book.bookId, book.bookSubId);
    run.pages = std::make_shared<CataloguePages>(run.profile, run.listUrl);
    auto add = std::make_shared<PageAdder>(
        [pages = run.pages](const Text& page) { return pages->Add(page); });
    FetchChain(FetcherFor(run.profile), run.listUrl, UndeclaredPageCharset(run.profile), add,
               [this, &run](bool ok, long status, const std::string& error) {
                   OnCatalogue(run, ok, status, error);
               });
}

void UpdateCheck::OnCatalogue(BookRun& run, bool ok, long status, const std::string& error) {
    if (!ok)
        return Conclude(run,
                        status == kTooManyRequests ? CheckOutcome::SiteThrottled
                                                   : CheckOutcome::CatalogueFailed,
                        error);
    ChapterCatalogue catalogue = run.pages->Catalogue();
    run.pages.reset();
    if (catalogue.entries.empty())
        return Conclude(run, CheckOutcome::CatalogueFailed, "the catalogue lists no chapter");
    SetChapterAddresses(catalogue, run.listUrl, run.chapterUrlPrefix);
    run.known = KnownChapters(catalogue, run.before);
    const std::vector<int> reads = ChaptersToRead(run);
    if (reads.empty())
        return Conclude(run, CheckOutcome::Checked);
    for (int index : reads)
        ReadChapter(run, index);
}

// A downloaded book: every chapter its copy lacks or holds as a placeholder. Any other book: the
// newest chapters after the bookmark not known to be real.
std::vector<int> UpdateCheck::ChaptersToRead(BookRun& run) {
    std::vector<int> reads;
    if (!KnowsPlaceholders(run.profile))
        return reads;
    // An address listed on several rows is read once; what it is then holds for every row.
    std::set<Text> asked;
    const auto firstAsk = [&](int k) {
        return asked.insert(run.known[static_cast<std::size_t>(k)].address).second;
    };
    if (copies_)
        run.copy = copies_->LoadBook(run.book.siteName, run.book.bookName);
    if (run.copy && !run.copy->chapters.empty()) {
        std::map<Text, const OfflineChapter*> stored;
        for (const OfflineChapter& c : run.copy->chapters)
            if (c.stored)
                stored.emplace(c.address, &c);
        // The pattern runs over each stored chapter, all in one check's budget: once it stops,
        // it is not run again, and the check says so.
        for (std::size_t k = 0; k < run.known.size(); ++k) {
            const auto it = stored.find(run.known[k].address);
            std::optional<PlaceholderVerdict> verdict;
            if (it != stored.end() && !run.placeholderPatternStopped) {
                verdict = ReadPlaceholder(run.profile, it->second->body);
                run.placeholderPatternStopped = verdict == PlaceholderVerdict::PatternStopped;
            }
            if (it == stored.end() || verdict == PlaceholderVerdict::Placeholder) {
                if (firstAsk(static_cast<int>(k)))
                    reads.push_back(static_cast<int>(k));
            } else if (verdict == PlaceholderVerdict::Real) {
                run.known[k].kind = ChapterKind::Real;
            }
        }
        return reads;
    }
    for (int k = static_cast<int>(run.known.size()) - 1;
         k > run.book.bookmark && static_cast<int>(reads.size()) < kPlaceholderReadsPerBook; --k)
        if (run.known[static_cast<std::size_t>(k)].kind != ChapterKind::Real && firstAsk(k))
            reads.push_back(k);
    // A chapter known as a placeholder is read again wherever it lies (the reader may have been
    // shown it at the bookmark), until it is the real one.
    for (int k = 0; k < static_cast<int>(run.known.size()); ++k)
        if (run.known[static_cast<std::size_t>(k)].kind == ChapterKind::Placeholder && firstAsk(k))
            reads.push_back(k);
    return reads;
}

// Read and cut as the display would show it. A page that did not come leaves the chapter as
// known before; a real one replaces what a downloaded copy holds at its address.
void UpdateCheck::ReadChapter(BookRun& run, int index) {
    ++run.reading;
    const Text address = run.known[static_cast<std::size_t>(index)].address;
    auto pages = std::make_shared<ChapterPages>(run.profile, address);
    auto add = std::make_shared<PageAdder>([pages](const Text& page) { return pages->Add(page); });
    FetchChain(FetcherFor(run.profile), pages->FirstUrl(), UndeclaredPageCharset(run.profile), add,
               [this, &run, index, pages](bool ok, long, const std::string&) {
                   --run.reading;
                   const ChapterText& chapter = pages->Chapter();
                   if (ok && pages->BodyMarkersFound() && !chapter.body.empty()) {
                       const bool placeholder = IsPlaceholderBody(run.profile, chapter.body);
                       const Text read = run.known[static_cast<std::size_t>(index)].address;
                       for (KnownChapter& known : run.known)
                           if (known.address == read)
                               known.kind =
                                   placeholder ? ChapterKind::Placeholder : ChapterKind::Real;
                       if (!placeholder && run.copy)
                           (void)copies_->StoreChapter(run.book.siteName, run.book.bookName, read,
                                                       {chapter.title, chapter.body},
                                                       static_cast<long long>(std::time(nullptr)));
                   }
                   if (run.reading == 0)
                       Conclude(run, CheckOutcome::Checked);
               });
}

// A book that could not be checked keeps the catalogue known before, and its counts from it.
void UpdateCheck::Conclude(BookRun& run, CheckOutcome outcome, const std::string& detail) {
    if (run.done || !running_)
        return;
    run.done = true;
    ShelfCheck check;
    check.siteName = run.book.siteName;
    check.bookName = run.book.bookName;
    check.checkedAt = static_cast<long long>(std::time(nullptr));
    check.outcome = outcome;
    check.detail = detail;
    if (run.placeholderPatternStopped && detail.empty())
        check.detail = PlaceholderPatternStoppedText(run.profile);
    if (outcome == CheckOutcome::Checked) {
        check.lostChapters = std::max(0, static_cast<int>(run.before.size() - run.known.size()));
        check.renamed = RenamedCount(run.known, run.before);
        (void)updates_.SaveKnownCatalogue(check.siteName, check.bookName, run.known);
    }
    CountKnownChapters(outcome == CheckOutcome::Checked ? run.known : run.before, run.book.bookmark,
                       check);
    (void)updates_.SaveCheck(check);
    emit BookChecked(check);
    if (--remaining_ == 0 && running_) {
        running_ = false;
        emit Finished();
    }
}

} // namespace veltrane

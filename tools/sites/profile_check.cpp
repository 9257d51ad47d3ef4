#include "profile_check.h"

#include "fetch_log.h"
#include "json_string.h"

#include "profile_store.h"
#include "reading/health/site_failure.h"
#include "reading/search/one_site_search.h"
#include "reading/search/search_request.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/chapter_cut.h"
#include "reading/site/page_cleaning.h"
#include "reading/site/site_profile.h"
#include "reading/site/site_reading.h"
#include "regex/regex_object.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"
#include "web/charset_diagnosis.h"
#include "web/http_fetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

namespace veltrane::sites {
namespace {

constexpr int kFirstEntries = 3;    // entries shown per pattern
constexpr int kResultsShown = 10;   // search results listed in the text report
constexpr int kExcerptChars = 80;   // characters of a chapter body shown in the text report
constexpr int kExpectedChars = 200; // characters shown of where a missing part was expected

std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}
QString Q(const Text& t) {
    return TextToQString(t);
}

// An answer whose transfer broke off is named with the transport error: its status alone would
// pass a broken page off as whole.
std::string Answer(const HttpFetchRecord& f) {
    if (f.status == 0)
        return "no answer";
    const std::string status = "HTTP " + std::to_string(f.status);
    return f.error.empty() ? status : status + ", transfer failed: " + f.error;
}

// Why no answer came: libcurl's reason (the certificate, a refused connection, a name not
// resolved, a time-out). An answer that broke off names its reason in Answer already.
std::string NoAnswerReason(const HttpFetchRecord& f) {
    return f.status == 0 ? f.error : std::string();
}

std::string Outcome(const LoggedFetch& logged) {
    const HttpFetchRecord& f = logged.record;
    const std::string reason = NoAnswerReason(f);
    return f.method + " " + Utf8(f.url) + " -> " + Answer(f) +
           (reason.empty() ? "" : " (" + reason + ")") + ", " + std::to_string(logged.pageBytes) +
           " bytes, " + std::to_string(f.elapsed.count()) + " ms";
}

// The charset line of a page that came; nothing for a fetch that got no answer.
std::string CharsetLine(const LoggedFetch& logged) {
    return logged.record.status == 0 ? std::string()
                                     : "\n    " + CharsetDiagnosisLine(logged.charset);
}

bool Answered(const HttpFetchRecord& f) {
    return f.status >= 200 && f.status < 300 && f.error.empty();
}

// What one pattern of the profile captures in a page, for the report: the reader's own passes
// fill the lists; this shows the count and the first entries beside them.
struct PassReport {
    int count = 0;
    std::vector<std::string> first;
    bool tooSlow = false; // the run went over its time budget and found nothing
};

std::string TooSlow() {
    return "too slow: it found nothing within " + std::to_string(RegexRunBudget().count()) +
           " ms of matching";
}

// A cleaning line whose run was stopped.
std::string Stopped(RegexRunEnd end) {
    if (end == RegexRunEnd::OutOfTime)
        return "stopped: it ran over its budget of " + std::to_string(RegexRunBudget().count()) +
               " ms of matching";
    return "stopped: it reached the engine's match limit";
}

PassReport Pass(const Text& pattern, std::string_view page, int groups) {
    PassReport report;
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true))
        return report;
    report.count = regex.Execute(page);
    report.tooSlow = regex.RanOutOfTime();
    for (int i = 1; i <= std::min(report.count, kFirstEntries); ++i) {
        std::string entry = Utf8(regex.SubMatchText(i, 1));
        if (groups > 1)
            entry += " | " + Utf8(regex.SubMatchText(i, 2));
        report.first.push_back(entry);
    }
    return report;
}

std::string TrailReport(const PageTrail& trail, int limit) {
    std::string report = std::to_string(trail.PagesRead()) + " page" +
                         (trail.PagesRead() == 1 ? "" : "s") + " read, ";
    switch (trail.End()) {
    case TrailEnd::Running:
    case TrailEnd::NoNextPage:
        return report + "no further next page";
    case TrailEnd::Repeated:
        return report + "stopped: the next page " + Utf8(trail.NotFollowed()) + " was read already";
    case TrailEnd::OtherServer:
        return report + "stopped: the next page " + Utf8(trail.NotFollowed()) +
               " is on another server";
    case TrailEnd::PageLimit:
        return report + "stopped at the limit of " + std::to_string(limit) + " pages";
    }
    return report;
}

// From the body's first bytes only: a body may run to megabytes.
std::string Excerpt(const Text& body) {
    constexpr std::size_t kExcerptBytes = 16 * 1024;
    const bool cut = body.size() > kExcerptBytes;
    const QString text = Q(cut ? body.substr(0, kExcerptBytes) : body).simplified();
    if (text.size() > kExcerptChars)
        return text.left(kExcerptChars).toStdString() + "...";
    return text.toStdString() + (cut ? "..." : "");
}

// The start of the text a pattern or marker was looked for in, on one line.
std::string Expected(const Text& place) {
    return Q(place).simplified().left(kExpectedChars).toStdString();
}

std::string PaceLine(const SiteProfile& profile) {
    const SitePace pace = SitePaceOf(profile);
    return "pace: 请求间隔 " + std::to_string(pace.interval.count()) +
           " ms, 最大并发 1 (the check asks one page at a time)";
}

// The chapter cut from the pages the reader fetched for it, read back one at a time.
ChapterPages CutAgain(const SiteProfile& profile, const std::vector<LoggedFetch>& shown) {
    ChapterPages pages(profile, shown.front().record.url);
    for (const LoggedFetch& fetch : shown)
        (void)pages.Add(fetch.Page());
    return pages;
}

class Checker {
public:
    Checker(const CheckRequest& request, std::ostream& out, std::ostream& err)
        : request_(request), out_(request.json ? quiet_ : out), err_(err),
          siteStore_([this](const Text& e) { err_ << "veltrane-sites: " << Utf8(e) << "\n"; }) {}

    int Run(std::ostream& out) {
        // The fetch log keeps the pages read in the temporary directory.
        if (!temp_.isValid()) {
            err_ << "veltrane-sites: cannot make a temporary directory\n";
            return 2;
        }
        siteStore_.Connect(request_.dbFile);
        const SiteProfile profile = Profile();
        site_ = {Utf8(profile.siteEncoding), SitePaceOf(profile).interval};
        out_ << PaceLine(profile) << "\n";

        const bool ok = Search() && OpenBook() && Chapters() && Chapter();
        const std::optional<SiteFailure> failure = Classify(ok);
        ReportHealth(failure);
        if (ok)
            out_ << "OK: every step found something\n";
        else
            err_ << "veltrane-sites: step " << failedStep_ << " found nothing: " << failure_
                 << (reason_.empty() ? "" : ": " + reason_) << "\n";
        if (request_.json) {
            if (!ok) {
                document_["failedStep"] = QString::fromStdString(failedStep_);
                document_["error"] = QString::fromStdString(failure_);
                if (!reason_.empty())
                    document_["reason"] = QString::fromStdString(reason_);
            }
            document_["health"] = HealthDocument(failure);
            PrintDocument(out);
        }
        return ok ? 0 : 1;
    }

private:
    // The chapter body goes into the printed document as it is converted, in the place its
    // marker holds, rather than into the document itself: it may run to megabytes.
    void PrintDocument(std::ostream& out) const {
        const QByteArray json = QJsonDocument(document_).toJson(QJsonDocument::Indented);
        const QByteArray marker = '"' + bodyMarker_.toUtf8() + '"';
        const qsizetype at = chapterBody_ ? json.indexOf(marker) : -1;
        if (at < 0) {
            out.write(json.constData(), json.size());
            return;
        }
        out.write(json.constData(), at);
        WriteJsonString(out, *chapterBody_);
        const qsizetype after = at + marker.size();
        out.write(json.constData() + after, json.size() - after);
    }

    // The one class of a failing site: what the pages show first (no answer, a block, a garbled
    // charset), then a profile that cannot work as written, then the step that found nothing.
    std::optional<SiteFailure> Classify(bool ok) {
        for (const auto& [step, fetch] : seen_) {
            FetchedPage page{Utf8(fetch.record.url), fetch.record.finalUrl, fetch.record.status,
                             fetch.record.error, fetch.Page()};
            if (std::optional<SiteFailure> failure = UnreachableOrBlocked(page, step)) {
                if (!fetch.record.retryAfter.empty())
                    failure->evidence += ", Retry-After: " + fetch.record.retryAfter;
                return failure;
            }
            if (std::optional<SiteFailure> failure = RedirectedToLogin(page, Profile(), step))
                return failure;
        }
        for (const auto& [step, fetch] : seen_) {
            if (fetch.record.status != 0 && !fetch.charset.advice.empty())
                return SiteFailure{SiteFailureClass::Charset, step,
                                   Utf8(fetch.record.url) + ": " +
                                       CharsetDiagnosisLine(fetch.charset)};
        }
        if (ok)
            return std::nullopt;
        if (std::optional<SiteFailure> config = ConfigurationFailure(Profile()))
            return config;
        std::string evidence = failure_;
        if (!missed_.empty())
            evidence += "; it looked for: " + missed_;
        if (expectedIn_)
            evidence += "; where it was expected: " + Expected(*expectedIn_);
        return SiteFailure{SiteFailureClass::LayoutChanged, failedStep_, evidence};
    }

    void ReportHealth(const std::optional<SiteFailure>& failure) {
        if (!failure) {
            out_ << "health: passed\n";
            return;
        }
        out_ << "health: " << Utf8(SiteFailureClassName(failure->failureClass)) << " at "
             << failure->step << ": " << failure->evidence << "\n";
    }

    static QJsonObject HealthDocument(const std::optional<SiteFailure>& failure) {
        if (!failure)
            return QJsonObject{{"passed", true}};
        return QJsonObject{{"passed", false},
                           {"class", Q(SiteFailureClassName(failure->failureClass))},
                           {"step", QString::fromStdString(failure->step)},
                           {"evidence", QString::fromStdString(failure->evidence)}};
    }

    // Every request of a step, in order, for the classification.
    void Saw(const char* step, const std::vector<LoggedFetch>& fetches) {
        for (const LoggedFetch& fetch : fetches)
            seen_.emplace_back(step, fetch);
    }

    // What a step that found nothing looked for, and the text it looked in.
    void Missed(const Text& what, std::string_view where) {
        missed_ = Utf8(what);
        expectedIn_ = Text(where.substr(0, 16 * kExpectedChars));
    }

    // `reason`: why a page gave no answer; kept apart from `why`, which a replay compares with
    // the recorded result, while the reason depends on the machine that ran the check.
    bool Fail(const char* step, const std::string& why, const std::string& reason = {}) {
        failedStep_ = step;
        failure_ = why;
        reason_ = reason;
        out_ << "FAILED: " << step << ": " << why << (reason.empty() ? "" : ": " + reason) << "\n";
        return false;
    }

    void ReportPass(const char* field, const PassReport& pass) {
        if (pass.tooSlow) {
            out_ << "  " << field << ": the pattern is " << TooSlow() << "\n";
            return;
        }
        out_ << "  " << field << ": " << pass.count << " match" << (pass.count == 1 ? "" : "es");
        for (std::size_t i = 0; i < pass.first.size(); ++i)
            out_ << (i ? "; " : ": ") << pass.first[i];
        out_ << "\n";
    }

    // What the reader would say to the user about the search.
    void ReportReaderSays(const std::optional<Text>& says) {
        if (says)
            out_ << "  the reader says: " << Utf8(*says) << "\n";
    }

    // The profile as the reader reads it: looked up afresh, empty for an unknown site.
    SiteProfile Profile() { return FindSiteProfile(siteStore_, request_.siteName); }

    bool Search() {
        FetchLog log(temp_.path().toStdString(), site_);
        const SiteProfile profile = Profile();
        // An empty book name is refused before anything is sent, as the reader refuses it.
        std::optional<Text> says;
        if (request_.keyword.empty()) {
            says = MissingBookNameMessage();
        } else {
            found_ = SearchSite(profile, request_.keyword);
            if (!found_.FoundAny())
                says = NoBookFoundMessage();
        }
        QJsonObject search{{"url", Q(profile.searchUrl)}, {"results", QJsonArray()}};
        document_["search"] = search;
        document_["book"] = QJsonObject{{"chapterListUrl", ""}, {"chapterUrlPrefix", ""}};
        document_["chapters"] = QJsonArray();
        document_["chapter"] = QJsonObject{{"url", ""}, {"title", ""}, {"body", ""}};
        if (log.fetches.empty()) {
            ReportReaderSays(says);
            return Fail("search", "no search was posted");
        }
        Saw("search", log.fetches);
        const HttpFetchRecord& fetch = log.fetches.front().record;
        out_ << "search: " << Outcome(log.fetches.front()) << CharsetLine(log.fetches.front())
             << "\n";
        if (const SearchRequest sent = BuildSearchRequest(profile, request_.keyword); sent.body)
            out_ << "  form: " << Utf8(*sent.body) << "\n";

        struct Field {
            const char* name;
            const Text& pattern;
        };
        const Field fields[] = {{"作者正则", profile.authorPattern},
                                {"书号正则", profile.bookIdPattern},
                                {"书号前缀正则", profile.bookSubIdPattern},
                                {"书名正则", profile.bookNamePattern}};
        std::vector<int> counts;
        bool idPatternTooSlow = false;
        const Text page = log.fetches.front().Page();
        for (const Field& field : fields) {
            const PassReport pass = Pass(field.pattern, page, 1);
            ReportPass(field.name, pass);
            counts.push_back(pass.count);
            idPatternTooSlow |= &field.pattern == &profile.bookIdPattern && pass.tooSlow;
        }
        for (std::size_t i = 1; i < counts.size(); ++i) {
            if (counts[i] != counts[0])
                out_ << "  mismatch: " << fields[0].name << " found " << counts[0] << ", "
                     << fields[i].name << " found " << counts[i] << "\n";
        }
        ReportReaderSays(says);

        QJsonArray results;
        const auto at = [](const std::vector<Text>& v, std::size_t k) {
            return k < v.size() ? v[k] : Text();
        };
        for (std::size_t i = 0; i < found_.rows.size(); ++i) {
            const ResultRow& row = found_.rows[i];
            const Text id = at(found_.bookIds, i), subId = at(found_.bookSubIds, i);
            results.append(QJsonObject{{"name", Q(row.name)},
                                       {"author", Q(row.author)},
                                       {"id", Q(id)},
                                       {"subId", Q(subId)}});
            if (i < kResultsShown)
                out_ << "  result " << i + 1 << ": " << Utf8(row.name) << " / " << Utf8(row.author)
                     << " (id " << Utf8(id) << ", sub-id " << Utf8(subId) << ")\n";
        }
        search["results"] = results;
        document_["search"] = search;

        if (!Answered(fetch))
            return Fail("search", "the search page gave " + Answer(fetch), NoAnswerReason(fetch));
        if (!found_.FoundAny())
            Missed(profile.bookIdPattern, page);
        if (!found_.FoundAny())
            return Fail("search", "the book id pattern (书号正则) " +
                                      (idPatternTooSlow ? "is " + TooSlow() : "matched nothing"));
        if (!found_.Book(request_.book - 1))
            return Fail("search", "result " + std::to_string(request_.book) +
                                      " has no row with both a book id and a sub-id");
        return true;
    }

    // Opening a book reads its catalogue and shows chapter 0, as the reader does; the pages the
    // chapter came from are what the report reads, from the log.
    bool OpenBook() {
        const FoundBook book = *found_.Book(request_.book - 1);
        const SiteProfile profile = Profile();
        FetchLog log(temp_.path().toStdString(), site_);
        catalogue_ = ReadCatalogue(profile, book.id, book.subId);
        (void)ReadChapter(Profile(), catalogue_.ChapterUrl(0));
        opened_ = std::move(log.fetches);
        document_["book"] = QJsonObject{{"chapterListUrl", Q(catalogue_.listUrl)},
                                        {"chapterUrlPrefix", Q(catalogue_.chapterUrlPrefix)}};
        out_ << "book: result " << request_.book << ": " << Utf8(book.name)
             << "\n  chapter list: " << Utf8(catalogue_.listUrl)
             << "\n  chapter address prefix: " << Utf8(catalogue_.chapterUrlPrefix) << "\n";
        if (catalogue_.listUrl.empty())
            return Fail("book", "the chapter-list address is empty (网址章节列表页)");
        if (opened_.empty())
            return Fail("book", "the chapter-list page was not requested");
        Saw("book", {opened_.front()});
        out_ << "  " << Outcome(opened_.front()) << CharsetLine(opened_.front()) << "\n";
        const HttpFetchRecord& list = opened_.front().record;
        if (!Answered(list) || opened_.front().pageBytes == 0)
            return Fail("book",
                        "the chapter-list page " + Utf8(list.url) + " gave " + Answer(list) +
                            (Answered(list) ? " with an empty page" : ""),
                        NoAnswerReason(list));
        return true;
    }

    // The catalogue is read again from the pages the reader fetched, to say how each page went.
    bool Chapters() {
        const SiteProfile profile = Profile();
        const Text& listUrl = catalogue_.listUrl;
        out_ << "chapters:\n";
        CataloguePages pages(profile, listUrl);
        Text next = listUrl;
        for (catalogueFetches_ = 0; catalogueFetches_ < opened_.size() && !next.empty() &&
                                    opened_[catalogueFetches_].record.url == next;
             ++catalogueFetches_) {
            const LoggedFetch& fetch = opened_[catalogueFetches_];
            if (catalogueFetches_ > 0)
                out_ << "  next page: " << Outcome(fetch) << CharsetLine(fetch) << "\n";
            const Text page = fetch.Page();
            ReportCatalogueMarkers(page, profile, catalogueFetches_ + 1);
            next = pages.Add(page);
        }
        const auto catalogueEnd =
            opened_.begin() +
            static_cast<std::ptrdiff_t>(std::max<std::size_t>(catalogueFetches_, 1));
        Saw("chapters", {opened_.begin() + 1, catalogueEnd});
        if (!profile.catalogueNextPagePattern.empty())
            out_ << "  目录下一页正则: " << TrailReport(pages.Trail(), kMaxCataloguePages) << "\n";
        const Text firstPage = opened_.front().Page();
        const PassReport pass =
            Pass(profile.chapterPattern, CatalogueSection(firstPage, profile), 2);
        ReportPass("书库列出全部章节正则", pass);
        if (ListsNewestFirst(profile))
            out_ << "  目录倒序: the list is turned around, newest last\n";
        QJsonArray chapters;
        for (const CatalogueEntry& entry : catalogue_.entries)
            chapters.append(QJsonObject{{"title", Q(entry.title)}, {"page", Q(entry.page)}});
        document_["chapters"] = chapters;
        out_ << "  " << catalogue_.entries.size() << " chapters listed\n";
        if (catalogue_.entries.empty())
            Missed(profile.chapterPattern, CatalogueSection(firstPage, profile));
        if (catalogue_.entries.empty() && pass.tooSlow)
            return Fail("chapters", "the chapter pattern (书库列出全部章节正则) is " + TooSlow());
        if (catalogue_.entries.empty())
            return Fail("chapters", "the chapter pattern (书库列出全部章节正则) matched nothing");
        return true;
    }

    void ReportCatalogueMarkers(const Text& page, const SiteProfile& profile, std::size_t number) {
        const CatalogueMarkersFound found = FindCatalogueMarkers(page, profile);
        const std::string where = " is not in catalogue page " + std::to_string(number) +
                                  ": the chapter pattern ran over the whole page\n";
        if (!found.start)
            out_ << "  warning: the marker of 目录开始文本" << where;
        else if (!found.end)
            out_ << "  warning: the marker of 目录结束文本" << where;
    }

    void ReportChapterTrail(const SiteProfile& profile, const PageTrail& trail) {
        if (!profile.chapterNextPagePattern.empty())
            out_ << "  正文下一页正则: " << TrailReport(trail, kMaxChapterPages) << "\n";
    }

    void ReportCleaning(const char* field, const Text& patterns, const Text& cut) {
        int line = 0;
        for (const Text& pattern : PatternLines(patterns, true)) {
            ++line;
            if (pattern.empty())
                continue;
            out_ << "  " << field << " line " << line << ": ";
            RegexObject regex;
            if (!regex.Create(pattern, true, false, true) || !regex.Compiles()) {
                out_ << "the pattern does not compile; not applied\n";
                continue;
            }
            // A stopped run removes nothing, but it found nothing only because it was stopped.
            const int removed = regex.Execute(cut);
            const RegexRunEnd end = regex.LastRunEnd();
            // Its matches hold a copy of the cut: let go of them before the next run makes one.
            regex = RegexObject();
            if (end != RegexRunEnd::Finished)
                out_ << Stopped(end) << "; not applied\n";
            else if (RemovesEverything(cut, pattern))
                out_ << "it would remove everything; not applied\n";
            else
                out_ << removed << " removed\n";
        }
    }

    bool Chapter() {
        const int k = request_.chapter;
        const int count = static_cast<int>(catalogue_.entries.size());
        if (k >= count)
            return Fail("chapter", "chapter " + std::to_string(k) +
                                       " does not exist (the list has " + std::to_string(count) +
                                       ")");
        // Opening the book has shown chapter 0 already, as the reader does; another chapter is
        // shown the way a chapter row is activated.
        std::vector<LoggedFetch> shown;
        if (k == 0) {
            shown.assign(opened_.begin() + static_cast<std::ptrdiff_t>(catalogueFetches_),
                         opened_.end());
            Saw("chapter", shown);
        } else {
            FetchLog log(temp_.path().toStdString(), site_);
            (void)ReadChapter(Profile(), catalogue_.ChapterUrl(k));
            shown = std::move(log.fetches);
            Saw("chapter", shown);
        }
        out_ << "chapter " << k << ": "
             << Utf8(k >= 0 ? catalogue_.entries[static_cast<std::size_t>(k)].title : Text())
             << "\n";
        if (shown.empty())
            return Fail("chapter", "the chapter page was not requested");
        const SiteProfile profile = Profile();
        for (const LoggedFetch& fetch : shown)
            out_ << "  " << Outcome(fetch) << CharsetLine(fetch) << "\n";
        // The chapter is cut again from the pages fetched: without cleaning, when there are
        // cleaning patterns, to report what each did; then as the reader cuts it. A chapter may
        // run to megabytes, so each cut is made, reported on and let go before the next.
        const bool cleans =
            !profile.titleCleaningPatterns.empty() || !profile.bodyCleaningPatterns.empty();
        if (cleans) {
            SiteProfile uncleaned = profile;
            uncleaned.bodyCleaningPatterns.clear();
            uncleaned.titleCleaningPatterns.clear();
            const ChapterPages raw = CutAgain(uncleaned, shown);
            ReportChapterTrail(profile, raw.Trail());
            ReportCleaning("标题净化正则", profile.titleCleaningPatterns, raw.Chapter().title);
            ReportCleaning("正文净化正则", profile.bodyCleaningPatterns, raw.Chapter().body);
        }
        ChapterPages pages = CutAgain(profile, shown);
        if (!cleans)
            ReportChapterTrail(profile, pages.Trail());
        const HttpFetchRecord& fetch = shown.front().record;
        ChapterText cut = std::move(pages).Chapter();
        const bool titleCut = !cut.title.empty(), bodyCut = !cut.body.empty();
        out_ << "  title: " << Utf8(cut.title) << "\n  body: " << cut.body.size()
             << " bytes: " << Excerpt(cut.body) << "\n";
        // The body is written into its place when the document is printed (PrintDocument).
        document_["chapter"] =
            QJsonObject{{"url", Q(fetch.url)}, {"title", Q(cut.title)}, {"body", bodyMarker_}};
        chapterBody_ = std::move(cut.body);
        if (!Answered(fetch))
            return Fail("chapter", "the chapter page gave " + Answer(fetch), NoAnswerReason(fetch));
        // A marker missing from the page still lets the cut give something (the page's start or
        // end), so each marker is looked for itself.
        const std::pair<const char*, const Text&> markers[] = {
            {"小说标题前过滤文本", profile.titleOpening},
            {"小说标题后过滤文本", profile.titleClosing},
            {"小说内容前过滤文本", profile.bodyOpening},
            {"小说内容后过滤文本", profile.bodyClosing}};
        const Text firstPage = shown.front().Page();
        for (const auto& [field, marker] : markers) {
            if (!marker.empty() && TextFind(firstPage, marker) == -1)
                Missed(marker, firstPage);
            if (!marker.empty() && TextFind(firstPage, marker) == -1)
                return Fail("chapter",
                            std::string("the marker of ") + field + " is not in the chapter page");
        }
        if (!titleCut)
            Missed(profile.titleOpening + Gb(" ... ") + profile.titleClosing, firstPage);
        if (!titleCut)
            return Fail("chapter",
                        "the title cut (小说标题前过滤文本, 小说标题后过滤文本) is empty");
        if (!bodyCut)
            Missed(profile.bodyOpening + Gb(" ... ") + profile.bodyClosing, firstPage);
        if (!bodyCut)
            return Fail("chapter",
                        "the body cut (小说内容前过滤文本, 小说内容后过滤文本) is empty");
        return true;
    }

    CheckRequest request_;
    std::ostringstream quiet_; // the text report, unused when JSON is asked for
    std::ostream& out_;
    std::ostream& err_;
    QTemporaryDir temp_;
    RecordSetStore siteStore_;
    SearchResults found_;
    ChapterCatalogue catalogue_;
    std::vector<LoggedFetch> opened_;  // requests made while the book was opened
    std::size_t catalogueFetches_ = 0; // how many of them read the catalogue
    QJsonObject document_;
    // Unguessable, so no text of the site's can be taken for it.
    const QString bodyMarker_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<Text> chapterBody_;
    std::string failedStep_, failure_, reason_;
    FetchLogSite site_;
    std::vector<std::pair<std::string, LoggedFetch>> seen_; // every request, with its step
    std::string missed_;             // the pattern or marker of the step that found nothing
    std::optional<Text> expectedIn_; // the text it was looked for in
};

} // namespace

int RunCheck(const CheckRequest& request, std::ostream& out, std::ostream& err) {
    std::vector<SiteProfile> profiles;
    std::string error;
    if (!ReadProfiles(request.dbFile, request.siteName, profiles, error)) {
        err << "veltrane-sites: " << request.dbFile << ": " << error << "\n";
        return 2;
    }
    if (profiles.empty()) {
        err << "veltrane-sites: no profile named " << Utf8(request.siteName) << "\n";
        return 2;
    }
    Checker checker(request, out, err);
    return checker.Run(out);
}

} // namespace veltrane::sites

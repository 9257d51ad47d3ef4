// Search inside a downloaded book of 2,000 chapters (20 MB of text as UTF-8) for a word of two
// characters, the name of a place that comes up in 40 of them. Ours: Enter pressed in the
// "全书搜索" dialog (offscreen) until the last result is in its list and the list has painted:
// the check that the index is up to date, the search through the index, every snippet, the list.
// Reference, in the same run: one memmem scan for the word over the same 20 MB of UTF-8 text in
// memory, finding every occurrence. Also printed: the index file's size, and what the index adds
// to storing 1,000 downloaded chapters (books.db alone, against books.db with the indexer).

#include "bench_support.h"
#include "bench_window.h"
#include "reading/book/book_search.h"
#include "reading/book/chapter_indexer.h"
#include "shell/book/book_search_dialog.h"
#include "store/book_search_index.h"
#include "store/book_store.h"
#include "text/codepage.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 2000;
constexpr int kDownloadChapters = 1000;
constexpr int kParagraphs = 34;       // of about 100 characters: about 10 KB of UTF-8 a chapter
constexpr int kChaptersWithWord = 40; // every 50th chapter names the place
constexpr int kRepetitions = 7;
constexpr char kWord[] = "玄冥";

// Prose of common characters in a fixed pseudo-random order, so the index holds as many
// different trigrams as real prose does; none of them is in kWord.
const char* const kCharacters[] = {
    "的", "一", "是", "了", "我", "不", "人", "在", "他", "有", "这", "个", "上", "们", "来",
    "到", "时", "大", "地", "为", "子", "中", "你", "说", "生", "国", "年", "着", "就", "那",
    "和", "要", "她", "出", "也", "得", "里", "后", "自", "以", "会", "家", "可", "下", "而",
    "过", "天", "去", "能", "对", "小", "多", "然", "于", "心", "学", "么", "之", "都", "好",
    "看", "起", "发", "当", "没", "成", "只", "如", "事", "把", "还", "用", "第", "样", "道",
    "想", "作", "种", "开", "美", "总", "从", "无", "情", "己", "面", "最", "女", "但", "现",
    "前", "些", "所", "同", "日", "手", "又", "行", "意", "动", "方", "期", "它", "头", "经",
    "长", "儿", "回", "位", "分", "爱", "老", "因", "很", "给", "名", "法", "间", "斯", "知",
    "世", "什", "两", "次", "使", "身", "者", "被", "高", "已", "亲", "其", "进", "此", "话",
    "常", "与", "活", "正", "感", "见", "明", "问", "力", "理", "尔", "点", "文", "几", "定",
    "本", "公", "特", "做", "外", "孩", "相", "西", "果", "走", "将", "月", "十", "实", "向",
    "声", "车", "全", "信", "重", "三", "机", "工", "物", "气", "每", "并", "别", "真", "打",
    "剑", "山", "风", "云", "城", "门", "夜", "灯", "火", "水", "石", "林", "路", "马", "刀"};

std::uint32_t next = 20261214;
std::uint32_t Random() {
    next = next * 1664525u + 1013904223u;
    return next >> 8;
}

std::string Paragraph(bool withWord) {
    std::string text;
    const int words = 100;
    const int at = withWord ? static_cast<int>(Random() % words) : -1;
    for (int i = 0; i < words; ++i) {
        if (i == at)
            text += kWord;
        text += kCharacters[Random() % std::size(kCharacters)];
        if (i % 17 == 16)
            text += "，";
    }
    return text + "。";
}

// Chapter k as plain UTF-8 paragraphs.
std::vector<std::string> ChapterParagraphs(int k) {
    std::vector<std::string> paragraphs;
    const bool named = k % (kChapters / kChaptersWithWord) == 7;
    for (int p = 0; p < kParagraphs; ++p)
        paragraphs.push_back(Paragraph(named && p == kParagraphs / 2));
    return paragraphs;
}

OfflineBook Catalogue(int chapters) {
    OfflineBook book;
    book.siteName = Gb("基准书库");
    book.bookName = Gb("基准之书");
    book.author = Gb("某人");
    book.bookId = "31415";
    book.chapterListUrl = "http://127.0.0.1:1/book/31415/";
    book.chapterUrlPrefix = "http://127.0.0.1:1/book/31415/";
    for (int k = 0; k < chapters; ++k) {
        OfflineChapter c;
        c.index = k;
        c.title = Gb("第") + NumberToText(k + 1) + Gb("章");
        c.address = book.chapterUrlPrefix + NumberToText(1'000'001 + k) + ".html";
        book.chapters.push_back(c);
    }
    return book;
}

std::vector<Text> PageAddresses(const OfflineBook& book) {
    std::vector<Text> pages;
    for (const OfflineChapter& c : book.chapters)
        pages.push_back(NumberToText(1'000'001 + c.index) + ".html");
    return pages;
}

struct Book {
    std::vector<Text> bodies; // the site's HTML in the code page, as books.db stores it
    std::string utf8;         // every chapter's text, one after another
};

Book MakeBook(int chapters) {
    Book book;
    for (int k = 0; k < chapters; ++k) {
        std::string html;
        for (const std::string& paragraph : ChapterParagraphs(k)) {
            html += "<p>" + paragraph + "</p>";
            book.utf8 += paragraph + "\n";
        }
        book.bodies.push_back(Utf8ToGb18030(html));
    }
    return book;
}

// Stores the chapters as a download does, one StoreChapter each, handing each to `indexer` when
// given; the seconds until books.db and the index both hold every chapter.
double StoreChapters(const std::string& booksPath, const Book& text, int chapters,
                     ChapterIndexer* indexer) {
    BookStore books;
    const OfflineBook book = Catalogue(chapters);
    if (!books.Open(booksPath) || !books.SaveCatalogue(book, PageAddresses(book)))
        return -1;
    const auto start = Clock::now();
    for (int k = 0; k < chapters; ++k) {
        const OfflineChapter& c = book.chapters[static_cast<std::size_t>(k)];
        const Text& body = text.bodies[static_cast<std::size_t>(k)];
        if (!books.StoreChapter(book.siteName, book.bookName, c.address, {c.title, body}, 1))
            return -1;
        if (indexer)
            indexer->Add({book.siteName, book.bookName}, {k}, {c.title, body});
    }
    if (indexer)
        indexer->WaitForDone();
    return SecondsSince(start);
}

// Every occurrence of the word, by one memmem scan.
double MemmemSeconds(const std::string& utf8, int& occurrences) {
    const auto start = Clock::now();
    occurrences = 0;
    const std::size_t length = std::strlen(kWord);
    const char* at = utf8.data();
    const char* end = utf8.data() + utf8.size();
    while (const void* found = memmem(at, static_cast<std::size_t>(end - at), kWord, length)) {
        ++occurrences;
        at = static_cast<const char*>(found) + length;
    }
    return SecondsSince(start);
}

// Enter in the dialog until its list holds every result and has painted.
double SearchSeconds(BookSearchDialog& dialog, BookSearch& search, const BookSearchRequest& base,
                     int& found) {
    QEventLoop loop;
    const auto titles = [](int chapter) { return QStringLiteral("第%1章").arg(chapter + 1); };
    const auto same = [](const QString& text) { return text; };
    const QMetaObject::Connection asked =
        QObject::connect(&dialog, &BookSearchDialog::SearchAsked, [&](const QString& words) {
            dialog.Clear();
            BookSearchRequest request = base;
            request.words = words.toStdString();
            search.Start(std::move(request));
        });
    const QMetaObject::Connection hits =
        QObject::connect(&search, &BookSearch::Found, [&](const std::vector<BookSearchHit>& batch) {
            dialog.Add(batch, titles, same);
        });
    const QMetaObject::Connection end =
        QObject::connect(&search, &BookSearch::Finished, [&](int searched, int total) {
            dialog.ShowEnd(searched, total);
            dialog.Results().viewport()->repaint();
            loop.quit();
        });
    dialog.Words().setText(QString::fromUtf8(kWord));
    const auto start = Clock::now();
    QTest::keyClick(&dialog.Words(), Qt::Key_Return);
    loop.exec();
    const double seconds = SecondsSince(start);
    found = dialog.Results().count();
    QObject::disconnect(asked);
    QObject::disconnect(hits);
    QObject::disconnect(end);
    return seconds;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string booksPath = dir.filePath("books.db").toStdString();
    const std::string indexPath = dir.filePath("book_search.db").toStdString();

    const Book book = MakeBook(kChapters);
    std::printf("book: %d chapters, %.1f MB of UTF-8 text\n", kChapters,
                static_cast<double>(book.utf8.size()) / 1e6);

    // What the index adds to storing a 1,000-chapter download.
    {
        QTemporaryDir plain, indexed;
        const double alone = StoreChapters(plain.filePath("books.db").toStdString(), book,
                                           kDownloadChapters, nullptr);
        ChapterIndexer indexer(indexed.filePath("book_search.db").toStdString());
        const double withIndex = StoreChapters(indexed.filePath("books.db").toStdString(), book,
                                               kDownloadChapters, &indexer);
        if (alone < 0 || withIndex < 0)
            return 1;
        std::printf("storing %d downloaded chapters: books.db alone %.1f ms, with the index %.1f "
                    "ms (the index adds %.1f ms, %.2f ms a chapter)\n",
                    kDownloadChapters, alone * 1e3, withIndex * 1e3, (withIndex - alone) * 1e3,
                    (withIndex - alone) * 1e3 / kDownloadChapters);
    }

    // The downloaded book, indexed as it was stored.
    {
        ChapterIndexer indexer(indexPath);
        if (StoreChapters(booksPath, book, kChapters, &indexer) < 0)
            return 1;
    }
    BookSearchIndex index;
    if (!index.Open(indexPath))
        return 1;
    std::printf("index: %.1f MB for %.1f MB of text\n", static_cast<double>(index.FileSize()) / 1e6,
                static_cast<double>(book.utf8.size()) / 1e6);

    QWidget window;
    window.resize(800, 600);
    window.show();
    BookSearchDialog dialog(&window);
    dialog.show();
    BookSearch search;
    const BookSearchRequest request{booksPath, indexPath, {Gb("基准书库"), Gb("基准之书")},
                                    {},        {},        kChapters};
    std::vector<double> ours, reference;
    for (int i = 0; i < kRepetitions; ++i) {
        int found = 0, occurrences = 0;
        ours.push_back(SearchSeconds(dialog, search, request, found));
        reference.push_back(MemmemSeconds(book.utf8, occurrences));
        if (found != kChaptersWithWord || occurrences != kChaptersWithWord) {
            std::fprintf(stderr, "found %d chapters and %d occurrences, not %d\n", found,
                         occurrences, kChaptersWithWord);
            return 1;
        }
    }
    std::printf("status: %s\n", dialog.Status().text().toStdString().c_str());
    PrintTimings("search of a two-character word in a 2,000-chapter book", ours, reference);
    return 0;
}

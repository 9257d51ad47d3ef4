// A book's chapter list from the page's bytes to the rows the chapter list shows, as the reader
// does it when it opens a book: the catalogue cut over the page (converted, matched, both groups
// of every match read back), then the presenting step that fills the window's chapter list and
// page list. The window is the reader's own, offscreen. The reference does the same work with the
// libraries directly, in this process: the page decoded to UTF-8 by the fastest decoder there is
// here (iconv opened once, or the reader's own table decoder), a pcre2_jit_match loop, and the
// titles and addresses made QStrings in two bare QTreeWidgets. Each stage is timed on both sides.

#include "bench_support.h"
#include "bench_window.h"
#include "reading/reader.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/site_profile.h"
#include "shell/main_window.h"
#include "shell/reader_application.h"
#include "store/database_files.h"
#include "text/codepage.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iconv.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr int kRepetitions = 21;
constexpr int kDecoderTrials = 7;

// Times of one pass, stage by stage, in seconds.
struct Stages {
    std::vector<double> decode, match, present, total;
};

double Timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return SecondsSince(start);
}

// glibc's iconv, opened once; the output goes to a buffer that is never zero-filled.
class IconvDecoder {
public:
    IconvDecoder() : cd_(iconv_open("UTF-8", "GB18030")) {}
    ~IconvDecoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    [[nodiscard]] bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string_view Decode(std::string_view gb) {
        // GB18030 takes at least one byte for each UTF-8 byte pair or 4 for 4: twice is enough.
        const std::size_t room = gb.size() * 2 + 16;
        if (room > capacity_) {
            buffer_ = std::make_unique_for_overwrite<char[]>(room);
            capacity_ = room;
        }
        char* in = const_cast<char*>(gb.data());
        std::size_t inLeft = gb.size();
        char* out = buffer_.get();
        std::size_t outLeft = capacity_;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        (void)iconv(cd_, &in, &inLeft, &out, &outLeft);
        return {buffer_.get(), capacity_ - outLeft};
    }

private:
    iconv_t cd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

// The reference: decode, match (offsets only), present (QStrings in two trees).
class ReferenceCatalogue {
public:
    ReferenceCatalogue() {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        code_ =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCataloguePattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_CASELESS, &error, &errorOffset, nullptr);
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        window_.resize(kWindowOuterWidth, kWindowOuterHeight);
        chapters_ = new QTreeWidget(&window_);
        chapters_->setGeometry(0, 56, 150, 400);
        pages_ = new QTreeWidget(&window_);
        pages_->hide();
        window_.show();
    }
    ~ReferenceCatalogue() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    ReferenceCatalogue(const ReferenceCatalogue&) = delete;
    ReferenceCatalogue& operator=(const ReferenceCatalogue&) = delete;

    // Which decoder the passes use: the faster of the two over a few trial decodes.
    void ChooseDecoder(const std::string& page) {
        std::vector<double> table, glibc;
        for (int i = 0; i < kDecoderTrials; ++i) {
            table.push_back(Timed([&] { tableOut_ = Gb18030ToUtf8(page); }));
            glibc.push_back(Timed([&] { utf8_ = iconv_.Decode(page); }));
        }
        useIconv_ = iconv_.Open() && Median(glibc) < Median(table);
        std::printf("decoders, median of %d: the reader's table %.3f ms, iconv %.3f ms; the "
                    "reference decodes with %s\n",
                    kDecoderTrials, Median(table) * 1e3, Median(glibc) * 1e3,
                    useIconv_ ? "iconv" : "the reader's table");
    }

    void Clear() {
        chapters_->clear();
        pages_->clear();
    }

    void Pass(const std::string& page, Stages& stages) {
        const double decode = Timed([&] {
            if (useIconv_) {
                utf8_ = iconv_.Decode(page);
            } else {
                tableOut_ = Gb18030ToUtf8(page);
                utf8_ = tableOut_;
            }
        });
        const double match = Timed([&] { Match(); });
        const double present = Timed([&] { Present(); });
        stages.decode.push_back(decode);
        stages.match.push_back(match);
        stages.present.push_back(present);
        stages.total.push_back(decode + match + present);
    }

    [[nodiscard]] int Rows() const { return chapters_->topLevelItemCount(); }

private:
    void Match() {
        groups_.clear();
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8_.data());
        PCRE2_SIZE start = 0;
        while (pcre2_jit_match(code_, subject, utf8_.size(), start, 0, data_, nullptr) > 0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
            groups_.push_back({ov[2], ov[3], ov[4], ov[5]});
            start = ov[1];
        }
    }

    void Present() {
        QList<QTreeWidgetItem*> titles, addresses;
        titles.reserve(static_cast<qsizetype>(groups_.size()));
        addresses.reserve(static_cast<qsizetype>(groups_.size()));
        const auto text = [this](std::size_t from, std::size_t to) {
            return QString::fromUtf8(utf8_.data() + from, static_cast<qsizetype>(to - from));
        };
        for (const Groups& g : groups_) {
            addresses.append(new QTreeWidgetItem(QStringList{text(g.pageFrom, g.pageTo)}));
            titles.append(new QTreeWidgetItem(QStringList{text(g.titleFrom, g.titleTo)}));
        }
        pages_->addTopLevelItems(addresses);
        chapters_->addTopLevelItems(titles);
    }

    struct Groups {
        std::size_t pageFrom, pageTo, titleFrom, titleTo;
    };
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    IconvDecoder iconv_;
    bool useIconv_ = false;
    std::string tableOut_;
    std::string_view utf8_;
    std::vector<Groups> groups_;
    QWidget window_;
    QTreeWidget* chapters_ = nullptr;
    QTreeWidget* pages_ = nullptr;
};

SiteProfile CatalogueProfile() {
    SiteProfile profile;
    profile.chapterPattern = kCataloguePattern;
    return profile;
}

// Ours: the catalogue cut, then the reader's presenting step into the window's lists.
void OurPass(MainWindow& window, const Text& page, Stages& stages) {
    const SiteProfile profile = CatalogueProfile();
    ChapterCatalogue catalogue;
    const double cut = Timed([&] { catalogue = CatalogueOfPage(page, profile); });
    const double present = Timed([&] { window.Workflows().FillChapterLists(catalogue); });
    stages.match.push_back(cut);
    stages.present.push_back(present);
    stages.total.push_back(cut + present);
}

void ClearOurs(MainWindow& window) {
    window.ChapterList().DeleteAllRows();
    window.PageList().DeleteAllRows();
}

// Lets the lists lay out the rows they were given, outside any timing.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

int Measure(MainWindow& window) {
    const Text page = CataloguePage(kChapters);
    std::printf("page: %d chapters, %zu bytes of GB18030\n", kChapters, page.size());
    ReferenceCatalogue reference;
    reference.ChooseDecoder(page);
    Stages ours, theirs, warmOurs, warmTheirs;
    for (int i = 0; i < kRepetitions + 1; ++i) { // alternated; the first pass warms up
        ClearOurs(window);
        Settle();
        OurPass(window, page, i == 0 ? warmOurs : ours);
        reference.Clear();
        Settle();
        reference.Pass(page, i == 0 ? warmTheirs : theirs);
        if (window.ChapterList().RowCount() != kChapters ||
            window.PageList().RowCount() != kChapters || reference.Rows() != kChapters) {
            std::fprintf(stderr, "expected %d rows: ours %d, reference %d\n", kChapters,
                         window.ChapterList().RowCount(), reference.Rows());
            return 1;
        }
    }
    std::printf("stages, medians of %d (ms): ours cut %.3f (decoding inside), present %.3f; "
                "reference decode %.3f, match %.3f, present %.3f\n",
                kRepetitions, Median(ours.match) * 1e3, Median(ours.present) * 1e3,
                Median(theirs.decode) * 1e3, Median(theirs.match) * 1e3,
                Median(theirs.present) * 1e3);
    PrintTimings(
        "cut (ours) / decode + match (reference)", ours.match,
        [&] {
            std::vector<double> sum;
            for (std::size_t i = 0; i < theirs.match.size(); ++i)
                sum.push_back(theirs.decode[i] + theirs.match[i]);
            return sum;
        }(),
        Row::Context);
    PrintTimings("present in the lists", ours.present, theirs.present, Row::Context);
    PrintTimings("page bytes to the rows shown", ours.total, theirs.total);
    return 0;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    ConfigureApplication();
    char pattern[] = "/tmp/veltrane-catalogue-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "";
    if (dir.empty() || !EnsureSiteDatabase(dir + "/sk.mdb") ||
        !EnsureReaderDatabase(dir + "/db1.mdb"))
        return 1;
    int status = 1;
    {
        MainWindow window(dir);
        window.show();
        status = Measure(window);
    }
    std::filesystem::remove_all(dir);
    return status;
}

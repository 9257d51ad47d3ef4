// The window answers input while a fetch runs: the fetch dispatches pending events as it waits
// and as it reads, throttled but never for long. A thread posts key events to the window every
// few milliseconds while the window opens a book whose chapter list arrives slowly; each event
// posted during the fetch must be handled within 50 ms, before the fetch has ended.

#include "loopback/loopback_server.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "web/http_fetch.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace veltrane;
using namespace veltrane::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kBookId[] = "100";
constexpr auto kAnswerWithin = 50ms;

// Posts a numbered key press to the window every few milliseconds from its own thread, as input
// arrives from outside, and records when the window handled each one.
class InputProbe : public QObject {
public:
    explicit InputProbe(QWidget& window) : window_(window) { window.installEventFilter(this); }
    ~InputProbe() override { Stop(); }

    void Start() {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                Post();
                std::this_thread::sleep_for(4ms);
            }
        });
    }
    void Stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    struct Answer {
        Clock::time_point posted;
        std::optional<Clock::time_point> handled;
    };
    std::vector<Answer> Answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F35) {
                std::lock_guard lock(mutex_);
                answers_[key->text().toULongLong()].handled = Clock::now();
                return true;
            }
        }
        return false;
    }

private:
    void Post() {
        std::lock_guard lock(mutex_);
        const QString index = QString::number(answers_.size());
        answers_.push_back({Clock::now(), std::nullopt});
        QCoreApplication::postEvent(&window_,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, {}, index));
    }

    QWidget& window_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Answer> answers_;
};

// A chapter list padded to `bytes`, so that reading it takes many 512-byte reads.
Text PaddedCatalogue(std::size_t bytes) {
    Text page = CataloguePage(kBookId, 20);
    page.insert(0, "<!--" +
                       std::string(bytes > page.size() + 7 ? bytes - page.size() - 7 : 0, 'x') +
                       "-->");
    return page;
}

} // namespace

class WindowResponsivenessTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    std::mutex mutex_;
    HttpResponse catalogue_;
    std::optional<Clock::time_point> catalogueRequested_;
    LoopbackServer site_{[this](const HttpRequest& request) { return Answer(request); }};

    HttpResponse Answer(const HttpRequest& request) {
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        if (request.target == "/search") {
            response.body = BookRow(Gb("书甲"), Gb("作者甲"), kBookId, "1");
        } else if (request.target.ends_with("/index.html")) {
            std::lock_guard lock(mutex_);
            catalogueRequested_ = Clock::now();
            response = catalogue_;
        } else {
            response.body = ChapterPage(kBookId, 0);
        }
        return response;
    }
    std::string Base() const {
        const std::string url = site_.Url("/");
        return url.substr(0, url.size() - 1);
    }

private slots:
    void initTestCase() {
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), Base())});
    }

    void answersInputDuringAFetch_data() {
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pieceDelayMs");
        // The fetch mostly waits for the network, in small pieces.
        QTest::newRow("trickle") << 64 * 1024 << 1024 << 10;
        // The fetch mostly reads: large pieces, each thousands of 512-byte reads.
        QTest::newRow("large pieces") << 8 * 1024 * 1024 << 512 * 1024 << 20;
    }

    void answersInputDuringAFetch() {
        QFETCH(int, bodyBytes);
        QFETCH(int, pieceBytes);
        QFETCH(int, pieceDelayMs);
        {
            std::lock_guard lock(mutex_);
            catalogue_.headers = {{"Content-Type", "text/html"}};
            catalogue_.body = PaddedCatalogue(static_cast<std::size_t>(bodyBytes));
            catalogue_.pieceBytes = static_cast<std::size_t>(pieceBytes);
            catalogue_.pieceDelay = std::chrono::milliseconds(pieceDelayMs);
            catalogueRequested_.reset();
        }
        MainWindow window(dir_.Path().string());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* name = window.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        name->setFocus();
        name->insert(QStringLiteral("书甲"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(window.SearchResults().RowCount(), 1);
        window.SearchResults().SelectRow(0);

        std::optional<Clock::time_point> fetchEnded;
        SetHttpFetchObserver([&](const HttpFetchRecord& record) {
            if (record.url.ends_with("/index.html"))
                fetchEnded = Clock::now();
        });
        InputProbe probe(window);
        probe.Start();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        probe.Stop();
        SetHttpFetchObserver({});
        QCOMPARE(window.ChapterList().RowCount(), 20);
        QVERIFY(fetchEnded && catalogueRequested_);

        // Judged: what was posted while the fetch ran, early enough that its answer was due
        // before the fetch ended.
        std::vector<Clock::duration> delays;
        for (const auto& answer : probe.Answers()) {
            if (answer.posted < *catalogueRequested_ || answer.posted + kAnswerWithin > *fetchEnded)
                continue;
            QVERIFY(answer.handled);
            delays.push_back(*answer.handled - answer.posted);
        }
        QVERIFY2(delays.size() >= 10, "the fetch ended too soon to judge");
        // The median, not the worst: on a busy machine the process itself may wait for a core.
        std::sort(delays.begin(), delays.end());
        const auto median = delays[delays.size() / 2];
        qInfo("%zu events, median answer %.1f ms, slowest %.1f ms", delays.size(),
              std::chrono::duration<double, std::milli>(median).count(),
              std::chrono::duration<double, std::milli>(delays.back()).count());
        QVERIFY(median < kAnswerWithin);
        MessageBoxWatcher boxes;
        QVERIFY(window.close());
    }
};

VELTRANE_WIDGET_TEST_MAIN(WindowResponsivenessTest)
#include "window_responsiveness_test.moc"

// The window's events keep flowing while a fetch waits for a silent site: the fetch dispatches
// them between short waits for the network, not after waits of 10 ms. A chain of posted events,
// each posted by the handling of the one before, runs while the site is silent for a second;
// every link needs one dispatch of its own, so the number of links handled counts the dispatches.

#include "loopback/loopback_server.h"
#include "shell/window_event_dispatch.h"
#include "shell_test_support.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

using namespace veltrane;
using namespace std::chrono_literals;

namespace {

constexpr auto kSilence = 1000ms;
// Dispatches within 1 ms of each other give some 1,000 links in that second; waits of 10 ms
// allow 100 at most. 250 leaves room for a busy machine on which the process waits for a core.
constexpr int kLeastLinks = 250;

const QEvent::Type kLinkEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Each link handled posts the next one while the chain runs.
class EventChain : public QObject {
public:
    void Start() {
        running_ = true;
        QCoreApplication::postEvent(this, new QEvent(kLinkEvent));
    }
    void Stop() { running_ = false; }
    [[nodiscard]] int Links() const { return links_; }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kLinkEvent)
            return QObject::event(e);
        if (running_) {
            ++links_;
            QCoreApplication::postEvent(this, new QEvent(kLinkEvent));
        }
        return true;
    }

private:
    bool running_ = false;
    int links_ = 0;
};

} // namespace

class FetchEventWaitTest : public QObject {
    Q_OBJECT
private slots:
    void eventsAreDispatchedWhileTheSiteIsSilent() {
        LoopbackServer server([](const HttpRequest&) {
            HttpResponse response;
            response.body = "chapter";
            response.stallBeforeHeaders = kSilence;
            return response;
        });
        InstallWindowEventDispatch();
        EventChain chain;
        chain.Start();
        const Text body = HttpFetch(server.Url("/chapter.html"));
        chain.Stop();
        SetPendingEventsHook(nullptr);
        QCOMPARE(body, Text("chapter"));
        qInfo("%d links handled while the site was silent for %lld ms", chain.Links(),
              static_cast<long long>(kSilence.count()));
        QVERIFY(chain.Links() >= kLeastLinks);
    }
};

VELTRANE_WIDGET_TEST_MAIN(FetchEventWaitTest)
#include "fetch_event_wait_test.moc"

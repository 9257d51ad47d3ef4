// Drives the installed reader from inside its own process, as a user at the window would. The
// install test starts the installed program exactly as the desktop menu does and has Qt load this
// generic plugin (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS=veltranedrive), so the program itself
// knows nothing of the test. Everything seen is written to a report, one "key<TAB>value" line at
// a time, for the test script to check.
//
// Environment:
//   VELTRANE_DRIVE_REPORT      the report file; without it the plugin does nothing
//   VELTRANE_DRIVE_BOOK        the book name typed into 编辑框书名
//   VELTRANE_DRIVE_SHELVE      when set, the book opened is put on the shelf (加入书架)
//   VELTRANE_DRIVE_WAIT        a file: once the window is up, wait until it exists before
//                              searching
//   VELTRANE_DRIVE_SCREENSHOT  a PNG file: the screen once the start page is shown

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGenericPlugin>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>

namespace {

constexpr int kStepTimeoutMs = 60000;

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

class Report {
public:
    explicit Report(const QString& path) : file_(path) {
        (void)file_.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void Line(const QString& key, QString value = {}) {
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        file_.write((key + QLatin1Char('\t') + value + QLatin1Char('\n')).toUtf8());
        file_.flush();
    }

private:
    QFile file_;
};

QString PageText(QWebEngineView& view) {
    auto text = std::make_shared<std::optional<QString>>();
    view.page()->toPlainText([text](const QString& t) { *text = t; });
    (void)QTest::qWaitFor([&] { return text->has_value(); }, 5000);
    return text->value_or(QString());
}

bool WaitForPageText(QWebEngineView& view, const QString& needle) {
    return QTest::qWaitFor(
        [&] {
            const QString text = PageText(view);
            return !text.isEmpty() && text.contains(needle);
        },
        kStepTimeoutMs);
}

QStringList Column(const QTreeView& list, int column) {
    QStringList cells;
    for (int i = 0; i < list.model()->rowCount(); ++i)
        cells << list.model()->index(i, column).data().toString();
    return cells;
}

class Driver : public QObject {
public:
    explicit Driver(const QString& reportPath) : report_(reportPath) {
        // Every message box is answered as a cautious user would: OK, or No to a question.
        connect(&answerer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            report_.Line(QStringLiteral("message"), box->windowTitle() + "|" + box->text());
            QAbstractButton* button = box->button(QMessageBox::Ok);
            if (!button)
                button = box->button(QMessageBox::No);
            if (button)
                button->click();
        });
        answerer_.start(50);
        QTimer::singleShot(0, this, [this] { Run(); });
    }

private:
    template <typename T> T* Find(const char* name) {
        return window_ ? window_->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    }

    bool FindWindow() {
        return QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QStringLiteral("窗口") && w->isVisible())
                        window_ = w;
                return window_ != nullptr;
            },
            kStepTimeoutMs);
    }

    void Run() {
        if (!FindWindow()) {
            report_.Line(QStringLiteral("failed"), QStringLiteral("no window"));
            return;
        }
        auto* view = Find<QWebEngineView>("超文本浏览框1");
        auto* sites = Find<QComboBox>("组合框1");
        auto* shelf = Find<QTreeView>("超级列表框书架");
        if (!view || !sites || !shelf) {
            report_.Line(QStringLiteral("failed"), QStringLiteral("controls missing"));
            return;
        }
        (void)QTest::qWaitFor([&] { return !PageText(*view).isEmpty(); }, kStepTimeoutMs);
        report_.Line(QStringLiteral("window"), QString::number(QCoreApplication::applicationPid()));
        report_.Line(QStringLiteral("start"), PageText(*view));
        QStringList siteNames;
        for (int i = 0; i < sites->count(); ++i)
            siteNames << sites->itemText(i);
        report_.Line(QStringLiteral("sites"), siteNames.join(QLatin1Char('|')));
        report_.Line(QStringLiteral("shelf"), Column(*shelf, 0).join(QLatin1Char('|')));
        if (const QString shot = Env("VELTRANE_DRIVE_SCREENSHOT"); !shot.isEmpty()) {
            QTest::qWait(1500); // let the page reach the screen
            window_->screen()->grabWindow(0).save(shot);
        }
        const QString wait = Env("VELTRANE_DRIVE_WAIT");
        if (wait.isEmpty() || QTest::qWaitFor([&] { return QFile::exists(wait); }, kStepTimeoutMs))
            ReadFirstChapter(*view);
        window_->close();
        report_.Line(QStringLiteral("closed"));
    }

    void ReadFirstChapter(QWebEngineView& view) {
        auto* name = Find<QLineEdit>("编辑框书名");
        auto* results = Find<QTreeView>("超级列表框搜索结果");
        auto* open = Find<QPushButton>("按钮确定");
        auto* chapters = Find<QTreeView>("超级列表框章节列表");
        if (!name || !results || !open || !chapters)
            return;
        // Typed as an input method commits Chinese, then Enter pressed and released.
        name->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(Env("VELTRANE_DRIVE_BOOK"));
        QApplication::sendEvent(name, &typed);
        QTest::keyClick(name, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return results->model()->rowCount() > 0; }, kStepTimeoutMs))
            return;
        for (int i = 0; i < results->model()->rowCount(); ++i)
            report_.Line(QStringLiteral("result"),
                         results->model()->index(i, 0).data().toString() + "|" +
                             results->model()->index(i, 1).data().toString());
        QTest::mouseClick(open, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return chapters->model()->rowCount() > 0; }, kStepTimeoutMs))
            return;
        const QString title = chapters->model()->index(0, 0).data().toString();
        report_.Line(QStringLiteral("chapter"), title);
        (void)WaitForPageText(view, title);
        report_.Line(QStringLiteral("page"), PageText(view));
        if (!Env("VELTRANE_DRIVE_SHELVE").isEmpty())
            ClickToolbarEntry(QStringLiteral("加入书架"));
    }

    void ClickToolbarEntry(const QString& text) {
        auto* toolbar = Find<QToolBar>("工具条1");
        for (QAction* action : toolbar ? toolbar->actions() : QList<QAction*>{})
            if (action->text() == text)
                QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton);
        QTest::qWait(300); // the box it shows is answered meanwhile
    }

    Report report_;
    QTimer answerer_;
    QWidget* window_ = nullptr;
};

} // namespace

class MenuStartDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "menu_start_driver.json")
public:
    QObject* create(const QString&, const QString&) override {
        const QString report = Env("VELTRANE_DRIVE_REPORT");
        return report.isEmpty() ? nullptr : new Driver(report);
    }
};

#include "menu_start_driver.moc"

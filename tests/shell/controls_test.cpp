// The row and item operations of the list views and combo boxes at their edges, on the real
// widgets: what selecting from code does and does not do.

#include "shell/arrow_key_hook.h"
#include "shell/choice_box.h"
#include "shell/report_list_view.h"
#include "shell_test_support.h"
#include "text/codepage.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

using namespace veltrane;
using namespace veltrane::test;

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void listRows() {
        QWidget parent;
        ReportListView list(QStringLiteral("list"), true, &parent);
        list.AddColumn(Gb("书籍名称"), 100, Qt::AlignLeft);
        list.AppendColumn(Gb("作者"));
        QCOMPARE(list.ColumnCount(), 2);
        QCOMPARE(list.ColumnWidth(1), 50); // the default width
        QCOMPARE(list.InsertRow("b"), 0);
        QCOMPARE(list.InsertRow("c", -5), 1); // negative: at the end
        QCOMPARE(list.InsertRow("a", 0), 0);
        QCOMPARE(list.InsertRow("z", 99), 3); // past the end: at the end
        QCOMPARE(list.RowCount(), 4);
        QCOMPARE(list.CellText(0, 0), Text("a"));
        QCOMPARE(list.CellText(2, 0), Text("c"));
        list.SetCellText(1, 1, Gb("作者乙"));
        QCOMPARE(list.CellText(1, 1), Gb("作者乙"));
        list.SetCellText(9, 1, "lost"); // no such row: no effect
        QCOMPARE(list.CellText(9, 1), Text());
        QCOMPARE(list.CellText(-1, 0), Text());
        QCOMPARE(list.CellText(0, 5), Text());
        list.DeleteAllRows();
        QCOMPARE(list.RowCount(), 0);
        QCOMPARE(list.SelectedRow(), -1);
    }

    // The page list gains columns at every load: they are all there for the workflows, but the
    // tree (which gives every row a slot per column) gets one only when a cell is written in it.
    void dataOnlyListKeepsExtraColumnsAsRecords() {
        QWidget parent;
        ReportListView list(QStringLiteral("list"), false, &parent);
        list.AddColumn(Gb("序号"), 100, Qt::AlignLeft);
        list.HoldDataOnly(1);
        for (int load = 0; load < 50; ++load) {
            list.AppendColumn(Gb("子匹配文本(1)"), 150);
            list.AppendColumn(Gb("子匹配文本(2)"), 150);
        }
        QCOMPARE(list.ColumnCount(), 101);
        QCOMPARE(list.ColumnTitle(100), Gb("子匹配文本(2)"));
        QCOMPARE(list.ColumnWidth(100), 150);
        QCOMPARE(list.ColumnTitle(101), Text());
        QCOMPARE(list.columnCount(), 1);

        QCOMPARE(list.InsertRow("1.html"), 0);
        QCOMPARE(list.CellText(0, 0), Text("1.html"));
        QCOMPARE(list.CellText(0, 7), Text());
        list.SetColumnWidth(7, 80);
        QCOMPARE(list.ColumnWidth(7), 80);
        list.SetCellText(0, 7, "x");
        QCOMPARE(list.CellText(0, 7), Text("x"));
        QCOMPARE(list.columnCount(), 8);
        QCOMPARE(list.headerItem()->text(7), TextToQString(Gb("子匹配文本(1)")));
        QCOMPARE(list.ColumnWidth(7), 80);
        QCOMPARE(list.ColumnCount(), 101);
    }

    void listSelectionFromCode() {
        QWidget parent;
        parent.resize(200, 120);
        ReportListView list(QStringLiteral("list"), false, &parent);
        list.setGeometry(0, 0, 200, 120);
        list.AddColumn("t", 100, Qt::AlignLeft);
        for (int i = 0; i < 100; ++i)
            list.InsertRow(NumberToText(i));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy activated(&list, &QTreeWidget::itemActivated);
        const int top = list.verticalScrollBar()->value();
        list.SelectRow(80); // far below the visible rows: selected, not scrolled to
        QCOMPARE(list.SelectedRow(), 80);
        QCOMPARE(list.currentItem(), list.topLevelItem(80));
        QCOMPARE(list.verticalScrollBar()->value(), top);
        list.SelectRow(100); // outside the rows: nothing changes
        QCOMPARE(list.SelectedRow(), 80);
        list.SelectRow(-2);
        QCOMPARE(list.SelectedRow(), 80);
        list.SelectRow(-1); // clears
        QCOMPARE(list.SelectedRow(), -1);
        QCOMPARE(activated.count(), 0);
        // The user's Enter on the focused row activates it; Down only moves the selection.
        list.SelectRow(3);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.SelectedRow(), 4);
        QCOMPARE(activated.count(), 0);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
    }

    void comboSelection() {
        QWidget parent;
        ChoiceBox box(QStringLiteral("box"), &parent);
        QSignalSpy activated(&box, &QComboBox::activated);
        box.SelectItem(0); // empty box: nothing selected
        QCOMPARE(box.SelectedItem(), -1);
        box.AppendItem(Gb("乙"));
        box.AppendItem(Gb("甲"));
        QCOMPARE(box.ItemCount(), 2);
        QCOMPARE(box.ItemText(0), Gb("乙")); // no sorting
        QCOMPARE(box.ItemText(2), Text());
        QCOMPARE(box.ItemText(-1), Text());
        box.SelectItem(7); // past the end: the last item
        QCOMPARE(box.SelectedItem(), 1);
        box.SelectItem(0);
        QCOMPARE(box.SelectedItem(), 0);
        box.SelectItem(-1);
        QCOMPARE(box.SelectedItem(), -1);
        QCOMPARE(activated.count(), 0);
        QVERIFY(box.isEditable());
    }

    // The hook counts user presses of Right and Left only, from installation to removal, and
    // leaves every key to its widget.
    void arrowKeyHookLifetime() {
        int next = 0, previous = 0;
        QWidget window;
        auto* edit = new QLineEdit(QStringLiteral("abc"), &window);
        edit->setCursorPosition(0);
        {
            ArrowKeyHook hook([&] { ++next; }, [&] { ++previous; });
            PressKey(edit, Qt::Key_Right);
            QCOMPARE(next, 0); // not installed yet
            hook.Install();
            PressKey(edit, Qt::Key_Right);
            PressKey(edit, Qt::Key_Left);
            PressKey(edit, Qt::Key_Up);
            ReleaseKey(edit, Qt::Key_Right);
            QTest::simulateEvent(edit, true, Qt::Key_Right, Qt::ShiftModifier, QString(), false);
            QCOMPARE(next, 2);
            QCOMPARE(previous, 1);
            // A press made up by code, not taken from the input queue, is not counted.
            QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &synthetic);
            QCOMPARE(next, 2);
            hook.Remove();
            PressKey(edit, Qt::Key_Right);
            QCOMPARE(next, 2);
            hook.Install();
        } // destroyed while installed: removed with it
        PressKey(edit, Qt::Key_Right);
        QCOMPARE(next, 2);
        QCOMPARE(edit->cursorPosition(), 3); // every key still reached the edit box
    }
};

VELTRANE_WIDGET_TEST_MAIN(ControlsTest)
#include "controls_test.moc"

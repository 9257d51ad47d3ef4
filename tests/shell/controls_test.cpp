// The row and item operations of the list views and combo boxes at their edges, on the real
// widgets: what selecting from code does and does not do.

#include "shell/arrow_key_hook.h"
#include "shell/widgets/choice_box.h"
#include "shell/widgets/report_list_view.h"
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

    // The page list gains columns at every load: they are all there for the workflows, and a
    // column added touches no row (a row holds only the cells written in it).
    void pageListColumnsAddedAtEveryLoad() {
        QWidget parent;
        ReportListView list(QStringLiteral("list"), false, &parent);
        list.AddColumn(Gb("序号"), 100, Qt::AlignLeft);
        list.SetRows({{"0.html"}, {"1.html", "a"}});
        QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
        for (int load = 0; load < 50; ++load) {
            list.AppendColumn(Gb("子匹配文本(1)"), 150);
            list.AppendColumn(Gb("子匹配文本(2)"), 150);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(list.ColumnCount(), 101);
        QCOMPARE(list.ColumnTitle(100), Gb("子匹配文本(2)"));
        QCOMPARE(list.ColumnWidth(100), 150);
        QCOMPARE(list.ColumnTitle(101), Text());
        QCOMPARE(list.model()->columnCount(), 101);
        QCOMPARE(list.CellText(1, 1), Text("a")); // written before the columns came

        QCOMPARE(list.InsertRow("2.html"), 2);
        QCOMPARE(list.CellText(2, 0), Text("2.html"));
        QCOMPARE(list.CellText(2, 7), Text());
        list.SetColumnWidth(7, 80);
        QCOMPARE(list.ColumnWidth(7), 80);
        list.SetCellText(2, 7, "x");
        QCOMPARE(list.CellText(2, 7), Text("x"));
        QCOMPARE(ShownText(list, 2, 7), QStringLiteral("x"));
        QCOMPARE(list.model()->headerData(7, Qt::Horizontal).toString(),
                 TextToQString(Gb("子匹配文本(1)")));
        QCOMPARE(list.ColumnWidth(7), 80);
        QCOMPARE(list.ColumnCount(), 101);
    }

    // Filling and clearing are one reset of the list each, whatever the number of rows; the
    // texts, alignments and the cleared selection are as the rows were inserted one by one.
    void setRowsIsOneReset() {
        QWidget parent;
        ReportListView list(QStringLiteral("list"), true, &parent);
        list.AddColumn(Gb("书籍名称"), 100, Qt::AlignLeft);
        list.AddColumn(Gb("作者"), 100, Qt::AlignHCenter);
        list.InsertRow("old");
        list.SelectRow(0);
        QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
        std::vector<std::vector<Text>> rows;
        for (int i = 0; i < 20000; ++i)
            rows.push_back({NumberToText(i), Gb("作者") + NumberToText(i)});
        rows[5] = {"short"}; // its missing cell is empty
        rows[6] = {"long", "b", "kept beyond the columns"};
        list.SetRows(std::move(rows));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(list.RowCount(), 20000);
        QCOMPARE(list.SelectedRow(), -1);
        QCOMPARE(list.CellText(19999, 1), Gb("作者19999"));
        QCOMPARE(ShownText(list, 19999, 1), QStringLiteral("作者19999"));
        QCOMPARE(list.CellText(5, 1), Text());
        QCOMPARE(list.CellText(6, 2), Text("kept beyond the columns"));
        QCOMPARE(list.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignHCenter | Qt::AlignVCenter));
        QCOMPARE(list.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignHCenter | Qt::AlignVCenter));
        list.DeleteAllRows();
        QCOMPARE(reset.count(), 2);
        QCOMPARE(list.RowCount(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(list.ColumnWidth(1), 100); // a reset keeps the columns as they were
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
        QSignalSpy activated(&list, &QAbstractItemView::activated);
        const int top = list.verticalScrollBar()->value();
        list.SelectRow(80); // far below the visible rows: selected, not scrolled to
        QCOMPARE(list.SelectedRow(), 80);
        QCOMPARE(list.currentIndex(), list.model()->index(80, 0));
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

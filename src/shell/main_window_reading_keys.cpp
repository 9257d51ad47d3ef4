// Reading by keyboard in the main window: the keys of ReadingKeys, full screen, the order Tab
// walks the controls in, and the names a screen reader says.
#include "shell/main_window.h"

#include "reading/reader.h"
#include "shell/accessible_names.h"
#include "shell/book/chapter_browser.h"
#include "shell/preferences/settings_panel.h"
#include "shell/reader_toolbar.h"
#include "shell/reading_area.h"
#include "shell/reading_keys.h"
#include "shell/search/book_name_edit.h"
#include "shell/search/search_panel.h"
#include "shell/shelf/bookshelf_panel.h"
#include "shell/widgets/choice_box.h"
#include "shell/widgets/report_list_view.h"

#include <QAction>
#include <QPushButton>
#include <QSpinBox>

namespace veltrane {

void MainWindow::InstallReadingKeys() {
    ReadingKeys::Actions actions;
    actions.nextChapter = [this] { reader_->NextChapter(); };
    actions.previousChapter = [this] { reader_->PreviousChapter(); };
    actions.toggleFullScreen = [this] { SetReadingFullScreen(!readingFullScreen_); };
    actions.escape = [this] { return OnEscape(); };
    keys_ = std::make_unique<ReadingKeys>(*this, readingArea_->Browser(), std::move(actions));
    NameControlsForScreenReaders(*this, *toolbar_);
    SetReadingTabOrder();
}

// Left to right along the top, then the reading area, then the panels as they lie over it.
void MainWindow::SetReadingTabOrder() {
    std::vector<QWidget*> order;
    for (int entry = 0; entry < toolbar_->EntryCount(); ++entry) {
        QAction* action = toolbar_->Entry(entry);
        if (QWidget* button = action->isSeparator() ? nullptr : toolbar_->widgetForAction(action)) {
            button->setFocusPolicy(Qt::TabFocus);
            order.push_back(button);
        }
    }
    SettingsPanel& settings = readingArea_->Settings();
    SearchPanel& search = readingArea_->Search();
    order.insert(order.end(), {bookName_, searchButton_, sites_, &readingArea_->ChapterList(),
                               &readingArea_->Browser(), &search.Results(), &search.OpenButton(),
                               &search.CancelButton(), &settings.FontSize(), &settings.Background(),
                               &settings.ReadAhead(), &settings.ReadingStyleButton(),
                               &settings.ReplacementRulesButton(), &bookshelf_->List(),
                               &bookshelf_->AddButton(), &bookshelf_->LoadButton(),
                               &bookshelf_->DeleteButton(), &bookshelf_->CloseButton()});
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Leaves full screen first; else closes the panel in front (the bookshelf lies over the others).
bool MainWindow::OnEscape() {
    if (readingFullScreen_) {
        SetReadingFullScreen(false);
        return true;
    }
    for (const Panel panel : {Panel::Bookshelf, Panel::SearchResults, Panel::Settings}) {
        if (IsPanelVisible(panel)) {
            SetPanelVisible(panel, false);
            return true;
        }
    }
    return false;
}

// Full screen shows the chapter alone: the toolbar, the search bar and the chapter list are
// hidden and the view takes the whole screen. Leaving puts every control back where it stood.
void MainWindow::SetReadingFullScreen(bool on) {
    if (on == readingFullScreen_)
        return;
    readingFullScreen_ = on;
    ChapterBrowser& browser = readingArea_->Browser();
    for (QWidget* top : std::initializer_list<QWidget*>{toolbar_, bookName_, searchButton_, sites_,
                                                        &readingArea_->ChapterList()})
        top->setVisible(!on);
    if (on) {
        normalPlaces_ = {readingArea_->geometry(), browser.geometry()};
        stateBeforeFullScreen_ = windowState();
        showFullScreen();
        FitReadingFullScreen();
    } else {
        readingArea_->setGeometry(normalPlaces_.first);
        browser.setGeometry(normalPlaces_.second);
        setWindowState(stateBeforeFullScreen_);
        LayoutReadingArea();
    }
    browser.setFocus(Qt::OtherFocusReason);
}

void MainWindow::FitReadingFullScreen() {
    readingArea_->setGeometry(rect());
    readingArea_->Browser().setGeometry(readingArea_->contentsRect());
    readingArea_->Browser().raise();
}

} // namespace veltrane

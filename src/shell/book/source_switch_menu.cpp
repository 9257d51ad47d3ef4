/*
 * Adds 换源 to the chapter list's own context menu. SwitchSite looks for the other sites that carry
 * the open book, using every site profile in the store, and shows a message when none does.
 * Otherwise it hands the list to the Pick function, and only an index inside the list makes the
 * reader switch to that site's book. Pick defaults to a list dialog and can be replaced when the
 * menu is built.
 */
#include "shell/book/source_switch_menu.h"

#include "reading/book/source_candidates.h"
#include "reading/reader.h"
#include "reading/reader_view.h"
#include "reading/search/all_sites_requests.h"
#include "shell/widgets/report_list_view.h"
#include "text/codepage.h"

#include <QInputDialog>
#include <QMenu>

namespace veltrane {
namespace {

constexpr char kSwitchSiteText[] = "换源";

// Lines are built in site order, so the chosen line's index maps straight back into `sites`;
// cancelling gives -1. If two sites give identical lines, indexOf picks the first.
int AskWhichSite(QWidget* parent, const std::vector<OtherSite>& sites) {
    QStringList lines;
    for (const OtherSite& site : sites)
        lines << TextToQString(OtherSiteLine(site));
    bool ok = false;
    const QString line = QInputDialog::getItem(parent, QString::fromUtf8(kSwitchSiteText),
                                               QStringLiteral("书库："), lines, 0, false, &ok);
    return ok ? static_cast<int>(lines.indexOf(line)) : -1;
}

// A book reopened from the shelf has its author only in its entry.
Text AuthorOfOpenBook(const ReadingSession& session, const std::vector<ShelfEntry>& shelf) {
    // The session's author comes first; otherwise the shelf entry with the same book and site
    // gives it; with neither, the author is empty.
    if (!session.CurrentAuthor.empty())
        return session.CurrentAuthor;
    for (const ShelfEntry& entry : shelf)
        if (entry.bookName == session.CurrentBookName && entry.siteName == session.CurrentSiteName)
            return entry.author;
    return {};
}

} // namespace

SiteSwitchMenu::SiteSwitchMenu(ReportListView& chapterList, Reader& reader,
                               RecordSetStore& siteStore, MessageBoxes& messages, Pick pick)
    : QObject(&chapterList), chapterList_(chapterList), reader_(reader), siteStore_(siteStore),
      messages_(messages), pick_(std::move(pick)), menu_(new QMenu(&chapterList)) {
    // The default captures this; the menu object is parented to the chapter list, so it lives as
    // long as the list does.
    if (!pick_)
        pick_ = [this](const std::vector<OtherSite>& sites) {
            return AskWhichSite(&chapterList_, sites);
        };
    menu_->setObjectName(QStringLiteral("菜单换源"));
    QAction* action = menu_->addAction(QString::fromUtf8(kSwitchSiteText));
    connect(action, &QAction::triggered, this, &SiteSwitchMenu::SwitchSite);
    // With this policy the list emits customContextMenuRequested with a viewport-relative point,
    // which is mapped to screen coordinates for popup.
    chapterList_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&chapterList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(chapterList_.viewport()->mapToGlobal(at)); });
}

void SiteSwitchMenu::SwitchSite() {
    const ReadingSession& session = reader_.Session();
    if (session.CurrentBookName.empty())
        return;
    const std::vector<OtherSite> sites =
        FindOtherSites(EverySiteProfile(siteStore_), session.CurrentSiteName,
                       session.CurrentBookName, AuthorOfOpenBook(session, reader_.ShelfListed()));
    if (sites.empty()) {
        messages_.ShowMessage(Gb("其他书库没有这本书。"), Gb(kSwitchSiteText));
        return;
    }
    const int picked = pick_(sites);
    // The range check covers both -1 and any other index the pick returns outside the list.
    if (picked >= 0 && picked < static_cast<int>(sites.size()))
        reader_.SwitchSite(sites[static_cast<std::size_t>(picked)].book);
}

} // namespace veltrane

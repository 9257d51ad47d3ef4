#pragma once
// "换源" on the chapter list's context menu: the other sites that carry the open book, each with
// its newest chapter and its number of chapters; the one picked takes the book over.

#include <QObject>

#include <functional>
#include <vector>

class QMenu;

namespace veltrane {

class MessageBoxes;
class Reader;
class RecordSetStore;
class ReportListView;
struct OtherSite;

class SiteSwitchMenu : public QObject {
    Q_OBJECT
public:
    // `pick` chooses one of the lines, or -1; the window asks the user with a list dialog.
    using Pick = std::function<int(const std::vector<OtherSite>& sites)>;

    SiteSwitchMenu(ReportListView& chapterList, Reader& reader, RecordSetStore& siteStore,
                   MessageBoxes& messages, Pick pick = {});

    // Lists the other sites and switches to the one picked; nothing without an open book.
    void SwitchSite();
    // The chapter list's context menu, for other entries after "换源".
    [[nodiscard]] QMenu& Menu() { return *menu_; }

private:
    ReportListView& chapterList_;
    Reader& reader_;
    RecordSetStore& siteStore_;
    MessageBoxes& messages_;
    Pick pick_;
    QMenu* menu_;
};

} // namespace veltrane

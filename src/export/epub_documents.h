#pragma once
// The XML documents of an EPUB 3 book, each built as a libxml2 tree and serialized by it, so
// every title and text is escaped as XML needs whatever characters it holds. Texts are UTF-8
// without control characters (the callers' title lines and notes are).

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct EpubMetadata {
    std::string identifier; // urn:uuid:..., the same for every export of one book
    std::string title;
    std::string author;   // may be empty
    std::string modified; // CCYY-MM-DDThh:mm:ssZ
};

struct EpubChapterFile {
    std::string id;   // an XML name, unique in the book
    std::string file; // beside the package document
    std::string title;
};

// Where the package document lies, and what container.xml says.
inline constexpr std::string_view kEpubPackagePath = "OEBPS/content.opf";
inline constexpr std::string_view kEpubMimeType = "application/epub+zip";

[[nodiscard]] std::string EpubContainerDocument();
[[nodiscard]] std::string EpubPackageDocument(const EpubMetadata& book,
                                              const std::vector<EpubChapterFile>& chapters);
// The table of contents: nav.xhtml for EPUB 3 readers, toc.ncx for older ones.
[[nodiscard]] std::string EpubNavDocument(const EpubMetadata& book,
                                          const std::vector<EpubChapterFile>& chapters);
[[nodiscard]] std::string EpubNcxDocument(const EpubMetadata& book,
                                          const std::vector<EpubChapterFile>& chapters);
// A chapter: its title as the heading, then its body of site HTML made into paragraphs.
[[nodiscard]] std::string EpubChapterDocument(const std::string& title, std::string_view siteHtml);
// A chapter the book does not hold: its title, then the note in its place.
[[nodiscard]] std::string EpubNoteDocument(const std::string& title, const std::string& note);

} // namespace veltrane

#pragma once
// One XHTML document of an EPUB made into a chapter body: its text in paragraphs (every block
// element, <br> and list item ends one), its images kept as data: addresses so the chapter shows
// them from books.db alone. Scripts, styles and the head are left out.

#include "localbook/xml_document.h"

#include <functional>
#include <optional>
#include <string>

namespace veltrane::localbook {

struct EpubChapterBody {
    std::string html;      // <p> paragraphs and <p><img src="data:…"/></p>
    std::string heading;   // the first h1 to h3, for a document the table of contents misses
    std::size_t chars = 0; // characters of text
    int images = 0;
};

// `image` gives an image's data: address for the src as the document writes it, or nothing.
using ImageSource = std::function<std::optional<std::string>(const std::string& src)>;

[[nodiscard]] EpubChapterBody EpubChapterFromXhtml(const xmlDoc* doc, const ImageSource& image);

} // namespace veltrane::localbook

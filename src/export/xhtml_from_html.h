#pragma once
// A chapter body of site HTML as XHTML content that any e-reader and validator accepts: a
// sequence of <p> elements holding text, <br/> and simple emphasis (b, i, em, strong, ...). The
// site's own structure is flattened into paragraphs, so no nesting the XHTML content model
// forbids (a div inside a p, a p inside a b) can come through, whatever the page held. Two or
// more line breaks in a row part paragraphs, as sites use them for that.

#include <libxml/tree.h>

#include <string_view>

namespace veltrane {

// Appends the paragraphs of `siteHtml` (UTF-8) to `parent`, in parent's namespace.
void AppendXhtmlParagraphs(std::string_view siteHtml, xmlNode* parent);

} // namespace veltrane

/*
 * Imports an EPUB as a LocalBook. ReadEpubBook opens the archive under its limits, refuses DRM,
 * and finds the package through container.xml. It reads the package's metadata, manifest and
 * spine, and collects chapter titles from the nav document or the NCX. EpubReader then turns each
 * spine document into a chapter and hands back its images as base64 data URIs. Every read goes
 * through the one EpubArchive, so the table of contents and the images draw on the same total byte
 * budget as the chapters, and the first hard error ends the import with its message.
 */
#include "localbook/epub_book.h"

#include "localbook/epub_archive.h"
#include "localbook/epub_chapter.h"
#include "localbook/xml_document.h"

#include <map>
#include <vector>

namespace veltrane::localbook {
namespace {

// Images get a tighter cap than the default entry limit because each one comes back whole, as a
// base64 data URI.
constexpr std::size_t kMaxImageBytes = 16u * 1024 * 1024;

struct ManifestItem {
    std::string path; // inside the archive
    std::string mediaType;
    std::string properties;
};

struct Package {
    std::string title;
    std::string author;
    std::map<std::string, ManifestItem> manifest; // by id
    std::vector<std::string> spine;               // manifest ids in reading order
    std::string ncxId;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes written with hex digits of either case and keeps everything else: "a%20b"
// gives "a b", while a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every three input bytes make four characters, and a short last group is padded with '=': two
    // trailing bytes give one '=', one trailing byte gives two.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// A declared image type wins; otherwise the extension after the last dot picks the type, compared
// case-sensitively, and anything unknown is taken as JPEG.
std::string ImageType(const std::string& path, const std::string& declared) {
    if (declared.starts_with("image/"))
        return declared;
    const std::string ext = path.substr(path.find_last_of('.') + 1);
    if (ext == "png" || ext == "gif" || ext == "webp")
        return "image/" + ext;
    if (ext == "svg")
        return "image/svg+xml";
    return "image/jpeg";
}

std::optional<std::string> RootfilePath(EpubArchive& archive, std::string& error) {
    const std::optional<std::string> bytes = archive.Read("META-INF/container.xml", error);
    if (!bytes)
        return std::nullopt;
    const XmlDoc doc = ReadXml(*bytes, "META-INF/container.xml", error);
    if (!doc)
        return std::nullopt;
    // full-path is percent-decoded before the safety check, so an encoded ".." or a leading slash
    // is refused too.
    const xmlNode* rootfile = FindElement(xmlDocGetRootElement(doc.get()), "rootfile");
    const std::string path = PercentDecoded(Attribute(rootfile, "full-path"));
    if (path.empty() || !SafeEntryName(path)) {
        error = "EPUB 的 container.xml 没有指明内容文件（OPF）";
        return std::nullopt;
    }
    return path;
}

// Font obfuscation is the only encryption a reader can undo; anything else is DRM.
bool Encrypted(EpubArchive& archive, std::string& error) {
    // Without encryption.xml nothing counts as encrypted.
    if (!archive.Has("META-INF/encryption.xml"))
        return false;
    const std::optional<std::string> bytes = archive.Read("META-INF/encryption.xml", error);
    const XmlDoc doc = bytes ? ReadXml(*bytes, "META-INF/encryption.xml", error) : nullptr;
    // An encryption.xml that cannot be read or parsed counts as encrypted, with whatever error the
    // failed step left.
    if (!doc)
        return true;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    for (const xmlNode* data = FindElement(root, "EncryptedData"); data;
         data = data->next ? FindElement(data->next, "EncryptedData") : nullptr) {
        const std::string algorithm = Attribute(FindElement(data, "EncryptionMethod"), "Algorithm");
        // Only the two algorithms named here pass; any EncryptedData that uses another one refuses
        // the book.
        if (algorithm != "http://www.idpf.org/2008/embedding" &&
            algorithm != "http://ns.adobe.com/pdf/enc#RC") {
            error = "EPUB 已加密（受版权保护），无法导入";
            return true;
        }
    }
    return false;
}

std::optional<Package> ReadPackage(EpubArchive& archive, const std::string& opfPath,
                                   std::string& error) {
    const std::optional<std::string> bytes = archive.Read(opfPath, error);
    const XmlDoc doc = bytes ? ReadXml(*bytes, opfPath, error) : nullptr;
    if (!doc)
        return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    Package package;
    package.title = PlainText(FindElement(root, "title"));
    package.author = PlainText(FindElement(root, "creator"));
    const xmlNode* manifest = FindElement(root, "manifest");
    for (const xmlNode* n = manifest ? manifest->children : nullptr; n; n = n->next) {
        if (LocalName(n) != "item")
            continue;
        const std::string href = Attribute(n, "href");
        const std::optional<std::string> path = ResolveHref(opfPath, href);
        // An href that does not resolve, such as a link with a scheme, is dropped; one that also
        // holds ".." may climb above the archive root and refuses the whole book.
        if (!path && href.find("..") != std::string::npos) {
            error = "EPUB 含有指向包外的路径（" + href + "），拒绝导入";
            return std::nullopt;
        }
        // A repeated id keeps the later item.
        if (path)
            package.manifest[Attribute(n, "id")] = {*path, Attribute(n, "media-type"),
                                                    Attribute(n, "properties")};
    }
    const xmlNode* spine = FindElement(root, "spine");
    if (!spine) {
        error = "EPUB 没有 spine（阅读顺序），无法导入";
        return std::nullopt;
    }
    package.ncxId = Attribute(spine, "toc");
    // Itemrefs that point to no manifest item are dropped, so the at() in ReadEpubBook finds every
    // spine id.
    for (const xmlNode* n = spine->children; n; n = n->next)
        if (LocalName(n) == "itemref" && package.manifest.contains(Attribute(n, "idref")))
            package.spine.push_back(Attribute(n, "idref"));
    if (package.spine.empty()) {
        error = "EPUB 的 spine 是空的或指向不存在的文件，无法导入";
        return std::nullopt;
    }
    return package;
}

using Titles = std::map<std::string, std::string>; // archive path -> first title naming it

// ResolveHref drops the fragment, so several entries pointing into one file leave only the first
// title; empty titles are skipped so that a later entry can still name the file.
void AddTitle(Titles& titles, const std::string& from, const std::string& href,
              const std::string& title) {
    const std::optional<std::string> path = ResolveHref(from, href);
    if (path && !title.empty() && !titles.contains(*path))
        titles[*path] = title;
}

void NavTitles(const xmlNode* node, const std::string& from, Titles& titles) {
    for (const xmlNode* n = node; n; n = n->next) {
        // An <a> is not searched further: its text is its title, not a source of more entries.
        if (LocalName(n) == "a")
            AddTitle(titles, from, Attribute(n, "href"), PlainText(n));
        else if (n->type == XML_ELEMENT_NODE)
            NavTitles(n->children, from, titles);
    }
}

void NcxTitles(const xmlNode* node, const std::string& from, Titles& titles) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (LocalName(n) == "navPoint") {
            const std::string label = PlainText(FindElement(n, "text"));
            AddTitle(titles, from, Attribute(FindElement(n, "content"), "src"), label);
        }
        // navPoints are entered too, so nested entries come after their parent, and the parent's
        // label wins for a file they share.
        if (n->type == XML_ELEMENT_NODE)
            NcxTitles(n->children, from, titles);
    }
}

// The table of contents: the nav document's toc when there is one, else the NCX. A broken one
// only costs titles, so its faults are not the book's.
Titles TableOfContents(EpubArchive& archive, const Package& package) {
    Titles titles;
    std::string ignored;
    // Each manifest item whose properties contain "nav" as a substring is tried in id order;
    // errors go to a discarded string, but the bytes read still count against the archive's total.
    for (const auto& [id, item] : package.manifest) {
        if (item.properties.find("nav") == std::string::npos)
            continue;
        const std::optional<std::string> bytes = archive.Read(item.path, ignored);
        const XmlDoc doc = bytes ? ReadXml(*bytes, item.path, ignored) : nullptr;
        const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        // Only the first nav whose type attribute contains "toc" is used; other navs are passed
        // over.
        for (const xmlNode* nav = FindElement(root, "nav"); nav;
             nav = nav->next ? FindElement(nav->next, "nav") : nullptr)
            if (Attribute(nav, "type").find("toc") != std::string::npos) {
                NavTitles(nav->children, item.path, titles);
                break;
            }
        // The first nav document that yields any title ends the search, and the NCX is read only
        // when none did.
        if (!titles.empty())
            return titles;
    }
    // The NCX is the manifest item named by the spine's toc attribute; when there is none, the
    // titles stay empty.
    const auto ncx = package.manifest.find(package.ncxId);
    if (ncx != package.manifest.end()) {
        const std::optional<std::string> bytes = archive.Read(ncx->second.path, ignored);
        const XmlDoc doc = bytes ? ReadXml(*bytes, ncx->second.path, ignored) : nullptr;
        if (doc)
            NcxTitles(xmlDocGetRootElement(doc.get()), ncx->second.path, titles);
    }
    return titles;
}

class EpubReader {
public:
    // Images are looked up by archive path, so the media types are keyed by path rather than by
    // id.
    EpubReader(EpubArchive& archive, const Package& package) : archive_(archive) {
        for (const auto& [id, item] : package.manifest)
            mediaTypes_[item.path] = item.mediaType;
    }

    // False with `error` when the document is hostile; a document without text or images adds
    // no chapter.
    bool AddChapter(const ManifestItem& item, const Titles& titles, LocalBook& book,
                    std::string& error) {
        const std::optional<std::string> bytes = archive_.Read(item.path, error);
        if (!bytes)
            return false;
        const XmlDoc doc = ReadXml(*bytes, item.path, error);
        if (!doc)
            return false;
        // Image sources resolve against this document's own path.
        const ImageSource image = [&](const std::string& src) { return Image(item.path, src); };
        EpubChapterBody body = EpubChapterFromXhtml(doc.get(), image);
        // Returning true lets the spine go on past a document that gave nothing.
        if (body.html.empty())
            return true;
        const auto title = titles.find(item.path);
        // The table of contents names the chapter first, then the body's own heading, then 第N节
        // with N one past the chapters already added.
        std::string name = title != titles.end() ? title->second : body.heading;
        if (name.empty())
            name = "第" + std::to_string(book.chapters.size() + 1) + "节";
        book.chapters.push_back({name, std::move(body.html), body.chars});
        return true;
    }

private:
    std::optional<std::string> Image(const std::string& from, const std::string& src) {
        const std::optional<std::string> path = ResolveHref(from, src);
        std::string ignored;
        // A missing, unresolvable or oversized image gives nothing, and its error is discarded.
        const std::optional<std::string> bytes =
            path ? archive_.Read(*path, ignored, kMaxImageBytes) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        const auto declared = mediaTypes_.find(*path);
        return "data:" + ImageType(*path, declared == mediaTypes_.end() ? "" : declared->second) +
               ";base64," + Base64(*bytes);
    }

    EpubArchive& archive_;
    std::map<std::string, std::string> mediaTypes_;
};

// An item with no media type is tried as a document too.
bool IsDocument(const ManifestItem& item) {
    return item.mediaType == "application/xhtml+xml" || item.mediaType == "text/html" ||
           item.mediaType.empty();
}

} // namespace

std::optional<std::string> ResolveHref(const std::string& from, const std::string& href) {
    // The fragment is cut before the query and percent-decoding comes after both, so encoded
    // slashes and dots are normalized below like plain ones.
    std::string target = href.substr(0, href.find('#'));
    target = PercentDecoded(target.substr(0, target.find('?')));
    // Absolute paths and anything with a colon, such as a URL scheme, do not resolve.
    if (target.empty() || target.front() == '/' || target.find(':') != std::string::npos)
        return std::nullopt;
    // From "OEBPS/text/ch1.xhtml", "../img/a%20b.png#f" joins to "OEBPS/text/../img/a b.png" and
    // normalizes to "OEBPS/img/a b.png".
    std::vector<std::string> parts;
    const std::size_t slash = from.find_last_of('/');
    const std::string joined =
        (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + target;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to pop would leave the archive, so the href does not
            // resolve.
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

EpubOutcome ReadEpubBook(const std::string& path, const std::string& fallbackName) {
    EpubOutcome outcome;
    EpubArchive archive;
    // Encryption is checked before the package is read, so a DRM book fails before any content is
    // parsed.
    if (!archive.Open(path, outcome.error) || Encrypted(archive, outcome.error))
        return outcome;
    const std::optional<std::string> opf = RootfilePath(archive, outcome.error);
    const std::optional<Package> package =
        opf ? ReadPackage(archive, *opf, outcome.error) : std::nullopt;
    if (!package)
        return outcome;
    const Titles titles = TableOfContents(archive, *package);
    LocalBook book;
    // fallbackName is used only when the package title is empty.
    book.name = package->title.empty() ? fallbackName : package->title;
    book.author = package->author;
    book.encoding = "EPUB";
    EpubReader reader(archive, *package);
    for (const std::string& id : package->spine) {
        const ManifestItem& item = package->manifest.at(id);
        // Spine items that are not documents are skipped, but a document that fails its read ends
        // the whole import with that error.
        if (IsDocument(item) && !reader.AddChapter(item, titles, book, outcome.error))
            return outcome;
    }
    // Every spine document was empty or not a document at all.
    if (book.chapters.empty()) {
        outcome.error = "EPUB 的 spine 中没有可读的正文，无法导入";
        return outcome;
    }
    // book is set only on success; every earlier return carries just the error.
    outcome.book = std::move(book);
    return outcome;
}

} // namespace veltrane::localbook

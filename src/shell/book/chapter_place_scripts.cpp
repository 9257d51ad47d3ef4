/*
 * Builds the two JavaScript sources the chapter view runs to read and restore the reader's place.
 * Both share one text-node walker, which is pasted into each script. The read script returns the
 * scroll offset as a fraction of the page height, with the leading characters of the first text
 * run still in view. The return script takes such a pair, embedded as JSON, and scrolls either to
 * the best-matching text run or to the fraction.
 */
#include "shell/book/chapter_place_scripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace veltrane {
namespace {

// Calls `visit(normalizedText, top, bottom)` for every paragraph in page order, top and bottom
// measured from the page's top; a visit that answers true ends the walk.
const char kWalk[] = "function walk(visit) {"
                     "  var e = document.scrollingElement || document.documentElement;"
                     "  var root = document.body || document.documentElement;"
                     "  var nodes = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);"
                     "  var range = document.createRange();"
                     "  for (var n = nodes.nextNode(); n; n = nodes.nextNode()) {"
                     "    var text = n.nodeValue.replace(/\\s+/g, '');"
                     "    if (!text) continue;"
                     "    range.selectNodeContents(n);"
                     "    var r = range.getBoundingClientRect();"
                     "    if (visit(text, r.top + e.scrollTop, r.bottom + e.scrollTop)) return;"
                     "  }"
                     "}";

} // namespace

// A run counts as in view once its bottom lies below the view's top, so a run cut by the top edge
// is the one read. Array.from splits by code point, so the kept prefix never halves a surrogate
// pair. A page height of zero answers fraction 0.
QString ReadPlaceScript() {
    return QStringLiteral("(function () {"
                          "  %1"
                          "  var e = document.scrollingElement || document.documentElement;"
                          "  var top = e.scrollTop, height = e.scrollHeight;"
                          "  var paragraph = '';"
                          "  walk(function (text, from, to) {"
                          "    if (to <= top) return false;"
                          "    paragraph = Array.from(text).slice(0, %2).join('');"
                          "    return true;"
                          "  });"
                          "  return [height > 0 ? top / height : 0, paragraph];"
                          "})()")
        .arg(QString::fromLatin1(kWalk))
        .arg(kPlaceParagraphCharacters);
}

// The place goes in as JSON, so no text of it can end the script.
QString ReturnToPlaceScript(const ChapterPlace& place) {
    // The fraction and paragraph become a two-item array literal, passed as the function's
    // argument.
    const QByteArray literal =
        QJsonDocument(QJsonArray{place.fraction, QString::fromStdString(place.paragraph)})
            .toJson(QJsonDocument::Compact);
    // Among runs beginning with the saved prefix, the one nearest the wanted height wins, and ties
    // keep the earlier run. With fraction 0.5 on a 4000 px page the wanted height is 2000: a run
    // at 1900–1950 is 50 away and one at 2100–2200 is 100 away, so the page scrolls to 1900. When
    // the wanted point lies inside a matching run, the point itself is used.
    return QStringLiteral(
               "(function (place) {"
               "  %1"
               "  var e = document.scrollingElement || document.documentElement;"
               "  var wanted = place[0] * e.scrollHeight;"
               "  var best = null, distance = Infinity;"
               "  if (place[1]) walk(function (text, from, to) {"
               "    if (text.indexOf(place[1]) !== 0) return false;"
               "    var d = wanted < from ? from - wanted : wanted > to ? wanted - to : 0;"
               "    if (d < distance) { distance = d; best = from; }"
               "    return false;"
               "  });"
               "  var y = best === null || distance === 0 ? wanted : best;"
               "  window.scrollTo(0, Math.max(0, Math.round(y)));"
               "  return best === null ? 'fraction' : 'paragraph';"
               "})(%2)")
        .arg(QString::fromLatin1(kWalk), QString::fromUtf8(literal));
}

} // namespace veltrane

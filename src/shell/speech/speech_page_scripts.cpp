/*
 * Builds JavaScript source strings for the chapter page. The two scripts that read the page both
 * prepend kLines' lines() function, so both see the same nonblank text nodes in document order.
 * ReadLinesScript resets the marking cursor window.__veltraneSpeech, MarkSentenceScript reads and
 * advances it, and ClearMarkScript drops both the selection and the cursor. The cursor is a node
 * index plus a position in that node's white-space-free text, so it holds only while lines()
 * answers the same nodes from one call to the next.
 */
#include "shell/speech/speech_page_scripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace veltrane {
namespace {

// lines(): the text nodes worth reading, in page order.
const char kLines[] = "function lines() {"
                      "  var root = document.body || document.documentElement;"
                      "  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);"
                      "  var found = [];"
                      "  for (var n = walker.nextNode(); n; n = walker.nextNode())"
                      "    if (/\\S/.test(n.nodeValue)) found.push(n);"
                      "  return found;"
                      "}";

// Wraps the text in a one-element JSON array and serialises it compactly. For example, a"b becomes
// ["a\"b"], and the script takes element [0] back out as a string.
QString Literal(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json);
}

} // namespace

QString ReadLinesScript(std::optional<QPoint> clicked) {
    // Rects are viewport-relative, and at[1] is the click's y. For a click at y=300 with nodes at
    // (0,20) and (280,310), node 1 sets above=1 and then start=1. For a click below every node,
    // start stays -1 and falls back to above, the last node whose top is at or above the click.
    // With no click, the first node whose bottom is past 0 wins; if there is none, start is 0.
    return QStringLiteral("(function (at) {"
                          "  %1"
                          "  var nodes = lines(), texts = [], start = -1, above = 0;"
                          "  var range = document.createRange();"
                          "  for (var i = 0; i < nodes.length; ++i) {"
                          "    texts.push(nodes[i].nodeValue);"
                          "    range.selectNodeContents(nodes[i]);"
                          "    var r = range.getBoundingClientRect();"
                          "    if (start >= 0) continue;"
                          "    if (at && r.top <= at[1]) above = i;"
                          "    if (at ? at[1] <= r.bottom : r.bottom > 0) start = i;"
                          "  }"
                          "  if (start < 0) start = at ? above : 0;"
                          "  window.__veltraneSpeech = null;"
                          "  return [texts, start];"
                          "})(%2)")
        .arg(QString::fromLatin1(kLines),
             clicked ? QStringLiteral("[%1, %2]").arg(clicked->x()).arg(clicked->y())
                     : QStringLiteral("null"));
}

// The sentence goes in as JSON, so no text of it can end the script.
QString MarkSentenceScript(const QString& sentence) {
    // The style element is added only once, found again by its id. In find(), `where` maps each
    // index of the white-space-free text to the original text. For example, "a b。c" compacts to
    // "ab。c" with where [0,2,3,4]; the target "b。" gives p=1, start 2, end 4 and cursor 3. A match
    // must lie inside a single text node. The increment resets `from` to 0, so only the first node
    // searched starts past the cursor. A sentence that is found off screen is scrolled to a third
    // of the way down the view.
    return QStringLiteral(
               "(function (wanted) {"
               "  %1"
               "  if (!document.getElementById('veltrane-speech-style')) {"
               "    var style = document.createElement('style');"
               "    style.id = 'veltrane-speech-style';"
               "    style.textContent = '::selection { background: #ffd54f; color: #000; }';"
               "    (document.head || document.documentElement).appendChild(style);"
               "  }"
               "  var target = wanted.replace(/\\s+/g, '');"
               "  if (!target) return '';"
               "  var nodes = lines(), at = window.__veltraneSpeech || {node: 0, from: 0};"
               "  function find(first, from) {"
               "    for (var i = first; i < nodes.length; ++i, from = 0) {"
               "      var text = nodes[i].nodeValue, compact = '', where = [];"
               "      for (var k = 0; k < text.length; ++k)"
               "        if (!/\\s/.test(text[k])) { compact += text[k]; where.push(k); }"
               "      var p = compact.indexOf(target, from);"
               "      if (p >= 0) return {node: i, from: p + target.length,"
               "                          start: where[p], end: where[p + target.length - 1] + 1};"
               "    }"
               "    return null;"
               "  }"
               "  var hit = find(at.node, at.from) || find(0, 0);"
               "  if (!hit) return '';"
               "  window.__veltraneSpeech = {node: hit.node, from: hit.from};"
               "  var range = document.createRange();"
               "  range.setStart(nodes[hit.node], hit.start);"
               "  range.setEnd(nodes[hit.node], hit.end);"
               "  var selection = window.getSelection();"
               "  selection.removeAllRanges();"
               "  selection.addRange(range);"
               "  var r = range.getBoundingClientRect();"
               "  if (r.top < 0 || r.bottom > window.innerHeight)"
               "    window.scrollBy(0, r.top - window.innerHeight / 3);"
               "  return range.toString();"
               "})(%2[0])")
        .arg(QString::fromLatin1(kLines), Literal(sentence));
}

// Dropping the cursor makes the next mark search from the top of the page.
QString ClearMarkScript() {
    return QStringLiteral("window.getSelection().removeAllRanges();"
                          "window.__veltraneSpeech = null;");
}

} // namespace veltrane

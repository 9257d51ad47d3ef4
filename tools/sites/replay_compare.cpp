/*
 * Turns two check results into per-step lists of readable difference lines. Same decides equality
 * recursively, ignoring the port of an address that starts a text and any field the recorded
 * result lacks. Compare walks only the parts Same finds unequal and names them by dotted path. It
 * hands arrays to CompareRows and two texts to TextDifference, which show only the first differing
 * row or a window around the first differing character.
 */
#include "replay_compare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace veltrane::sites {
namespace {

// The check's own steps, compared first in this order. The outcome fields are compared together in
// a final entry, and derived parts are never compared.
const char* const kSteps[] = {"search", "book", "chapters", "chapter"};
const char* const kOutcome[] = {"failedStep", "error"};
// Drawn from the steps and the pages, so compared through them: a site's health names addresses,
// whose port every run of a site chooses anew.
const char* const kDerived[] = {"health"};
constexpr qsizetype kShortText = 80; // longer texts are shown around their first difference
constexpr qsizetype kContext = 30;   // characters shown before and after that difference

QString WithoutPort(const QString& text) {
    static const QRegularExpression port(R"(^(https?://(?:\[[^\]]*\]|[^/?#:]*)):\d+)");
    return QString(text).replace(port, "\\1");
}

// A text between quotes on one line: line breaks and tabs are shown as escapes.
std::string Quoted(QString text) {
    // Backslashes are escaped first, so the backslashes added for line breaks and tabs are not
    // doubled.
    text.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r").replace('\t', "\\t");
    return "\"" + text.toStdString() + "\"";
}

// Fields that the recorded result does not have are not compared: a newer check may report
// more than an older recording holds.
bool Same(const QJsonValue& expected, const QJsonValue& got) {
    if (expected.isString() && got.isString())
        return WithoutPort(expected.toString()) == WithoutPort(got.toString());
    // Arrays must match in length and then row by row.
    if (expected.isArray() && got.isArray()) {
        const QJsonArray e = expected.toArray(), g = got.toArray();
        return e.size() == g.size() &&
               std::equal(e.begin(), e.end(), g.begin(),
                          [](const QJsonValue& a, const QJsonValue& b) { return Same(a, b); });
    }
    if (expected.isObject() && got.isObject()) {
        const QJsonObject e = expected.toObject(), g = got.toObject();
        // A field missing from got reads as Undefined, which the final equality compares unequal
        // to any defined value, so it counts as a difference.
        for (auto field = e.begin(); field != e.end(); ++field)
            if (!Same(*field, g.value(field.key())))
                return false;
        return true;
    }
    // Numbers, booleans, null and mismatched types fall to plain equality.
    return expected == got;
}

std::string Shown(const QJsonValue& value) {
    switch (value.type()) {
    // Undefined stands for a missing field or a row past an array's end.
    case QJsonValue::Undefined:
        return "(none)";
    case QJsonValue::String:
        return Quoted(value.toString());
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    case QJsonValue::Double:
        return QString::number(value.toDouble()).toStdString();
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    default:
        return "null";
    }
}

std::string Excerpt(const QString& text, qsizetype at) {
    // A window of 2×kContext characters starting kContext before the difference. A difference at
    // 100 shows characters 70 to 129, with "..." on any side where the text was cut.
    const qsizetype from = std::max<qsizetype>(0, at - kContext);
    return (from > 0 ? "..." : "") + Quoted(text.mid(from, 2 * kContext)) +
           (from + 2 * kContext < text.size() ? "..." : "");
}

std::string TextDifference(const QString& expected, const QString& got) {
    if (expected.size() <= kShortText && got.size() <= kShortText)
        return "expected " + Quoted(expected) + ", got " + Quoted(got);
    // When one text is a prefix of the other, the mismatch lands at the shorter one's length; the
    // message gives the position 1-based.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const qsizetype at = mismatch.first - expected.begin();
    return "differs from character " + std::to_string(at + 1) + " (" +
           std::to_string(expected.size()) + " characters expected, " + std::to_string(got.size()) +
           " got): expected " + Excerpt(expected, at) + ", got " + Excerpt(got, at);
}

void Compare(const std::string& path, const QJsonValue& expected, const QJsonValue& got,
             std::vector<std::string>& out);

void CompareRows(const std::string& path, const QJsonArray& expected, const QJsonArray& got,
                 std::vector<std::string>& out) {
    qsizetype row = 0;
    // Rows before the first unequal one are skipped. If the shorter array matches completely, row
    // is its length and that side shows (none): 5 expected and 3 matching got gives "5 rows
    // expected, 3 got; first differing row 4", with got shown as (none).
    while (row < expected.size() && row < got.size() && Same(expected[row], got[row]))
        ++row;
    std::string line = path + ": ";
    if (expected.size() != got.size())
        line += std::to_string(expected.size()) + " rows expected, " + std::to_string(got.size()) +
                " got; ";
    line += "first differing row " + std::to_string(row + 1) + ": expected " +
            Shown(row < expected.size() ? expected[row] : QJsonValue(QJsonValue::Undefined)) +
            ", got " + Shown(row < got.size() ? got[row] : QJsonValue(QJsonValue::Undefined));
    out.push_back(line);
}

void Compare(const std::string& path, const QJsonValue& expected, const QJsonValue& got,
             std::vector<std::string>& out) {
    // Equal subtrees produce nothing, so objects recurse only into differing fields, giving paths
    // such as "book.title".
    if (Same(expected, got))
        return;
    if (expected.isObject() && got.isObject()) {
        const QJsonObject e = expected.toObject(), g = got.toObject();
        for (auto field = e.begin(); field != e.end(); ++field)
            Compare(path + "." + field.key().toStdString(), *field, g.value(field.key()), out);
    } else if (expected.isArray() && got.isArray()) {
        CompareRows(path, expected.toArray(), got.toArray(), out);
    } else if (expected.isString() && got.isString()) {
        out.push_back(path + ": " + TextDifference(expected.toString(), got.toString()));
    } else {
        out.push_back(path + ": expected " + Shown(expected) + ", got " + Shown(got));
    }
}

} // namespace

std::vector<StepComparison> CompareCheckResults(const QJsonObject& expected,
                                                const QJsonObject& got) {
    std::vector<StepComparison> steps;
    // The steps, outcome and derived names are marked done, so the later loop adds only other
    // recorded parts, in the object's key order; parts found only in got are never compared.
    std::set<QString> done;
    auto step = [&](const QString& name) {
        done.insert(name);
        StepComparison comparison{name.toStdString(), {}};
        Compare(comparison.step, expected.value(name), got.value(name), comparison.differences);
        steps.push_back(std::move(comparison));
    };
    for (const char* name : kSteps)
        step(name);
    for (const char* name : kOutcome)
        done.insert(name);
    for (const char* name : kDerived)
        done.insert(name);
    for (const QString& name : expected.keys())
        if (!done.contains(name))
            step(name);

    // The outcome entry always comes last, with the plain paths "failedStep" and "error"; the
    // replay counts steps as the size less one on that basis.
    StepComparison outcome{"outcome", {}};
    for (const char* name : kOutcome)
        Compare(name, expected.value(name), got.value(name), outcome.differences);
    steps.push_back(std::move(outcome));
    return steps;
}

} // namespace veltrane::sites

#include "json_duplicate_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <set>
#include <vector>

namespace veltrane::sites {
namespace {

struct Container {
    bool object = false;
    bool expectingKey = false;
    std::set<QString> keys;
};

// The string token that starts at the quote at `start`, quotes included; `end` past its last quote.
QByteArray StringToken(const QByteArray& json, qsizetype start, qsizetype& end) {
    qsizetype i = start + 1;
    while (i < json.size() && json[i] != '"')
        i += json[i] == '\\' ? 2 : 1;
    end = i + 1;
    return json.mid(start, end - start);
}

// The token decoded by Qt's own parser, so that "\u4e66" and "书" are the same name.
QString Decoded(const QByteArray& token) {
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

} // namespace

std::optional<DuplicateKey> FindDuplicateKey(const QByteArray& json) {
    std::vector<Container> open;
    int profile = 0;
    for (qsizetype i = 0; i < json.size();) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = 0;
            const QByteArray token = StringToken(json, i, end);
            if (!open.empty() && open.back().object && open.back().expectingKey) {
                open.back().expectingKey = false;
                const QString key = Decoded(token);
                if (!open.back().keys.insert(key).second)
                    return DuplicateKey{profile, key};
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[') {
            // A profile is the top-level object, or an element of the top-level array.
            if (c == '{' && (open.empty() || (open.size() == 1 && !open.front().object)))
                ++profile;
            open.push_back({c == '{', c == '{', {}});
        } else if ((c == '}' || c == ']') && !open.empty()) {
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back().object) {
            open.back().expectingKey = true;
        }
        ++i;
    }
    return std::nullopt;
}

} // namespace veltrane::sites

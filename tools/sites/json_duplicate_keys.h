#pragma once
// QJsonDocument keeps the last of two members of one object that have the same name and drops the
// other without a word. A profile that gives a field twice is ambiguous, so the import looks for
// such members in the text itself.

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrane::sites {

struct DuplicateKey {
    int profile = 0; // the 1-based position of the top-level object (or array element) it is in
    QString key;
};

// The first member name given twice in one object of `json`, which is valid JSON.
[[nodiscard]] std::optional<DuplicateKey> FindDuplicateKey(const QByteArray& json);

} // namespace veltrane::sites

/*
 * Converts site profiles to and from JSON, checking every field on the way in. ProfilesToJson
 * writes an indented array with one object per profile, keyed by the field names of
 * kSiteProfileFields. ProfilesFromJson parses the bytes, rejects repeated keys, accepts a single
 * object or an array of them, and reads each element through ReadProfile. ReadProfile checks each
 * field's presence, type, zero characters and SiteProfileFieldProblem, then rejects unknown keys
 * and bad names. `profiles` is replaced only when every element reads; otherwise `error` names the
 * first failing profile and field.
 */
#include "profile_json.h"

#include "json_duplicate_keys.h"
#include "reading/site/site_profile.h"
#include "text/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <set>

namespace veltrane::sites {
namespace {

QString FieldName(const SiteProfileField& field) {
    return QString::fromUtf8(field.name);
}

// "profile 2 (演示书库)": position in the file, and the name when the object carries one.
std::string Describe(const QJsonObject& object, qsizetype index) {
    // The index is 0-based, so the element at index 1 is reported as "profile 2".
    std::string text = "profile " + std::to_string(index + 1);
    // Uses the first field of the table, the same field the name errors below report.
    const QJsonValue name = object.value(FieldName(kSiteProfileFields[0]));
    if (name.isString() && !name.toString().isEmpty())
        text += " (" + name.toString().toStdString() + ")";
    return text;
}

bool ReadProfile(const QJsonObject& object, const std::string& who, SiteProfile& profile,
                 std::string& error) {
    std::set<QString> known;
    for (const SiteProfileField& field : kSiteProfileFields) {
        known.insert(FieldName(field));
        const QJsonValue value = object.value(FieldName(field));
        // A missing optional field is skipped, so its member keeps whatever value the profile
        // already holds.
        if (value.isUndefined() && field.optional)
            continue;
        if (value.isUndefined()) {
            error = who + ": field " + field.name + " is missing";
            return false;
        }
        if (!value.isString()) {
            error = who + ": field " + field.name + " is not a string";
            return false;
        }
        const QString text = value.toString();
        if (text.contains(QChar(0))) {
            error = who + ": field " + field.name + " holds a zero character";
            return false;
        }
        // The text is stored before it is checked, but a profile that fails is never added to the
        // result.
        profile.*field.member = QStringToText(text);
        if (const std::string problem = SiteProfileFieldProblem(field, profile.*field.member);
            !problem.empty()) {
            error = who + ": field " + field.name + ": " + problem;
            return false;
        }
    }
    // Unknown keys are checked only after every known field passes, so a missing field is reported
    // before an extra one.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            error = who + ": field " + it.key().toStdString() + " is not a profile field";
            return false;
        }
    }
    // The name is how the site chooser, check and export find a profile.
    if (profile.siteName.empty()) {
        error = who + ": field " + kSiteProfileFields[0].name + " is empty: a profile needs a name";
        return false;
    }
    // The name is handed to `check` processes as an argument: one that reads as an option there
    // (`--all` would check every site again, from every child) is refused.
    if (profile.siteName.starts_with('-')) {
        error = who + ": field " + kSiteProfileFields[0].name +
                " begins with '-': a profile name may not look like an option";
        return false;
    }
    return true;
}

} // namespace

QByteArray ProfilesToJson(const std::vector<SiteProfile>& profiles) {
    QJsonArray array;
    for (const SiteProfile& profile : profiles) {
        QJsonObject object;
        // An optional field left empty is left out, so a profile that uses none of them
        // exports as it always has.
        for (const SiteProfileField& field : kSiteProfileFields) {
            // A required field is always written, even when empty; an optional one is written only
            // when it holds text.
            if (!field.optional || !(profile.*field.member).empty())
                object.insert(FieldName(field), TextToQString(profile.*field.member));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool ProfilesFromJson(const QByteArray& json, std::vector<SiteProfile>& profiles,
                      std::string& error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        error = "not valid JSON at byte " + std::to_string(parseError.offset) + ": " +
                parseError.errorString().toStdString();
        return false;
    }
    // A QJsonObject keeps one value per key, so repeats are found by scanning the raw bytes
    // instead.
    if (const std::optional<DuplicateKey> twice = FindDuplicateKey(json)) {
        error = "profile " + std::to_string(twice->profile) + ": field " +
                twice->key.toStdString() + " is given more than once";
        return false;
    }
    QJsonArray array;
    if (document.isObject()) {
        // A lone object is wrapped as a one-element array, so its errors read "profile 1".
        array.append(document.object());
    } else if (document.isArray()) {
        array = document.array();
    } else {
        error = "the JSON is neither a profile object nor an array of them";
        return false;
    }
    std::vector<SiteProfile> read;
    // Stops at the first bad element, and `read` is dropped, leaving the caller's vector
    // untouched.
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            error = "profile " + std::to_string(i + 1) + " is not a JSON object";
            return false;
        }
        const QJsonObject object = array.at(i).toObject();
        SiteProfile profile;
        if (!ReadProfile(object, Describe(object, i), profile, error))
            return false;
        read.push_back(std::move(profile));
    }
    // Reached only when every element has read without error.
    profiles = std::move(read);
    return true;
}

} // namespace veltrane::sites

/*
 * Builds a charset diagnosis for one page. It takes the charsets named by the Content-Type header,
 * the first meta and the profile, and picks the one in use in that order, with gb18030 as the
 * fallback. It then measures through iconv what share of the body fails to decode in that charset
 * and in each of the three trial charsets. Advice is set only when the page is garbled in the used
 * charset and either the names disagree or the page itself declared nothing. CharsetDiagnosisLine
 * turns the result into one report line whose ending depends on where the used charset came from.
 */
#include "web/charset_diagnosis.h"

#include "web/page_charset.h"

#include "text/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iconv.h>

namespace veltrane {
namespace {

// A charset name as the three trials are named, so that "GBK" and "gb18030" compare equal.
std::string Family(const std::string& charset) {
    // An empty name and a code-page name both fall into the gb18030 family, so they compare equal
    // to a gb18030 trial.
    if (charset.empty() || IsCodePageCharset(charset))
        return "gb18030";
    const std::string lowered = TextLower(Text(charset));
    if (lowered == "utf8")
        return "utf-8";
    if (lowered == "big5-hkscs" || lowered == "cp950")
        return "big5";
    return lowered;
}

// The declared names disagree when two of them that are given name different families.
bool NamesDisagree(const CharsetDiagnosis& d) {
    std::vector<std::string> named;
    for (const std::string* name : {&d.header, &d.meta, &d.profile})
        if (!name->empty())
            named.push_back(Family(*name));
    // Any neighbouring pair that differs means two families are present; zero or one name never
    // disagrees, and "utf8" beside "UTF-8" agrees, since both become "utf-8".
    return std::adjacent_find(named.begin(), named.end(), std::not_equal_to<>()) != named.end();
}

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

} // namespace

std::optional<double> UndecodableShare(std::string_view bytes, const std::string& charset) {
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    if (bytes.empty()) {
        iconv_close(cd);
        return 0.0;
    }
    char out[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t bad = 0;
    while (inLeft > 0) {
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        // The converted text is never kept, so a full output buffer simply starts over.
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL) { // cut off at the end
            bad += inLeft;
            break;
        }
        ++bad; // EILSEQ: skip one byte and go on
        ++in;
        --inLeft;
        // Resetting drops any shift state left by the bad sequence before decoding resumes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    // For example, 3 bad bytes out of 200 gives 0.015, above kGarbledShare.
    return static_cast<double>(bad) / static_cast<double>(bytes.size());
}

CharsetDiagnosis DiagnoseCharset(std::string_view contentType, std::string_view body,
                                 std::string_view profileCharset) {
    CharsetDiagnosis d;
    d.header = HeaderCharset(contentType);
    d.meta = MetaCharset(body);
    d.profile = std::string(profileCharset);
    // Only the profile's name is lowered here; header and meta names are kept as given.
    d.used = !d.header.empty()    ? d.header
             : !d.meta.empty()    ? d.meta
             : !d.profile.empty() ? TextLower(Text(d.profile))
                                  : "gb18030";
    d.usedFrom = !d.header.empty()    ? "header"
                 : !d.meta.empty()    ? "meta"
                 : !d.profile.empty() ? "profile"
                                      : "default";
    // A code-page name is measured as GB18030, the name iconv is handed for it.
    d.undecodable = UndecodableShare(body, IsCodePageCharset(d.used) ? "GB18030" : d.used);
    for (const char* trial : {"utf-8", "gb18030", "big5"})
        d.trials.push_back({trial, UndecodableShare(body, trial).value_or(1.0)});
    // A used charset iconv does not know counts as garbled.
    const bool garbled = !d.undecodable || *d.undecodable > kGarbledShare;
    const bool declared = d.usedFrom == "header" || d.usedFrom == "meta";
    if (garbled && (NamesDisagree(d) || !declared)) {
        for (const CharsetTrial& trial : d.trials) {
            // Only a trial that decodes every byte and differs from the used family is advised.
            // When several qualify, the order utf-8, gb18030, big5 decides.
            if (trial.undecodable == 0 && trial.charset != Family(d.used)) {
                d.advice = trial.charset;
                break;
            }
        }
    }
    return d;
}

std::string CharsetDiagnosisLine(const CharsetDiagnosis& d) {
    std::string line = "charset: header=" + OrDash(d.header) + " meta=" + OrDash(d.meta) +
                       " profile=" + OrDash(d.profile) + " used=" + d.used + " undecodable=" +
                       (d.undecodable ? Percent(*d.undecodable) : "unknown charset");
    for (const CharsetTrial& trial : d.trials)
        line += " " + trial.charset + "=" + Percent(trial.undecodable);
    const std::string siteCharset = "\xE7\xBD\x91\xE7\xAB\x99\xE7\xBC\x96\xE7\xA0\x81"; // 网站编码
    if (d.advice.empty())
        return line;
    // A declared charset takes precedence over the profile setting, so advising that setting would
    // change nothing.
    if (d.usedFrom == "header" || d.usedFrom == "meta")
        return line + " -> the page is " + d.advice + ", but its " + d.usedFrom + " declares " +
               d.used + ", which comes before " + siteCharset + ": the site must mend it";
    return line + " -> set " + siteCharset + " to " + d.advice;
}

} // namespace veltrane

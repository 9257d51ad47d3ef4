#pragma once
// Why a site's text comes out garbled: the HTTP header, the page's <meta> and the profile may
// each name a character set, and the bytes may be in none of them. The diagnosis lays them side
// by side with how well the page decodes in the one the reader uses, and in the three a Chinese
// site is most likely written in. It only reports: the reader reads pages as it always has.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Above this share of undecodable bytes in the charset used, a page counts as garbled.
inline constexpr double kGarbledShare = 0.005;

struct CharsetTrial {
    std::string charset;    // "utf-8", "gb18030" or "big5"
    double undecodable = 0; // share of the bytes that do not decode, 0 to 1
};

struct CharsetDiagnosis {
    std::string header;   // named by Content-Type; "" when none
    std::string meta;     // named by the first <meta> with a charset; "" when none
    std::string profile;  // the profile's 网站编码 (as UTF-8); "" when empty
    std::string used;     // what the reader used: header, else meta, else profile, else gb18030
    std::string usedFrom; // where `used` came from: "header", "meta", "profile" or "default"
    // Share of the page's bytes that do not decode in `used`; nothing when iconv does not know it.
    std::optional<double> undecodable;
    std::vector<CharsetTrial> trials; // utf-8, gb18030, big5, in that order
    // The charset the page is really in, when it is garbled in the one used and either the names
    // disagree or nothing but the profile (or the default) chose it: the first trial that decodes
    // the page cleanly; "" when no advice is given.
    std::string advice;
};

[[nodiscard]] CharsetDiagnosis DiagnoseCharset(std::string_view contentType, std::string_view body,
                                               std::string_view profileCharset);

// The share of `bytes` that do not decode in `charset` (an iconv name); nothing when iconv does
// not know the charset. A sequence cut off at the end counts as undecodable.
[[nodiscard]] std::optional<double> UndecodableShare(std::string_view bytes,
                                                     const std::string& charset);

// One line for a report: "charset: header=gbk meta=- profile=gbk used=gbk undecodable=12.5%
// utf-8=0% gb18030=12.5% big5=30.1% -> ...". The advice says what helps: a charset the profile
// chose is mended by setting 网站编码; one the page declares comes before 网站编码, so the line
// says so instead of advising a setting that would change nothing.
[[nodiscard]] std::string CharsetDiagnosisLine(const CharsetDiagnosis& diagnosis);

} // namespace veltrane

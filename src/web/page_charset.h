#pragma once
// The character set a fetched page declares, and the page brought into the code page. A page that
// declares nothing, or one of the code page's own names (GBK, GB2312, GB18030 and their aliases),
// is taken byte for byte; a page that declares another character set is converted, so that a
// UTF-8 or Big5 site reads like any other.

#include "text/text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// How far into the body a <meta> declaring the character set is looked for.
inline constexpr std::size_t kCharsetSniffBytes = 4096;

// The charset parameter of the Content-Type header value; lower case; "" when it has none.
[[nodiscard]] std::string HeaderCharset(std::string_view contentType);
// The charset of the first <meta> tag with one in the first kCharsetSniffBytes bytes of the body;
// lower case; "" when none has one.
[[nodiscard]] std::string MetaCharset(std::string_view body);

// The charset parameter of the Content-Type header value, or else of the first <meta> tag with
// one in the first kCharsetSniffBytes bytes of the body; lower case; "" when none is declared.
[[nodiscard]] std::string DeclaredCharset(std::string_view contentType, std::string_view body);

// True for the names under which the code page itself may be declared.
[[nodiscard]] bool IsCodePageCharset(std::string_view charset);

// The body's bytes in the code page, at most `capBytes` long. A body that declares no charset is
// taken to be in `undeclaredCharset` ("" for the code page itself: byte for byte). A charset
// iconv does not know leaves the bytes as they came.
[[nodiscard]] std::string BodyInCodePage(std::string body, std::string_view contentType,
                                         std::size_t capBytes,
                                         std::string_view undeclaredCharset = {});

} // namespace veltrane

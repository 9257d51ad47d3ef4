#pragma once
// The one piece of libcurl state that lives as long as the process: the cookie store that every
// fetch shares, as a desktop HTTP client keeps its cookies for the session. Everything else
// (handles, connections, name look-ups) belongs to one fetch and ends with it.

#include <curl/curl.h>

#include <memory>

namespace veltrane {

// Initialises libcurl on first use and returns the process-wide share that holds the cookies.
// The share locks itself, so fetches on several threads may use it.
[[nodiscard]] CURLSH* CurlCookieShare();

struct CurlEasyCloser {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCloser {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlCloser {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextCloser {
    void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCloser>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCloser>;
using CurlList = std::unique_ptr<curl_slist, CurlListCloser>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCloser>;
using CurlText = std::unique_ptr<char, CurlTextCloser>;

} // namespace veltrane

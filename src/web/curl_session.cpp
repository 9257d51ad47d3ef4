#include "curl_session.h"

namespace veltrane {

CURLSH* CurlCookieShare() {
    static CURLSH* const share = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CURLSH* created = curl_share_init();
        if (created)
            curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return created;
    }();
    return share;
}

} // namespace veltrane

#include "curl_session.h"

#include <mutex>

namespace veltrane {
namespace {

// The fetchers and the browser window's hand-over may touch the cookies from different threads.
std::mutex& ShareLock() {
    static std::mutex lock;
    return lock;
}

void LockShare(CURL*, curl_lock_data, curl_lock_access, void*) {
    ShareLock().lock();
}

void UnlockShare(CURL*, curl_lock_data, void*) {
    ShareLock().unlock();
}

} // namespace

CURLSH* CurlCookieShare() {
    static CURLSH* const share = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CURLSH* created = curl_share_init();
        if (created) {
            curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            curl_share_setopt(created, CURLSHOPT_LOCKFUNC, LockShare);
            curl_share_setopt(created, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        }
        return created;
    }();
    return share;
}

} // namespace veltrane

#include "exchange_observer.h"

#include <memory>
#include <utility>

namespace veltrane {
namespace {
// Held by shared pointer, so that an observer that removes itself while it runs does not destroy
// the function that is still executing.
std::shared_ptr<const HttpExchangeObserver>& Observer() {
    static std::shared_ptr<const HttpExchangeObserver> observer;
    return observer;
}
} // namespace

void SetHttpExchangeObserver(HttpExchangeObserver observer) {
    Observer() =
        observer ? std::make_shared<const HttpExchangeObserver>(std::move(observer)) : nullptr;
}

void ObserveHttpExchange(const HttpExchangeRequest& request, const HttpExchangeAnswer& answer) {
    if (const auto observer = Observer())
        (*observer)(request, answer);
}

} // namespace veltrane

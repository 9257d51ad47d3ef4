#pragma once
// Watches every single exchange of the fetcher as it went over the wire: each hop of a
// redirection separately, with the request as sent and the answer's head and body bytes as they
// arrived, before any character-set conversion or zero-byte cut. The profile tool records a
// site's pages with it, to serve them again offline.

#include "http_exchange.h"

#include <functional>

namespace veltrane {

using HttpExchangeObserver =
    std::function<void(const HttpExchangeRequest& request, const HttpExchangeAnswer& answer)>;

// Called after every exchange that was sent, on the fetching thread; an empty function removes
// it. The process has at most one observer.
void SetHttpExchangeObserver(HttpExchangeObserver observer);

// Hands one finished exchange to the observer, if there is one.
void ObserveHttpExchange(const HttpExchangeRequest& request, const HttpExchangeAnswer& answer);

} // namespace veltrane

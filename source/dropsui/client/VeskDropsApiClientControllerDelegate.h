#pragma once

#include "dropsui/client/VeskDropsListType.h"

#include <memory>

class KivraAlert;
class VSKError;

// What a drops list hears from the fetcher of its list. Every call arrives on
// the main thread.
class VeskDropsApiClientControllerDelegate
{
public:
    virtual ~VeskDropsApiClientControllerDelegate() = default;
    // The fetching flag was set to true.
    virtual void apiControllerDidStartFetchingWithType(VeskListType type) = 0;
    // The fetching flag was set to false, or the cached first page is shown.
    virtual void apiControllerDidFinishFetchingWithType(VeskListType type) = 0;
    // A page request failed.
    virtual void fetchingDropsError(const VSKError& error, VeskListType type) = 0;
    // An alert to show as a sheet; the delegate takes it over. When it ends,
    // the delegate calls setEmptyNameAlert(nullptr) on the fetcher (the
    // fetcher also forgets an alert that is gone).
    virtual void showAlert(std::unique_ptr<KivraAlert> alert) = 0;
};

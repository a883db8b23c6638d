/*
 * Pairs each successful CoInitializeEx, S_FALSE included, with one CoUninitialize; a failure gets
 * none.
 */
#include "platform/win32/com.h"

namespace tf::platform::win {

ComApartment::ComApartment() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}

ComApartment::~ComApartment() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
}

}  // namespace tf::platform::win

#include "platform/win32/com.h"

namespace tf::platform::win {
namespace {

struct ComThread {
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComThread() {
        if (SUCCEEDED(hr)) ::CoUninitialize();
    }
};

}  // namespace

HRESULT ensure_com() {
    thread_local ComThread com;
    return com.hr;
}

}  // namespace tf::platform::win

#pragma once
// Creating COM objects by their class identifier, as CoCreateInstance does. On Windows a
// program that provides a class registers its server; here the provider registers a
// factory for the class in this process.

#include <functional>

#include "platform/com/com_interfaces.h"

namespace platform {

inline constexpr unsigned long CLSCTX_INPROC_SERVER = 0x1;

// Makes a new object of the class and asks it for `iid` into `object`.
using ClassFactory = std::function<HRESULT(const IID& iid, void** object)>;

// Registers the factory for the class; an earlier one of the class is replaced when
// `replace`, and otherwise kept. Returns the factory that was registered before, if any.
ClassFactory RegisterClassFactory(const CLSID& clsid, ClassFactory factory, bool replace);
// Removes the class's factory.
void UnregisterClassFactory(const CLSID& clsid);

// REGDB_E_CLASSNOTREG for a class without a factory, CLASS_E_NOAGGREGATION when `outer`
// is given; otherwise what the factory returns. `object` is null after any failure.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, unsigned long context, const IID& iid,
                         void** object);

}  // namespace platform

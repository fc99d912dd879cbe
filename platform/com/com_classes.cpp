/*
 * A process-wide table of class factories keyed by CLSID, guarded by one mutex and built on first
 * use through function-local statics. RegisterClassFactory adds or replaces entries and
 * UnregisterClassFactory removes them. CoCreateInstance looks up the factory under the lock and
 * calls it after the lock is released.
 */
#include "platform/com/com_classes.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct RegisteredClass {
    CLSID clsid;
    ClassFactory factory;
};

std::mutex& ClassesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<RegisteredClass>& Classes() {
    static std::vector<RegisteredClass> classes;
    return classes;
}

}  // namespace

// Because an existing entry is updated in place, the table holds at most one factory per CLSID.
// Without `replace`, the new factory is discarded and the current one is returned. A new CLSID
// returns an empty factory.
ClassFactory RegisterClassFactory(const CLSID& clsid, ClassFactory factory, bool replace) {
    const std::lock_guard lock(ClassesMutex());
    for (RegisteredClass& registered : Classes()) {
        if (registered.clsid == clsid) {
            if (!replace) return registered.factory;
            return std::exchange(registered.factory, std::move(factory));
        }
    }
    Classes().push_back({clsid, std::move(factory)});
    return {};
}

void UnregisterClassFactory(const CLSID& clsid) {
    const std::lock_guard lock(ClassesMutex());
    std::erase_if(Classes(), [&](const RegisteredClass& c) { return c.clsid == clsid; });
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, unsigned long, const IID& iid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before any lookup. The context argument is not read.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ClassFactory factory;
    {
        const std::lock_guard lock(ClassesMutex());
        for (const RegisteredClass& registered : Classes()) {
            if (registered.clsid == clsid) factory = registered.factory;
        }
    }
    if (!factory) return REGDB_E_CLASSNOTREG;
    const HRESULT result = factory(iid, object);
    // Whatever the factory wrote is discarded on failure, so callers can rely on a null `object`.
    if (Failed(result)) *object = nullptr;
    return result;
}

}  // namespace platform

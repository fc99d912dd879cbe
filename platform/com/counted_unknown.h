#pragma once
// The reference counting of an object that implements one COM interface, as COM objects
// count: made with new holding one reference, deleted when the last one is given back.

#include <atomic>

#include "platform/com/com_interfaces.h"

namespace platform {

template <typename Interface>
class CountedUnknown : public Interface {
  public:
    // Both return the number of references left.
    unsigned long AddRef() override { return ++references_; }
    unsigned long Release() override {
        const unsigned long left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual ~CountedUnknown() = default;

    // QueryInterface for an object that answers for IUnknown and the one interface `iid`.
    HRESULT Answer(const IID& asked, const IID& iid, void** object) {
        if (object == nullptr) return E_POINTER;
        if (asked == IID_IUnknown || asked == iid) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

  private:
    std::atomic<unsigned long> references_{1};
};

}  // namespace platform

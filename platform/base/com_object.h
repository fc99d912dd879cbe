#pragma once
// The reference counting of COM objects. Whoever obtains an object holds one reference and
// gives it back with Release; AddRef takes one more. The object deletes itself when the last
// reference is given back, so it is made with new and never deleted directly.

#include <atomic>

namespace platform {

class ComObject {
  public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Both return the number of references left.
    unsigned long AddRef() { return ++references_; }
    unsigned long Release() {
        const unsigned long left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    ComObject() = default;
    virtual ~ComObject() = default;

  private:
    std::atomic<unsigned long> references_{1};
};

}  // namespace platform

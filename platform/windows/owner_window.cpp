/*
 * Keeps a stack of owner windows in a function-local static vector, and the last one pushed is the
 * current owner. Popping removes every entry of that window wherever it stands, so pops need not
 * come in reverse order.
 */
#include "platform/windows/owner_window.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

std::vector<GtkWindow*>& Owners() {
    static std::vector<GtkWindow*> owners;
    return owners;
}

}  // namespace

void PushOwnerWindow(GtkWindow* window) { Owners().push_back(window); }

void PopOwnerWindow(GtkWindow* window) {
    auto& owners = Owners();
    owners.erase(std::remove(owners.begin(), owners.end(), window), owners.end());
}

GtkWindow* CurrentOwnerWindow() { return Owners().empty() ? nullptr : Owners().back(); }

}  // namespace platform

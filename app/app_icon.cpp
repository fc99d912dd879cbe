/*
 * Looks up icon resource 128 on every call and returns its bytes and length, or null and zero when
 * it is absent.
 */
#include "app/app_icon.h"

#include "platform/resources/resources.h"

namespace {

const platform::Resource* Icon() { return platform::FindResource("ICON", "128"); }

}  // namespace

const unsigned char* AppIconData() { return Icon() ? Icon()->data : nullptr; }

std::size_t AppIconSize() { return Icon() ? Icon()->size : 0; }

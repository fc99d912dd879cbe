#pragma once
// Resources built into the program: the page document and its images, found by type and
// name the way a Windows program finds the resources in its own file.

#include <cstddef>
#include <string_view>

namespace platform {

struct Resource {
    const char* type;  // "HTML", "GIFS"
    const char* name;  // "104", "LOGO.GIF"
    const unsigned char* data;
    std::size_t size;
};

// A static instance of this registers one table of resources when the program starts.
class ResourceRegistration {
  public:
    ResourceRegistration(const Resource* table, std::size_t count);
};

// Finds a resource; the type and the name match without regard to case.
const Resource* FindResource(std::string_view type, std::string_view name);

}  // namespace platform

#pragma once
// The "res" URL scheme: "res://<program path>/<id>" is the program's HTML resource <id>,
// and "res://<program path>/GIFS/<name>" its GIFS resource <name>, matched without regard
// to case.

#include <webkit2/webkit2.h>

#include <string>

namespace platform {

// Registers the scheme with the web context, once per process.
void RegisterResourceScheme(WebKitWebContext* context);

// The URL of the program's HTML resource `id`.
std::string ResourceUrl(unsigned id);

}  // namespace platform

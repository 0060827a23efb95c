// Marks the few C++ classes of the plugin that the host derives from or calls: everything else in
// libTalvorIOS.so stays hidden behind the C ABI.
#pragma once

#define TALVOR_CLASS_EXPORT __attribute__((visibility("default")))

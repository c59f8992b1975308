#pragma once
// Owners for GObject references held beyond one scope.

#include <glib-object.h>

#include <memory>

namespace calmora {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object) g_object_unref(object);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace calmora

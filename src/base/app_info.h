/*
 * Fixes the product name and the id that names the data folder.
 */
#pragma once

#include <string_view>

#include "base/version.h"

namespace calmora {

inline constexpr std::string_view kProductName = "Calmora";
inline constexpr std::string_view kAppId = "com.calmora.app";

}  // namespace calmora

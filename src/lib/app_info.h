/*
 * Holds the program's name, application id and version as compile-time constants.
 */
#pragma once

#include <string_view>

namespace calmora {

inline constexpr std::string_view kProductName = "Calmora";
inline constexpr std::string_view kAppId = "com.calmora.app";
inline constexpr std::string_view kVersion = "1.0.2";

}  // namespace calmora

/// \file
/// \brief The library's version. The build reads its package version from
/// this file, so the two cannot drift apart.
#pragma once

/// Major version: changes when a release breaks source or binary compatibility.
#define V3ID_VERSION_MAJOR 1
/// Minor version: changes when a release adds to the API compatibly.
#define V3ID_VERSION_MINOR 1
/// Patch version: changes for fixes only.
#define V3ID_VERSION_PATCH 0
/// The version as a string literal, "MAJOR.MINOR.PATCH".
#define V3ID_VERSION_STRING "1.1.0"

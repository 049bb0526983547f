#pragma once

#include "accounts/Platform.h"

// A platform's "type" number, for code that builds what the vendor or the
// configuration would send (tests, benchmarks). The program itself reads such a
// number only through platformFromType().
namespace PlatformType {

constexpr int Netease = int(Platform::Netease);
constexpr int Yyg = int(Platform::Yyg);

// The main window's tab of a known platform's accounts.
inline int tabIndex(int type)
{
    return platformInfo(platformFromType(type).value()).tabIndex;
}

} // namespace PlatformType

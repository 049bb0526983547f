#pragma once

// The platform of a sub-account. The same numbers go to the vendor services as
// "type", and the main window's tab of a platform is its number minus one.
namespace PlatformType {

constexpr int Netease = 1;
constexpr int Yyg = 2;

constexpr int tabIndex(int type)
{
    return type - 1;
}

} // namespace PlatformType

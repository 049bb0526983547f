#pragma once

#include <string>

namespace sim {

struct SimContext;

// One page of the NetEase duobao web site: the shared head, style, top bar, navigation and
// footer around the page's own content.
struct NeteasePage
{
    std::string title;
    std::string bodyClass;
    std::string content;    // inside the main column
    std::string pageScript; // page configuration, placed before the site scripts
    bool mobile = false;    // the mobile site's lighter frame
};

std::string renderNeteasePage(SimContext &ctx, const NeteasePage &page);

// The passport's pages (sign-in form, hint pages) with their own frame.
std::string renderPassportPage(SimContext &ctx, const std::string &title, const std::string &body);

} // namespace sim

#pragma once

namespace sim {

struct SimContext;

// Each function puts one service's handlers on its listener(s).
void installAccountService(SimContext &ctx);  // VendorUserApi 60080: act=login, listacc, ...
void installDataServices(SimContext &ctx);    // 60001, 60000: draw lists, goods names, search
void installRankingServices(SimContext &ctx); // 16317, 60017
void installNoticeService(SimContext &ctx);   // VendorNewsApi 60020
void installVendorWeb(SimContext &ctx);       // VendorWeb: QQ / WeChat login, notice pages
void installImageHost(SimContext &ctx);       // VendorImageHost: /down_app.png

} // namespace sim

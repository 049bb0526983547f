#pragma once

class QWidget;

// Sample record tabs of the dashboard, the sale-price dialog and the goods search.
namespace RecordScreens {

QWidget *history();
QWidget *purchases();
QWidget *wins();
QWidget *profit();
QWidget *salePrice();
QWidget *ranking();
QWidget *goodsList();
// "下单记录" over a sample ledger of one China day, with its latency histogram.
QWidget *ledger();

} // namespace RecordScreens

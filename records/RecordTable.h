#pragma once

#include <QColor>
#include <QStringList>

#include <initializer_list>

class QHBoxLayout;
class QTableWidget;
class QWidget;

// The look every record tab shares: its top row of controls and its table.
namespace RecordTable {

// A table created with 10 rows and `columns` columns, fixed 966 × 510, then
// emptied; not editable, whole rows selected, header "border: 1px solid lightgray;".
QTableWidget *create(QWidget *parent, int columns = 6);
void setHeaders(QTableWidget *table, const QStringList &headers);
// A row at the end; a valid colour paints the text of cells 1 and later.
void appendRow(QTableWidget *table, const QStringList &cells, const QColor &colour = QColor());
QStringList rowTexts(const QTableWidget *table, int row);
// Header clicks sort every row by the column's text, descending, as the header
// never toggles its order; text compares locale-aware, not as numbers.
void sortDescending(QTableWidget *table, int column);

// The row above the table: margins 18, 6, 10, 6 and spacing 15.
QHBoxLayout *topRow();
// The tab's body: its top row, closed with a stretch, above the widgets given
// (the table last), 10 apart.
void layOut(QWidget *tab, QHBoxLayout *top, std::initializer_list<QWidget *> below);

// A toast over the tab.
void toast(QWidget *owner, const QString &text);

} // namespace RecordTable

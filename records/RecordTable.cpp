/*
 * Builds and fills the tables of the record tabs through free functions that keep no state of
 * their own. A tab creates a table, names its columns and then appends rows; the headers come
 * first because they fix the column count, and cells beyond it are dropped.
 */
#include "records/RecordTable.h"

#include "shell/messages/ToastWidget.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace RecordTable {

QTableWidget *create(QWidget *parent, int columns)
{
    auto *table = new QTableWidget(10, columns, parent);
    table->setFixedSize(966, 510);
    table->setRowCount(0);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("border: 1px solid lightgray;"));
    return table;
}

void setHeaders(QTableWidget *table, const QStringList &headers)
{
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
}

void appendRow(QTableWidget *table, const QStringList &cells, const QColor &colour)
{
    const int row = table->rowCount();
    table->insertRow(row);
    // Surplus cells are dropped; with too few, the remaining columns get no item, which rowTexts()
    // reads back as empty text.
    for (int column = 0; column < cells.size() && column < table->columnCount(); ++column) {
        auto *item = new QTableWidgetItem(cells.at(column));
        if (colour.isValid() && column > 0)
            item->setForeground(QBrush(colour));
        table->setItem(row, column, item);
    }
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

void sortDescending(QTableWidget *table, int column)
{
    // Sorts once per call and does not switch on the table's own sorting, so a row appended later
    // stays at the end until the next call.
    table->sortItems(column, Qt::DescendingOrder);
}

QHBoxLayout *topRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(18, 6, 10, 6);
    row->setSpacing(15);
    return row;
}

void layOut(QWidget *tab, QHBoxLayout *top, std::initializer_list<QWidget *> below)
{
    // The stretch goes in last, so the controls must already be in `top`; one added afterwards
    // would stand to the right of the gap.
    top->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(10);
    layout->addLayout(top);
    for (QWidget *widget : below)
        layout->addWidget(widget);
}

void toast(QWidget *owner, const QString &text)
{
    auto *toast = new ToastWidget(owner);
    toast->showMessage(text);
}

} // namespace RecordTable

/*
 * A table model for a three-column results grid: column 0 is a fixed column drawn like the header,
 * column 1 the class and column 2 its winner. cell addresses the grid with row 0 as the header
 * row, so data and headerData map model rows to grid rows by adding one. setRows replaces the
 * texts and keeps views in step by announcing removed or inserted rows before the contents change.
 * setVoidedRows only changes which winner cells are struck through.
 */
#include "results/ResultGrid.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace results
{

ResultGrid::ResultGrid(QObject *parent) : QAbstractTableModel(parent) {}

QString ResultGrid::cell(int col, int row) const
{
    // An out-of-range column or row gives an empty string, and so does column 0 below the header.
    if (col < 0 || col >= kColumns || row < 0 || row >= gridRowCount())
        return {};
    if (row == 0)
        return m_header[col];
    if (col == 1)
        return m_classes[row - 1];
    if (col == 2)
        return m_winners[row - 1];
    return {};
}

void ResultGrid::clearCells(const QString &classHeader, const QString &winnerHeader)
{
    // The rows are blanked, not removed, so the row count stays the same and views only need a
    // dataChanged.
    for (QString &s : m_classes)
        s.clear();
    for (QString &s : m_winners)
        s.clear();
    m_voided.clear();
    m_header[1] = classHeader;
    m_header[2] = winnerHeader;
    if (!m_classes.isEmpty())
        emit dataChanged(index(0, 1), index(int(m_classes.size()) - 1, 2), {Qt::DisplayRole});
    emit headerDataChanged(Qt::Horizontal, 1, 2);
}

void ResultGrid::setRows(QStringList classes, QStringList winners)
{
    // Winners are padded with empty strings or cut to the class count, so the two lists always
    // have the same length.
    winners.resize(classes.size());
    const int oldRows = int(m_classes.size());
    const int newRows = int(classes.size());
    // Resizing between the begin and end calls keeps the row count that views read in step with
    // the notice. Going from 5 rows to 3 removes rows 3–4. The new texts are moved in afterwards
    // and announced by dataChanged.
    if (newRows < oldRows) {
        beginRemoveRows({}, newRows, oldRows - 1);
        m_classes.resize(newRows);
        m_winners.resize(newRows);
        endRemoveRows();
    } else if (newRows > oldRows) {
        beginInsertRows({}, oldRows, newRows - 1);
        m_classes.resize(newRows);
        m_winners.resize(newRows);
        endInsertRows();
    }
    m_classes = std::move(classes);
    m_winners = std::move(winners);
    if (newRows > 0)
        emit dataChanged(index(0, 1), index(newRows - 1, 2), {Qt::DisplayRole});
}

void ResultGrid::setVoidedRows(QList<bool> voided)
{
    m_voided = std::move(voided);
    if (!m_classes.isEmpty())
        emit dataChanged(index(0, 1), index(int(m_classes.size()) - 1, 2), {Qt::FontRole});
}

int ResultGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_classes.size());
}

int ResultGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return cell(index.column(), index.row() + 1);
    // Column 0 is the grid's fixed column: drawn like the header.
    if (role == Qt::BackgroundRole && index.column() == 0)
        return QGuiApplication::palette().button();
    // Only the winner column is struck through, and only for rows that isVoidedRow reports.
    if (role == Qt::FontRole && index.column() == 2 && isVoidedRow(index.row() + 1)) {
        QFont struck;
        struck.setStrikeOut(true);
        return struck;
    }
    return {};
}

QVariant ResultGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (orientation == Qt::Horizontal)
        return cell(section, 0);
    return {};
}

Qt::ItemFlags ResultGrid::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The fixed column takes no part in the row selection.
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace results
